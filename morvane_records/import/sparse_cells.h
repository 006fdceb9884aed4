#pragma once

#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace morvane {

// No character other than white space.
inline bool isBlankText(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// The non-empty cells of a row by zero-based column, in ascending column order. The texts lie one after another
// in one buffer: a large sheet holds millions of short cells, and one string each would cost several times their
// text.
class SparseCells {
public:
    struct Cell {
        int column;
        std::uint32_t offset;
        std::uint32_t length;
    };

    // Stores a text at a column, replacing what the column held; an empty text clears the column. Cells mostly
    // come in column order, so the common case appends.
    void store(int column, QStringView text) { storeText(column, text); }
    void store(int column, QLatin1String text) { storeText(column, text); }
    // The column's text; the empty text when the row holds none there.
    QString at(int column) const;
    QStringView text(const Cell& cell) const { return QStringView(chars).mid(cell.offset, cell.length); }
    const std::vector<Cell>& list() const { return cells; }
    bool empty() const { return cells.empty(); }
    // No cell holds a character other than white space.
    bool isBlank() const;
    // Trims every cell, and drops the cells left empty and those at or past `width`.
    void trim(int width);
    // A copy holding exactly what it needs, for keeping a row built in a reused buffer.
    SparseCells compacted() const;
    // Keeps the storage, for a buffer used again for every row.
    void clear() {
        chars.resize(0);
        cells.clear();
    }
    // What the cells take in memory with their two allocations, roughly.
    std::size_t memory() const {
        return sizeof(SparseCells) + 96 + std::size_t(chars.size()) * 2 + cells.size() * sizeof(Cell);
    }

private:
    template <typename View> void storeText(int column, View value) {
        if (!cells.empty() && cells.back().column >= column) {
            if constexpr (std::is_same_v<View, QStringView>)
                storeSlowly(column, value);
            else
                storeSlowly(column, QString(value));
            return;
        }
        // Past the last cell: an empty text has nothing to clear.
        if (value.isEmpty()) return;
        cells.push_back({column, std::uint32_t(chars.size()), std::uint32_t(value.size())});
        chars.append(value);
    }
    void storeSlowly(int column, QStringView value);

    QString chars;
    std::vector<Cell> cells;
};

} // namespace morvane
