/*
 * Connects the program's output to the parent's console or, under a debugger, to a new one.
 */
#include "console.h"

#include <windows.h>

#include <cstdio>
#include <iostream>

#include "engine.h"

namespace runner {

void attachConsole(EngineLibrary& engine) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) openDebugConsole(engine);
}

void openDebugConsole(EngineLibrary& engine) {
    if (!AllocConsole()) return;
    FILE* reopened = nullptr;
    freopen_s(&reopened, "CONOUT$", "w", stdout);
    freopen_s(&reopened, "CONOUT$", "w", stderr);
    std::ios::sync_with_stdio();
    // The engine's streams are separate and need their own resync, after the reopening above.
    engine.resyncOutputStreams();
}

} // namespace runner
