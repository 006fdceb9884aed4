#include "program.h"

#include <windows.h>

#include <objbase.h>

#include "command_line.h"
#include "console.h"
#include "engine.h"
#include "main_window.h"

namespace runner {

namespace {

// COM for the engine and the plugins, on this thread, until the program's window has gone.
class ComApartment {
public:
    ComApartment() : initialised(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (initialised) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool initialised;
};

} // namespace

int runProgram(EngineLibrary& engine, const wchar_t* commandLine) {
    attachConsole(engine);
    ComApartment com;

    EngineProject project = EngineProject::fromFolder(L"data");
    project.entryPointArguments = commandLineArgumentsUtf8(commandLine);
    MainWindow window(engine, std::move(project));
    if (!window.createWindow(L"Larkmoor", POINT{10, 10}, SIZE{1280, 720})) return EXIT_FAILURE;
    window.setQuitWhenClosed(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Closing the window quits with 0; the engine quits with another code when the application could not start.
    return static_cast<int>(message.wParam);
}

} // namespace runner
