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

#include "morvane_core/worker_thread.h"
#include "morvane_records/import/import_error.h"
#include "morvane_records/import/xml_scan.h"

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

// Stores a cell's text, a later cell of the same column replacing an earlier one.
template <typename View> void storeCell(SheetRow& row, int column, View text) {
    row.width = std::max(row.width, column + 1);
    row.cells.store(column, text);
}

// A name matches its plain form and any prefixed form (x:row matches row). Asked of every element of a sheet.
[[gnu::always_inline]] inline bool matchesName(std::string_view name, std::string_view wanted) {
    if (name.size() < wanted.size() || name.back() != wanted.back()) return false;
    if (name.size() > wanted.size() && name[name.size() - wanted.size() - 1] != ':') return false;
    return xmlscan::sameText(name.substr(name.size() - wanted.size()), wanted);
}

// Estimated memory of a part's document tree and what is read from it: nodes and attributes with the parser's
// page overhead.
std::size_t treeMemory(const XmlCounts& counts) {
    return 65536 + (counts.elements + counts.texts) * 80 + counts.attributes * 48;
}

// Roughly what a string of the shared-string list takes.
std::size_t stringMemory(const QString& text) {
    return sizeof(QString) + (text.isEmpty() ? 0 : 48 + 2 * std::size_t(text.size()));
}

// Strict ASCII case-insensitive search for the declarations that are never let through to the parser.
bool holdsDeclaration(const QByteArray& text) {
    static const char* const words[] = {"<!doctype", "<!entity"};
    const char* data = text.constData();
    const qsizetype size = text.size();
    // By the '!', which is rare in a part, rather than by the '<', which begins every element.
    for (qsizetype bang = 1; bang < size; ++bang) {
        const void* found = std::memchr(data + bang, '!', std::size_t(size - bang));
        if (!found) break;
        bang = static_cast<const char*>(found) - data;
        if (data[bang - 1] != '<') continue;
        const qsizetype i = bang - 1;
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

QStringList SheetRow::dense() const {
    QStringList list;
    list.reserve(width);
    for (int column = 0; column < width; ++column)
        list.append(QString());
    for (const SparseCells::Cell& cell : cells.list())
        list[cell.column] = cells.text(cell).toString();
    return list;
}

void XlsxMemoryBudget::charge(std::size_t bytes) {
    if (bytes > limit - used) fail(QStringLiteral("This XLSX file is too large to open safely."));
    used += bytes;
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

// The part's bytes go to the reader as they are: malformed UTF-8 is replaced where texts are decoded, which spares
// a second copy of a large part. Declarations are never let through.
QByteArray preparedXmlText(QByteArray bytes) {
    if (holdsDeclaration(bytes)) fail(QStringLiteral("The XLSX file contains unsupported XML declarations."));
    return bytes;
}

[[noreturn]] void invalidPart(const QString& partDescription) {
    fail(QStringLiteral("The XLSX file contains invalid ") + partDescription + QStringLiteral("."));
}

} // namespace

std::unique_ptr<XmlPart> checkXlsxXmlPart(QByteArray bytes, const QString& partDescription, XlsxMemoryBudget* budget) {
    auto part = std::make_unique<XmlPart>();
    part->text = preparedXmlText(std::move(bytes));
    // The parser takes some faults for sound XML (two roots, text around the root, repeated attributes, unknown
    // entities, a damaged declaration), so the text is checked first; the check also counts what the tree holds.
    XmlCounts counts;
    if (!checkWellFormedXml(part->text.constData(), std::size_t(part->text.size()), &counts))
        invalidPart(partDescription);
    if (budget) {
        budget->charge(treeMemory(counts));
        part->budget = budget;
        part->charged = treeMemory(counts);
    }
    if (!parseXmlDocument(*part)) invalidPart(partDescription);
    return part;
}

namespace {

// Tells what a parser keeps of the texts inside the elements being read: white space alone is kept only as an
// element's sole content, and an element's first text is its own value rather than a child.
class KeptTexts {
public:
    void start() {
        if (!frames.empty()) frames.back().hasChild = true;
        frames.push_back({});
    }
    void end() { frames.pop_back(); }
    // Whether the text is kept; notes it as the element's content.
    bool keep(std::string_view raw, bool cdata, bool beforeEndTag) {
        Frame& frame = frames.back();
        if (!cdata && isXmlSpace(raw) && (!beforeEndTag || frame.hasChild)) return false;
        if (!cdata && !frame.hasChild && !frame.hasValue)
            frame.hasValue = true;
        else
            frame.hasChild = true;
        return true;
    }

private:
    struct Frame {
        bool hasChild = false;
        bool hasValue = false;
    };
    std::vector<Frame> frames;
};

// A text's UTF-8 as the parser gives it: references replaced in character data, line ends made line feeds.
void appendUtf8(std::string& into, std::string_view raw, bool cdata) {
    const bool plain = std::none_of(raw.begin(), raw.end(), [&](char c) { return c == '\r' || (c == '&' && !cdata); });
    if (plain) {
        into.append(raw);
        return;
    }
    if (cdata) {
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\r') {
                if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
                into += '\n';
            } else {
                into += raw[i];
            }
        }
        return;
    }
    into += decodeXmlText(raw).toStdString();
}

// An attribute's value as the parser gives it.
std::string_view attributeText(std::string_view raw, std::string& decoded) {
    const bool plain =
        std::none_of(raw.begin(), raw.end(), [](char c) { return c == '&' || c == '\t' || c == '\n' || c == '\r'; });
    if (plain) return raw;
    decoded = decodeXmlText(raw, true).toStdString();
    return decoded;
}

// Reads the shared strings straight from the text. An si inside an si, or a t inside a t, is left to the tree.
class SharedStringsReader {
public:
    SharedStringsReader(QStringList& into, XlsxMemoryBudget* memory) : strings(into), budget(memory) {}
    bool nested = false;

    bool start(std::string_view name, const XmlAttribute*, std::size_t, bool) {
        texts.start();
        ++depth;
        if (matchesName(name, "si")) {
            if (inItem) return !(nested = true);
            inItem = true;
            itemDepth = depth;
            current.clear();
        } else if (inItem && matchesName(name, "t")) {
            if (inText) return !(nested = true);
            inText = true;
            textDepth = depth;
        }
        return true;
    }
    bool end(std::string_view) {
        if (inText && depth == textDepth) inText = false;
        if (inItem && depth == itemDepth) {
            inItem = false;
            QString text = QString::fromUtf8(current.data(), qsizetype(current.size()));
            if (budget) budget->charge(stringMemory(text));
            strings.append(std::move(text));
        }
        --depth;
        texts.end();
        return true;
    }
    bool text(std::string_view raw, bool cdata, bool beforeEndTag) {
        if (texts.keep(raw, cdata, beforeEndTag) && inText) appendUtf8(current, raw, cdata);
        return true;
    }

private:
    QStringList& strings;
    XlsxMemoryBudget* budget;
    KeptTexts texts;
    std::string current;
    std::size_t depth = 0, itemDepth = 0, textDepth = 0;
    bool inItem = false, inText = false;
};

// Charges what the list holds to the budget when it is dropped unused, or hands it on.
void releaseStrings(const QStringList& strings, XlsxMemoryBudget* budget) {
    if (!budget) return;
    for (const QString& text : strings)
        budget->release(stringMemory(text));
}

} // namespace

