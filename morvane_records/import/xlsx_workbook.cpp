#include "morvane_records/import/xlsx_workbook.h"

#include <QDate>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "morvane_records/import/import_error.h"

namespace morvane {

namespace {

constexpr int maxColumns = 16384;
constexpr double maxSerial = 2958466;

[[noreturn]] void fail(const QString& message) { throw ImportError(message); }

// A name matches its plain form and any prefixed form (x:row matches row).
bool nameMatches(const char* nodeName, const char* wanted, std::size_t wantedLength) {
    // The plain name, the common case, without measuring the node's name first.
    if (nodeName[0] == wanted[0] && std::strncmp(nodeName, wanted, wantedLength) == 0 && nodeName[wantedLength] == 0)
        return true;
    const std::size_t length = std::strlen(nodeName);
    if (length > wantedLength && nodeName[length - wantedLength - 1] == ':')
        return std::memcmp(nodeName + length - wantedLength, wanted, wantedLength) == 0;
    return false;
}

enum class Walk { descend, skip, stop };

// Visits every node (walkNodes) or every element (walkTree) below `node` in document order; the visitor may skip
// a subtree or stop. Iterative: deeply nested hostile documents must not exhaust the stack.
template <typename Visit> void walkNodes(const pugi::xml_node& node, Visit&& visit) {
    pugi::xml_node current = node.first_child();
    while (current && current != node) {
        const Walk next = visit(current);
        if (next == Walk::stop) return;
        if (next == Walk::descend && current.first_child()) {
            current = current.first_child();
            continue;
        }
        while (current != node && !current.next_sibling())
            current = current.parent();
        if (current == node) break;
        current = current.next_sibling();
    }
}

template <typename Visit> void walkTree(const pugi::xml_node& node, Visit&& visit) {
    walkNodes(node, [&](const pugi::xml_node& current) {
        return current.type() == pugi::node_element ? visit(current) : Walk::descend;
    });
}

template <typename Visit> void walkElements(const pugi::xml_node& node, const char* name, Visit&& visit) {
    const std::size_t wantedLength = std::strlen(name);
    walkTree(node, [&](const pugi::xml_node& element) {
        if (!nameMatches(element.name(), name, wantedLength)) return Walk::descend;
        return visit(element) ? Walk::descend : Walk::stop;
    });
}

bool isNamed(const pugi::xml_node& element, const char* name, std::size_t length) {
    return nameMatches(element.name(), name, length);
}

// The text of an element whose only content is one text or character-data node, else nothing.
const char* soleText(const pugi::xml_node& element) {
    const pugi::xml_node child = element.first_child();
    // The parser keeps an element's leading text as the element's own value (see parseXmlDocument).
    if (!child) return element.value();
    if (child.next_sibling() || element.value()[0] != 0) return nullptr;
    const auto type = child.type();
    return type == pugi::node_pcdata || type == pugi::node_cdata ? child.value() : nullptr;
}

void appendText(const pugi::xml_node& element, QString& into) {
    // Elements hold their leading text as their value, which comes before their children in document order.
    if (element.value()[0] != 0) into += QString::fromUtf8(element.value());
    walkNodes(element, [&](const pugi::xml_node& current) {
        const auto type = current.type();
        const bool holdsText = type == pugi::node_pcdata || type == pugi::node_cdata || type == pugi::node_element;
        if (holdsText && current.value()[0] != 0) into += QString::fromUtf8(current.value());
        return Walk::descend;
    });
}

// Every run of the element named `name` below `node`, text joined in document order.
QString joinedTextOf(const pugi::xml_node& node, const char* name) {
    QString text;
    walkElements(node, name, [&](const pugi::xml_node& element) {
        appendText(element, text);
        return true;
    });
    return text;
}

std::optional<long> integerOf(const char* text) {
    if (!text) return std::nullopt;
    // Plain digits, the usual case, without the library's locale-aware conversion.
    if (*text >= '0' && *text <= '9') {
        long value = 0;
        const char* p = text;
        while (*p >= '0' && *p <= '9' && p - text < 18)
            value = value * 10 + (*p++ - '0');
        if (*p == 0) return value;
    }
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    if (!*text) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text) return std::nullopt;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')
        ++end;
    if (*end) return std::nullopt;
    return value;
}

bool isBuiltInDateFormat(long id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// What is left of a number format once quoted literals, escaped characters and bracketed sections are gone
// shows a date or time when it still holds a date or time letter.
bool isDateFormatCode(const QString& code) {
    // A quote without a closing one keeps its text: only complete quoted stretches are literals.
    QString plain;
    qsizetype i = 0;
    while (i < code.size()) {
        const qsizetype open = code.indexOf(u'"', i);
        const qsizetype close = open < 0 ? -1 : code.indexOf(u'"', open + 1);
        if (close < 0) {
            plain += code.mid(i);
            break;
        }
        plain += code.mid(i, open - i);
        i = close + 1;
    }
    QString unescaped;
    for (qsizetype j = 0; j < plain.size(); ++j) {
        if (plain[j] == u'\\' && j + 1 < plain.size()) {
            ++j;
            continue;
        }
        unescaped += plain[j];
    }
    QString rest;
    for (qsizetype j = 0; j < unescaped.size(); ++j) {
        if (unescaped[j] == u'[') {
            const qsizetype close = unescaped.indexOf(u']', j + 1);
            if (close >= 0) {
                j = close;
                continue;
            }
        }
        rest += unescaped[j];
    }
    for (const QChar c : rest) {
        const char16_t lower = c.toLower().unicode();
        if (lower == u'y' || lower == u'm' || lower == u'd' || lower == u'h' || lower == u's') return true;
    }
    return false;
}

// Stores a cell's text, a later cell of the same column replacing an earlier one. Cells mostly come in column
// order, so the common case appends.
void storeCell(SheetRow& row, int column, QString text) {
    row.width = std::max(row.width, column + 1);
    auto& cells = row.cells;
    if (cells.empty() || cells.back().first < column) {
        if (!text.isEmpty()) cells.emplace_back(column, std::move(text));
        return;
    }
    auto at = cells.begin() + (findCell(cells, column) - cells.cbegin());
    if (at != cells.end() && at->first == column) {
        if (text.isEmpty())
            cells.erase(at);
        else
            at->second = std::move(text);
    } else if (!text.isEmpty()) {
        cells.emplace(at, column, std::move(text));
    }
}

// Strict ASCII case-insensitive search for the declarations that are never let through to the parser.
bool holdsDeclaration(const QByteArray& text) {
    static const char* const words[] = {"<!doctype", "<!entity"};
    const char* data = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i + 1 < size; ++i) {
        const void* open = std::memchr(data + i, '<', std::size_t(size - 1 - i));
        if (!open) break;
        i = static_cast<const char*>(open) - data;
        if (data[i + 1] != '!') continue;
        for (const char* word : words) {
            const qsizetype length = qsizetype(std::strlen(word));
            if (i + length > size) continue;
            bool same = true;
            for (qsizetype k = 2; k < length && same; ++k)
                same = (data[i + k] | 0x20) == word[k];
            if (same) return true;
        }
    }
    return false;
}

} // namespace

