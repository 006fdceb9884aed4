#pragma once

#include <windows.h>

namespace runner {

// The effective DPI of a monitor, as the engines report it; 96 when the system cannot tell.
UINT effectiveMonitorDpi(HMONITOR monitor);

} // namespace runner
