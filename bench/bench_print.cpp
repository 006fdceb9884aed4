// A statement of account of a booking with 400 plan items and 400 receipts (about 25 A4 pages): building the
// document, and laying it out and writing the PDF, against the plain way of printing the same document (letterhead
// and footer on every page, every table, totals, note and signatures) with Qt's rich-text document into the same
// PDF writer. Both print their page counts.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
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

// The page objects of a PDF as Qt's writer writes them.
int pageCount(const QByteArray& pdf) {
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    return int(QString::fromLatin1(pdf).count(page));
}

void BM_StatementPdf(benchmark::State& state) {
    const DocumentHeader header = documentHeader(sample().database);
    QByteArray bytes;
    for (auto _ : state) {
        PrintDocument document = brackwell::buildStatementOfAccount(sample().booking, sample().database);
        bytes = morvane::testing::runTask(buildPdfBytes(std::move(document), header));
    }
    state.counters["bytes"] = double(bytes.size());
    state.counters["pages"] = double(pageCount(bytes));
}

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

QString paragraph(const QString& text, int points, bool bold = false, const char* align = "left") {
    return QStringLiteral("<p align=\"%1\" style=\"font-size:%2pt;%3\">%4</p>")
        .arg(QLatin1String(align))
        .arg(points)
        .arg(bold ? QStringLiteral("font-weight:bold;") : QString())
        .arg(escaped(text));
}

// The plain way, like with like: the same document (letterhead, information lines, every table with its header
// row repeated on each page and its totals row, the totals, the note and the signatures) as HTML through
// QTextDocument, at the same sizes and margins, page by page into the same A4 PDF writer, with the letterhead on
// top of every page and the footer note and "Page n of m" at its foot.
void BM_StatementPdfRichTextPlain(benchmark::State& state) {
    const DocumentHeader header = documentHeader(sample().database);
    qint64 pdfBytes = 0;
    for (auto _ : state) {
        const PrintDocument document = brackwell::buildStatementOfAccount(sample().booking, sample().database);
        QString html;
        for (const auto& [label, value] : document.infoRows)
            html += QStringLiteral("<table width=\"100%\"><tr><td width=\"120\" style=\"font-size:10pt;color:#666\">") +
                    escaped(label) + QStringLiteral("</td><td style=\"font-size:10pt\">") + escaped(value) +
                    QStringLiteral("</td></tr></table>");
        for (const PrintTable& table : document.tables) {
            if (table.title) html += paragraph(*table.title, 11, true);
            html += QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"4\" border=\"0.5\" "
                                   "style=\"font-size:9pt\"><thead><tr>");
            for (const QString& heading : table.header)
                html += QStringLiteral("<th bgcolor=\"#1e5aa8\" style=\"color:white\">") + escaped(heading) +
                        QStringLiteral("</th>");
            html += QStringLiteral("</tr></thead>");
            auto addRow = [&](const QStringList& row) {
                html += QStringLiteral("<tr>");
                for (int c = 0; c < row.size(); ++c)
                    html += (table.rightAligned.contains(c) ? QStringLiteral("<td align=\"right\">")
                                                            : QStringLiteral("<td>")) +
                            escaped(row[c]) + QStringLiteral("</td>");
                html += QStringLiteral("</tr>");
            };
            for (const QStringList& row : table.rows)
                addRow(row);
            if (table.totals) addRow(*table.totals);
            html += QStringLiteral("</table>");
        }
        if (!document.totals.empty()) {
            html += QStringLiteral("<table align=\"right\" width=\"240\" border=\"1\" cellpadding=\"8\">");
            for (const auto& [label, value] : document.totals)
                html += QStringLiteral("<tr><td style=\"font-size:10pt\">") + escaped(label) +
                        QStringLiteral("</td><td align=\"right\" style=\"font-size:10pt;font-weight:bold\">") +
                        escaped(value) + QStringLiteral("</td></tr>");
            html += QStringLiteral("</table>");
        }
        if (!document.note.isEmpty()) html += paragraph(document.note, 9);
        if (!document.signatures.isEmpty()) {
            html += QStringLiteral("<table width=\"100%\"><tr>");
            for (const QString& caption : document.signatures)
                html += QStringLiteral("<td align=\"center\" style=\"font-size:9pt;color:#666\">"
                                       "<hr/>") +
                        escaped(caption) + QStringLiteral("</td>");
            html += QStringLiteral("</tr></table>");
        }

        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(36, 36, 36, 30),
                                         QPageLayout::Point));
        writer.setResolution(72);
        QPainter painter(&writer);
        const QRectF page = writer.pageLayout().paintRect(QPageLayout::Point);
        // The letterhead as its own small document, painted on every page.
        QTextDocument letterhead;
        letterhead.setTextWidth(page.width());
        letterhead.setHtml(
            QStringLiteral("<table width=\"100%\"><tr><td>") + paragraph(header.businessName, 16, true) +
            paragraph(header.address, 9) + paragraph(header.phone, 9) + QStringLiteral("</td><td align=\"right\">") +
            paragraph(document.title.toUpper(), 13, true, "right") + paragraph(document.subtitle, 10, false, "right") +
            paragraph(document.dateText, 9, false, "right") + QStringLiteral("</td></tr></table><hr/>"));
        const double headHeight = letterhead.size().height();
        const double footHeight = 24;
        QTextDocument body;
        body.setHtml(html);
        body.setPageSize(QSizeF(page.width(), page.height() - headHeight - footHeight));
        const int pages = body.pageCount();
        QFont small = painter.font();
        small.setPointSizeF(8);
        for (int n = 0; n < pages; ++n) {
            if (n > 0) writer.newPage();
            letterhead.drawContents(&painter);
            painter.save();
            painter.translate(0, headHeight - n * body.pageSize().height());
            body.drawContents(&painter,
                              QRectF(0, n * body.pageSize().height(), page.width(), body.pageSize().height()));
            painter.restore();
            painter.setFont(small);
            const QRectF foot(0, page.height() - footHeight, page.width(), footHeight);
            painter.drawText(foot, Qt::AlignLeft | Qt::AlignVCenter, header.footerNote);
            painter.drawText(foot, Qt::AlignRight | Qt::AlignVCenter,
                             QStringLiteral("Page %1 of %2").arg(n + 1).arg(pages));
        }
        painter.end();
        pdfBytes = bytes.size();
        state.counters["pages"] = double(pageCount(bytes));
    }
    state.counters["bytes"] = double(pdfBytes);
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