QString SheetRow::at(int column) const { return cellAt(cells, column); }

QStringList SheetRow::dense() const {
    QStringList list;
    list.reserve(width);
    for (int column = 0; column < width; ++column)
        list.append(QString());
    for (const auto& [column, text] : cells)
        list[column] = text;
    return list;
}

std::vector<pugi::xml_node> elementsNamed(const pugi::xml_node& node, const char* name) {
    std::vector<pugi::xml_node> found;
    walkElements(node, name, [&](const pugi::xml_node& element) {
        found.push_back(element);
        return true;
    });
    return found;
}

pugi::xml_node firstElementNamed(const pugi::xml_node& node, const char* name) {
    pugi::xml_node found;
    walkElements(node, name, [&](const pugi::xml_node& element) {
        found = element;
        return false;
    });
    return found;
}

QString elementText(const pugi::xml_node& element) {
    QString text;
    appendText(element, text);
    return text;
}

QString attributeValue(const pugi::xml_node& element, const char* name) {
    const pugi::xml_attribute attribute = element.attribute(name);
    if (!attribute) return QString();
    return QString::fromUtf8(attribute.value());
}

bool parseXmlDocument(XmlPart& part) {
    char* data = part.text.data();
    std::size_t size = std::size_t(part.text.size());
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
        data += 3;
        size -= 3;
    }
    // Whitespace-only text is kept when it is an element's only content: a rich-text run of one blank matters.
    // An element's leading text is kept as the element's value rather than as a node of its own, which spares
    // the memory of a node per cell value.
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata;
    const pugi::xml_parse_result result = part.document.load_buffer_inplace(data, size, options, pugi::encoding_utf8);
    return bool(result);
}

