#include "morvane_records/report_print.h"

#include "morvane_core/formatting.h"
#include "morvane_core/record_database.h"

namespace morvane {
namespace {

QString cellText(AppController& controller, const Cell& cell, bool money) {
    if (const auto* date = std::get_if<QDate>(&cell)) return formatValue(controller, std::optional<QDate>(*date));
    if (const auto* number = std::get_if<double>(&cell)) return formatValue(controller, Json(*number), money);
    if (const auto* text = std::get_if<QString>(&cell)) return formatValue(controller, Json(toUtf8(*text)), money);
    return formatValue(controller, Json(nullptr), money);
}

// One text per heading: a short row ends in empty cells, cells beyond the headings are dropped.
QStringList rowTexts(AppController& controller, const ReportTable& table, const std::vector<Cell>& row) {
    QStringList texts;
    const int columns = int(table.header.size());
    texts.reserve(columns);
    for (int c = 0; c < columns; ++c)
        texts.append(std::size_t(c) < row.size()
                         ? cellText(controller, row[std::size_t(c)], table.moneyColumns.contains(c))
                         : QString());
    return texts;
}

bool holdsNumberAt(const std::vector<std::vector<Cell>>& rows, int column) {
    for (const auto& row : rows)
        if (std::size_t(column) < row.size() && std::holds_alternative<double>(row[std::size_t(column)])) return true;
    return false;
}

} // namespace

PrintTable reportToPrintTable(AppController& controller, const ReportTable& table) {
    PrintTable result;
    result.header = table.header;
    result.rows.reserve(qsizetype(table.rows.size()));
    for (const auto& row : table.rows)
        result.rows.append(rowTexts(controller, table, row));
    if (table.totals) result.totals = rowTexts(controller, table, *table.totals);
    for (int c = 0; c < int(table.header.size()); ++c)
        if (holdsNumberAt(table.rows, c)) result.rightAligned.insert(c);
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
    PrintDocument document = reportDocument(controller, report, table);
    co_await printDocument(controller, std::move(document));
}

} // namespace morvane
