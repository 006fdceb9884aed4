/*
 * Runs a print job as a preview window over finished PDF bytes and sends them where the user
 * chooses. layoutPdf builds the bytes for A4, opens the window and stays suspended until the
 * window finishes. In the window, print() obtains a PrintChoice and deliver() picks a route: write
 * the bytes to a file, queue them, or paint rendered pages when neither can be done. The dialogs
 * and the queue are handed in from outside, so the same flow runs with other answers in their
 * place.
 */
#include "runner/plugins/print_service_plugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPdfView>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <algorithm>

#include <qcoro/qcorosignal.h>

#include "morvane_core/file_dialog_folder.h"

namespace runner {

namespace {
// 600 dpi: a whole A4 page image then takes about 140 MB.
constexpr double maxDotsPerPoint = 600.0 / 72.0;
} // namespace

QString appText(const char* text) { return QCoreApplication::translate(appTextContext, text); }

// The dialog keeps a pointer to `printer` and writes the user's settings into it, so the printer
// must outlive the dialog.
std::unique_ptr<QPrintDialog> makePrintDialog(QPrinter& printer, QWidget* parent) {
    auto dialog = std::make_unique<QPrintDialog>(&printer, parent);
    dialog->setWindowTitle(appText("Print"));
    // Qt's dialog lays its buttons out for its own narrower style and would cut their texts ("ropertie"); their
    // widths are taken once the application's style sheet is on them.
    dialog->ensurePolished();
    // Taking the larger width means that a button which already asks for more room is not
    // narrowed.
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        button->setMinimumWidth(std::max(button->minimumWidth(), button->sizeHint().width()));
    return dialog;
}

PrintDialogs platformPrintDialogs() {
    // The functions capture nothing, so layoutPdf can copy the struct into each window.
    PrintDialogs dialogs;
    dialogs.choosePrinter = [](QPrinter& printer, QWidget* parent) -> std::optional<PrintChoice> {
        const std::unique_ptr<QPrintDialog> dialog = makePrintDialog(printer, parent);
        if (dialog->exec() != QDialog::Accepted) return std::nullopt;
        // Read only after exec() has returned accepted, because the dialog stores its settings in
        // the printer at that point.
        return printChoiceOf(printer);
    };
    dialogs.chooseSaveFile = [](QWidget* parent, const QString& name) {
        return QFileDialog::getSaveFileName(parent, appText("Save as PDF"),
                                            QDir(morvane::fileDialogFolder()).filePath(name),
                                            appText("PDF documents (*.pdf)"));
    };
    dialogs.showError = [](QWidget* parent, const QString& message) {
        QMessageBox::warning(parent, QStringLiteral("Larkmoor"), message);
    };
    return dialogs;
}

// Works in a fixed order: replace, trim, drop leading dots, then fill in an empty result. "../x"
// becomes "..-x" and then "-x.pdf"; a name of spaces alone becomes "document.pdf". Trimming comes
// before the dots so that a space in front cannot hide one.
QString suggestedPdfFileName(const QString& jobName) {
    QString name = jobName;
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control || QStringLiteral("/\\:*?\"<>|").contains(c)) c = QLatin1Char('-');
    name = name.trimmed();
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.isEmpty()) name = QStringLiteral("document");
    return name + QStringLiteral(".pdf");
}

bool printPdfPages(QPdfDocument& pdf, QPrinter& printer, const QPageRanges& pages) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    // The painter's origin is the corner of the page rectangle, not of the paper. With margins of
    // 100 dots the paper starts at (-100, -100); with full page set, as print() does, the offset
    // is zero.
    const QPointF paperOrigin = paper.topLeft() - printer.pageRect(QPrinter::DevicePixel).topLeft();
    // PDF sizes are in points, 72 to the inch: a 600 dpi printer has 8.33 dots per point.
    const double dotsPerPoint = printer.resolution() / 72.0;
    bool first = true;
    for (int page = 0; page < pdf.pageCount(); ++page) {
        // `page` counts from 0 but the ranges count from 1.
        if (!pages.isEmpty() && !pages.contains(page + 1)) continue;
        // A new sheet starts only between painted pages, so skipped ones leave no blank sheet: for
        // pages 2-3 this runs once, before page 3.
        if (!first) printer.newPage();
        first = false;
        // Fitted to the chosen paper (a Letter sheet gets the A4 page a little smaller) and centred across it.
        const QSizeF points = pdf.pagePointSize(page);
        // An A4 page of 595 x 842 points on Letter at 600 dpi (5100 x 6600 dots) gives min(8.57,
        // 7.84) = 7.84, so it is painted about 4664 x 6600 dots. On larger paper dotsPerPoint is
        // the smaller value, and the page keeps its true size instead of growing.
        const double fit = std::min(paper.width() / points.width(), paper.height() / points.height());
        const QSizeF target = points * std::min(dotsPerPoint, fit);
        // Rendered at the printer's resolution, but never beyond what a page image can hold in memory.
        double scale = std::min(std::min(dotsPerPoint, fit), maxDotsPerPoint);
        // A render that yields no image is tried again at half the scale: from 8.33 that means
        // 4.17, 2.08 and 1.04, after which the loop gives up. Only the sharpness drops, since
        // `target` is already fixed.
        QImage image;
        while (image.isNull() && scale > 1) {
            image = pdf.render(page, (points * scale).toSize());
            if (image.isNull()) scale /= 2;
        }
        if (image.isNull()) return false;
        // The image is stretched to `target`, which makes up for a reduced scale: at 1200 dpi an
        // image held to 600 dpi is drawn at twice its pixel size. The page sits at the top of the
        // paper.
        painter.drawImage(QRectF(paperOrigin + QPointF((paper.width() - target.width()) / 2, 0), target), image);
    }
    return painter.end();
}

