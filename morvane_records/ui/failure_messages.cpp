#include "morvane_records/ui/failure_messages.h"

#include "morvane_core/detached_task.h"
#include "morvane_core/logging.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/message_bar.h"
#include "morvane_core/ui/root_view.h"
#include "morvane_records/schema.h"

namespace morvane {

void refreshOpenPages(QWidget* from) {
    if (RootView* root = RootView::of(from)) root->refresh();
}

QCoro::Task<bool> showingFailures(QPointer<QWidget> screen, QCoro::Task<void> work) {
    try {
        co_await std::move(work);
        co_return true;
    } catch (const UserError& error) {
        // A failed save is one of these too: what changed in memory is shown, and the bar says it is not on disk.
        if (screen) {
            refreshOpenPages(screen);
            showMessageBar(screen, translateText(error.message));
        }
    } catch (const std::exception& error) {
        if (screen) {
            refreshOpenPages(screen);
            showMessageBar(screen, translateText(failureMessage(error)));
        } else {
            qCWarning(lcTasks) << "failed after its screen closed:" << failureMessage(error);
        }
    }
    co_return false;
}

} // namespace morvane
