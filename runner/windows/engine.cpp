/*
 * Derives the engine's file paths from one folder: "data" gives data\assets, data\icudtl.dat and
 * data\app.so, with the entry point arguments left empty for the caller.
 */
#include "engine.h"

namespace runner {

EngineProject EngineProject::fromFolder(const std::wstring& folder) {
    EngineProject project;
    project.assetsPath = folder + L"\\assets";
    project.icuDataPath = folder + L"\\icudtl.dat";
    project.appPath = folder + L"\\app.so";
    return project;
}

} // namespace runner
