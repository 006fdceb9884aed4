#include <exception>

#include "morvane_core/app_controller.h"
#include "morvane_core/logging.h"
#include "morvane_core/platform.h"
#include "morvane_core/sync_engine.h"

namespace morvane {

SyncEngine& AppController::syncEngine() {
    if (!engine) engine = std::make_shared<SyncEngine>(store, definition.slug, platform().secureStore);
    return *engine;
}

bool AppController::engineSyncOn() { return syncEngine().isSyncOn(); }

QCoro::Task<void> AppController::loadEngineSyncState() { co_await syncEngine().loadSyncState(); }

QCoro::Task<void> AppController::runEngineSyncPass() {
    // Kept alive for the pass, should the controller drop its engine meanwhile.
    const std::shared_ptr<SyncEngine> running = (syncEngine(), engine);
    SyncDataSource source(*this);
    std::exception_ptr failure;
    try {
        co_await running->runSync(source);
    } catch (const SyncError& error) {
        // Kept in the sync state and shown on the sync card; it goes no further.
        qCWarning(lcSync) << "sync pass failed:" << error.message;
    } catch (...) {
        failure = std::current_exception();
    }
    // Entries the pass applied are saved even when it ended with an error: the sync state already counts them
    // as taken, so they would not come again.
    if (source.appliedEntries > 0) {
        try {
            co_await saveSyncedDocuments();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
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

} // namespace morvane