QStringList readSharedStrings(XlsxArchive& archive, XlsxMemoryBudget* budget) {
    QStringList strings;
    auto bytes = archive.readXlsxEntry(QStringLiteral("xl/sharedStrings.xml"));
    if (!bytes) return strings;
    const QString description = QStringLiteral("shared strings");
    const QByteArray text = preparedXmlText(std::move(*bytes));
    SharedStringsReader reader(strings, budget);
    const XmlScan scan = scanXml(text.constData(), std::size_t(text.size()), reader);
    if (scan == XmlScan::malformed) invalidPart(description);
    if (scan == XmlScan::wellFormed) return strings;
    // Nested items: through the tree.
    releaseStrings(strings, budget);
    strings.clear();
    const auto part = checkXlsxXmlPart(text, description, budget);
    walkElements(part->document, "si", [&](const pugi::xml_node& item) {
        QString joined = joinedTextOf(item, "t");
        if (budget) budget->charge(stringMemory(joined));
        strings.append(std::move(joined));
        return true;
    });
    return strings;
}

QSet<int> dateStyleIndexes(XlsxArchive& archive, XlsxMemoryBudget* budget) {
    QSet<int> styles;
    auto bytes = archive.readXlsxEntry(QStringLiteral("xl/styles.xml"));
    if (!bytes) return styles;
    const auto part = checkXlsxXmlPart(std::move(*bytes), QStringLiteral("styles"), budget);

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
                                    const QSet<int>& dateStyles, bool date1904, qsizetype maxRows,
                                    XlsxMemoryBudget* budget) {
    std::vector<SheetRow> rows;
    // Each subtree is walked once: the walk of a row skips its cells' subtrees, and the walk of the sheet skips
    // the rows' subtrees, unless they hold a nested row or cell, which is then read in its turn as well.
    walkTree(worksheet, [&](const pugi::xml_node& rowElement) {
        if (!isNamed(rowElement, "row", 3)) return Walk::descend;
        SheetRow row;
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
            storeCell(row, column, QStringView(text));
            ++column;
            return next;
        });
        const Walk next = nestedRow ? Walk::descend : Walk::skip;
        if (!hasCells || row.cells.isBlank()) return next;
        if (maxRows >= 0 && qsizetype(rows.size()) >= maxRows) throw tooManyRowsError();
        row.cells = row.cells.compacted();
        if (budget) budget->charge(row.cells.memory());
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

// Reads the rows of a worksheet straight from its text in one pass that also checks it, without a document tree.
// Rows nested in rows, cells in cells and text runs in text runs are left to the tree (`nested`).
class SheetReader {
public:
    SheetReader(const QStringList& strings, const QSet<int>& dates, bool in1904, qsizetype limit,
                XlsxMemoryBudget& memory)
        : sharedStrings(strings), dateStyles(dates), date1904(in1904), maxRows(limit), budget(memory) {}

    std::vector<SheetRow> rows;
    bool nested = false;
    // More rows than the limit: reported only once the rest of the text is known to be sound, as the tree would.
    bool overLimit = false;

    bool start(std::string_view name, const XmlAttribute* attributes, std::size_t count, bool) {
        texts.start();
        ++depth;
        if (matchesName(name, "row")) {
            if (inRow) return !(nested = true);
            inRow = true;
            rowDepth = depth;
            row.cells.clear();
            row.width = 0;
            column = 0;
            hasCells = false;
        } else if (inRow && matchesName(name, "c")) {
            if (inCell) return !(nested = true);
            startCell(attributes, count);
        } else if (inCell && !hasValue && matchesName(name, "v")) {
            hasValue = inValue = true;
            valueDepth = depth;
        } else if (inCell && inlineString && matchesName(name, "t")) {
            if (inRun) return !(nested = true);
            inRun = true;
            runDepth = depth;
        }
        return true;
    }

    bool end(std::string_view) {
        if (inRun && depth == runDepth) inRun = false;
        if (inValue && depth == valueDepth) inValue = false;
        if (inCell && depth == cellDepth) endCell();
        if (inRow && depth == rowDepth) endRow();
        --depth;
        texts.end();
        return true;
    }

    bool text(std::string_view raw, bool cdata, bool beforeEndTag) {
        if (!inValue && !inRun) {
            texts.keep(raw, cdata, beforeEndTag);
            return true;
        }
        if (!texts.keep(raw, cdata, beforeEndTag)) return true;
        if (inValue) appendUtf8(value, raw, cdata);
        if (inRun) appendUtf8(inlineText, raw, cdata);
        return true;
    }

private:
    void startCell(const XmlAttribute* attributes, std::size_t count) {
        inCell = true;
        cellDepth = depth;
        hasCells = true;
        hasValue = inValue = inRun = false;
        value.clear();
        inlineText.clear();
        std::string_view reference;
        type = {};
        style = {};
        hasStyle = false;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view attribute = attributes[i].name;
            if (attribute.size() != 1) continue;
            if (attribute[0] == 'r')
                reference = attributeText(attributes[i].value, decodedReference);
            else if (attribute[0] == 't')
                type = attributeText(attributes[i].value, decodedType);
            else if (attribute[0] == 's') {
                style = attributeText(attributes[i].value, decodedStyle);
                hasStyle = true;
            }
        }
        inlineString = type == "inlineStr";
        const int referenced = columnFromLetters(reference.data(), reference.data() + reference.size());
        if (referenced >= 0) column = referenced;
    }

    void endCell() {
        inCell = false;
        if (column >= maxColumns || overLimit) {
            ++column;
            return;
        }
        if (!storePlainCell()) {
            QString text;
            if (inlineString) {
                text = QString::fromUtf8(inlineText.data(), qsizetype(inlineText.size()));
            } else {
                const std::string typeText(type), styleText(style);
                text = cellValueText(
                    typeText.c_str(), hasStyle ? styleText.c_str() : nullptr, hasValue, value.c_str(),
                    [&] { return QString::fromUtf8(value.data(), qsizetype(value.size())); }, sharedStrings,
                    dateStyles, date1904);
            }
            storeCell(row, column, QStringView(text));
        }
        ++column;
    }

    // The bulk of a large sheet, stored without a text of its own: shared strings by a plain index, and ASCII
    // values that no date style concerns. False leaves the cell to the general reading.
    bool storePlainCell() {
        if (!hasValue || inlineString) return false;
        if (type == "s") {
            const auto index = plainIndex(value);
            if (!index) return false;
            const QStringView text =
                *index < std::size_t(sharedStrings.size()) ? QStringView(sharedStrings[qsizetype(*index)]) : QStringView();
            storeCell(row, column, text);
            return true;
        }
        if (type == "b" || type == "e") return false;
        if (!std::all_of(value.begin(), value.end(), [](char c) { return std::uint8_t(c) < 0x80; })) return false;
        if (hasStyle && !value.empty() && !dateStyles.isEmpty()) {
            const auto styleIndex = plainIndex(style);
            if (!styleIndex) return false;
            if (*styleIndex <= std::size_t(INT32_MAX) && dateStyles.contains(int(*styleIndex))) return false;
        }
        storeCell(row, column, QLatin1String(value.data(), qsizetype(value.size())));
        return true;
    }

    // A number written as 1 to 9 plain digits, the form every writer uses; anything else is left to integerOf.
    static std::optional<std::size_t> plainIndex(std::string_view text) {
        if (text.empty() || text.size() > 9) return std::nullopt;
        std::size_t number = 0;
        for (const char c : text) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + std::size_t(c - '0');
        }
        return number;
    }

    void endRow() {
        inRow = false;
        if (!hasCells || overLimit || row.cells.isBlank()) return;
        if (maxRows >= 0 && qsizetype(rows.size()) >= maxRows) {
            overLimit = true;
            rows.clear();
            return;
        }
        SheetRow kept{row.cells.compacted(), row.width};
        budget.charge(kept.cells.memory());
        rows.push_back(std::move(kept));
        // The sheet's length is not known ahead, so this only lets a cancelled reading stop.
        if ((rows.size() & 1023) == 0) workCheckpoint(qint64(rows.size()), 0);
    }

    const QStringList& sharedStrings;
    const QSet<int>& dateStyles;
    bool date1904;
    qsizetype maxRows;
    XlsxMemoryBudget& budget;
    KeptTexts texts;
    // The row being read, in a buffer used again for every row.
    SheetRow row;
    int column = 0;
    std::size_t depth = 0, rowDepth = 0, cellDepth = 0, valueDepth = 0, runDepth = 0;
    bool inRow = false, inCell = false, inValue = false, inRun = false;
    bool hasCells = false, hasValue = false, hasStyle = false, inlineString = false;
    // The cell's type and style point into the text or into the decoded copies, which last until the next cell.
    std::string_view type, style;
    std::string value, inlineText, decodedReference, decodedType, decodedStyle;
};

} // namespace

