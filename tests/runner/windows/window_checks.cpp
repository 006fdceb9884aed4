#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "check.h"
#include "fake_dwmapi.h"
#include "main_window.h"
#include "stand_in_engine.h"
#include "win32_window.h"
#include "window_support.h"

namespace {

using support::childRectText;
using support::rectText;
using support::windowRectText;

constexpr const wchar_t* personalizeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t* lightThemeValue = L"AppsUseLightTheme";

// The user's light-or-dark setting as a test wants it: a DWORD, a text, or absent; put back afterwards.
class LightThemeSetting {
public:
    LightThemeSetting() {
        // Creates the key when it is absent, so the cases also work in a profile that never had
        // it.
        RegCreateKeyExW(HKEY_CURRENT_USER, personalizeKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    }
    ~LightThemeSetting() {
        remove();
        RegCloseKey(key);
    }
    void set(DWORD value) {
        RegSetValueExW(key, lightThemeValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    }
    // The size counts the terminator: L"0" is stored as 4 bytes, just the size of a DWORD, so only
    // the value's type tells the two apart.
    void setText(const wchar_t* text) {
        RegSetValueExW(key, lightThemeValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       DWORD((wcslen(text) + 1) * sizeof(wchar_t)));
    }
    // Deleting an absent value merely fails, and the result is not looked at, so this can be
    // called in any state.
    void remove() { RegDeleteValueW(key, lightThemeValue); }

private:
    HKEY key = nullptr;
};

// The window attributes set through dwmapi.dll since the last reset.
std::vector<DwmAttributeCall> dwmCalls() {
    HMODULE dwmapi = GetModuleHandleW(L"dwmapi.dll");
    auto calls =
        reinterpret_cast<DwmAttributeCallsFunction>(reinterpret_cast<void*>(GetProcAddress(dwmapi, "standInDwmCalls")));
    REQUIRE(calls != nullptr); // Wine did not load the tests' dwmapi.dll
    std::vector<DwmAttributeCall> recorded(64);
    recorded.resize(size_t(calls(recorded.data(), int(recorded.size()))));
    return recorded;
}

void resetDwmCalls() {
    auto reset = reinterpret_cast<DwmAttributeResetFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"dwmapi.dll"), "standInDwmReset")));
    REQUIRE(reset != nullptr);
    reset();
}

// Position and size are given for 96 DPI. The window comes back still hidden, with its first frame
// waiting in the queue, since no messages have been run.
std::unique_ptr<runner::MainWindow> openMainWindow(standin::StandInEngine& engine) {
    auto window = std::make_unique<runner::MainWindow>(engine, runner::EngineProject::fromFolder(L"data"));
    REQUIRE(window->createWindow(L"Larkmoor", POINT{10, 10}, SIZE{1280, 720}));
    return window;
}

} // namespace

// tools/test-windows runs this once at 96 DPI and once with Wine's DPI set to 144 (--expect-dpi 144).
CHECK_CASE(windowOpensScaledByTheMonitorDpi) {
    struct Placement {
        UINT dpi;
        RECT frame;
    };
    // 144 / 96 is 1.5, which turns 10 into 15, 1280 into 1920 and 720 into 1080: the position
    // scales as well as the size.
    const Placement placements[] = {{96, {10, 10, 10 + 1280, 10 + 720}}, {144, {15, 15, 15 + 1920, 15 + 1080}}};
    const UINT dpi = UINT(check::intOption("--expect-dpi", 96));
    const Placement* expected = nullptr;
    for (const Placement& placement : placements)
        if (placement.dpi == dpi) expected = &placement;
    // A DPI without a row above has no expectation and must not pass unnoticed.
    REQUIRE(expected != nullptr);

    standin::StandInEngine engine;
    auto window = openMainWindow(engine);
    CHECK_EQ(engine.journal.monitorDpi, dpi);
    CHECK_EQ(windowRectText(window->handle()), rectText(expected->frame));
    CHECK(!IsWindowVisible(window->handle()));
    // The engine starts at the client area's size in physical pixels, and its view fills it.
    const RECT client = window->contentArea();
    // The right and bottom edges serve as width and height because a client area starts at 0,0.
    CHECK_EQ(engine.journal.clientSize.cx, client.right);
    CHECK_EQ(engine.journal.clientSize.cy, client.bottom);
    CHECK(window->content() != nullptr);
    CHECK_EQ(GetParent(window->content()), window->handle());
    CHECK_EQ(childRectText(window->content()), rectText(client));
}

