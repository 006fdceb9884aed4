#pragma once

#include <QString>
#include <algorithm>
#include <utility>
#include <vector>

namespace morvane {

// The non-empty cells of a row by zero-based column, in ascending column order.
using SparseCells = std::vector<std::pair<int, QString>>;

inline SparseCells::const_iterator findCell(const SparseCells& cells, int column) {
    return std::lower_bound(cells.begin(), cells.end(), column,
                            [](const std::pair<int, QString>& cell, int wanted) { return cell.first < wanted; });
}

// The column's text; the empty text when the row holds none there.
inline QString cellAt(const SparseCells& cells, int column) {
    const auto found = findCell(cells, column);
    return found != cells.end() && found->first == column ? found->second : QString();
}

// No character other than white space.
inline bool isBlankText(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

} // namespace morvane
