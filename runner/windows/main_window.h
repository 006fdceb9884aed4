#pragma once

#include <memory>

#include "engine.h"
#include "win32_window.h"

namespace runner {

// The program's window: it hosts the engine's view and is shown once the engine has drawn its first frame.
class MainWindow : public Win32Window {
public:
    MainWindow(EngineLibrary& engine, EngineProject project);
    ~MainWindow() override;

protected:
    LRESULT handleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    bool afterCreate() override;
    void beforeDestroy() override;

private:
    EngineLibrary& engine;
    EngineProject project;
    std::unique_ptr<ViewController> viewController;
};

} // namespace runner
