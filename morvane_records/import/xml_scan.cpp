/*
 * Checks XML declarations and references for scanXml, and turns the raw texts it hands out into
 * QStrings. The scan only validates a reference and passes over it; appendXmlText works out its
 * character later, through the same characterReference and predefinedEntity, so both steps accept
 * the same set. The order matters: appendXmlText does not check references again, so its input
 * must come from a scan that accepted it. checkWellFormedXml runs a whole scan with a visitor that
 * only counts.
 */
#include "morvane_records/import/xml_scan.h"

#include <string>

namespace morvane {

namespace xmlscan {

namespace {

// Leaves out the surrogates 0xD800 to 0xDFFF, 0xFFFE, 0xFFFF and the controls below 0x20 other
// than tab, line feed and carriage return. Zero is out too, which lets characterReference use 0
// for failure.
bool isValidCharacter(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The code point of a character reference between "&#" and ';', or 0 when it is not a valid one.
std::uint32_t characterReference(const char* at, const char* end) {
    std::uint32_t value = 0;
    const bool hex = at != end && *at == 'x';
    if (hex) ++at;
    if (at == end) return 0;
    for (; at != end; ++at) {
        int digit;
        const char c = *at;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return 0;
        value = value * (hex ? 16 : 10) + std::uint32_t(digit);
        // Tested after each digit, so the product cannot overflow: value is at most 0x10FFFF
        // before the next step, and 0x10FFFF * 16 + 15 = 0x10FFFFFF fits 32 bits.
        if (value > 0x10FFFF) return 0;
    }
    return isValidCharacter(value) ? value : 0;
}

// The replacement of a predefined entity name, or 0.
char predefinedEntity(std::string_view name) {
    if (name == "lt") return '<';
    if (name == "gt") return '>';
    if (name == "amp") return '&';
    if (name == "apos") return '\'';
    if (name == "quot") return '"';
    return 0;
}

} // namespace

const char* reference(const char* at, const char* end) {
    // The search covers at most 12 bytes, '&' included, so a stray '&' costs no more in a long
    // text. "&#x10FFFF;" takes 10.
    const char* semicolon =
        static_cast<const char*>(std::memchr(at, ';', std::size_t(std::min<std::ptrdiff_t>(end - at, 12))));
    if (!semicolon) return nullptr;
    if (at + 1 != semicolon && at[1] == '#') return characterReference(at + 2, semicolon) ? semicolon + 1 : nullptr;
    return predefinedEntity(std::string_view(at + 1, std::size_t(semicolon - at - 1))) ? semicolon + 1 : nullptr;
}

const char* declaration(const char* at, const char* end) {
    const char* p = at + 5;
    auto spaces = [&] {
        const char* start = p;
        while (p != end && isSpace(*p))
            ++p;
        return p != start;
    };
    // name = 'value' or "value"; gives the value.
    auto pseudoAttribute = [&](const char* wanted, std::string_view& value) {
        const std::size_t length = std::strlen(wanted);
        if (std::size_t(end - p) < length || std::memcmp(p, wanted, length) != 0) return false;
        p += length;
        spaces();
        if (p == end || *p != '=') return false;
        ++p;
        spaces();
        if (p == end || (*p != '"' && *p != '\'')) return false;
        const char quote = *p++;
        const char* close = static_cast<const char*>(std::memchr(p, quote, std::size_t(end - p)));
        if (!close) return false;
        value = std::string_view(p, std::size_t(close - p));
        p = close + 1;
        return true;
    };
    std::string_view value;
    if (!spaces() || !pseudoAttribute("version", value)) return nullptr;
    // At least one digit must follow "1.": "1.0" and "1.10" pass, "1." fails on its size and "2.0"
    // on its prefix.
    if (value.size() < 3 || value.substr(0, 2) != "1.") return nullptr;
    for (char c : value.substr(2))
        if (c < '0' || c > '9') return nullptr;
    // Without a gap the optional parts are not tried, and anything but "?>" then fails at the end.
    // Encoding is tried before standalone, so the reverse order fails as well.
    bool spaced = spaces();
    if (spaced && p != end && *p == 'e') {
        if (!pseudoAttribute("encoding", value) || value.empty()) return nullptr;
        // Only the form of the name is checked; appendXmlText reads the bytes as UTF-8 whatever it
        // says.
        if (!((value[0] >= 'a' && value[0] <= 'z') || (value[0] >= 'A' && value[0] <= 'Z'))) return nullptr;
        for (char c : value)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                  c == '-'))
                return nullptr;
        spaced = spaces();
    }
    if (spaced && p != end && *p == 's') {
        if (!pseudoAttribute("standalone", value) || (value != "yes" && value != "no")) return nullptr;
        spaces();
    }
    if (end - p < 2 || p[0] != '?' || p[1] != '>') return nullptr;
    return p + 2;
}

} // namespace xmlscan

