/*
 * Turns the state of windows into text and flags that the checks can compare, and finds the folder
 * of the test program.
 */
#include "window_support.h"

#include "win32_window.h"

namespace support {

bool windowClassRegistered() {
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    return GetClassInfoExW(GetModuleHandleW(nullptr), runner::windowClassName, &info) != 0;
}

std::string rectText(const RECT& rect) {
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " + std::to_string(rect.right) + "," +
           std::to_string(rect.bottom);
}

std::string windowRectText(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rectText(rect);
}

std::string childRectText(HWND child) {
    RECT rect{};
    GetWindowRect(child, &rect);
    // A RECT is two POINTs, hence the 2. A child at screen 50,80 in a client area starting at
    // 48,60 becomes 2,20.
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rectText(rect);
}

std::wstring programFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // Without a backslash npos + 1 is 0, which gives an empty folder.
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

} // namespace support
