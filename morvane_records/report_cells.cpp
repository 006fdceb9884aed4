/*
 * Turns computed cells into display text and finds the columns that hold numbers. Both functions
 * go by the alternative the Cell variant holds, so a text that looks like a number still counts as
 * text.
 */
#include "morvane_records/report_cells.h"

#include "morvane_core/formatting.h"
#include "morvane_core/record_database.h"

namespace morvane {

bool isNumericColumn(const std::vector<std::vector<Cell>>& rows, int column) {
    if (column < 0) return false;
    for (const auto& row : rows) {
        // A row that ends before the column says nothing about it, so the search goes on; this
        // check also keeps the index below in range.
        if (static_cast<int>(row.size()) <= column) continue;
        const Cell& cell = row[static_cast<std::size_t>(column)];
        if (std::holds_alternative<double>(cell) || std::holds_alternative<long long>(cell)) return true;
    }
    return false;
}

QString cellText(AppController& controller, const Cell& cell, bool money) {
    if (const auto* date = std::get_if<QDate>(&cell)) return formatValue(controller, std::optional<QDate>(*date));
    if (const auto* number = std::get_if<double>(&cell)) return formatValue(controller, Json(*number), money);
    if (const auto* count = std::get_if<long long>(&cell)) return formatValue(controller, Json(*count), money);
    if (const auto* text = std::get_if<QString>(&cell)) return formatValue(controller, Json(toUtf8(*text)), money);
    // Just the empty alternative is left here, and it is formatted as a null Json.
    return formatValue(controller, Json(), money);
}

} // namespace morvane
