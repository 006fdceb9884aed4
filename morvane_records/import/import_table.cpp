#include "morvane_records/import/import_table.h"

#include <algorithm>

#include "morvane_records/import/import_error.h"

namespace morvane {

namespace {

QString cleanHeaderCell(const QString& cell, qsizetype position) {
    const QString key = normaliseHeaderKey(cell);
    if (key.isEmpty()) return QStringLiteral("column") + QString::number(position + 1);
    // Keys that name object internals elsewhere are never used as they are.
    if (key == QStringLiteral("__proto__") || key == QStringLiteral("prototype") ||
        key == QStringLiteral("constructor"))
        return QStringLiteral("column_") + QString::number(position + 1);
    return key;
}

// One table builder for both kinds of parsed rows: `width` gives a row's cell count, and `visit` calls back with
// (column, text) for the row's cells that may be non-empty, in column order, until the callback answers false.
template <typename Rows, typename Width, typename Visit> ImportTable buildFrom(Rows&& rows, Width width, Visit visit) {
    auto isBlankRow = [&](auto& row) {
        bool blank = true;
        visit(row, [&](int, auto&& text) { return (blank = isBlankText(text)); });
        return blank;
    };
    // The parsers leave blank rows out already; a table is only ever built of the others.
    std::vector<decltype(&*rows.begin())> kept;
    kept.reserve(rows.size());
    for (auto& row : rows)
        if (!isBlankRow(row)) kept.push_back(&row);
    if (kept.size() < 2) throw ImportError(QStringLiteral("The file needs a header row and at least one data row."));

    ImportTable table;
    const int headerCount = width(*kept.front());
    std::vector<QString> headerCells(static_cast<std::size_t>(headerCount));
    visit(*kept.front(), [&](int column, auto&& text) {
        headerCells[std::size_t(column)] = text;
        return true;
    });
    QHash<QString, int> seen;
    for (int i = 0; i < headerCount; ++i) {
        QString key = cleanHeaderCell(headerCells[std::size_t(i)].trimmed(), i);
        const int occurrence = ++seen[key];
        if (occurrence >= 2) key += u'_' + QString::number(occurrence);
        table.headerKeys.append(key);
    }

    table.rows.reserve(kept.size() - 1);
    for (std::size_t r = 1; r < kept.size(); ++r) {
        ImportRow imported;
        visit(*kept[r], [&](int column, auto&& text) {
            if (column >= headerCount) return false;
            QString trimmed = std::forward<decltype(text)>(text).trimmed();
            if (!trimmed.isEmpty()) imported.cells.emplace_back(column, std::move(trimmed));
            return true;
        });
        table.rows.push_back(std::move(imported));
    }
    return table;
}

} // namespace

int ImportTable::columnOf(const QString& key) const {
    if (columns.isEmpty())
        for (int i = 0; i < headerKeys.size(); ++i)
            columns.insert(headerKeys[i], i);
    return columns.value(key, -1);
}

QString ImportTable::cell(const ImportRow& row, const QString& key) const {
    const int column = columnOf(key);
    return column < 0 ? QString() : row.cell(column);
}

QString normaliseHeaderKey(const QString& text) {
    const QString lower = text.trimmed().toLower();
    QString key;
    key.reserve(lower.size());
    for (const QChar c : lower) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) key += c;
    }
    return key;
}

ImportTable buildImportTable(const std::vector<QStringList>& rows) {
    return buildFrom(
        rows, [](const QStringList& row) { return int(row.size()); },
        [](const QStringList& row, auto&& callback) {
            for (int i = 0; i < row.size(); ++i)
                if (!callback(i, row[i])) return;
        });
}

ImportTable buildImportTable(const std::vector<SheetRow>& rows) {
    return buildImportTable(std::vector<SheetRow>(rows));
}

ImportTable buildImportTable(std::vector<SheetRow>&& rows) {
    // Data rows are visited once, so their texts may be moved out; the blank test and the header only look.
    return buildFrom(
        rows, [](const SheetRow& row) { return row.width; },
        [](SheetRow& row, auto&& callback) {
            for (auto& [column, text] : row.cells)
                if (!callback(column, std::move(text))) return;
        });
}

} // namespace morvane