PrintPreviewWindow::PrintPreviewWindow(QString name, QByteArray pdfBytes, PrintDialogs printDialogs,
                                       PrintQueue printQueue, QWidget* parent)
    : QDialog(parent), jobName(std::move(name)), bytes(std::move(pdfBytes)), dialogs(std::move(printDialogs)),
      queue(std::move(printQueue)) {
    setWindowTitle(jobName);
    setObjectName(QStringLiteral("printPreview"));
    resize(760, 900);

    // The order matters: a QBuffer takes its data while closed, and the document reads from an
    // open device. `buffer` is declared before `pdf`, so it is destroyed after the document that
    // reads from it. Bytes that do not load still give a window; print() checks the status.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    pdf.load(&buffer);

    view = new QPdfView(this);
    view->setObjectName(QStringLiteral("pdfView"));
    view->setDocument(&pdf);
    view->setPageMode(QPdfView::PageMode::MultiPage);
    view->setZoomMode(QPdfView::ZoomMode::FitToWidth);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* printButton = buttons->addButton(appText("Print"), QDialogButtonBox::AcceptRole);
    printButton->setObjectName(QStringLiteral("printButton"));
    printButton->setDefault(true);
    QPushButton* saveButton = buttons->addButton(appText("Save as PDF"), QDialogButtonBox::ActionRole);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    QPushButton* closeButton = buttons->addButton(appText("Close"), QDialogButtonBox::RejectRole);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    // The buttons act themselves; the box must not close the window on its own.
    disconnect(buttons, nullptr, this, nullptr);
    // print() closes the window itself once delivery succeeds, while saveAsPdf() leaves it open.
    connect(printButton, &QPushButton::clicked, this, &PrintPreviewWindow::print);
    connect(saveButton, &QPushButton::clicked, this, &PrintPreviewWindow::saveAsPdf);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view, 1);
    layout->addWidget(buttons);
}

void PrintPreviewWindow::print() {
    // Checked before any dialog opens, so the user is not asked for a printer when there is
    // nothing to print.
    if (pdf.status() != QPdfDocument::Status::Ready || pdf.pageCount() == 0) {
        dialogs.showError(this, appText("The document could not be printed."));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    // These settings must come before choosePrinter, whose dialog starts from them and may change
    // them.
    printer.setDocName(jobName);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    // The PDF's pages are fitted to the whole sheet, so the printer's margins must not shift them.
    printer.setFullPage(true);
    const std::optional<PrintChoice> choice = dialogs.choosePrinter(printer, this);
    if (!choice) return; // cancelled: the preview stays open
    // A failed delivery leaves the preview open, so the user can choose again.
    if (deliver(*choice, printer)) accept();
}

// Print to File with a page range cannot use the bytes, which hold every page, so it is painted
// through `printer`. A queue that takes PDF gets all the bytes together with the choice, which
// carries the range.
bool PrintPreviewWindow::deliver(const PrintChoice& choice, QPrinter& printer) {
    // The document's own PDF wherever it can go as it is: its text stays text and its lines stay sharp.
    if (choice.toFile() && choice.pages.isEmpty()) {
        if (writeBytes(choice.fileName)) return true;
        dialogs.showError(this, appText("The file could not be saved."));
        return false;
    }
    const bool printed = !choice.toFile() && queue.takesPdf(choice) ? queue.submitPdf(choice, jobName, bytes)
                                                                     : printPdfPages(pdf, printer, choice.pages);
    if (!printed) dialogs.showError(this, appText("The document could not be printed."));
    return printed;
}

// QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed or
// short write leaves an existing file as it was. The checks stop at the first failure.
bool PrintPreviewWindow::writeBytes(const QString& path) const {
    QSaveFile file(path);
    return !path.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

void PrintPreviewWindow::saveAsPdf() {
    const QString path = dialogs.chooseSaveFile(this, suggestedPdfFileName(jobName));
    if (path.isEmpty()) return;
    if (!writeBytes(path)) dialogs.showError(this, appText("The file could not be saved."));
}

PrintServicePlugin::PrintServicePlugin(QWidget* parentWidget, PrintDialogs printDialogs, PrintQueue printQueue)
    : parent(parentWidget), dialogs(std::move(printDialogs)), queue(std::move(printQueue)) {}

// The parameters are taken by value because they must live in the coroutine across the wait.
QCoro::Task<void> PrintServicePlugin::layoutPdf(QString jobName, std::function<QByteArray(const QPageSize&)> build) {
    QByteArray bytes = build(QPageSize(QPageSize::A4));
    // The parent is held in a QPointer: if it has been destroyed, the window opens without one.
    auto* window = new PrintPreviewWindow(std::move(jobName), std::move(bytes), dialogs, queue, parent.data());
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(Qt::ApplicationModal);
    // The window deletes itself on closing, which sets this QPointer to null. A later job replaces
    // it.
    currentWindow = window;
    // show() returns at once, so the wait below holds up this coroutine and not the event loop.
    window->show();
    // Printed, saved or dismissed: all of these end the job normally.
    co_await qCoro(window, &QDialog::finished);
}

std::shared_ptr<morvane::PrintService> makePrintService(QWidget* parent) {
    return std::make_shared<PrintServicePlugin>(parent);
}

} // namespace runner
