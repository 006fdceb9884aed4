#include <exception>

#include "morvane_core/app_controller.h"
#include "morvane_core/sync_engine.h"

namespace morvane {

SyncEngine& AppController::syncEngine() {
    if (!engine) engine = std::make_shared<SyncEngine>(store);
    return *engine;
}

bool AppController::engineSyncOn() { return syncEngine().isSyncOn(); }

QCoro::Task<void> AppController::loadEngineSyncState() { co_await syncEngine().loadSyncState(); }

QCoro::Task<void> AppController::runSyncPass() {
    // Kept alive for the pass, should the controller drop its engine meanwhile.
    const std::shared_ptr<SyncEngine> running = (syncEngine(), engine);
    syncing = true;
    emit changed();

    SyncDataSource source(*this);
    std::exception_ptr failure;
    try {
        co_await running->runSync(source);
    } catch (const SyncError&) {
        // Kept in the sync state and shown on the sync card; it goes no further.
    } catch (...) {
        failure = std::current_exception();
    }
    // Entries the pass applied are saved even when it ended with an error: the sync state already counts them
    // as taken, so they would not come again.
    if (source.appliedEntries > 0) {
        applyingSync = true;
        try {
            co_await saveChangedDocuments();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    applyingSync = false;
    syncing = false;
    emit changed();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> AppController::turnSyncOn(QString password, bool reset) {
    co_await syncEngine().setUpSync(password, reset);
    armPeriodicSync();
    co_await runSyncNow();
}

QCoro::Task<void> AppController::turnSyncOff() {
    cancelSyncTimers();
    co_await syncEngine().clearSyncState();
    emit changed();
}

void AppController::syncTimerTick() { runSyncNow(); }

} // namespace morvane
