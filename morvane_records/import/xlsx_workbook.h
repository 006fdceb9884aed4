#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "morvane_records/import/sparse_cells.h"
#include "morvane_records/import/xlsx_archive.h"

// Reads the rows of the first worksheet of an XLSX workbook as text cells.
namespace morvane {

// One worksheet row: the non-empty cells by zero-based column, ascending, each column once; `width` is one past
// the largest column that had a cell. Columns not listed hold the empty text. Kept sparse so that a cell far to
// the right costs nothing for the gap before it.
struct SheetRow {
    SparseCells cells;
    int width = 0;
    QString at(int column) const;
    // The cells from column 0 to the last, gaps as empty texts.
    QStringList dense() const;
};

// A parsed part; the document points into `text`, so both live together.
struct XmlPart {
    QByteArray text;
    pugi::xml_document document;
};

// `maxRows` ends the read with the row-limit error as soon as more rows are kept, so an oversized sheet is refused
// before its rows fill memory.
std::vector<SheetRow> XlsxWorkbookReader(QByteArray bytes, qsizetype maxRows = -1);

std::unique_ptr<XmlPart> checkXlsxXmlPart(QByteArray bytes, const QString& partDescription);
// Parses in place; false when the text is not well-formed.
bool parseXmlDocument(XmlPart& part);
QStringList readSharedStrings(XlsxArchive& archive);
QSet<int> dateStyleIndexes(XlsxArchive& archive);
std::vector<SheetRow> readSheetRows(const pugi::xml_node& worksheet, const QStringList& sharedStrings,
                                    const QSet<int>& dateStyles, bool date1904, qsizetype maxRows = -1);
QString serialDateText(const QString& text, bool date1904);
int columnIndexOfCellRef(const QString& reference);
QString resolveSheetTarget(const QString& target);
QString sheetRelationshipId(const pugi::xml_node& sheet);

// XML access by plain element names; a prefixed name (x:row) matches its local part.
std::vector<pugi::xml_node> elementsNamed(const pugi::xml_node& node, const char* name);
pugi::xml_node firstElementNamed(const pugi::xml_node& node, const char* name);
QString elementText(const pugi::xml_node& element);
// The attribute's value, or nothing (a null QString) when absent.
QString attributeValue(const pugi::xml_node& element, const char* name);

} // namespace morvane
