#pragma once

#include "morvane_core/worker_thread.h"

class QWidget;

namespace morvane {

// How long work runs before its progress dialog appears.
inline constexpr int progressDialogDelayMs = 500;

// Long work of an operation started from `from`: once it has taken half a second, a progress dialog, modal to the
// screen's window, shows the label, how far the work got and Cancel, until the work ends.
ShowLongWork progressDialogOn(QWidget* from);

} // namespace morvane
