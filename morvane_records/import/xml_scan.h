#pragma once

#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

// A strict, streaming reading of an XML text: it checks that the text is well-formed (one root element, nothing
// but white space, comments and processing instructions around it, a sound declaration, matching tags, unique
// attribute names, only the predefined entities and valid character references, no NUL) and tells a visitor of
// every element, end tag and text on the way, without building a tree. Names and texts are the raw bytes of the
// text; decodeXmlText turns a text into what a parser gives.
namespace morvane {

struct XmlAttribute {
    std::string_view name;
    std::string_view value; // raw: references not yet replaced
};

enum class XmlScan {
    wellFormed,
    malformed,
    stopped, // the visitor asked to stop
};

// The text of character data or an attribute value as a parser gives it: references replaced, line ends
// (CR LF or a lone CR) made line feeds; in attribute values also tabs and line ends made blanks. Malformed UTF-8
// becomes replacement characters. The raw text must have passed the scan.
void appendXmlText(QString& into, std::string_view raw, bool attribute = false);
QString decodeXmlText(std::string_view raw, bool attribute = false);

namespace xmlscan {

// What each byte may be, looked up rather than compared, for the loops over every byte of a large part.
enum CharClass : std::uint8_t {
    nameStartClass = 1,
    nameClass = 2,
    spaceClass = 4,
    textStopClass = 8,  // '<', '&' and ']' end a stretch of plain character data
    valueStopClass = 16 // '<', '&' and the quotes end a stretch of plain attribute value
};

struct CharClasses {
    std::uint8_t of[256] = {};
    constexpr CharClasses() {
        for (int c = 0; c < 256; ++c) {
            // Names: ASCII letters, '_' and ':' or any non-ASCII byte first; then also digits, '-' and '.'.
            const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
            if (start) of[c] |= nameStartClass | nameClass;
            if ((c >= '0' && c <= '9') || c == '-' || c == '.') of[c] |= nameClass;
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') of[c] |= spaceClass;
            if (c == '<' || c == '&' || c == ']') of[c] |= textStopClass;
            if (c == '<' || c == '&' || c == '"' || c == '\'') of[c] |= valueStopClass;
        }
    }
};
inline constexpr CharClasses charClasses;

inline bool isClass(char c, std::uint8_t classes) { return (charClasses.of[std::uint8_t(c)] & classes) != 0; }
inline bool isSpace(char c) { return isClass(c, spaceClass); }
inline bool isNameStart(char c) { return isClass(c, nameStartClass); }
inline bool isNameChar(char c) { return isClass(c, nameClass); }

// Names are short: compared in line rather than through a call.
inline bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// The first `c` from `at` on, or nullptr; short stretches, the usual ones between markup, without a call.
inline const char* findByte(const char* at, const char* end, char c) {
    for (int i = 0; i < 16 && at != end; ++i, ++at)
        if (*at == c) return at;
    return at == end ? nullptr : static_cast<const char*>(std::memchr(at, c, std::size_t(end - at)));
}

// Checks a reference starting at `at` (on '&'); gives the position after its ';', or nullptr.
const char* reference(const char* at, const char* end);
// Checks an XML declaration starting at `at` (on "<?xml"); gives the position after "?>", or nullptr.
const char* declaration(const char* at, const char* end);

} // namespace xmlscan

// Whether a raw text holds only blanks, tabs and line ends.
inline bool isXmlSpace(std::string_view raw) {
    return std::all_of(raw.begin(), raw.end(), [](char c) { return xmlscan::isSpace(c); });
}

// Reads `text` from start to end. The visitor has:
//   bool start(std::string_view name, const XmlAttribute* attributes, std::size_t count, bool selfClosing)
//   bool end(std::string_view name)                  (also after a self-closing start)
//   bool text(std::string_view raw, bool cdata, bool beforeEndTag)
// each answering false to stop. `beforeEndTag` tells that the end tag of the enclosing element follows at once.
// A byte-order mark at the start is skipped.
template <typename Visitor> XmlScan scanXml(const char* data, std::size_t size, Visitor& visitor) {
    using namespace xmlscan;
    const char* at = data;
    const char* const end = data + size;
    if (std::memchr(data, 0, size)) return XmlScan::malformed;
    if (size >= 3 && std::memcmp(at, "\xEF\xBB\xBF", 3) == 0) at += 3;
    if (end - at >= 6 && std::memcmp(at, "<?xml", 5) == 0 && isSpace(at[5])) {
        at = declaration(at, end);
        if (!at) return XmlScan::malformed;
    }

    std::vector<XmlAttribute> attributes;
    std::unordered_set<std::string_view> attributeNames;
    // Open elements by name; kept on the heap only when deep.
    constexpr std::size_t inlineDepth = 64;
    std::string_view inlineOpen[inlineDepth];
    std::string_view* open = inlineOpen;
    std::size_t depth = 0;
    std::size_t openCapacity = inlineDepth;
    struct Release {
        std::string_view*& open;
        std::string_view* inlineOpen;
        ~Release() {
            if (open != inlineOpen) delete[] open;
        }
    } release{open, inlineOpen};
    bool rootSeen = false;

    auto name = [&](const char*& p) -> std::string_view {
        const char* start = p;
        if (p == end || !isNameStart(*p)) return {};
        while (p != end && isNameChar(*p))
            ++p;
        return std::string_view(start, std::size_t(p - start));
    };

    while (at != end) {
        if (*at != '<') {
            const char* next = at;
            if (depth == 0) {
                // Outside the root only white space.
                next = findByte(at, end, '<');
                if (!next) next = end;
                for (const char* p = at; p != next; ++p)
                    if (!isSpace(*p)) return XmlScan::malformed;
            } else {
                // One pass finds the end of the text and checks its references and that it holds no "]]>". A
                // reference whose ';' lies past the '<' names no entity, so it fails all the same.
                while (true) {
                    while (next != end && !isClass(*next, textStopClass))
                        ++next;
                    if (next == end || *next == '<') break;
                    if (*next == '&') {
                        next = reference(next, end);
                        if (!next) return XmlScan::malformed;
                    } else {
                        if (end - next >= 3 && next[1] == ']' && next[2] == '>') return XmlScan::malformed;
                        ++next;
                    }
                }
                const bool beforeEnd = end - next >= 2 && next[1] == '/';
                if (!visitor.text(std::string_view(at, std::size_t(next - at)), false, beforeEnd))
                    return XmlScan::stopped;
            }
            at = next;
            continue;
        }
        if (end - at < 2) return XmlScan::malformed;
        const char second = at[1];
        if (second == '/') {
            if (depth == 0) return XmlScan::malformed;
            // The open element's name, and no further name character: the name read there would be the same.
            const std::string_view closing = open[depth - 1];
            const char* p = at + 2;
            if (std::size_t(end - p) < closing.size() || !sameText(std::string_view(p, closing.size()), closing))
                return XmlScan::malformed;
            p += closing.size();
            if (p != end && isNameChar(*p)) return XmlScan::malformed;
            while (p != end && isSpace(*p))
                ++p;
            if (p == end || *p != '>') return XmlScan::malformed;
            at = p + 1;
            --depth;
            if (!visitor.end(closing)) return XmlScan::stopped;
            continue;
        }
        if (second == '?') {
            // A processing instruction; its target must not be any case of "xml" (the declaration only begins
            // the text).
            const char* p = at + 2;
            const std::string_view target = name(p);
            if (target.empty()) return XmlScan::malformed;
            if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
                (target[2] | 0x20) == 'l')
                return XmlScan::malformed;
            if (p == end) return XmlScan::malformed;
            if (!(p[0] == '?' || isSpace(p[0]))) return XmlScan::malformed;
            const char* close = p;
            while (true) {
                close = static_cast<const char*>(std::memchr(close, '?', std::size_t(end - close)));
                if (!close || end - close < 2) return XmlScan::malformed;
                if (close[1] == '>') break;
                ++close;
            }
            at = close + 2;
            continue;
        }
        if (second == '!') {
            if (end - at >= 4 && at[2] == '-' && at[3] == '-') {
                // A comment: no "--" inside, and not ending "--->".
                const char* p = at + 4;
                while (true) {
                    p = static_cast<const char*>(std::memchr(p, '-', std::size_t(end - p)));
                    if (!p || end - p < 2) return XmlScan::malformed;
                    if (p[1] == '-') break;
                    ++p;
                }
                if (end - p < 3 || p[2] != '>') return XmlScan::malformed;
                at = p + 3;
                continue;
            }
            if (end - at >= 9 && std::memcmp(at + 2, "[CDATA[", 7) == 0) {
                if (depth == 0) return XmlScan::malformed;
                const char* p = at + 9;
                const char* close = p;
                while (true) {
                    close = static_cast<const char*>(std::memchr(close, ']', std::size_t(end - close)));
                    if (!close || end - close < 3) return XmlScan::malformed;
                    if (close[1] == ']' && close[2] == '>') break;
                    ++close;
                }
                if (!visitor.text(std::string_view(p, std::size_t(close - p)), true, false)) return XmlScan::stopped;
                at = close + 3;
                continue;
            }
            // Document types and anything else.
            return XmlScan::malformed;
        }

        // A start tag.
        if (depth == 0 && rootSeen) return XmlScan::malformed;
        const char* p = at + 1;
        const std::string_view elementName = name(p);
        if (elementName.empty()) return XmlScan::malformed;
        std::size_t count = 0;
        bool selfClosing = false;
        while (true) {
            const bool spaced = p != end && isSpace(*p);
            while (p != end && isSpace(*p))
                ++p;
            if (p == end) return XmlScan::malformed;
            if (*p == '>') {
                ++p;
                break;
            }
            if (*p == '/') {
                if (end - p < 2 || p[1] != '>') return XmlScan::malformed;
                p += 2;
                selfClosing = true;
                break;
            }
            if (!spaced) return XmlScan::malformed;
            const std::string_view attributeName = name(p);
            if (attributeName.empty()) return XmlScan::malformed;
            while (p != end && isSpace(*p))
                ++p;
            if (p == end || *p != '=') return XmlScan::malformed;
            ++p;
            while (p != end && isSpace(*p))
                ++p;
            if (p == end || (*p != '"' && *p != '\'')) return XmlScan::malformed;
            const char quote = *p++;
            const char* valueStart = p;
            // One pass to the closing quote, with no '<' and only sound references before it. A reference whose
            // ';' lies past the quote names no entity, so it fails all the same.
            const char* close = p;
            while (true) {
                while (close != end && !isClass(*close, valueStopClass))
                    ++close;
                if (close == end || *close == '<') return XmlScan::malformed;
                if (*close == quote) break;
                if (*close == '&') {
                    close = reference(close, end);
                    if (!close) return XmlScan::malformed;
                } else {
                    ++close;
                }
            }
            // Names are compared one by one while few; a hostile element with very many goes through a set.
            constexpr std::size_t fewAttributes = 16;
            if (count < fewAttributes) {
                for (std::size_t i = 0; i < count; ++i)
                    if (sameText(attributes[i].name, attributeName)) return XmlScan::malformed;
            } else {
                if (count == fewAttributes) {
                    attributeNames.clear();
                    for (std::size_t i = 0; i < count; ++i)
                        attributeNames.insert(attributes[i].name);
                }
                if (!attributeNames.insert(attributeName).second) return XmlScan::malformed;
            }
            if (attributes.size() == count) attributes.emplace_back();
            attributes[count++] = {attributeName, std::string_view(valueStart, std::size_t(close - valueStart))};
            p = close + 1;
        }
        at = p;
        rootSeen = true;
        if (!visitor.start(elementName, attributes.data(), count, selfClosing)) return XmlScan::stopped;
        if (selfClosing) {
            if (!visitor.end(elementName)) return XmlScan::stopped;
            continue;
        }
        if (depth == openCapacity) {
            auto* grown = new std::string_view[openCapacity * 2];
            std::copy(open, open + depth, grown);
            if (open != inlineOpen) delete[] open;
            open = grown;
            openCapacity *= 2;
        }
        open[depth++] = elementName;
    }
    return rootSeen && depth == 0 ? XmlScan::wellFormed : XmlScan::malformed;
}

// What a well-formed text holds, for estimating the memory of its document tree.
struct XmlCounts {
    std::size_t elements = 0;
    std::size_t attributes = 0;
    std::size_t texts = 0;
};

// Scans a whole text; false when it is not well-formed.
bool checkWellFormedXml(const char* data, std::size_t size, XmlCounts* counts = nullptr);

} // namespace morvane