void appendXmlText(QString& into, std::string_view raw, bool attribute) {
    bool plain = true;
    for (char c : raw)
        if (c == '&' || c == '\r' || (attribute && (c == '\t' || c == '\n'))) {
            plain = false;
            break;
        }
    if (plain) {
        into += QString::fromUtf8(raw.data(), qsizetype(raw.size()));
        return;
    }
    std::string decoded;
    decoded.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r') {
            // CR LF and a lone CR are one line end.
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
            decoded += attribute ? ' ' : '\n';
        } else if (attribute && (c == '\t' || c == '\n')) {
            decoded += ' ';
        } else if (c == '&') {
            // The scan has made sure of the ';'. Without one, semicolon would be npos, and i, set
            // to it below, would wrap to 0 and start the loop over.
            const std::size_t semicolon = raw.find(';', i);
            const std::string_view name = raw.substr(i + 1, semicolon - i - 1);
            std::uint32_t code = 0;
            if (!name.empty() && name[0] == '#')
                code = xmlscan::characterReference(name.data() + 1, name.data() + name.size());
            else
                code = std::uint8_t(xmlscan::predefinedEntity(name));
            // Writes the code point as UTF-8: 0xE9 takes the two-byte case and gives 0xC0 | 3 =
            // 0xC3, then 0x80 | 0x29 = 0xA9. The result is added directly, so "&#10;" in an
            // attribute value stays a line feed while a raw one becomes a blank.
            if (code < 0x80) {
                decoded += char(code);
            } else if (code < 0x800) {
                decoded += char(0xC0 | (code >> 6));
                decoded += char(0x80 | (code & 0x3F));
            } else if (code < 0x10000) {
                decoded += char(0xE0 | (code >> 12));
                decoded += char(0x80 | ((code >> 6) & 0x3F));
                decoded += char(0x80 | (code & 0x3F));
            } else {
                decoded += char(0xF0 | (code >> 18));
                decoded += char(0x80 | ((code >> 12) & 0x3F));
                decoded += char(0x80 | ((code >> 6) & 0x3F));
                decoded += char(0x80 | (code & 0x3F));
            }
            // Goes on after the ';', so a replaced character is not read again: "&amp;lt;" gives
            // "&lt;", not '<'.
            i = semicolon;
        } else {
            decoded += c;
        }
    }
    into += QString::fromUtf8(decoded.data(), qsizetype(decoded.size()));
}

QString decodeXmlText(std::string_view raw, bool attribute) {
    QString text;
    appendXmlText(text, raw, attribute);
    return text;
}

bool checkWellFormedXml(const char* data, std::size_t size, XmlCounts* counts) {
    // The callbacks all answer true, so the scan never ends as stopped and a false result means
    // malformed. A self-closing element is counted once, in start; a CDATA section counts as a
    // text of its own.
    struct Counter {
        XmlCounts counts;
        bool start(std::string_view, const XmlAttribute*, std::size_t attributes, bool) {
            ++counts.elements;
            counts.attributes += attributes;
            return true;
        }
        bool end(std::string_view) { return true; }
        bool text(std::string_view, bool, bool) {
            ++counts.texts;
            return true;
        }
    } counter;
    const bool sound = scanXml(data, size, counter) == XmlScan::wellFormed;
    // Filled in on failure too, with what was counted before the scan broke off.
    if (counts) *counts = counter.counts;
    return sound;
}

} // namespace morvane
