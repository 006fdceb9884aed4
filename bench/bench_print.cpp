// A statement of account of a booking with 400 plan items and 400 receipts (about 25 A4 pages): building the
// document, and laying it out and writing the PDF, against the plain way of printing the same tables with Qt's
// rich-text document into the same PDF writer.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include "brackwell/documents.h"
#include "morvane_records/print/print_document.h"
#include "support/print_samples.h"
#include "support/run_task.h"

using namespace morvane;

namespace {

constexpr int planItems = 400; // the down payment and 399 installments
constexpr int receipts = 400;

morvane::testing::PrintSample& sample() {
    static morvane::testing::PrintSample made = morvane::testing::makePrintSample(planItems - 1, receipts);
    return made;
}

void BM_StatementDocument(benchmark::State& state) {
    for (auto _ : state) {
        PrintDocument document = brackwell::buildStatementOfAccount(sample().booking, sample().database);
        benchmark::DoNotOptimize(document);
    }
}

void BM_StatementPdf(benchmark::State& state) {
    const DocumentHeader header = documentHeader(sample().database);
    qint64 bytes = 0;
    for (auto _ : state) {
        PrintDocument document = brackwell::buildStatementOfAccount(sample().booking, sample().database);
        bytes = morvane::testing::runTask(buildPdfBytes(std::move(document), header)).size();
    }
    state.counters["bytes"] = double(bytes);
}

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

// The plain way: the same tables as HTML through QTextDocument, printed to the same A4 PDF writer.
void BM_StatementPdfRichTextPlain(benchmark::State& state) {
    for (auto _ : state) {
        const PrintDocument document = brackwell::buildStatementOfAccount(sample().booking, sample().database);
        QString html = QStringLiteral("<h2>") + escaped(document.title.toUpper()) + QStringLiteral("</h2>");
        for (const auto& [label, value] : document.infoRows)
            html +=
                QStringLiteral("<p>") + escaped(label) + QStringLiteral(": ") + escaped(value) + QStringLiteral("</p>");
        for (const PrintTable& table : document.tables) {
            html += QStringLiteral("<h3>") + escaped(table.title.value_or(QString())) +
                    QStringLiteral("</h3><table width=\"100%\"><thead><tr>");
            for (const QString& heading : table.header)
                html += QStringLiteral("<th>") + escaped(heading) + QStringLiteral("</th>");
            html += QStringLiteral("</tr></thead>");
            for (const QStringList& row : table.rows) {
                html += QStringLiteral("<tr>");
                for (const QString& cell : row)
                    html += QStringLiteral("<td>") + escaped(cell) + QStringLiteral("</td>");
                html += QStringLiteral("</tr>");
            }
            html += QStringLiteral("</table>");
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(36, 36, 36, 30),
                                         QPageLayout::Point));
        QTextDocument rich;
        rich.setHtml(html);
        rich.print(&writer);
        benchmark::DoNotOptimize(bytes);
    }
}

} // namespace

BENCHMARK(BM_StatementDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatementPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatementPdfRichTextPlain)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
