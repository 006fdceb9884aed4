/*
 * Asks Windows for a monitor's effective DPI, using the default for a null monitor, a failed call
 * or a zero.
 */
#include "monitor_dpi.h"

#include <shellscalingapi.h>

namespace runner {

UINT effectiveMonitorDpi(HMONITOR monitor) {
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (monitor && SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) && dpiX > 0) return dpiX;
    return USER_DEFAULT_SCREEN_DPI;
}

} // namespace runner
