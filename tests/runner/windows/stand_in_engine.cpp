/*
 * Plays the engine for the Win32 layer and writes what it is asked into the journal of the
 * StandInEngine, which must outlive the controllers it creates. A controller's view is a real
 * child window whose frames are posted messages: viewProcedure finds the controller through the
 * window's user data and calls drawFrame, which runs a pending next-frame callback. No frame is
 * drawn until the thread's messages are run, by pumpMessages or a loop of the program's own.
 * Plugin registrations reach the same journal through the registrar they are given.
 */
#include "stand_in_engine.h"

#include <deque>

#include "monitor_dpi.h"
#include "native_plugins.h"

struct runner::PluginRegistrar {
    standin::StandInEngine* engine;
    std::string name;
};

namespace standin {

namespace {

constexpr UINT drawFrameMessage = WM_APP + 1;
constexpr const wchar_t* viewClassName = L"LARKMOOR_STAND_IN_VIEW";

class StandInController;

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class StandInController : public runner::ViewController, runner::EngineInstance, runner::EngineView {
public:
    // The count and the size are recorded before the early returns, so they are there even when
    // the engine does not start. With startsEngine false, engine() and view() both give null; with
    // createsView false, only view() does.
    StandInController(StandInEngine& owner, int width, int height) : engineLibrary(owner) {
        Journal& journal = engineLibrary.journal;
        ++journal.controllersCreated;
        journal.clientSize = SIZE{width, height};
        if (!engineLibrary.startsEngine) return;
        running = true;
        if (!engineLibrary.createsView) return;
        registerViewClass();
        // Not yet anyone's child: the runner embeds it.
        viewWindow = CreateWindowExW(0, viewClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, HWND_MESSAGE,
                                     nullptr, GetModuleHandleW(nullptr), nullptr);
        // Messages sent during the creation find no controller yet and get the default handling.
        SetWindowLongPtrW(viewWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // The engine draws its first frame as soon as it runs, whether or not anyone waits for it.
        PostMessageW(viewWindow, drawFrameMessage, 0, 0);
    }

    ~StandInController() override {
        ++engineLibrary.journal.controllersDestroyed;
        // The view may be gone already, since destroying a parent destroys its children. The
        // pointer is cleared first so that messages sent during the destruction do not reach this
        // object.
        if (viewWindow && IsWindow(viewWindow)) {
            SetWindowLongPtrW(viewWindow, GWLP_USERDATA, 0);
            DestroyWindow(viewWindow);
        }
    }

    runner::EngineInstance* engine() override { return running ? this : nullptr; }
    runner::EngineView* view() override { return viewWindow ? this : nullptr; }
    void forceRedraw() override {
        ++engineLibrary.journal.redraws;
        if (viewWindow) PostMessageW(viewWindow, drawFrameMessage, 0, 0);
    }
    std::optional<LRESULT> handleTopLevelWindowMessage(HWND, UINT message, WPARAM, LPARAM) override {
        // Recorded before the decision, so consumed messages are listed as well.
        engineLibrary.journal.offeredMessages.push_back(message);
        if (engineLibrary.consumedMessage == message) return engineLibrary.consumedResult;
        return std::nullopt;
    }

    // Each request is journalled, but a repeated name gets the same registrar back.
    runner::PluginRegistrar* registrarForPlugin(const char* name) override {
        engineLibrary.journal.registrarNames.push_back(name);
        for (auto& [known, registrar] : registrars)
            if (known == name) return &registrar;
        registrars.push_back({name, runner::PluginRegistrar{&engineLibrary, name}});
        return &registrars.back().second;
    }
    void setNextFrameCallback(std::function<void()> callback) override { nextFrame = std::move(callback); }
    void reloadSystemFonts() override { ++engineLibrary.journal.fontReloads; }

    HWND nativeWindow() const override { return viewWindow; }

    void drawFrame() {
        Journal& journal = engineLibrary.journal;
        ++journal.framesDrawn;
        if (!nextFrame) return;
        // Taken out before the call, so it runs for one frame only and may itself set the next
        // callback.
        auto callback = std::move(nextFrame);
        nextFrame = nullptr;
        // Looked up at each such frame, because the view gets its real parent only after
        // construction.
        HWND topLevel = GetAncestor(viewWindow, GA_ROOT);
        journal.visibleBeforeCallback = IsWindowVisible(topLevel);
        callback();
        journal.frameCallbackRan = true;
        journal.visibleAfterCallback = IsWindowVisible(topLevel);
        journal.normalStateAfterCallback = !IsIconic(topLevel) && !IsZoomed(topLevel);
        // Runs after every frame that had a callback waiting, not just after the first.
        if (engineLibrary.afterFirstFrame) engineLibrary.afterFirstFrame(topLevel);
    }

private:
    static void registerViewClass() {
        WNDCLASSW viewClass{};
        // The class belongs to the process and stays registered, so later controllers reuse it.
        if (GetClassInfoW(GetModuleHandleW(nullptr), viewClassName, &viewClass)) return;
        viewClass.lpfnWndProc = viewProcedure;
        viewClass.hInstance = GetModuleHandleW(nullptr);
        viewClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        viewClass.lpszClassName = viewClassName;
        RegisterClassW(&viewClass);
    }

    StandInEngine& engineLibrary;
    bool running = false;
    HWND viewWindow = nullptr;
    std::function<void()> nextFrame;
    // A deque keeps the registrars where they are while more are added.
    std::deque<std::pair<std::string, runner::PluginRegistrar>> registrars;
};

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* controller = reinterpret_cast<StandInController*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == drawFrameMessage && controller) {
        controller->drawFrame();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Writes entries such as "printing via " and the registrar's name; a null registrar leaves no
// entry.
void recordPlugin(runner::PluginRegistrar* registrar, const char* plugin) {
    if (!registrar) return;
    registrar->engine->journal.pluginsRegistered.push_back(std::string(plugin) + " via " + registrar->name);
}

} // namespace

std::unique_ptr<runner::ViewController> StandInEngine::createViewController(int width, int height,
                                                                            const runner::EngineProject& project) {
    journal.project = project;
    return std::make_unique<StandInController>(*this, width, height);
}

UINT StandInEngine::dpiForMonitor(HMONITOR monitor) {
    journal.monitorDpi = runner::effectiveMonitorDpi(monitor);
    return journal.monitorDpi;
}

// Returns without waiting once the queue is empty. A quit message does not end the loop, so
// whatever else is waiting still runs; with several of them, the last code counts.
std::optional<int> pumpMessages() {
    std::optional<int> quitCode;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quitCode = static_cast<int>(message.wParam);
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return quitCode;
}

} // namespace standin

namespace runner {

void registerSecureStoragePlugin(PluginRegistrar* registrar) { standin::recordPlugin(registrar, "secure storage"); }
void registerPrintingPlugin(PluginRegistrar* registrar) { standin::recordPlugin(registrar, "printing"); }
void registerUrlLauncherPlugin(PluginRegistrar* registrar) { standin::recordPlugin(registrar, "URL launcher"); }

} // namespace runner
