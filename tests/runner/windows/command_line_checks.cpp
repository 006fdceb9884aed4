/*
 * Checks the conversion of wide text to UTF-8 and the splitting of a Windows command line into
 * arguments, each from tables of inputs and expected results. Argument lists are compared as one
 * joined text, so a failure prints both lists whole.
 */
#include <string>
#include <vector>

#include "check.h"
#include "command_line.h"

namespace {

// The quotes keep an empty list, [], apart from a list with one empty text, [""]. A size above 1
// means that a text already follows the bracket, so a comma is due.
std::string joined(const std::vector<std::string>& texts) {
    std::string all = "[";
    for (const std::string& text : texts)
        all += (all.size() > 1 ? ", \"" : "\"") + text + "\"";
    return all + "]";
}

} // namespace

CHECK_CASE(wideToUtf8ConvertsValidTextOnly) {
    struct Conversion {
        const wchar_t* wide;
        std::string utf8;
    };
    const Conversion conversions[] = {
        {nullptr, ""},
        {L"", ""},
        {L"Larkmoor", "Larkmoor"},
        {L"Z\u00fcrich \u0627\u0644\u062f\u0641\u0639", "Z\xc3\xbcrich \xd8\xa7\xd9\x84\xd8\xaf\xd9\x81\xd8\xb9"},
        {L"\U0001F600", "\xf0\x9f\x98\x80"},
        // A lone surrogate anywhere makes the whole text invalid.
        {L"ab\xd800"
         L"cd",
         ""},
        {L"\xdc00", ""},
    };
    for (const Conversion& conversion : conversions)
        CHECK_EQ(runner::wideToUtf8(conversion.wide), conversion.utf8);
}

// Text at the bound must come through whole, and longer text is cut there instead of being
// rejected or read to its end.
CHECK_CASE(wideToUtf8ReadsAtMostTheCommandLineBound) {
    const std::wstring atBound(size_t(runner::maxArgumentUnits), L'x');
    CHECK_EQ(runner::wideToUtf8(atBound.c_str()).size(), size_t(32767));
    const std::wstring beyond(40000, L'x');
    CHECK_EQ(runner::wideToUtf8(beyond.c_str()).size(), size_t(32767));
    // The bound counts UTF-16 units, not bytes.
    const std::wstring wide(40000, L'\u00e9');
    // U+00E9 takes one UTF-16 unit but two bytes in UTF-8, so 32767 units give 65534 bytes.
    CHECK_EQ(runner::wideToUtf8(wide.c_str()).size(), size_t(2 * 32767));
}

CHECK_CASE(argumentsFollowTheProgramNameInOrder) {
    struct Split {
        const wchar_t* commandLine;
        std::vector<std::string> arguments;
    };
    // The program name is dropped, a quoted empty argument stays, and backslashes not followed by
    // a quote are taken literally.
    const Split splits[] = {
        {L"brackwell.exe", {}},
        {L"\"C:\\Program Files\\Larkmoor\\brackwell.exe\" --open", {"--open"}},
        {L"brackwell.exe one \"two words\" \"\" four", {"one", "two words", "", "four"}},
        {L"brackwell.exe \"say \\\"hi\\\"\" C:\\folder\\", {"say \"hi\"", "C:\\folder\\"}},
        // Not valid UTF-16: kept in its place as an empty text.
        {L"brackwell.exe first bad\xd800 last", {"first", "", "last"}},
    };
    for (const Split& split : splits)
        CHECK_EQ(joined(runner::commandLineArgumentsUtf8(split.commandLine)), joined(split.arguments));
}
