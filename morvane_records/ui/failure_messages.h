#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace morvane {

// Redraws every open page from the records in memory: after a change whose save failed, which notified nobody,
// so the screens do not show a state that no longer holds.
void refreshOpenPages(QWidget* from);

// Awaits `work` for the screen: a UserError shows its message (translated) in the screen's message bar; so does
// the text of any other failure, a failed write of the documents above all (the change then lives only in
// memory), after the open pages are redrawn. Once the screen is closed nothing shows. True when the work
// succeeded.
QCoro::Task<bool> showingFailures(QPointer<QWidget> screen, QCoro::Task<void> work);

} // namespace morvane
