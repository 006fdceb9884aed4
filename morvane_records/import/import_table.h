#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "morvane_records/import/xlsx_workbook.h"

// The rows of an import file under cleaned, unique header keys.
namespace morvane {

// One data row. Only the non-empty cells are held, by zero-based column in ascending order; every other column of
// the header holds the empty text. Kept sparse so that a wide header costs nothing for the rows that leave it
// empty.
struct ImportRow {
    SparseCells cells;
    QString cell(int column) const { return cells.at(column); }
};

struct ImportTable {
    QStringList headerKeys;
    std::vector<ImportRow> rows;

    // The column of a header key, or -1.
    int columnOf(const QString& key) const;
    // The row's trimmed cell under the key; the empty text when the row has none there.
    QString cell(const ImportRow& row, const QString& key) const;

private:
    mutable QHash<QString, int> columns; // built on first use from headerKeys
};

// Trimmed, lower-cased, and every character other than a-z and 0-9 removed: 'Unit No.' gives 'unitno'.
QString normaliseHeaderKey(const QString& text);

// The first row is the header; raises ImportError when there is no data row.
ImportTable buildImportTable(const std::vector<QStringList>& rows);
// The same, taking the rows' cells over instead of copying them.
ImportTable buildImportTable(std::vector<SheetRow>&& rows);

} // namespace morvane
