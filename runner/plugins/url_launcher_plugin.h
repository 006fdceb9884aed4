#pragma once

#include <memory>

#include "morvane_core/platform.h"

namespace runner {

// Opens links in the user's browser (or the application registered for them) through QDesktopServices.
std::shared_ptr<morvane::UrlLauncher> makeUrlLauncherPlugin();

} // namespace runner
