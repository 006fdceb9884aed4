#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "check.h"
#include "program.h"
#include "stand_in_engine.h"
#include "win32_window.h"
#include "window_support.h"

namespace {

// Ends a loop that the program under test failed to end, so that a fault fails the case instead of hanging it.
class LoopGuard {
public:
    LoopGuard() {
        // A timer without a window has its callback called when the thread's message loop
        // dispatches WM_TIMER. After 20 seconds it posts a quit with code 99, which the cases'
        // expected codes of 0 and 1 can't be mistaken for.
        timer = SetTimer(nullptr, 0, 20000, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(99); });
    }
    // Without this the timer could still fire in the loop of a later case.
    ~LoopGuard() { KillTimer(nullptr, timer); }

private:
    UINT_PTR timer = 0;
};

// Notes every time a window of the runner's class is about to be shown.
class ShowWatch {
public:
    ShowWatch() {
        shows = 0;
        // The hook sees messages sent to windows of this thread before their window procedures do,
        // so the watch must be created on the thread that runs the program.
        hook = SetWindowsHookExW(WH_CALLWNDPROC, watch, nullptr, GetCurrentThreadId());
    }
    ~ShowWatch() { UnhookWindowsHookEx(hook); }
    int count() const { return shows; }

private:
    static LRESULT CALLBACK watch(int code, WPARAM wParam, LPARAM lParam) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        wchar_t className[64] = {};
        GetClassNameW(sent->hwnd, className, 64);
        if (code == HC_ACTION && wcscmp(className, runner::windowClassName) == 0) {
            // A window can become visible through either message, and one showing may send both.
            // The count can therefore exceed the number of showings; what it proves is zero.
            const bool shown = sent->message == WM_SHOWWINDOW && sent->wParam;
            const bool positionedVisible = sent->message == WM_WINDOWPOSCHANGING &&
                                           (reinterpret_cast<const WINDOWPOS*>(sent->lParam)->flags & SWP_SHOWWINDOW);
            if (shown || positionedVisible) ++shows;
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    // Static because the hook callback gets no pointer to the object. Two watches alive at once
    // would share the count, and the constructor sets it back to 0.
    static inline int shows = 0;
    HHOOK hook = nullptr;
};

// Brackets around each text keep empty ones visible: "a" and "" give [a][].
std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts)
        all += "[" + text + "]";
    return all;
}

struct ProgramRun {
    DWORD exitCode = 0xFFFFFFFF;
    bool reportWritten = false;
    std::vector<std::string> report;
};

// Runs a copy of the program (the stand-in engine's build) in a folder of its own, with or without the
// application code in its data folder.
ProgramRun runProgramCopy(const wchar_t* folderName, bool withApp, const std::wstring& arguments) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps test runs that go on at the same time out of each other's folders.
    const std::wstring folder = std::wstring(temp) + folderName + L"-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    const std::wstring data = folder + L"data\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW(data.c_str(), nullptr);
    // A report or application code left from an earlier run with the same folder name would
    // falsify the result, so both go before the start.
    DeleteFileW((data + L"report.txt").c_str());
    DeleteFileW((data + L"app.so").c_str());
    const std::wstring program = folder + L"brackwell.exe";
    REQUIRE(CopyFileW((support::programFolder() + L"brackwell.exe").c_str(), program.c_str(), FALSE));
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the program starts.
    if (withApp) std::ofstream(std::filesystem::path(data + L"app.so")) << "the application code";

    // CreateProcessW may write to the command line, hence a string of its own that can be changed.
    // The quotes keep a program path with spaces together as the first argument.
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    REQUIRE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                           &startup, &process));
    ProgramRun run;
    // A program still running after 60 seconds is ended with code 98. Termination completes
    // asynchronously, so the second wait lets the process finish before its exit code is read.
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 98);
        WaitForSingleObject(process.hProcess, 5000);
    }
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    std::ifstream report(std::filesystem::path(data + L"report.txt"), std::ios::binary);
    // Taken before reading, because reading to the end puts the stream in a failed state. If the
    // file couldn't be opened, the loop below adds nothing.
    run.reportWritten = bool(report);
    for (std::string line; std::getline(report, line);)
        run.report.push_back(line);
    return run;
}

} // namespace