namespace {

// Strict UTF-8 check in pieces, so a large part is not held a second time as UTF-16 just to learn it is valid.
// A piece never ends inside a sequence: it ends before a byte that starts one (or after three continuation bytes,
// which no valid sequence has, so the next piece fails as the whole text would).
bool isStrictUtf8(const QByteArray& bytes) {
    constexpr qsizetype piece = 1 << 20;
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype at = 0;
    while (at < size) {
        qsizetype end = std::min(size, at + piece);
        for (int back = 0; back < 3 && end < size && end > at + 1 && (uchar(data[end]) & 0xC0) == 0x80; ++back)
            --end;
        QStringDecoder strict(QStringDecoder::Utf8,
                              QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        const QString decoded = strict(QByteArrayView(data + at, end - at));
        if (strict.hasError()) return false;
        at = end;
    }
    return true;
}

// The part's text as the parser takes it: malformed UTF-8 replaced, not refused; valid text (the usual case)
// taken without a copy. Refuses the declarations that are never let through.
QByteArray preparedXmlText(QByteArray bytes) {
    QByteArray text;
    if (isStrictUtf8(bytes)) {
        text = std::move(bytes);
    } else {
        QStringDecoder lenient(QStringDecoder::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        text = QString(lenient(bytes)).toUtf8();
    }
    if (holdsDeclaration(text)) fail(QStringLiteral("The XLSX file contains unsupported XML declarations."));
    return text;
}

void parseOrFail(XmlPart& part, const QString& partDescription) {
    if (!parseXmlDocument(part))
        fail(QStringLiteral("The XLSX file contains invalid ") + partDescription + QStringLiteral("."));
}

} // namespace

std::unique_ptr<XmlPart> checkXlsxXmlPart(QByteArray bytes, const QString& partDescription) {
    auto part = std::make_unique<XmlPart>();
    part->text = preparedXmlText(std::move(bytes));
    parseOrFail(*part, partDescription);
    return part;
}

QStringList readSharedStrings(XlsxArchive& archive) {
    QStringList strings;
    auto bytes = archive.readXlsxEntry(QStringLiteral("xl/sharedStrings.xml"));
    if (!bytes) return strings;
    const auto part = checkXlsxXmlPart(std::move(*bytes), QStringLiteral("shared strings"));
    walkElements(part->document, "si", [&](const pugi::xml_node& item) {
        strings.append(joinedTextOf(item, "t"));
        return true;
    });
    return strings;
}

QSet<int> dateStyleIndexes(XlsxArchive& archive) {
    QSet<int> styles;
    auto bytes = archive.readXlsxEntry(QStringLiteral("xl/styles.xml"));
    if (!bytes) return styles;
    const auto part = checkXlsxXmlPart(std::move(*bytes), QStringLiteral("styles"));

    QSet<long> customDates;
    walkElements(part->document, "numFmt", [&](const pugi::xml_node& format) {
        const auto id = integerOf(format.attribute("numFmtId").value());
        if (!id) return true;
        if (isDateFormatCode(attributeValue(format, "formatCode"))) customDates.insert(*id);
        return true;
    });

    const pugi::xml_node cellFormats = firstElementNamed(part->document, "cellXfs");
    if (!cellFormats) return styles;
    int index = 0;
    walkElements(cellFormats, "xf", [&](const pugi::xml_node& format) {
        const pugi::xml_attribute attribute = format.attribute("numFmtId");
        const auto id = attribute ? integerOf(attribute.value()) : std::nullopt;
        if (id && (isBuiltInDateFormat(*id) || customDates.contains(*id))) styles.insert(index);
        ++index;
        return true;
    });
    return styles;
}

namespace {

// The leading letters as a base-26 column (A is 0); -1 without letters; 1,048,576 once the number passes it.
template <typename Char> int columnFromLetters(const Char* text, const Char* end) {
    long number = 0;
    const Char* at = text;
    for (; at != end; ++at) {
        const auto c = *at;
        int value;
        if (c >= 'A' && c <= 'Z')
            value = int(c - 'A') + 1;
        else if (c >= 'a' && c <= 'z')
            value = int(c - 'a') + 1;
        else
            break;
        number = number * 26 + value;
        if (number > 1048576) return 1048576;
    }
    if (at == text) return -1;
    return int(number - 1);
}

int columnOfReference(const char* reference) {
    return columnFromLetters(reference, reference + std::strlen(reference));
}

// A cell's text from its type and style and its value element: `sole` is that element's text when it is all of
// its content, and `wholeText` gives its text otherwise.
template <typename WholeText>
QString cellValueText(const char* type, const char* style, bool hasValue, const char* sole, WholeText&& wholeText,
                      const QStringList& sharedStrings, const QSet<int>& dateStyles, bool date1904) {
    QString text;
    if (std::strcmp(type, "s") == 0) {
        if (hasValue) {
            std::optional<long> index = integerOf(sole);
            if (!index) {
                bool ok = false;
                const long parsed = (sole ? QString::fromUtf8(sole) : wholeText()).trimmed().toLong(&ok);
                if (ok) index = parsed;
            }
            if (index && *index >= 0 && *index < sharedStrings.size()) text = sharedStrings[*index];
        }
    } else if (std::strcmp(type, "b") == 0) {
        bool one = false;
        if (hasValue) one = sole ? std::strcmp(sole, "1") == 0 : wholeText() == QStringLiteral("1");
        text = one ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    } else if (std::strcmp(type, "e") == 0) {
        // Error values are dropped.
    } else if (hasValue) {
        text = sole ? QString::fromUtf8(sole) : wholeText();
        if (!text.isEmpty() && !dateStyles.isEmpty() && style) {
            const auto styleIndex = integerOf(style);
            if (styleIndex && *styleIndex >= 0 && *styleIndex <= INT32_MAX && dateStyles.contains(int(*styleIndex)))
                text = serialDateText(text, date1904);
        }
    }
    return text;
}

} // namespace

int columnIndexOfCellRef(const QString& reference) {
    const ushort* text = reference.utf16();
    return columnFromLetters(text, text + reference.size());
}

QString serialDateText(const QString& text, bool date1904) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return text;
    if (std::fabs(value) > maxSerial) return text;
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    // Milliseconds rounded half away from zero, then the time of day dropped (toward the earlier day).
    const long long millis = std::llround(value * 86400000.0);
    long long days = millis / 86400000;
    if (millis % 86400000 < 0) --days;
    const QDate date = epoch.addDays(days);
    return QString::number(date.year()) + u'-' + QStringLiteral("%1").arg(date.month(), 2, 10, QChar(u'0')) + u'-' +
           QStringLiteral("%1").arg(date.day(), 2, 10, QChar(u'0'));
}

std::vector<SheetRow> readSheetRows(const pugi::xml_node& worksheet, const QStringList& sharedStrings,
                                    const QSet<int>& dateStyles, bool date1904, qsizetype maxRows) {
    std::vector<SheetRow> rows;
    // Each subtree is walked once: the walk of a row skips its cells' subtrees, and the walk of the sheet skips
    // the rows' subtrees, unless they hold a nested row or cell, which is then read in its turn as well.
    std::size_t lastRowCells = 0;
    walkTree(worksheet, [&](const pugi::xml_node& rowElement) {
        if (!isNamed(rowElement, "row", 3)) return Walk::descend;
        SheetRow row;
        row.cells.reserve(lastRowCells);
        int column = 0;
        bool hasCells = false;
        bool nestedRow = false;
        walkTree(rowElement, [&](const pugi::xml_node& cell) {
            if (isNamed(cell, "row", 3)) nestedRow = true;
            if (!isNamed(cell, "c", 1)) return Walk::descend;
            hasCells = true;
            // One pass over the attributes; the first of a name counts, as a lookup by name would find it.
            const char* reference = nullptr;
            const char* type = nullptr;
            const char* style = nullptr;
            for (const pugi::xml_attribute& attribute : cell.attributes()) {
                const char* name = attribute.name();
                if (name[0] == 0 || name[1] != 0) continue;
                if (name[0] == 'r' && !reference)
                    reference = attribute.value();
                else if (name[0] == 't' && !type)
                    type = attribute.value();
                else if (name[0] == 's' && !style)
                    style = attribute.value();
            }
            if (!reference) reference = "";
            if (!type) type = "";
            const bool inlineString = std::strcmp(type, "inlineStr") == 0;
            pugi::xml_node valueElement;
            QString inlineText;
            bool nested = false;
            // The usual cell is <c><v>text</v></c>; anything else takes the full walk of the cell's subtree.
            const pugi::xml_node only = cell.first_child();
            const bool plain = !inlineString && only && !only.next_sibling() && only.type() == pugi::node_element &&
                               isNamed(only, "v", 1) && soleText(only);
            if (plain) valueElement = only;
            if (!plain)
                walkTree(cell, [&](const pugi::xml_node& inner) {
                    if (isNamed(inner, "c", 1)) nested = true;
                    if (isNamed(inner, "row", 3)) nested = nestedRow = true;
                    if (!valueElement && isNamed(inner, "v", 1)) valueElement = inner;
                    if (inlineString && isNamed(inner, "t", 1)) appendText(inner, inlineText);
                    return Walk::descend;
                });
            const Walk next = nested ? Walk::descend : Walk::skip;

            if (const int referenced = columnOfReference(reference); referenced >= 0) column = referenced;
            if (column >= maxColumns) {
                ++column;
                return next;
            }
            QString text;
            if (inlineString) {
                text = std::move(inlineText);
            } else {
                const char* sole = valueElement ? soleText(valueElement) : nullptr;
                text = cellValueText(
                    type, style, bool(valueElement), sole, [&] { return elementText(valueElement); }, sharedStrings,
                    dateStyles, date1904);
            }
            storeCell(row, column, std::move(text));
            ++column;
            return next;
        });
        const Walk next = nestedRow ? Walk::descend : Walk::skip;
        if (!hasCells) return next;
        bool blank = true;
        for (const auto& cell : row.cells)
            if (!isBlankText(cell.second)) {
                blank = false;
                break;
            }
        if (blank) return next;
        if (maxRows >= 0 && qsizetype(rows.size()) >= maxRows) throw tooManyRowsError();
        lastRowCells = row.cells.size();
        rows.push_back(std::move(row));
        return next;
    });
    return rows;
}

QString resolveSheetTarget(const QString& target) {
    if (target.startsWith(u'/')) return normaliseZipPath(target);
    return normaliseZipPath(QStringLiteral("xl/") + target);
}

QString sheetRelationshipId(const pugi::xml_node& sheet) {
    for (const pugi::xml_attribute& attribute : sheet.attributes()) {
        const char* name = attribute.name();
        const std::size_t length = std::strlen(name);
        if ((length == 2 && std::strcmp(name, "id") == 0) || (length > 2 && std::strcmp(name + length - 3, ":id") == 0))
            return QString::fromUtf8(attribute.value());
    }
    return QString();
}

namespace {

// Reads the rows of a worksheet straight from its text, without a document tree, when the text keeps to the
// plain shape spreadsheet programs write: elements with plain ASCII names and attributes, cells of the form
// <c ...><v>text</v></c> or <c .../> directly in their rows. On anything else (comments, character data,
// processing instructions, entities, inline strings, prefixed rows, nesting inside cells, any fault) it gives
// nothing, and the sheet is read through the document instead, which also reports what is wrong with it.
class SheetScanner {
public:
    SheetScanner(const QByteArray& text, const QStringList& sharedStrings, const QSet<int>& dateStyles, bool date1904,
                 qsizetype maxRows)
        : at_(text.constData()), end_(text.constData() + text.size()), sharedStrings_(sharedStrings),
          dateStyles_(dateStyles), date1904_(date1904), maxRows_(maxRows) {}