std::vector<SheetRow> XlsxWorkbookReader(QByteArray bytes, qsizetype maxRows) {
    XlsxMemoryBudget budget;
    XlsxArchive archive = openXlsxArchive(std::move(bytes));
    QString sheetName = QStringLiteral("xl/worksheets/sheet1.xml");
    bool date1904 = false;
    {
        const auto workbook = checkXlsxXmlPart(archive.requireXlsxEntry(QStringLiteral("xl/workbook.xml")),
                                               QStringLiteral("workbook metadata"), &budget);
        const pugi::xml_node sheet = firstElementNamed(workbook->document, "sheet");
        if (!sheet) fail(QStringLiteral("No worksheet was found in this XLSX file."));
        const QString relationshipId = sheetRelationshipId(sheet);

        const QString relationshipsName = QStringLiteral("xl/_rels/workbook.xml.rels");
        if (archive.hasEntry(relationshipsName) && !relationshipId.isEmpty()) {
            const auto relationships = checkXlsxXmlPart(archive.requireXlsxEntry(relationshipsName),
                                                        QStringLiteral("workbook relationships"), &budget);
            pugi::xml_node match;
            walkElements(relationships->document, "Relationship", [&](const pugi::xml_node& relationship) {
                // Compared as decoded texts, so that malformed UTF-8 in both is replaced alike.
                const pugi::xml_attribute id = relationship.attribute("Id");
                if (id && relationshipId == QString::fromUtf8(id.value())) {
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
        date1904 = flag == QStringLiteral("1") || flag == QStringLiteral("true");
    }

    const QStringList sharedStrings = readSharedStrings(archive, &budget);
    const QSet<int> dateStyles = dateStyleIndexes(archive, &budget);

    const QString description = QStringLiteral("first worksheet");
    const QByteArray text = preparedXmlText(archive.requireXlsxEntry(sheetName));
    {
        SheetReader reader(sharedStrings, dateStyles, date1904, maxRows, budget);
        // Room for every row the limit lets through (a row takes at least 11 bytes of text), so that the list
        // never grows by copying itself.
        if (maxRows >= 0) reader.rows.reserve(std::size_t(std::min<qsizetype>(maxRows + 1, text.size() / 11 + 1)));
        const XmlScan scan = scanXml(text.constData(), std::size_t(text.size()), reader);
        if (scan == XmlScan::malformed) invalidPart(description);
        if (scan == XmlScan::wellFormed) {
            if (reader.overLimit) throw tooManyRowsError();
            return std::move(reader.rows);
        }
        for (const SheetRow& row : reader.rows)
            budget.release(row.cells.memory());
    }
    // Nested rows or cells: through the tree.
    const auto worksheet = checkXlsxXmlPart(text, description, &budget);
    return readSheetRows(worksheet->document, sharedStrings, dateStyles, date1904, maxRows, &budget);
}

} // namespace morvane
