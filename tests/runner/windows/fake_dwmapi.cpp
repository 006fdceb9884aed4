/*
 * Records the first 64 attribute calls in a fixed array, which the tests copy out and reset
 * through the two other exports.
 */
#include "fake_dwmapi.h"

namespace {
DwmAttributeCall calls[64];
int callCount = 0;
} // namespace

extern "C" __declspec(dllexport) HRESULT WINAPI
    DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID data, DWORD size) {
    if (callCount < 64) {
        // A value of -1 marks data that was null or too small for a BOOL.
        const BOOL value = data && size >= sizeof(BOOL) ? *static_cast<const BOOL*>(data) : -1;
        calls[callCount++] = DwmAttributeCall{window, attribute, size, value};
    }
    return S_OK;
}

extern "C" __declspec(dllexport) int standInDwmCalls(DwmAttributeCall* out, int capacity) {
    for (int index = 0; index < callCount && index < capacity; ++index)
        out[index] = calls[index];
    // The full count is returned even when capacity was smaller.
    return callCount;
}

extern "C" __declspec(dllexport) void standInDwmReset() { callCount = 0; }
