#pragma once

#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "morvane_core/document_store.h"
#include "morvane_core/document_texts.h"
#include "morvane_core/json.h"
#include "morvane_core/record_database.h"
#include "morvane_records/schema.h"

namespace morvane {

class SaveWorker;
struct DocumentSnapshot;
class SyncEngine;

// A save that could not write every document: the message names them (translated) and gives the first reason.
// The documents that could be written were written; those in `unsaved` stay in the changed set for the next save.
class SaveError : public UserError {
public:
    SaveError(QString text, QStringList unsavedNames) : UserError(std::move(text)), unsaved(std::move(unsavedNames)) {}
    QStringList unsaved; // changed-set names: table keys, "_settings", "_counters"
};

// A document that was there at start but could not be read; its file was moved aside to `keptAs` (or, when that
// failed, left where it is and never written over).
struct UnreadableDocument {
    QString changedName; // a table key, "_settings" or "_counters"
    QString keptAs;
};

// What a test (or another sync subsystem) puts in place of the controller's own parts; an empty member keeps the
// controller's own: the sync engine's sync-on test, its pass and its loading of the sync state at start.
struct AppControllerSeams {
    std::function<bool()> syncOn;
    std::function<QCoro::Task<void>()> syncPass;
    std::function<QCoro::Task<void>()> loadSyncState;
    std::chrono::milliseconds periodicSyncInterval{600000};
    std::chrono::milliseconds saveSyncDelay{8000};
};

// The one object through which every screen and operation reaches the application's state; `changed()` is the
// notification that every open screen listens to.
class AppController : public QObject {
    Q_OBJECT
public:
    explicit AppController(const AppDefinition& definition, AppControllerSeams seams = {}, QObject* parent = nullptr);
    ~AppController() override;

    const AppDefinition& definition;
    // The data folder is named by the definition's slug.
    DocumentStore store;
    RecordDatabase database;

    // The start-up load is over.
    bool isLoaded() const { return loaded; }
    // A sync pass runs.
    bool isSyncing() const { return syncing; }
    // The timers of the periodic sync and of the sync after a save, when armed.
    const QTimer* periodicSyncTimer() const { return syncTimer; }
    const QTimer* saveSyncTimer() const { return saveTimer; }

    QCoro::Task<void> startAppController();
    // Completes or clears what a crash left in the data folder, then reads every document. A document that is
    // there but cannot be read (too large, not UTF-8, not JSON, not of its shape) loads as empty and is moved
    // aside first, so that no save writes over it (see unreadableDocuments).
    QCoro::Task<void> loadDocuments();
    QCoro::Task<std::optional<Json>> readJsonDocument(QString name);
    // Writes every document of the changed set, in the order first marked, on the save worker's thread from a
    // snapshot of their texts taken at once (the records may change meanwhile; a later save queues their new
    // texts), each on its own: one that cannot be
    // written does not hold back the others. Then arms the sync timer (when something was written and sync is
    // on) and notifies. When some could not be written, their names go back into the changed set, so the next
    // save tries them again, and the save fails with a SaveError naming them (listeners are notified all the
    // same when anything was written).
    QCoro::Task<void> saveChangedDocuments();
    // The same for the entries a sync pass applied: such a save does not arm the sync timer.
    QCoro::Task<void> saveSyncedDocuments();
    // Puts a complete database (a restored backup) in place of the current one: every document is written, all
    // of them or none also across a crash, and only then is the database replaced. Fails with a UserError before
    // writing anything when a document would be too large, and with the file system's error when writing fails;
    // the current database and the documents then stay as they were.
    // The documents are written on the save thread after every save queued before, so that no older text lands
    // on a restored document; saves asked for meanwhile wait until the new database is in place (or the restore
    // failed) and then save what is changed in the database they find.
    // `freshTexts`: texts of the fresh tables already made (on a worker thread), or none.
    QCoro::Task<void> replaceDatabase(RecordDatabase fresh, DocumentTexts freshTexts = {});
    // A restore is writing its documents; saves wait for it.
    bool isReplacingDatabase() const { return replacing != nullptr; }
    // Fails with a SaveError when the records cannot be saved; they stay in memory and changed.
    QCoro::Task<void> addSampleData();
    std::function<QCoro::Task<void>()> addSampleDataAction();

