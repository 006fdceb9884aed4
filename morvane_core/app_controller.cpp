#include "morvane_core/app_controller.h"

#include <cmath>
#include <exception>
#include <limits>

#include <QDir>
#include <QLocale>

#include <qcoro/qcorosignal.h>

#include "morvane_core/database_loader.h"
#include "morvane_core/detached_task.h"
#include "morvane_core/logging.h"
#include "morvane_core/platform.h"
#include "morvane_core/save_worker.h"
#include "morvane_core/translation.h"
#include "morvane_core/worker_thread.h"

namespace morvane {

namespace {

QString documentNameFor(const QString& changedName) {
    if (changedName == countersDocumentName) return QStringLiteral("counters.json");
    if (changedName == settingsDocumentName) return QStringLiteral("settings.json");
    return changedName + QStringLiteral(".json");
}

} // namespace

AppController::AppController(const AppDefinition& appDefinition, AppControllerSeams controllerSeams, QObject* parent)
    : QObject(parent), definition(appDefinition), store(appDefinition.slug), seams(std::move(controllerSeams)) {}

AppController::~AppController() = default;

QCoro::Task<void> AppController::startAppController() {
    co_await loadDocuments();
    if (seams.loadSyncState) {
        const auto loadSyncState = seams.loadSyncState;
        co_await loadSyncState();
    } else {
        co_await loadEngineSyncState();
    }
    if (isSyncOn()) {
        startSyncPass(); // the first pass runs alongside the start
        armPeriodicSync();
    }
}

namespace {

// A path keeps its own order inside a right-to-left sentence.
QString leftToRight(const QString& text) { return QChar(0x2066) + text + QChar(0x2069); }

bool isTooLarge(const std::exception& error) {
    return dynamic_cast<const StateError*>(&error) && QString::fromUtf8(error.what()) == documentTooLargeMessage;
}

} // namespace

QCoro::Task<void> AppController::loadDocuments() {
    // Before anything is read: a restore that a crash interrupted is completed, leftovers of cut writes go.
    store.recoverInterruptedWrites();
    unreadable.clear();
    shareHeapArenas();
    // Paths and the clock are found here; the files are read and parsed on a worker thread, so that the loading
    // page stays alive while a large data folder loads.
    DatabaseFiles files;
    const auto pathOf = [this](const QString& changedName) -> std::optional<QString> {
        try {
            return store.documentPath(documentNameFor(changedName));
        } catch (const std::exception& error) {
            qCWarning(lcStore) << "no data folder for" << changedName << ":" << error.what();
            return std::nullopt;
        }
    };
    files.settings = pathOf(settingsDocumentName);
    files.counters = pathOf(countersDocumentName);
    for (const TableDefinition& table : definition.tables)
        files.tables.emplace_back(table.key, pathOf(table.key));
    files.nowMicros = platform().clock ? platform().clock() : systemClockMicros();
    // The documents' texts are made there too, so that the first save after the start joins kept texts.
    // So is the definition's first work on the records (the dashboard's figures), whose results the window's
    // thread then takes over.
    struct Loaded {
        LoadedDatabase loading;
        DocumentTexts texts;
        std::function<void()> takeOver;
    };
    const auto load = [files = std::move(files), prepare = definition.prepareLoaded] {
        Loaded result{loadDatabase(files), DocumentTexts(), {}};
        for (auto& [key, table] : result.loading.database.tables)
            result.texts.prepare(key, table);
        if (prepare) result.takeOver = prepare(result.loading.database);
        return result;
    };
    QCoro::Task<Loaded> loadTask = onWorkerThread(load);
    // The controller may be gone when the worker is done (a window closed during the start).
    const QPointer<AppController> alive(this);
    auto [loading, loadedTexts, takeOver] = co_await std::move(loadTask);
    if (!alive) co_return;
    // Loaded as empty, so the next save would write over them: what they hold is kept beside them first.
    for (const QString& name : loading.unreadable)
        if (const std::optional<QString> keptAs = store.keepAside(documentNameFor(name)))
            unreadable.push_back(UnreadableDocument{name, *keptAs});

    database = std::move(loading.database);
    texts = std::move(loadedTexts);
    if (takeOver) takeOver();
    co_await chooseStartupLanguage(store.folderName);
    loaded = true;
    emit changed();
    // Once the loading page is gone: handing back what the load's threads freed takes each heap's lock in turn,
    // the event loop's own among them, which would stop the loading indicator while it ran. In a turn of its own,
    // after the dashboard is painted, so that the two never add up to one stall.
    QTimer::singleShot(0, this, [] { releaseFreedMemory(); });
}

QCoro::Task<std::optional<Json>> AppController::readJsonDocument(QString name) {
    const std::optional<QString> text = co_await store.readDocument(name);
    if (!text || text->isEmpty()) co_return std::nullopt;
    Json value = parseJsonOrDiscarded(toUtf8(*text));
    if (value.is_discarded()) co_return std::nullopt;
    co_return value;
}

QString AppController::documentLimitText() {
    return QString::number(DocumentStore::maxDocumentBytes / (1024 * 1024)) + QStringLiteral(" MB");
}

QString AppController::documentSourceTitle(const QString& changedName) const {
    if (changedName == settingsDocumentName) return QStringLiteral("Settings");
    if (changedName == countersDocumentName) return QStringLiteral("Numbering counters");
    for (const TableDefinition& table : definition.tables)
        if (table.key == changedName) return table.pluralTitle;
    return changedName;
}

QString AppController::documentTitle(const QString& changedName) const {
    return QLocale(CurrentLanguage::instance().code()).toLower(translateText(documentSourceTitle(changedName)));
}

QString AppController::tooLargeMessage(const QString& pluralTitle) {
    return translateWithTitle(
        QStringLiteral("The {what} would take more than {limit}, the most one table can hold. Nothing was changed."),
        pluralTitle, {{QStringLiteral("limit"), toUtf8(documentLimitText())}});
}

QString AppController::unreadableDocumentsMessage() const {
    QStringList sentences;
    for (const UnreadableDocument& document : unreadable)
        sentences.append(translateWithTitle(
            QStringLiteral("The {what} could not be read; the file was kept as {file}."),
            documentSourceTitle(document.changedName),
            {{QStringLiteral("file"), toUtf8(leftToRight(QDir::toNativeSeparators(document.keptAs)))}}));
    return sentences.join(u' ');
}

qint64 AppController::tableDocumentBytes(const QString& tableKey, const std::vector<Record>& added) {
    qint64 addedBytes = 0;
    for (const Record& record : added)
        addedBytes += qint64(rowText(record).size());
    return tableDocumentBytes(tableKey, addedBytes, added.size());
}

qint64 AppController::tableDocumentBytes(const QString& tableKey, qint64 addedBytes, std::size_t addedCount) {
    const qint64 bytes = texts.tableDocument(tableKey, database.table(tableKey)).size();
    if (addedCount == 0) return bytes;
    // And a comma before each but a first row.
    return bytes + addedBytes + qint64(addedCount) - (database.table(tableKey).empty() ? 1 : 0);
}

bool AppController::prepareDocumentText(const QString& tableKey, std::size_t maxBlocks) {
    return texts.prepare(tableKey, database.table(tableKey), maxBlocks);
}

QCoro::Task<std::shared_ptr<void>> AppController::holdSyncWhileStoring() {
    while (syncing)
        co_await qCoro(this, &AppController::syncPassFinished);
    ++storingHolds;
    const QPointer<AppController> self(this);
    co_return std::shared_ptr<void>(static_cast<void*>(nullptr), [self](void*) {
        if (self && --self->storingHolds == 0) emit self->storingEnded();
    });
}

DocumentSnapshot AppController::documentSnapshot(RecordDatabase& from, DocumentTexts& textsOf,
                                                 const QString& changedName) {
    const auto single = [](const Json& value) {
        DocumentPieces text;
        text.pieces.push_back(TextPiece::plain(compactJson(value)));
        return text;
    };
    DocumentSnapshot snapshot{store.pathForWriting(documentNameFor(changedName)), {}};
    if (changedName == countersDocumentName) {
        Json counters = Json::object();
        for (const auto& [key, value] : from.counters)
            counters[toUtf8(key)] = value;
        snapshot.text = single(counters);
    } else if (changedName == settingsDocumentName) {
        snapshot.text = single(from.settings);
    } else {
        snapshot.text = textsOf.tableDocument(changedName, from.table(changedName));
    }
    // The limit is on the bytes written, the same measure the read applies, so every document written can be read.
    if (snapshot.text.size() > DocumentStore::maxDocumentBytes) throw StateError(documentTooLargeMessage);
    return snapshot;
}

QCoro::Task<void> AppController::afterReplacement() {
    const QPointer<AppController> alive(this);
    while (alive && replacing) {
        QFuture<void> over = replacing->future();
        co_await over;
    }
}

QCoro::Task<void> AppController::saveChangedDocuments() {
    const bool synced = applyingSync;
    if (replacing) {
        // A restore writes its documents: what this save finds changed is taken once the database it belongs to
        // is the one in place.
        const QPointer<AppController> alive(this);
        co_await afterReplacement();
        if (!alive) co_return;
    }
    const QStringList names = database.changed.take();
    QStringList unsaved;
    QString reason;
    const auto failed = [&](const QString& name, const std::exception_ptr& failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            qCWarning(lcStore) << "cannot save" << name << ":" << error.what();
            if (unsaved.isEmpty())
                reason = isTooLarge(error)
                             ? translateText(QStringLiteral("more than {limit}, the most one table can hold"),
                                             {{QStringLiteral("limit"), toUtf8(documentLimitText())}})
                             : QString::fromUtf8(error.what());
        }
        unsaved.append(name);
    };
    // Every text is taken before anything waits; the writing is the save thread's.
    std::vector<DocumentSnapshot> documents;
    QStringList queued;
    for (const QString& name : names) {
        try {
            documents.push_back(documentSnapshot(database, texts, name));
            queued.append(name);
        } catch (...) {
            failed(name, std::current_exception());
        }
    }
    if (!documents.empty()) {
        if (!saver) saver = std::make_unique<SaveWorker>();
        QCoro::Task<std::vector<std::exception_ptr>> writing = saver->write(std::move(documents));
        // A controller destroyed meanwhile has had its queue written by then; there is nobody left to tell.
        const QPointer<AppController> alive(this);
        const std::vector<std::exception_ptr> errors = co_await std::move(writing);
        if (!alive) co_return;
        for (qsizetype i = 0; i < queued.size(); ++i)
            if (errors[std::size_t(i)]) failed(queued[i], errors[std::size_t(i)]);
    }
    // What could not be written stays pending for the next save; the rest is on disk whatever failed.
    if (!unsaved.isEmpty()) database.changed.restore(unsaved);
    const bool wrote = unsaved.size() < names.size();
    if (wrote && !synced && isSyncOn()) armSaveSyncTimer();
    if (wrote || unsaved.isEmpty()) emit changed();
    if (unsaved.isEmpty()) co_return;
    QStringList titles;
    for (const QString& name : unsaved)
        titles.append(documentTitle(name));
    throw SaveError(translateText(QStringLiteral("Could not save {names}: {reason}"),
                                  {{QStringLiteral("names"), toUtf8(titles.join(QStringLiteral(", ")))},
                                   {QStringLiteral("reason"), toUtf8(reason)}}),
                    unsaved);
}