CHECK_CASE(contentFollowsTheWindowSize) {
    standin::StandInEngine engine;
    auto window = openMainWindow(engine);
    SetWindowPos(window->handle(), nullptr, 0, 0, 900, 500, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const RECT client = window->contentArea();
    // The window's frame takes part of the 900, so a content area as wide as the window would be
    // wrong.
    CHECK(client.right > 0 && client.right < 900);
    CHECK_EQ(childRectText(window->content()), rectText(client));
}

CHECK_CASE(dpiChangeTakesTheSuggestedRectangle) {
    standin::StandInEngine engine;
    auto window = openMainWindow(engine);
    // The corner 40,50 is not what scaling 10,10 would give, so a match can only come from the
    // rectangle passed in.
    RECT suggested{40, 50, 40 + 1920, 50 + 1080};
    CHECK_EQ(SendMessageW(window->handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested)),
             LRESULT(0));
    CHECK_EQ(windowRectText(window->handle()), rectText(suggested));
    CHECK_EQ(childRectText(window->content()), rectText(window->contentArea()));
}

CHECK_CASE(activatingTheWindowFocusesTheContent) {
    standin::StandInEngine engine;
    auto window = openMainWindow(engine);
    window->showNow();
    standin::pumpMessages();
    // The focus is put on the outer window first, so that the activation message is what moves it
    // to the content.
    SetFocus(window->handle());
    REQUIRE(GetFocus() == window->handle());
    SendMessageW(window->handle(), WM_ACTIVATE, WA_ACTIVE, 0);
    CHECK(GetFocus() == window->content());
}

CHECK_CASE(engineSeesTopLevelMessagesFirst) {
    standin::StandInEngine engine;
    engine.consumedMessage = WM_CLOSE;
    // The default handling of WM_CLOSE returns 0, so 4242 shows that the engine's answer was
    // passed on.
    engine.consumedResult = 4242;
    auto window = openMainWindow(engine);
    // Consumed, so the default handling never closes the window.
    CHECK_EQ(SendMessageW(window->handle(), WM_CLOSE, 0, 0), LRESULT(4242));
    CHECK(IsWindow(window->handle()));

    // This is not the consumed message, so it is offered to the engine and then still handled by
    // the runner, which asks for the font reload.
    SendMessageW(window->handle(), WM_FONTCHANGE, 0, 0);
    CHECK_EQ(engine.journal.fontReloads, 1);
    const auto& offered = engine.journal.offeredMessages;
    CHECK(std::find(offered.begin(), offered.end(), UINT(WM_FONTCHANGE)) != offered.end());
}

CHECK_CASE(windowClassGoesWithTheLastWindow) {
    standin::StandInEngine engine;
    auto first = std::make_unique<runner::Win32Window>(engine);
    auto second = std::make_unique<runner::Win32Window>(engine);
    REQUIRE(first->createWindow(L"first", POINT{0, 0}, SIZE{300, 200}));
    REQUIRE(second->createWindow(L"second", POINT{20, 20}, SIZE{300, 200}));
    // The count covers the whole process, so this holds only while no other Win32Window is alive.
    CHECK_EQ(runner::Win32Window::liveObjectCount(), 2);
    CHECK(support::windowClassRegistered());

    // Closed by the user: the object lives on and the class stays for the other window.
    DestroyWindow(first->handle());
    CHECK(first->handle() == nullptr);
    CHECK(support::windowClassRegistered());
    first.reset();
    CHECK(support::windowClassRegistered());

    second.reset();
    CHECK_EQ(runner::Win32Window::liveObjectCount(), 0);
    CHECK(!support::windowClassRegistered());
}

