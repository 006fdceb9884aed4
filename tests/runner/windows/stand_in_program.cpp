// The engine of the Windows program as the tests build it: the stand-in, which starts only when the application
// code lies in the data folder, and which, once its first frame is shown, writes down what the program gave it and
// closes the window.
#include <cstdio>
#include <string>

#include "stand_in_engine.h"
#include "window_support.h"

namespace {

using support::programFolder;

class ProgramEngine : public standin::StandInEngine {
public:
    ProgramEngine() {
        afterFirstFrame = [this](HWND topLevel) {
            writeReport();
            PostMessageW(topLevel, WM_CLOSE, 0, 0);
        };
    }

    std::unique_ptr<runner::ViewController> createViewController(int width, int height,
                                                                 const runner::EngineProject& project) override {
        startsEngine = GetFileAttributesW((programFolder() + project.appPath).c_str()) != INVALID_FILE_ATTRIBUTES;
        return StandInEngine::createViewController(width, height, project);
    }

private:
    void writeReport() {
        FILE* report = _wfopen((programFolder() + L"data\\report.txt").c_str(), L"wb");
        if (!report) return;
        const auto awareness = GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext());
        std::fprintf(report, "dpi-awareness %d\n", static_cast<int>(awareness));
        for (const std::string& argument : journal.project.entryPointArguments)
            std::fprintf(report, "argument %s\n", argument.c_str());
        std::fclose(report);
    }
};

} // namespace

runner::EngineLibrary& runner::engineLibrary() {
    static ProgramEngine engine;
    return engine;
}