    std::optional<std::vector<SheetRow>> scan() {
        if (std::memchr(at_, 0, std::size_t(end_ - at_))) return std::nullopt;
        if (end_ - at_ >= 3 && std::memcmp(at_, "\xEF\xBB\xBF", 3) == 0) at_ += 3;
        if (end_ - at_ >= 6 && std::memcmp(at_, "<?xml", 5) == 0 && isSpace(at_[5])) {
            const char* close = at_ + 5;
            while (close + 1 < end_ && !(close[0] == '?' && close[1] == '>')) {
                if (*close == '<') return std::nullopt;
                ++close;
            }
            if (close + 1 >= end_) return std::nullopt;
            at_ = close + 2;
        }
        skipSpace();
        if (!element()) return std::nullopt;
        skipSpace();
        if (at_ != end_) return std::nullopt;
        if (overLimit_) throw tooManyRowsError();
        return std::move(rows_);
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }
    static bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

    void skipSpace() {
        while (at_ != end_ && isSpace(*at_))
            ++at_;
    }

    // A name made only of ASCII name characters, ending where they do; empty when there is none.
    std::string_view name() {
        const char* start = at_;
        if (at_ == end_ || !isNameStart(*at_)) return {};
        while (at_ != end_ && isNameChar(*at_))
            ++at_;
        if (at_ != end_ && uchar(*at_) >= 0x80) return {};
        return std::string_view(start, std::size_t(at_ - start));
    }

