#pragma once

namespace runner {

class EngineLibrary;

// The whole program: console, COM, the main window hosting `engine`, and the message loop until the window is
// closed. Gives the exit code: 1 when the window or the engine could not be started.
int runProgram(EngineLibrary& engine, const wchar_t* commandLine);

} // namespace runner
