#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "morvane_core/document_store.h"
#include "morvane_core/json.h"
#include "morvane_core/record_database.h"
#include "morvane_records/schema.h"

namespace morvane {

class SyncEngine;

// The one object through which every screen and operation reaches the application's state; `changed()` is the
// notification that every open screen listens to.
class AppController : public QObject {
    Q_OBJECT
public:
    explicit AppController(const AppDefinition& definition, QObject* parent = nullptr);
    ~AppController() override;

    const AppDefinition& definition;
    DocumentStore store;
    RecordDatabase database;
    bool loaded = false;
    bool syncing = false;
    bool applyingSync = false;
    QPointer<QTimer> syncTimer;
    QPointer<QTimer> saveSyncTimer;

    QCoro::Task<void> startAppController();
    QCoro::Task<void> loadDocuments();
    QCoro::Task<std::optional<Json>> readJsonDocument(QString name);
    // Writes every document of the changed set, in the order first marked. On failure the names not written
    // go back into the changed set, so the next save retries them; the error is passed on.
    QCoro::Task<void> saveChangedDocuments();
    QCoro::Task<void> addSampleData();
    std::function<QCoro::Task<void>()> addSampleDataAction();

    Record newRecord(const TableDefinition& table, const Json& values = Json::object());
    bool isNewRecord(const Record& record);

    // Sync. The engine is built on first use.
    SyncEngine& syncEngine();
    bool isSyncOn();
    // Does nothing while a pass runs (`syncing`) or while sync is off; otherwise runs `syncPassHook`.
    QCoro::Task<void> runSyncNow();
    std::function<QCoro::Task<void>()> runSyncNowAction();
    // Arms (replacing) the 600-second periodic timer; the sync engine calls it when sync is turned on.
    void armPeriodicSync();
    void cancelSyncTimers();
    // Set-up with the sync password (a new shared copy when `reset`), then the periodic timer and a first pass.
    // Fails with the set-up's error.
    QCoro::Task<void> turnSyncOn(QString password, bool reset);
    QCoro::Task<void> turnSyncOff();
    void syncTimerTick();

    // Seams for the sync subsystem and for tests: the sync-on test, the pass itself (which sets and clears
    // `syncing` and notifies) and the loading of the sync state at start. They reach the sync engine unless a
    // test replaces them.
    std::function<bool()> syncOnHook = [this] { return engineSyncOn(); };
    std::function<QCoro::Task<void>()> syncPassHook = [this] { return runSyncPass(); };
    std::function<QCoro::Task<void>()> loadSyncStateHook = [this] { return loadEngineSyncState(); };
    // Timer intervals, shortened by tests.
    int periodicSyncMs = 600000;
    int saveSyncDelayMs = 8000;

signals:
    void changed();

private:
    // The sync engine's side of the hooks (app_controller_sync.cpp).
    bool engineSyncOn();
    QCoro::Task<void> runSyncPass();
    QCoro::Task<void> loadEngineSyncState();

    void armSaveSyncTimer();
    QString documentText(const QString& changedName);

    // Shared, so that the controller can be destroyed where SyncEngine is not a complete type.
    std::shared_ptr<SyncEngine> engine;
};

} // namespace morvane
