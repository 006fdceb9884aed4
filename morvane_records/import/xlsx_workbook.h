#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "morvane_records/import/sparse_cells.h"
#include "morvane_records/import/xlsx_archive.h"

// Reads the rows of the first worksheet of an XLSX workbook as text cells.
namespace morvane {

// One worksheet row: the non-empty cells by zero-based column; `width` is one past the largest column that had a
// cell. Columns not listed hold the empty text. Kept sparse so that a cell far to the right costs nothing for the
// gap before it.
struct SheetRow {
    SparseCells cells;
    int width = 0;
    QString at(int column) const { return cells.at(column); }
    // The cells from column 0 to the last, gaps as empty texts.
    QStringList dense() const;
};

// What the structures read from one workbook's XML (document trees, shared strings, rows) may take together.
// With the file itself (at most 15 MiB) and the one part being read (at most 32 MiB) this bounds what any file,
// accepted or refused, costs; past it the workbook is refused as too large to open safely.
class XlsxMemoryBudget {
public:
    static constexpr std::size_t defaultLimit = std::size_t(160) * 1048576;
    explicit XlsxMemoryBudget(std::size_t limitBytes = defaultLimit) : limit(limitBytes) {}
    // Raises ImportError "This XLSX file is too large to open safely." when the bytes do not fit.
    void charge(std::size_t bytes);
    void release(std::size_t bytes) { used -= std::min(used, bytes); }
    std::size_t inUse() const { return used; }

private:
    std::size_t limit;
    std::size_t used = 0;
};

// A parsed part; the document points into `text`, so both live together. The tree's estimated memory is charged
// to the budget while the part lives.
struct XmlPart {
    QByteArray text;
    pugi::xml_document document;
    XlsxMemoryBudget* budget = nullptr;
    std::size_t charged = 0;
    XmlPart() = default;
    XmlPart(const XmlPart&) = delete;
    XmlPart& operator=(const XmlPart&) = delete;
    ~XmlPart() {
        if (budget) budget->release(charged);
    }
};

// `maxRows` ends the read with the row-limit error as soon as more rows are kept, so an oversized sheet is refused
// before its rows fill memory.
std::vector<SheetRow> XlsxWorkbookReader(QByteArray bytes, qsizetype maxRows = -1);

// Refuses declarations and parts that are not well-formed, then parses; with a budget, the tree's memory is
// charged to it first.
std::unique_ptr<XmlPart> checkXlsxXmlPart(QByteArray bytes, const QString& partDescription,
                                          XlsxMemoryBudget* budget = nullptr);
// Parses in place; false when the text is not well-formed.
bool parseXmlDocument(XmlPart& part);
QStringList readSharedStrings(XlsxArchive& archive, XlsxMemoryBudget* budget = nullptr);
QSet<int> dateStyleIndexes(XlsxArchive& archive, XlsxMemoryBudget* budget = nullptr);
std::vector<SheetRow> readSheetRows(const pugi::xml_node& worksheet, const QStringList& sharedStrings,
                                    const QSet<int>& dateStyles, bool date1904, qsizetype maxRows = -1,
                                    XlsxMemoryBudget* budget = nullptr);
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
