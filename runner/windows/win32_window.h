#pragma once

#include <windows.h>

#include <string>

namespace runner {

class EngineLibrary;

// The name of the runner's one window class.
inline constexpr const wchar_t* windowClassName = L"LARKMOOR_RUNNER_WINDOW";

// A top-level window that can hold one content window filling its client area. Sizes are given in logical units
// and scaled by the DPI of the monitor the window opens on.
class Win32Window {
public:
    explicit Win32Window(EngineLibrary& engine);
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the window hidden; false when it could not be created or `afterCreate` refused it.
    bool createWindow(const std::wstring& title, POINT origin, SIZE size);
    void showNow();
    void embedContent(HWND content);
    RECT contentArea() const;
    void setQuitWhenClosed(bool value) { quitWhenClosed = value; }
    void destroyWindow();

    HWND handle() const { return windowHandle; }
    HWND content() const { return contentHandle; }

    // The number of Win32Window objects alive in the process.
    static int liveObjectCount();

protected:
    virtual LRESULT handleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool afterCreate() { return true; }
    virtual void beforeDestroy() {}

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    EngineLibrary& engine;
    bool quitWhenClosed = false;
    HWND windowHandle = nullptr;
    HWND contentHandle = nullptr;
};

// Gives the window a dark title bar when the user's apps use the dark theme, a light one when they use the light
// theme; leaves it as it is when the setting cannot be read.
void applySystemTheme(HWND window);

} // namespace runner
