#include <exception>

#include <qcoro/qcorosignal.h>

#include "morvane_core/app_controller.h"
#include "morvane_core/detached_task.h"
#include "morvane_core/logging.h"
#include "morvane_core/platform.h"
#include "morvane_core/sync_engine.h"

namespace morvane {

SyncEngine& AppController::syncEngine() {
    if (!engine) engine = std::make_shared<SyncEngine>(store, definition.slug, platform().secureStore);
    return *engine;
}

bool AppController::engineSyncOn() { return syncEngine().isSyncOn(); }

QCoro::Task<void> AppController::loadEngineSyncState() {
    SyncEngine& sync = syncEngine();
    co_await sync.loadSyncState();
    // A document that could not be read loaded as empty: its records are no deletions of this device.
    if (!unreadable.empty() && sync.isSyncOn()) {
        QStringList names;
        for (const UnreadableDocument& document : unreadable)
            names.append(document.changedName);
        try {
            co_await sync.retakeEntries(names);
        } catch (const std::exception& error) {
            qCWarning(lcSync) << "the unreadable documents' entries are not taken again:" << error.what();
        }
    }
}

QCoro::Task<void> AppController::runEngineSyncPass() {
    // Kept alive for the pass, should the controller drop its engine meanwhile.
    const std::shared_ptr<SyncEngine> running = (syncEngine(), engine);
    // The pass saves what it applied itself, before its state counts it as taken.
    SyncDataSource source(*this);
    try {
        co_await running->runSync(source);
    } catch (const SyncError& error) {
        // Kept in the sync state and shown on the sync card; it goes no further.
        qCWarning(lcSync) << "sync pass failed:" << error.message;
    }
}

void AppController::keepSyncFailure(const QString& message) {
    qCWarning(lcSync) << "sync pass failed:" << message;
    if (seams.syncPass) return; // a test's pass: no engine state to keep it in
    runDetached(syncEngine().keepFailure(message), {}, "keeping a sync failure");
}

QCoro::Task<void> AppController::turnSyncOn(QString password, bool reset) {
    co_await syncEngine().setUpSync(password, reset);
    armPeriodicSync();
    // A pass begun before the set-up stops at its next step without doing anything more; the first pass of the
    // new set-up comes after it.
    while (syncing)
        co_await qCoro(this, &AppController::syncPassFinished);
    co_await runSyncNow();
}

QCoro::Task<void> AppController::turnSyncOff() {
    cancelSyncTimers();
    co_await syncEngine().clearSyncState();
    emit changed();
}

} // namespace morvane