CHECK_CASE(programShowsTheWindowAfterTheFirstFrameAndEndsWithZeroWhenClosed) {
    standin::StandInEngine engine;
    // Posting queues the close for the message loop instead of closing the window from inside the
    // engine's callback.
    engine.afterFirstFrame = [](HWND window) { PostMessageW(window, WM_CLOSE, 0, 0); };
    int exitCode = -1;
    {
        // The inner block removes the timer as soon as the program returns, before the results are
        // checked.
        LoopGuard guard;
        exitCode = runner::runProgram(engine, L"brackwell.exe --open \"second argument\"");
    }
    CHECK_EQ(exitCode, 0);
    const standin::Journal& journal = engine.journal;
    CHECK(journal.frameCallbackRan);
    CHECK(!journal.visibleBeforeCallback);
    CHECK(journal.visibleAfterCallback);
    CHECK(journal.normalStateAfterCallback);
    CHECK(journal.redraws >= 1);
    CHECK_EQ(joined(journal.pluginsRegistered),
             joined({"secure storage via SecureStoragePlugin", "printing via PrintingPlugin",
                     "URL launcher via UrlLauncherPlugin"}));
    CHECK_EQ(joined(journal.project.entryPointArguments), joined({"--open", "second argument"}));
    CHECK(journal.project.assetsPath == L"data\\assets");
    CHECK(journal.project.icuDataPath == L"data\\icudtl.dat");
    CHECK(journal.project.appPath == L"data\\app.so");
    // Closing shut the engine down and the last window took the class with it.
    CHECK_EQ(journal.controllersCreated, 1);
    // Equal counts of one show that the controller was released along with the window, not left
    // behind at exit.
    CHECK_EQ(journal.controllersDestroyed, 1);
    CHECK_EQ(runner::Win32Window::liveObjectCount(), 0);
    CHECK(!support::windowClassRegistered());
}

CHECK_CASE(programWhoseEngineCannotStartEndsWithOneAndShowsNothing) {
    struct Failure {
        const char* name;
        bool startsEngine;
        bool createsView;
    };
    // The two rows fail at different stages: in the first the engine doesn't start, in the second
    // it starts but gives no view.
    for (const Failure& failure : {Failure{"no engine", false, true}, Failure{"no view", true, false}}) {
        standin::StandInEngine engine;
        engine.startsEngine = failure.startsEngine;
        engine.createsView = failure.createsView;
        // Set up before the program runs, so that a window shown only briefly is counted as well.
        ShowWatch watch;
        int exitCode = -1;
        {
            LoopGuard guard;
            exitCode = runner::runProgram(engine, L"brackwell.exe");
        }
        const std::string name = failure.name;
        // The row's name stands on both sides, so it doesn't affect the comparison but tells in
        // the message which failure was being tried.
        CHECK_EQ(name + " exit " + std::to_string(exitCode), name + " exit 1");
        CHECK_EQ(name + " shown " + std::to_string(watch.count()), name + " shown 0");
        CHECK_EQ(engine.journal.controllersDestroyed, engine.journal.controllersCreated);
        CHECK(!support::windowClassRegistered());
    }
}

CHECK_CASE(windowsProgramPassesItsArgumentsOn) {
    // A lone surrogate, an empty argument and text beyond ASCII, as another Windows program may start it.
    const ProgramRun run =
        runProgramCopy(L"larkmoor-with-app", true, L"alpha \"two words\" bad\xd800 \"\" Z\u00fcrich\U0001F600 omega");
    CHECK_EQ(run.exitCode, DWORD(0));
    REQUIRE(run.reportWritten);
    // The two empty arguments have different sources: the first is the text with the lone
    // surrogate, which converts to nothing but keeps its place, the second is the "" of the
    // command line.
    const std::vector<std::string> expected = {
        "dpi-awareness 2", // per monitor, from the manifest
        "argument alpha",  "argument two words", "argument ", "argument ", "argument Z\xc3\xbcrich\xf0\x9f\x98\x80",
        "argument omega",
    };
    CHECK_EQ(joined(run.report), joined(expected));
}

CHECK_CASE(windowsProgramWithoutItsApplicationCodeEndsWithOne) {
    const ProgramRun run = runProgramCopy(L"larkmoor-without-app", false, L"alpha");
    CHECK_EQ(run.exitCode, DWORD(1));
    // runProgramCopy deleted any old report, so a report found here would mean that this run got
    // far enough to write one.
    CHECK(!run.reportWritten);
}