    // The documents the start could not read, to be told to the user once.
    const std::vector<UnreadableDocument>& unreadableDocuments() const { return unreadable; }
    // What the user is told of them at start (translated, one sentence each), or an empty text.
    QString unreadableDocumentsMessage() const;
    // The UTF-8 size of a table's document with `added` records after the stored ones; what the store allows is
    // DocumentStore::maxDocumentBytes.
    qint64 tableDocumentBytes(const QString& tableKey, const std::vector<Record>& added = {});
    // The same with records whose rows (rowText) take `addedBytes` in all.
    qint64 tableDocumentBytes(const QString& tableKey, qint64 addedBytes, std::size_t addedCount);
    // Makes the kept text of the table's document now (of `maxBlocks` blocks of slots at the most), so that the
    // next save has little left to do. True when nothing is left to make.
    bool prepareDocumentText(const QString& tableKey, std::size_t maxBlocks);
    // While an import stores its rows over several turns of the event loop, sync passes wait (one whose timer
    // fires meanwhile runs once the hold ends): nothing half-stored is pushed, and no pulled counter moves the
    // numbers the import takes. Waits for a pass that runs; the hold lasts as long as the handle given.
    QCoro::Task<std::shared_ptr<void>> holdSyncWhileStoring();
    // The most one document may hold, for messages: "256 MB".
    static QString documentLimitText();
    // The English name of a document of the changed set: a table's plural title, "Settings", "Numbering counters".
    QString documentSourceTitle(const QString& changedName) const;
    // The same translated and lower-cased, for a list of names.
    QString documentTitle(const QString& changedName) const;
    // "The bookings would take more than 8 MB, ...": a table (given by its English plural title) that the store
    // could not write, translated.
    static QString tooLargeMessage(const QString& pluralTitle);

    Record newRecord(const TableDefinition& table, const Json& values = Json::object());
    bool isNewRecord(const Record& record);

    // Sync. The engine is built on first use.
    SyncEngine& syncEngine();
    bool isSyncOn();
    // Does nothing while a pass runs or while sync is off. Otherwise runs a pass, notifying (`changed` and
    // `syncPassStarted`) as it starts and (`syncPassFinished` and `changed`) as it ends, also when it fails; the
    // failure is passed on.
    QCoro::Task<void> runSyncNow();
    std::function<QCoro::Task<void>()> runSyncNowAction();
    // Arms (replacing) the periodic timer; the sync engine calls it when sync is turned on.
    void armPeriodicSync();
    void cancelSyncTimers();
    // Set-up with the sync password (a new shared copy when `reset`), then the periodic timer and a first pass,
    // once a pass begun before the set-up has stopped. Fails with the set-up's error.
    QCoro::Task<void> turnSyncOn(QString password, bool reset);
    QCoro::Task<void> turnSyncOff();

signals:
    void changed();
    void syncPassStarted();
    void syncPassFinished();
    // The last hold of holdSyncWhileStoring ended.
    void storingEnded();

private:
    // The sync engine's side of the seams (app_controller_sync.cpp).
    bool engineSyncOn();
    QCoro::Task<void> runEngineSyncPass();
    QCoro::Task<void> loadEngineSyncState();
    // A pass that nobody awaits: from a timer or the start.
    void startSyncPass();
    // A failure of such a pass that is no sync error: into the sync state, for the sync card.
    void keepSyncFailure(const QString& message);

    void armSaveSyncTimer();
    DocumentSnapshot documentSnapshot(RecordDatabase& from, DocumentTexts& textsOf, const QString& changedName);
    // Until no restore writes its documents.
    QCoro::Task<void> afterReplacement();

    AppControllerSeams seams;
    bool loaded = false;
    bool syncing = false;
    int storingHolds = 0;
    bool applyingSync = false;
    std::vector<UnreadableDocument> unreadable;
    QPointer<QTimer> syncTimer;
    QPointer<QTimer> saveTimer;
    // Shared, so that the controller can be destroyed where SyncEngine is not a complete type.
    std::shared_ptr<SyncEngine> engine;
    // The kept texts of the table documents, and the thread that writes them.
    DocumentTexts texts;
    std::unique_ptr<SaveWorker> saver;
    // Finished when the restore writing its documents is over; null when none is.
    std::shared_ptr<QPromise<void>> replacing;
};

} // namespace morvane
