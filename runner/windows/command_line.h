#pragma once

#include <string>
#include <vector>

namespace runner {

// The longest text a command line can hold, in UTF-16 units.
inline constexpr int maxArgumentUnits = 32767;

// UTF-8 of at most the first maxArgumentUnits units of `text`; empty for a null text and for one that is not
// valid UTF-16.
std::string wideToUtf8(const wchar_t* text);

// The arguments after the program's name, split with the shell's rules, as UTF-8 in their order; an argument that
// is not valid UTF-16 stays in its place as an empty text.
std::vector<std::string> commandLineArgumentsUtf8(const wchar_t* commandLine);

} // namespace runner
