// Writes the application's documents and a report as PDF files, so that a reviewer can look at the print layout.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

#include "brackwell/definition.h"
#include "brackwell/demo_data.h"
#include "brackwell/documents.h"
#include "morvane_core/app_controller.h"
#include "morvane_records/print/print_document.h"
#include "morvane_records/report_print.h"
#include "support/print_samples.h"
#include "support/run_task.h"

using namespace morvane;

namespace {

// Renders first and opens the file afterwards, so a failure while rendering leaves an existing
// file as it was. A short write counts as a failure. Paths go to standard output and errors to
// standard error.
bool write(const QDir& folder, const QString& name, const PrintDocument& document, const DocumentHeader& header) {
    const QByteArray bytes = testing::runTask(buildPdfBytes(document, header));
    QFile file(folder.filePath(name + QStringLiteral(".pdf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "render-pdf: cannot write %s\n", qPrintable(file.fileName()));
        return false;
    }
    std::printf("%s\n", qPrintable(file.fileName()));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before the application object, which loads the platform plugin when constructed;
    // no display is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QDir folder(arguments.size() > 1 ? arguments[1] : QStringLiteral("."));
    // Creates missing parent folders too; without an argument the current folder is used.
    if (!folder.exists() && !QDir().mkpath(folder.path())) return 1;

    AppController controller(brackwell::appDefinition());
    testing::PrintSample sample = testing::makePrintSample(36, 15);
    controller.database = std::move(sample.database);
    // Refers to the controller's own member, so it shows the demo data once that is moved in
    // below.
    RecordDatabase& db = controller.database;
    const DocumentHeader header = documentHeader(db);

    bool ok = write(folder, QStringLiteral("receipt-voucher"), brackwell::buildReceiptVoucher(sample.lastReceipt, db),
                    header);
    // The call stands before "&& ok" so that an earlier failure does not keep this document from
    // being written.
    ok = write(folder, QStringLiteral("statement-of-account"), brackwell::buildStatementOfAccount(sample.booking, db),
               header) &&
         ok;
    ok = write(folder, QStringLiteral("allotment-letter"), brackwell::buildAllotmentLetter(sample.booking, db),
               header) &&
         ok;

    // A report on the demo business, printed the way the report screen prints it.
    RecordDatabase demo;
    // Copied while db still holds the sample; the move into the controller below replaces it.
    demo.settings = db.settings;
    brackwell::seedDemoData(demo);
    controller.database = std::move(demo);
    for (const ReportDefinition& definition : controller.definition.reports) {
        const ReportTable table = definition.builder(controller.database);
        // A title "Rent Roll" would give report-rent-roll.pdf.
        const QString name =
            QStringLiteral("report-") + definition.title.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
        ok = write(folder, name, reportDocument(controller, definition, table), header) && ok;
    }
    // One failed document is enough for exit code 1, though the others are still attempted.
    return ok ? 0 : 1;
}
