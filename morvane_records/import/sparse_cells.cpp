/*
 * Keeps a row's cells sorted by column, while their texts lie in the buffer in the order they were
 * stored. Each cell finds its text by offset and length, so clearing and trimming touch only the
 * cell list, and replacing appends the new text. The characters left behind go away only in the
 * copy that `compacted` makes.
 */
#include "morvane_records/import/sparse_cells.h"

namespace morvane {

void SparseCells::storeSlowly(int column, QStringView value) {
    auto found = std::lower_bound(cells.begin(), cells.end(), column,
                                  [](const Cell& cell, int wanted) { return cell.column < wanted; });
    const bool present = found != cells.end() && found->column == column;
    if (value.isEmpty()) {
        if (present) cells.erase(found);
        return;
    }
    // A replaced text stays in the buffer unused; replacing is rare.
    const Cell cell{column, std::uint32_t(chars.size()), std::uint32_t(value.size())};
    chars.append(value);
    if (present)
        *found = cell;
    else
        cells.insert(found, cell);
}

QString SparseCells::at(int column) const {
    const auto found = std::lower_bound(cells.begin(), cells.end(), column,
                                        [](const Cell& cell, int wanted) { return cell.column < wanted; });
    return found != cells.end() && found->column == column ? text(*found).toString() : QString();
}

// Also true for a row without cells.
bool SparseCells::isBlank() const {
    return std::all_of(cells.begin(), cells.end(), [&](const Cell& cell) { return isBlankText(text(cell)); });
}

namespace {

// Printable ASCII other than the blank is never white space.
bool plainEnd(QChar c) { return c.unicode() > u' ' && c.unicode() < 0x7F; }

} // namespace

// Rewrites the list in place: `kept` never passes the cell being read, so no unread cell is
// overwritten.
void SparseCells::trim(int width) {
    std::size_t kept = 0;
    for (Cell cell : cells) {
        if (cell.column >= width) break;
        const QStringView whole = text(cell);
        // `front` and `back` need a non-empty text, which holds because empty texts are never
        // stored.
        if (plainEnd(whole.front()) && plainEnd(whole.back())) {
            cells[kept++] = cell;
            continue;
        }
        const QStringView trimmed = whole.trimmed();
        if (trimmed.isEmpty()) continue;
        // The trimmed view still points into `chars`, so the distance is the new offset: " c "
        // stored at offset 2 becomes offset 3, length 1.
        cell.offset = std::uint32_t(trimmed.data() - chars.constData());
        cell.length = std::uint32_t(trimmed.size());
        cells[kept++] = cell;
    }
    cells.resize(kept);
}

// Building the string from `constData` forces a real copy; a shared one would hold on to the
// source buffer's spare capacity.
SparseCells SparseCells::compacted() const {
    SparseCells copy;
    qsizetype total = 0;
    for (const Cell& cell : cells)
        total += cell.length;
    if (total == chars.size()) {
        // No replaced text lies unused in the buffer, so it is copied whole and the offsets still hold.
        copy.chars = QString(chars.constData(), chars.size());
        copy.cells = cells;
        return copy;
    }
    copy.chars.reserve(total);
    copy.cells.reserve(cells.size());
    for (const Cell& cell : cells) {
        copy.cells.push_back({cell.column, std::uint32_t(copy.chars.size()), cell.length});
        copy.chars.append(text(cell));
    }
    return copy;
}

} // namespace morvane
