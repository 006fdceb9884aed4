#pragma once

#include <QString>

#include "morvane_core/detached_task.h"

class QWidget;

namespace morvane {

inline constexpr int messageBarMilliseconds = 4000;

// Shows `text` for 4 seconds at the bottom of the page that `from` belongs to. The bar belongs to that page:
// it is hidden while another page covers it and goes with it. A new message replaces the one showing.
void showMessageBar(QWidget* from, const QString& text);

// The page of the root view's stack that holds `from` (for the screens of the navigation shell, the shell), else
// its window: a host for a message that may come after the user left the screen that asked for it.
QWidget* messageBarHost(QWidget* from);

// The failure handler of a task a screen starts and does not await (see runDetached): the error's text in that
// screen's message bar while the screen is open, else in the log.
FailureHandler messageBarFor(QWidget* from);

} // namespace morvane
