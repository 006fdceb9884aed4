/*
 * Splits a Windows command line and converts its arguments from UTF-16 to UTF-8.
 */
#include "command_line.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>

namespace runner {

std::string wideToUtf8(const wchar_t* text) {
    if (!text) return {};
    // Longer text is cut here; a cut through a surrogate pair makes the text invalid, and the
    // result empty.
    const int units = static_cast<int>(wcsnlen(text, maxArgumentUnits));
    // The first call only measures, the second fills. With an explicit unit count, no terminator
    // is included in the length.
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string utf8(static_cast<size_t>(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, utf8.data(), length, nullptr, nullptr) !=
        length)
        return {};
    return utf8;
}

std::vector<std::string> commandLineArgumentsUtf8(const wchar_t* commandLine) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(commandLine, &count);
    if (!arguments) return {};
    std::vector<std::string> utf8;
    // Entry 0 is the program's name.
    for (int index = 1; index < count; ++index)
        utf8.push_back(wideToUtf8(arguments[index]));
    // The array and its strings are one block, released by a single LocalFree.
    LocalFree(arguments);
    return utf8;
}

} // namespace runner
