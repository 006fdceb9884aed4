/*
 * Starts the program with the linked engine and the full command line, program name included,
 * which the argument splitting expects.
 */
#include <windows.h>

#include "engine.h"
#include "program.h"

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
    return runner::runProgram(runner::engineLibrary(), GetCommandLineW());
}
