#pragma once

#include <windows.h>

// The tests' dwmapi.dll, which Wine loads in place of its own (WINEDLLOVERRIDES=dwmapi=n,b): it writes down the
// window attributes that the program sets.
struct DwmAttributeCall {
    HWND window;
    DWORD attribute;
    DWORD size;
    BOOL value;
};

using DwmAttributeCallsFunction = int (*)(DwmAttributeCall* calls, int capacity);
using DwmAttributeResetFunction = void (*)();
