/*
 * Builds the printable form of a computed report. Cells become texts through cellText, the texts
 * become a PrintTable, and that table becomes the single table of a document handed to the print
 * service.
 */
#include "morvane_records/report_print.h"

#include "morvane_core/formatting.h"
#include "morvane_core/platform.h"
#include "morvane_core/record_database.h"
#include "morvane_records/report_cells.h"

namespace morvane {
namespace {

// One text per heading: a short row ends in empty cells, cells beyond the headings are dropped.
QStringList rowTexts(AppController& controller, const ReportTable& table, const std::vector<Cell>& row) {
    QStringList texts;
    // The header sets the width: with 4 headings, a row of 3 cells gets one empty text and a row
    // of 6 loses its last two.
    const int columns = int(table.header.size());
    texts.reserve(columns);
    for (int c = 0; c < columns; ++c)
        texts.append(std::size_t(c) < row.size()
                         ? cellText(controller, row[std::size_t(c)], table.moneyColumns.contains(c))
                         : QString());
    return texts;
}

} // namespace

PrintTable reportToPrintTable(AppController& controller, const ReportTable& table) {
    PrintTable result;
    result.header = table.header;
    result.rows.reserve(qsizetype(table.rows.size()));
    for (const auto& row : table.rows)
        result.rows.append(rowTexts(controller, table, row));
    // Totals take the same path as the rows, so they match the headings column by column.
    if (table.totals) result.totals = rowTexts(controller, table, *table.totals);
    // Alignment is decided from the body rows; a column with a number in the totals alone is not
    // put in rightAligned.
    for (int c = 0; c < int(table.header.size()); ++c)
        if (isNumericColumn(table.rows, c)) result.rightAligned.insert(c);
    return result;
}

PrintDocument reportDocument(AppController& controller, const ReportDefinition& report, const ReportTable& table) {
    PrintDocument document;
    document.title = report.title;
    document.dateText = formatDate(today());
    document.tables = {reportToPrintTable(controller, table)};
    return document;
}

QCoro::Task<void> printReport(AppController& controller, const ReportDefinition& report, const ReportTable& table) {
    // The report and table references are read here, before the coroutine can suspend; afterwards
    // it works with its own document.
    PrintDocument document = reportDocument(controller, report, table);
    co_await printDocument(controller, std::move(document));
}

} // namespace morvane
