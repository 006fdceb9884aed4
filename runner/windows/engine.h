#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the Win32 layer needs of the engine that draws the window's content. The Windows program links the Qt
// engine (qt_engine.cpp); the tests link a stand-in whose view is a plain child window.
namespace runner {

// Where the engine finds its assets, its Unicode data and the application code, and what the application's entry
// point is given.
struct EngineProject {
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring appPath;
    std::vector<std::string> entryPointArguments; // UTF-8

    // The paths inside `folder` (relative to the program's folder), joined with a backslash.
    static EngineProject fromFolder(const std::wstring& folder);
};

// Defined by each engine; the plugin libraries receive it as it is.
struct PluginRegistrar;

class EngineInstance {
public:
    virtual ~EngineInstance() = default;
    // The registrar for the plugin with this registration name.
    virtual PluginRegistrar* registrarForPlugin(const char* name) = 0;
    // Runs `callback` once, after the engine has drawn its next frame.
    virtual void setNextFrameCallback(std::function<void()> callback) = 0;
    virtual void reloadSystemFonts() = 0;
};

class EngineView {
public:
    virtual ~EngineView() = default;
    virtual HWND nativeWindow() const = 0;
};

// Starting it starts the engine; destroying it shuts the engine down and destroys the view.
class ViewController {
public:
    virtual ~ViewController() = default;
    // Either is missing when the engine could not be started.
    virtual EngineInstance* engine() = 0;
    virtual EngineView* view() = 0;
    virtual void forceRedraw() = 0;
    // A message of the top-level window, offered first to the engine: its result when the engine consumed it.
    virtual std::optional<LRESULT> handleTopLevelWindowMessage(HWND window, UINT message, WPARAM wParam,
                                                               LPARAM lParam) = 0;
};

// The engine library itself.
class EngineLibrary {
public:
    virtual ~EngineLibrary() = default;
    // The size of the client area in physical pixels.
    virtual std::unique_ptr<ViewController> createViewController(int width, int height,
                                                                 const EngineProject& project) = 0;
    virtual UINT dpiForMonitor(HMONITOR monitor) = 0;
    // Makes the engine's own standard output streams write to a console attached after start.
    virtual void resyncOutputStreams() = 0;
};

// The engine the program links.
EngineLibrary& engineLibrary();

} // namespace runner
