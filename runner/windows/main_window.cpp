#include "main_window.h"

#include "native_plugins.h"

namespace runner {

MainWindow::MainWindow(EngineLibrary& engineLibrary, EngineProject engineProject)
    : Win32Window(engineLibrary), engine(engineLibrary), project(std::move(engineProject)) {}

// The base destructor can no longer reach beforeDestroy of this class: the engine goes here.
MainWindow::~MainWindow() { viewController.reset(); }

bool MainWindow::afterCreate() {
    if (!Win32Window::afterCreate()) return false;
    const RECT frame = contentArea();
    viewController = engine.createViewController(frame.right - frame.left, frame.bottom - frame.top, project);
    if (!viewController || !viewController->engine() || !viewController->view()) return false;
    registerNativePlugins(*viewController->engine());
    embedContent(viewController->view()->nativeWindow());
    // Until the first frame the window would show nothing but an empty frame.
    viewController->engine()->setNextFrameCallback([this] { showNow(); });
    // The engine may have drawn its first frame before the callback was set.
    viewController->forceRedraw();
    return true;
}

void MainWindow::beforeDestroy() {
    if (viewController) viewController.reset();
    Win32Window::beforeDestroy();
}

LRESULT MainWindow::handleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (viewController) {
        if (const auto result = viewController->handleTopLevelWindowMessage(window, message, wParam, lParam))
            return *result;
    }
    if (message == WM_FONTCHANGE && viewController && viewController->engine())
        viewController->engine()->reloadSystemFonts();
    return Win32Window::handleWindowMessage(window, message, wParam, lParam);
}

} // namespace runner
