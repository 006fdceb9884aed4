#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace morvane {

// Member order matters everywhere (records, documents, sync bodies, backups), so every JSON value is ordered.
using Json = nlohmann::ordered_json;
// A record value: text, number (whole or floating-point), boolean, or null for "nothing".
using Value = Json;

// The one place where text crosses between QString and the UTF-8 strings that JSON values hold.
inline std::string toUtf8(const QString& text) { return text.toStdString(); }
inline QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

// Arrays and objects nested deeper than this are refused by every read. The reader itself does not recurse, but
// copying, comparing and writing a value do, so a text nested tens of thousands deep would overflow the stack
// long after it was read. Nothing this system stores goes deeper than a handful of levels.
inline constexpr int maxJsonDepth = 256;

// Parses like Json::parse and fails the same way (Json::parse_error), also for nesting past maxJsonDepth and for a
// number too large for a double (such as 1e400), which the library reports as out of range instead.
inline Json parseJson(std::string_view text) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxJsonDepth)
                throw Json::parse_error::create(101, i + 1,
                                                "syntax error while parsing value - nesting deeper than " +
                                                    std::to_string(maxJsonDepth) + " levels",
                                                nullptr);
        } else if (c == ']' || c == '}') {
            --depth; // a stray closing bracket is the reader's to refuse
        }
    }
    try {
        return Json::parse(text);
    } catch (const Json::out_of_range& error) {
        throw Json::parse_error::create(101, 0, error.what(), nullptr);
    }
}

// The same without an error: a discarded value (is_discarded()) for any text that parseJson refuses.
inline Json parseJsonOrDiscarded(std::string_view text) {
    try {
        return parseJson(text);
    } catch (const Json::parse_error&) {
        return Json(Json::value_t::discarded);
    }
}

} // namespace morvane
