#pragma once

#include <windows.h>

#include <string>

// Small readings of windows and of the runner's window class, shared by the window and program checks.
namespace support {

bool windowClassRegistered();

// "left,top right,bottom", to compare and print rectangles at once.
std::string rectText(const RECT& rect);
std::string windowRectText(HWND window);
// A child's rectangle in its parent's client coordinates.
std::string childRectText(HWND child);

// The folder of the test program, with a trailing backslash.
std::wstring programFolder();

} // namespace support