    struct Attributes {
        std::string_view reference, type, style;
        bool hasReference = false, hasType = false, hasStyle = false;
    };

    // The attributes after an element's name, up to and over '>' or "/>"; false on anything unusual.
    bool attributes(Attributes& found, bool& selfClosing) {
        if (at_ == end_) return false;
        if (*at_ != '>' && *at_ != '/' && !isSpace(*at_)) return false;
        while (true) {
            skipSpace();
            if (at_ == end_) return false;
            if (*at_ == '>') {
                ++at_;
                selfClosing = false;
                return true;
            }
            if (*at_ == '/') {
                if (end_ - at_ < 2 || at_[1] != '>') return false;
                at_ += 2;
                selfClosing = true;
                return true;
            }
            const std::string_view attribute = name();
            if (attribute.empty()) return false;
            skipSpace();
            if (at_ == end_ || *at_ != '=') return false;
            ++at_;
            skipSpace();
            if (at_ == end_ || (*at_ != '"' && *at_ != '\'')) return false;
            const char quote = *at_++;
            const char* start = at_;
            while (at_ != end_ && *at_ != quote) {
                const char c = *at_;
                if (c == '<' || c == '&' || c == '\t' || c == '\n' || c == '\r') return false;
                ++at_;
            }
            if (at_ == end_) return false;
            const std::string_view value(start, std::size_t(at_ - start));
            ++at_;
            if (at_ != end_ && isNameStart(*at_)) return false;
            if (attribute.size() == 1) {
                if (attribute[0] == 'r' && !found.hasReference) {
                    found.reference = value;
                    found.hasReference = true;
                } else if (attribute[0] == 't' && !found.hasType) {
                    found.type = value;
                    found.hasType = true;
                } else if (attribute[0] == 's' && !found.hasStyle) {
                    found.style = value;
                    found.hasStyle = true;
                }
            }
        }
    }

