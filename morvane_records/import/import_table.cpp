#include "morvane_records/import/import_table.h"

#include <QSet>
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

// Keys are made unique from left to right: a key's k-th occurrence gets the suffix "_k", or the next number free
// when that key is taken already (a reserved word's "column_2" before a second "column").
QStringList headerKeysOf(const std::vector<QString>& cells) {
    QStringList keys;
    QSet<QString> taken;
    QHash<QString, int> seen;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const QString key = cleanHeaderCell(cells[i].trimmed(), qsizetype(i));
        int number = ++seen[key];
        QString unique = number >= 2 ? key + u'_' + QString::number(number) : key;
        while (taken.contains(unique))
            unique = key + u'_' + QString::number(++number);
        taken.insert(unique);
        keys.append(unique);
    }
    return keys;
}

[[noreturn]] void tooFewRows() {
    throw ImportError(QStringLiteral("The file needs a header row and at least one data row."));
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
    auto isBlankRow = [](const QStringList& row) {
        return std::all_of(row.begin(), row.end(), [](const QString& cell) { return isBlankText(cell); });
    };
    // The parsers leave blank rows out already; a table is only ever built of the others.
    std::vector<const QStringList*> kept;
    kept.reserve(rows.size());
    for (const QStringList& row : rows)
        if (!isBlankRow(row)) kept.push_back(&row);
    if (kept.size() < 2) tooFewRows();

    ImportTable table;
    table.headerKeys = headerKeysOf(std::vector<QString>(kept.front()->begin(), kept.front()->end()));
    const qsizetype width = table.headerKeys.size();
    table.rows.reserve(kept.size() - 1);
    for (std::size_t r = 1; r < kept.size(); ++r) {
        ImportRow imported;
        const QStringList& row = *kept[r];
        for (qsizetype i = 0; i < std::min(width, row.size()); ++i)
            imported.cells.store(int(i), QStringView(row[i]).trimmed());
        table.rows.push_back(std::move(imported));
    }
    return table;
}

ImportTable buildImportTable(std::vector<SheetRow>&& rows) {
    std::vector<SheetRow*> kept;
    kept.reserve(rows.size());
    for (SheetRow& row : rows)
        if (!row.cells.isBlank()) kept.push_back(&row);
    if (kept.size() < 2) tooFewRows();

    ImportTable table;
    std::vector<QString> headerCells(std::size_t(kept.front()->width));
    for (const SparseCells::Cell& cell : kept.front()->cells.list())
        headerCells[std::size_t(cell.column)] = kept.front()->cells.text(cell).toString();
    table.headerKeys = headerKeysOf(headerCells);
    const int width = int(table.headerKeys.size());
    // Each data row's cells are taken over and trimmed where they lie.
    table.rows.reserve(kept.size() - 1);
    for (std::size_t r = 1; r < kept.size(); ++r) {
        ImportRow imported{std::move(kept[r]->cells)};
        imported.cells.trim(width);
        table.rows.push_back(std::move(imported));
    }
    return table;
}

} // namespace morvane