QCoro::Task<void> AppController::replaceDatabase(RecordDatabase fresh, DocumentTexts freshTexts) {
    const QPointer<AppController> alive(this);
    co_await afterReplacement();
    if (!alive) co_return;
    replacing = std::make_shared<QPromise<void>>();
    replacing->start();
    // Saves held meanwhile go on once this is over, whatever the outcome.
    const auto release = [this] {
        const std::shared_ptr<QPromise<void>> over = std::move(replacing);
        replacing.reset();
        over->finish();
    };
    const QStringList names = fresh.changed.take();
    std::exception_ptr failure;
    try {
        std::vector<DocumentSnapshot> documents;
        for (const QString& name : names) {
            try {
                documents.push_back(documentSnapshot(fresh, freshTexts, name));
            } catch (const StateError& error) {
                if (!isTooLarge(error)) throw;
                throw UserError(tooLargeMessage(documentSourceTitle(name)));
            }
        }
        if (!documents.empty()) {
            if (!saver) saver = std::make_unique<SaveWorker>();
            QCoro::Task<void> writing = saver->writeTogether(store.dataFolder(), std::move(documents));
            co_await std::move(writing);
            if (!alive) co_return;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        release();
        std::rethrow_exception(failure);
    }
    // The old records are freed on a worker thread: nothing holds them any more, and freeing a large business
    // takes longer than a frame.
    auto old = std::make_shared<std::pair<RecordDatabase, DocumentTexts>>(std::move(database), std::move(texts));
    database = std::move(fresh);
    texts = std::move(freshTexts);
    QThreadPool::globalInstance()->start([old = std::move(old)]() mutable { old.reset(); });
    release();
    if (!names.isEmpty() && !applyingSync && isSyncOn()) armSaveSyncTimer();
    emit changed();
}

QCoro::Task<void> AppController::saveSyncedDocuments() {
    // The save reads the mark as it starts; a save of the user's started while this one writes is the user's.
    applyingSync = true;
    QCoro::Task<void> saving = saveChangedDocuments();
    applyingSync = false;
    co_await std::move(saving);
}

QCoro::Task<void> AppController::addSampleData() {
    if (definition.seedDemoData) definition.seedDemoData(database);
    for (const TableDefinition& table : definition.tables)
        database.changed.add(table.key);
    co_await saveChangedDocuments();
}

std::function<QCoro::Task<void>()> AppController::addSampleDataAction() {
    return [this] { return addSampleData(); };
}

Record AppController::newRecord(const TableDefinition& table, const Json& values) {
    Record record{table.key, database.newRecordId(), Json::object()};
    for (const FieldDefinition& field : table.fields) {
        const std::string key = toUtf8(field.key);
        if (field.defaultValue) {
            const Value& value = *field.defaultValue;
            if (value.is_string() && value.get_ref<const std::string&>() == "today")
                record.values[key] = toUtf8(isoDateText(today()));
            else
                record.values[key] = value;
        } else if (field.type == FieldType::choice && !field.choices.isEmpty()) {
            record.values[key] = toUtf8(field.choices.first());
        }
    }
    if (values.is_object())
        for (const auto& [key, value] : values.items())
            record.values[key] = value;
    return record;
}

bool AppController::isNewRecord(const Record& record) { return !database.table(record.tableKey).contains(record.id); }

bool AppController::isSyncOn() { return seams.syncOn ? seams.syncOn() : engineSyncOn(); }

QCoro::Task<void> AppController::runSyncNow() {
    while (storingHolds > 0)
        co_await qCoro(this, &AppController::storingEnded);
    if (syncing || !isSyncOn()) co_return;
    syncing = true;
    emit changed();
    emit syncPassStarted();
    std::exception_ptr failure;
    try {
        if (seams.syncPass) {
            const auto pass = seams.syncPass;
            co_await pass();
        } else {
            co_await runEngineSyncPass();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    syncing = false;
    emit syncPassFinished();
    emit changed();
    if (failure) std::rethrow_exception(failure);
}

void AppController::startSyncPass() {
    // A pass of the sync engine keeps its own errors in the sync state; what else fails is put there too, so
    // that the sync card shows it.
    const FailureHandler keep = [this](const QString& message) { keepSyncFailure(message); };
    runDetached(runSyncNow(), keep, "a sync pass");
}

std::function<QCoro::Task<void>()> AppController::runSyncNowAction() {
    return [this] { return runSyncNow(); };
}

namespace {
// Stops the timer at once but deletes it later: the timer may be the very one whose tick is running.
void dropTimer(QPointer<QTimer>& timer) {
    if (!timer) return;
    timer->stop();
    timer->deleteLater();
    timer = nullptr;
}
} // namespace

void AppController::armPeriodicSync() {
    dropTimer(syncTimer);
    syncTimer = new QTimer(this);
    syncTimer->setInterval(int(seams.periodicSyncInterval.count()));
    connect(syncTimer, &QTimer::timeout, this, &AppController::startSyncPass);
    syncTimer->start();
}

void AppController::armSaveSyncTimer() {
    dropTimer(saveTimer);
    saveTimer = new QTimer(this);
    saveTimer->setSingleShot(true);
    saveTimer->setInterval(int(seams.saveSyncDelay.count()));
    connect(saveTimer, &QTimer::timeout, this, &AppController::startSyncPass);
    saveTimer->start();
}

void AppController::cancelSyncTimers() {
    dropTimer(syncTimer);
    dropTimer(saveTimer);
}

} // namespace morvane