    // Over "</name>", blanks allowed before '>'.
    bool endTag(std::string_view wanted) {
        if (end_ - at_ < 2 || at_[0] != '<' || at_[1] != '/') return false;
        at_ += 2;
        if (name() != wanted) return false;
        skipSpace();
        if (at_ == end_ || *at_ != '>') return false;
        ++at_;
        return true;
    }

    static bool isPrefixedRow(std::string_view elementName) {
        const std::size_t colon = elementName.rfind(':');
        return colon != std::string_view::npos && elementName.substr(colon + 1) == "row";
    }

    // Text up to the next markup; false when the document ends first.
    bool text(const char*& start) {
        start = at_;
        const void* open = std::memchr(at_, '<', std::size_t(end_ - at_));
        if (!open) return false;
        at_ = static_cast<const char*>(open);
        return true;
    }

    // One element and all it holds, at_ on its '<'.
    bool element() {
        struct Open {
            std::string_view name;
            bool row;
        };
        std::vector<Open> open;
        do {
            if (at_ == end_ || *at_ != '<') return false;
            if (end_ - at_ >= 2 && at_[1] == '/') {
                if (open.empty() || !endTag(open.back().name)) return false;
                if (open.back().row) endRow();
                open.pop_back();
            } else {
                ++at_;
                const std::string_view elementName = name();
                if (elementName.empty() || isPrefixedRow(elementName)) return false;
                const bool inRow = !open.empty() && open.back().row;
                if (inRow) {
                    if (elementName != "c" || !cell()) return false;
                } else {
                    Attributes ignored;
                    bool selfClosing = false;
                    if (!attributes(ignored, selfClosing)) return false;
                    const bool row = elementName == "row";
                    if (!selfClosing) {
                        open.push_back({elementName, row});
                        if (row) startRow();
                    }
                }
            }
            if (open.empty()) return true;
            const char* start = nullptr;
            if (!text(start)) return false;
        } while (true);
    }

