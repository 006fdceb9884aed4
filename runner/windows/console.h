#pragma once

namespace runner {

class EngineLibrary;

// Uses the console of the process that started the program; without one, under a debugger, opens a console of
// its own so that the output can be seen. Started from the desktop, the program has no console.
void attachConsole(EngineLibrary& engine);

// Opens a new console and points the standard output and error streams, the program's and the engine's, at it.
void openDebugConsole(EngineLibrary& engine);

} // namespace runner
