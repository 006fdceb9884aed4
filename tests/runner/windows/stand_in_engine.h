#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine.h"

// An engine for the tests: its view is a plain child window, its frames are counted, and everything the Win32
// layer asks of it is written down.
namespace standin {

struct Journal {
    int controllersCreated = 0;
    int controllersDestroyed = 0;
    SIZE clientSize{};
    runner::EngineProject project;
    std::vector<std::string> registrarNames;
    std::vector<std::string> pluginsRegistered; // "<plugin> via <registrar name>"
    UINT monitorDpi = 0;
    int redraws = 0;
    int framesDrawn = 0;
    int fontReloads = 0;
    std::vector<UINT> offeredMessages;
    // At the frame that ran the next-frame callback: the top-level window before and after it.
    bool frameCallbackRan = false;
    bool visibleBeforeCallback = false;
    bool visibleAfterCallback = false;
    bool normalStateAfterCallback = false;
};

class StandInEngine : public runner::EngineLibrary {
public:
    bool startsEngine = true;
    bool createsView = true;
    // A top-level message that the engine consumes, and the result it gives for it.
    std::optional<UINT> consumedMessage;
    LRESULT consumedResult = 0;
    // Runs after the next-frame callback, with the top-level window (the tests close it there).
    std::function<void(HWND)> afterFirstFrame;

    Journal journal;

    std::unique_ptr<runner::ViewController> createViewController(int width, int height,
                                                                 const runner::EngineProject& project) override;
    UINT dpiForMonitor(HMONITOR monitor) override;
    void resyncOutputStreams() override {}
};

// Runs the messages waiting on this thread; the code of a quit message among them.
std::optional<int> pumpMessages();

} // namespace standin