    void startRow() {
        row_ = SheetRow();
        row_.cells.reserve(lastRowCells_);
        column_ = 0;
        hasCells_ = false;
    }

    void endRow() {
        if (!hasCells_) return;
        bool blank = true;
        for (const auto& cell : row_.cells)
            if (!isBlankText(cell.second)) {
                blank = false;
                break;
            }
        if (blank || overLimit_) return;
        // The limit is only reported once the rest of the text is known to be sound, as the document would.
        if (maxRows_ >= 0 && qsizetype(rows_.size()) >= maxRows_) {
            overLimit_ = true;
            rows_.clear();
            return;
        }
        lastRowCells_ = row_.cells.size();
        rows_.push_back(std::move(row_));
    }

    // A cell of a row, at_ just after its name; at_ ends after the cell.
    bool cell() {
        Attributes found;
        bool selfClosing = false;
        if (!attributes(found, selfClosing)) return false;
        bool hasValue = false;
        if (!selfClosing) {
            if (end_ - at_ >= 3 && std::memcmp(at_, "<v>", 3) == 0) {
                at_ += 3;
                const char* start = nullptr;
                if (!text(start)) return false;
                const std::string_view value(start, std::size_t(at_ - start));
                // Entities, line ends and all-blank values are the parser's to settle.
                if (value.find_first_of("&\r") != std::string_view::npos) return false;
                if (!value.empty() && std::all_of(value.begin(), value.end(), isSpace)) return false;
                if (!endTag("v")) return false;
                value_.assign(value);
                hasValue = true;
            }
            if (!endTag("c")) return false;
        }
        hasCells_ = true;
        if (found.type == "inlineStr") return false;
        if (found.hasReference) {
            const int referenced =
                columnFromLetters(found.reference.data(), found.reference.data() + found.reference.size());
            if (referenced >= 0) column_ = referenced;
        }
        if (column_ >= maxColumns) {
            ++column_;
            return true;
        }
        type_.assign(found.type);
        style_.assign(found.style);
        QString cellText = cellValueText(
            type_.c_str(), found.hasStyle ? style_.c_str() : nullptr, hasValue, value_.c_str(),
            [] { return QString(); }, sharedStrings_, dateStyles_, date1904_);
        if (!overLimit_) storeCell(row_, column_, std::move(cellText));
        ++column_;
        return true;
    }

