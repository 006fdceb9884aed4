#include "morvane_core/app_controller.h"

#include <cmath>
#include <exception>
#include <limits>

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

QCoro::Task<void> AppController::loadDocuments() {
    // Paths and the clock are found here; the files are read and parsed on a worker thread, so that the loading
    // page stays alive while a large data folder loads.
    DatabaseFiles files;
    const auto pathOf = [this](const QString& name) -> std::optional<QString> {
        try {
            return store.documentPath(name);
        } catch (const std::exception& error) {
            qCWarning(lcStore) << "no data folder for" << name << ":" << error.what();
            return std::nullopt;
        }
    };
    files.settings = pathOf(QStringLiteral("settings.json"));
    files.counters = pathOf(QStringLiteral("counters.json"));
    for (const TableDefinition& table : definition.tables)
        files.tables.emplace_back(table.key, pathOf(table.key + QStringLiteral(".json")));
    files.nowMicros = platform().clock ? platform().clock() : systemClockMicros();
    // The documents' texts are made there too, so that the first save after the start joins kept texts.
    const auto load = [files = std::move(files)] {
        std::pair<RecordDatabase, DocumentTexts> result{loadDatabase(files), DocumentTexts()};
        for (auto& [key, table] : result.first.tables)
            result.second.prepare(key, table);
        return result;
    };
    QCoro::Task<std::pair<RecordDatabase, DocumentTexts>> loadTask = onWorkerThread(load);
    auto [loading, loadedTexts] = co_await std::move(loadTask);

    database = std::move(loading);
    texts = std::move(loadedTexts);
    co_await chooseStartupLanguage();
    loaded = true;
    emit changed();
}

QCoro::Task<std::optional<Json>> AppController::readJsonDocument(QString name) {
    const std::optional<QString> text = co_await store.readDocument(name);
    if (!text || text->isEmpty()) co_return std::nullopt;
    Json value = Json::parse(toUtf8(*text), nullptr, false);
    if (value.is_discarded()) co_return std::nullopt;
    co_return value;
}

DocumentSnapshot AppController::documentSnapshot(const QString& changedName) {
    const auto single = [](const Json& value) {
        DocumentPieces text;
        text.pieces.push_back(std::make_shared<const std::string>(compactJson(value)));
        return text;
    };
    DocumentSnapshot snapshot{store.documentPath(documentNameFor(changedName)), {}};
    if (changedName == countersDocumentName) {
        Json counters = Json::object();
        for (const auto& [key, value] : database.counters)
            counters[toUtf8(key)] = value;
        snapshot.text = single(counters);
    } else if (changedName == settingsDocumentName) {
        snapshot.text = single(database.settings);
    } else {
        snapshot.text = texts.tableDocument(changedName, database.table(changedName));
    }
    // The limit is on the bytes written, the same measure the read applies, so every document written can be read.
    if (snapshot.text.size() > DocumentStore::maxDocumentBytes) throw StateError(QStringLiteral("document too large"));
    return snapshot;
}

QCoro::Task<void> AppController::saveChangedDocuments() {
    const QStringList names = database.changed.take();
    std::vector<DocumentSnapshot> documents;
    std::exception_ptr failure;
    qsizetype failedAt = names.size();
    for (qsizetype i = 0; i < names.size(); ++i) {
        try {
            documents.push_back(documentSnapshot(names[i]));
        } catch (...) {
            // The documents before it are still written; it and those after it are not.
            failure = std::current_exception();
            failedAt = i;
            break;
        }
    }
    // One document after the other, so that a failure leaves the later ones unwritten, as a save that stops
    // there would; the texts were all taken above, before anything was awaited.
    if (!saver) saver = std::make_unique<SaveWorker>();
    for (std::size_t i = 0; i < documents.size(); ++i) {
        std::vector<DocumentSnapshot> one;
        one.push_back(std::move(documents[i]));
        QCoro::Task<std::vector<std::exception_ptr>> writing = saver->write(std::move(one));
        const std::vector<std::exception_ptr> errors = co_await std::move(writing);
        if (errors.front()) {
            failure = errors.front();
            failedAt = qsizetype(i);
            break;
        }
    }
    if (failure) {
        // What this save did not write stays pending, so the next save writes it.
        database.changed.restore(names.mid(failedAt));
        std::rethrow_exception(failure);
    }
    if (!names.isEmpty() && !applyingSync && isSyncOn()) armSaveSyncTimer();
    emit changed();
}

QCoro::Task<void> AppController::saveSyncedDocuments() {
    applyingSync = true;
    std::exception_ptr failure;
    try {
        co_await saveChangedDocuments();
    } catch (...) {
        failure = std::current_exception();
    }
    applyingSync = false;
    if (failure) std::rethrow_exception(failure);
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
    // A pass of the sync engine keeps its own errors in the sync state; what else fails is logged.
    runDetached(runSyncNow(), {}, "a sync pass");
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
