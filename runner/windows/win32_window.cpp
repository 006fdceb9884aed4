/*
 * Opens a native top-level window, keeps one content window filling its client area and passes the
 * window's messages to the C++ object that owns it. createWindow hands that object to Windows as a
 * creation parameter; windowProcedure stores it with the window at WM_NCCREATE and sends later
 * messages to handleWindowMessage, which a subclass can override. Destruction can begin in
 * destroyWindow or with WM_DESTROY, and each leads to the other. A process-wide count of objects
 * decides when the shared window class is given back.
 */
#include "win32_window.h"

#include <dwmapi.h>

#include "engine.h"
#include "resource.h"

namespace runner {

namespace {

// The desktop composition attribute that turns a window's title bar dark (Windows 10 20H1 and later).
constexpr DWORD immersiveDarkModeAttribute = 20;
constexpr const wchar_t* personalizeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

int liveWindows = 0;

// Registers the window class when the first window needs it; the last window to go unregisters it.
class WindowClassRegistrar {
public:
    static WindowClassRegistrar& instance() {
        // Allocated and never deleted, so that a window destroyed late in the program's exit still
        // finds it.
        static WindowClassRegistrar* registrar = new WindowClassRegistrar;
        return *registrar;
    }

    const wchar_t* className(WNDPROC procedure) {
        if (!registered) {
            WNDCLASSW windowClass{};
            windowClass.style = CS_HREDRAW | CS_VREDRAW;
            windowClass.lpfnWndProc = procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
            windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            windowClass.hbrBackground = nullptr;
            windowClass.lpszMenuName = nullptr;
            windowClass.lpszClassName = windowClassName;
            // A failure leaves the flag false, so the next window tries again. The name is
            // returned all the same, and CreateWindowExW then fails for want of the class.
            registered = RegisterClassW(&windowClass) != 0;
        }
        return windowClassName;
    }

    // While a window of the class is still being torn down the system refuses; the caller that comes after it
    // (the destructor's) then succeeds.
    void unregister() {
        if (registered && UnregisterClassW(windowClassName, GetModuleHandleW(nullptr))) registered = false;
    }

private:
    bool registered = false;
};

// Scales the caption, menus and scroll bars with the monitor's DPI on systems that need to be asked.
void enableNonClientDpiScaling(HWND window) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (!user32) return;
    using EnableFunction = BOOL(WINAPI*)(HWND);
    auto enable =
        reinterpret_cast<EnableFunction>(reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable) enable(window);
}

int scaled(LONG value, double scale) { return static_cast<int>(value * scale); }

} // namespace

Win32Window::Win32Window(EngineLibrary& engineLibrary) : engine(engineLibrary) { ++liveWindows; }

Win32Window::~Win32Window() {
    // Counted down first, so that destroyWindow sees zero for the last object and unregisters the
    // class. By now a subclass's part is gone, so the beforeDestroy reached from here is this
    // class's empty one.
    --liveWindows;
    destroyWindow();
}

int Win32Window::liveObjectCount() { return liveWindows; }

bool Win32Window::createWindow(const std::wstring& title, POINT origin, SIZE size) {
    // A second call replaces the window. The class stays registered meanwhile, because this object
    // is itself counted in liveWindows.
    destroyWindow();
    const wchar_t* className = WindowClassRegistrar::instance().className(windowProcedure);
    const HMONITOR monitor = MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST);
    // A monitor at 144 DPI against the default 96 gives 1.5, so a width of 1280 opens 1920 pixels
    // wide.
    const double scale = engine.dpiForMonitor(monitor) / double(USER_DEFAULT_SCREEN_DPI);
    HWND window = CreateWindowExW(0, className, title.c_str(), WS_OVERLAPPEDWINDOW, scaled(origin.x, scale),
                                  scaled(origin.y, scale), scaled(size.cx, scale), scaled(size.cy, scale), nullptr,
                                  nullptr, GetModuleHandleW(nullptr), this);
    if (!window) return false;
    applySystemTheme(window);
    return afterCreate();
}

void Win32Window::showNow() { ShowWindow(windowHandle, SW_SHOWNORMAL); }

void Win32Window::embedContent(HWND content) {
    contentHandle = content;
    SetParent(content, windowHandle);
    const RECT area = contentArea();
    MoveWindow(content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    SetFocus(content);
}

RECT Win32Window::contentArea() const {
    RECT area{};
    GetClientRect(windowHandle, &area);
    return area;
}

void Win32Window::destroyWindow() {
    // Can run more than once for one window: DestroyWindow sends WM_DESTROY before it returns, and
    // that handler calls destroyWindow again. An override has to stand being repeated.
    beforeDestroy();
    if (windowHandle) {
        DestroyWindow(windowHandle);
        windowHandle = nullptr;
    }
    // The content window went with its parent.
    contentHandle = nullptr;
    if (liveWindows == 0) WindowClassRegistrar::instance().unregister();
}

LRESULT CALLBACK Win32Window::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* self = static_cast<Win32Window*>(creation->lpCreateParams);
        // The raw pointer stays with the window from here on, so the object must neither move nor
        // go before its window does.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->windowHandle = window;
    } else if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return self->handleWindowMessage(window, message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Win32Window::handleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        // The window is already being destroyed: clearing the handle first keeps destroyWindow
        // from calling DestroyWindow on it a second time.
        windowHandle = nullptr;
        destroyWindow();
        if (quitWhenClosed) PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // Windows suggests a rectangle that suits the new DPI. When taking it changes the size,
        // the WM_SIZE that follows refits the content.
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (contentHandle) {
            const RECT area = contentArea();
            MoveWindow(contentHandle, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (contentHandle) SetFocus(contentHandle);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applySystemTheme(window);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void applySystemTheme(HWND window) {
    DWORD appsUseLightTheme = 0;
    DWORD size = sizeof(appsUseLightTheme);
    if (RegGetValueW(HKEY_CURRENT_USER, personalizeKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr,
                     &appsUseLightTheme, &size) != ERROR_SUCCESS)
        return;
    // The setting names the light theme, so it is inverted: 0 gives TRUE, 1 gives FALSE.
    const BOOL dark = appsUseLightTheme == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(window, immersiveDarkModeAttribute, &dark, sizeof(dark));
}

} // namespace runner