    const char* at_;
    const char* end_;
    const QStringList& sharedStrings_;
    const QSet<int>& dateStyles_;
    bool date1904_;
    qsizetype maxRows_;
    std::vector<SheetRow> rows_;
    SheetRow row_;
    std::size_t lastRowCells_ = 0;
    int column_ = 0;
    bool hasCells_ = false;
    bool overLimit_ = false;
    std::string value_, type_, style_;
};

} // namespace

std::vector<SheetRow> XlsxWorkbookReader(QByteArray bytes, qsizetype maxRows) {
    XlsxArchive archive = openXlsxArchive(std::move(bytes));
    const auto workbook = checkXlsxXmlPart(archive.requireXlsxEntry(QStringLiteral("xl/workbook.xml")),
                                           QStringLiteral("workbook metadata"));

    const pugi::xml_node sheet = firstElementNamed(workbook->document, "sheet");
    if (!sheet) fail(QStringLiteral("No worksheet was found in this XLSX file."));
    const QString relationshipId = sheetRelationshipId(sheet);

    QString sheetName = QStringLiteral("xl/worksheets/sheet1.xml");
    const QString relationshipsName = QStringLiteral("xl/_rels/workbook.xml.rels");
    if (archive.hasEntry(relationshipsName) && !relationshipId.isEmpty()) {
        const auto relationships =
            checkXlsxXmlPart(archive.requireXlsxEntry(relationshipsName), QStringLiteral("workbook relationships"));
        const std::string wanted = relationshipId.toStdString();
        pugi::xml_node match;
        walkElements(relationships->document, "Relationship", [&](const pugi::xml_node& relationship) {
            const pugi::xml_attribute id = relationship.attribute("Id");
            if (id && wanted == id.value()) {
                match = relationship;
                return false;
            }
            return true;
        });
        if (match) {
            const QString target = attributeValue(match, "Target");
            if (!target.isEmpty()) sheetName = resolveSheetTarget(target);
        }
    }

    const pugi::xml_node properties = firstElementNamed(workbook->document, "workbookPr");
    const QString flag = attributeValue(properties, "date1904").toLower();
    const bool date1904 = flag == QStringLiteral("1") || flag == QStringLiteral("true");

    const QStringList sharedStrings = readSharedStrings(archive);
    const QSet<int> dateStyles = dateStyleIndexes(archive);

    XmlPart worksheet;
    worksheet.text = preparedXmlText(archive.requireXlsxEntry(sheetName));
    if (auto rows = SheetScanner(worksheet.text, sharedStrings, dateStyles, date1904, maxRows).scan())
        return std::move(*rows);
    parseOrFail(worksheet, QStringLiteral("first worksheet"));
    return readSheetRows(worksheet.document, sharedStrings, dateStyles, date1904, maxRows);
}

} // namespace morvane