CHECK_CASE(closingQuitsOnlyWhenAsked) {
    standin::StandInEngine engine;
    for (const bool quit : {false, true}) {
        runner::Win32Window window(engine);
        REQUIRE(window.createWindow(L"window", POINT{0, 0}, SIZE{300, 200}));
        window.setQuitWhenClosed(quit);
        // Clears what creating the window queued, so the second run sees only what closing it
        // leaves behind.
        standin::pumpMessages();
        DestroyWindow(window.handle());
        const std::optional<int> quitCode = standin::pumpMessages();
        CHECK_EQ(quitCode.has_value(), quit);
        if (quitCode) CHECK_EQ(*quitCode, 0);
    }
}

CHECK_CASE(titleBarFollowsTheAppsThemeSetting) {
    struct ThemeCase {
        const char* name;
        std::optional<DWORD> value;
        const wchar_t* text;
        std::optional<BOOL> dark; // none: the attribute is left alone
    };
    // The setting says whether apps are light: 0 gives TRUE for dark, any other number FALSE. A
    // missing value or one of another type must cause no call at all, which is not the same as a
    // call with FALSE.
    const ThemeCase cases[] = {
        {"dark apps", 0u, nullptr, TRUE},
        {"light apps", 1u, nullptr, FALSE},
        {"any other number", 2u, nullptr, FALSE},
        {"no setting", std::nullopt, nullptr, std::nullopt},
        {"a text instead of a number", std::nullopt, L"0", std::nullopt},
    };
    LightThemeSetting setting;
    standin::StandInEngine engine;
    for (const ThemeCase& themeCase : cases) {
        setting.remove();
        if (themeCase.value) setting.set(*themeCase.value);
        if (themeCase.text) setting.setText(themeCase.text);
        // Reset once the setting is in place and just before the creation, so the recorded calls
        // are this window's.
        resetDwmCalls();
        runner::Win32Window window(engine);
        REQUIRE(window.createWindow(L"window", POINT{0, 0}, SIZE{300, 200}));
        const std::vector<DwmAttributeCall> calls = dwmCalls();
        const std::string name = themeCase.name;
        CHECK_EQ(name + ": " + std::to_string(calls.size()) + " calls",
                 name + ": " + (themeCase.dark ? "1" : "0") + " calls");
        // Moves on before calls[0] or the expected value is read when either is not there.
        if (calls.size() != 1 || !themeCase.dark) continue;
        CHECK_EQ(calls[0].window, window.handle());
        CHECK_EQ(calls[0].attribute, DWORD(20));
        CHECK_EQ(calls[0].size, DWORD(sizeof(BOOL)));
        CHECK_EQ(name + ": " + std::to_string(calls[0].value), name + ": " + std::to_string(*themeCase.dark));
    }
}

CHECK_CASE(titleBarTurnsWhenTheColourisationChanges) {
    LightThemeSetting setting;
    setting.set(1);
    standin::StandInEngine engine;
    runner::Win32Window window(engine);
    REQUIRE(window.createWindow(L"window", POINT{0, 0}, SIZE{300, 200}));

    // Drops the call made when the window was created light.
    resetDwmCalls();
    setting.set(0);
    SendMessageW(window.handle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    std::vector<DwmAttributeCall> calls = dwmCalls();
    REQUIRE(calls.size() == 1);
    CHECK_EQ(calls[0].value, TRUE);

    // Without the setting the title bar stays as it is.
    setting.remove();
    SendMessageW(window.handle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    // Nothing was reset since the first message, so a single call means the second message added
    // none.
    CHECK_EQ(dwmCalls().size(), size_t(1));
}
