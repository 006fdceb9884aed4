#include "morvane_core/app_controller.h"

#include <cmath>
#include <exception>
#include <limits>

#include "morvane_core/detached_task.h"
#include "morvane_core/platform.h"
#include "morvane_core/translation.h"

namespace morvane {

namespace {

QString documentNameFor(const QString& changedName) {
    if (changedName == countersDocumentName) return QStringLiteral("counters.json");
    if (changedName == settingsDocumentName) return QStringLiteral("settings.json");
    return changedName + QStringLiteral(".json");
}

// A counter as a whole number. A fraction is rounded up, so that no number already allotted is given again;
// anything that is not a number is dropped.
std::optional<std::int64_t> wholeCounter(const Json& value) {
    constexpr auto maximum = std::numeric_limits<std::int64_t>::max();
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(maximum)) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double number = std::ceil(value.get<double>());
        // 2^63 itself is out of range; every double below it converts exactly.
        if (!std::isfinite(number) || number >= 9223372036854775808.0 || number < -9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

// The id a stored row is kept under: its "id" text, or nothing when the row has no usable id.
std::optional<QString> rowId(const Json& row) {
    const auto it = row.find("id");
    if (it == row.end()) return std::nullopt;
    QString id;
    if (it->is_string())
        id = fromUtf8(it->get_ref<const std::string&>());
    else if (it->is_number())
        id = fromUtf8(it->dump());
    if (id.isEmpty()) return std::nullopt;
    return id;
}

std::string compactText(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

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
    RecordDatabase loading;

    if (auto settings = co_await readJsonDocument(QStringLiteral("settings.json")); settings && settings->is_object())
        loading.settings = std::move(*settings);

    if (auto counters = co_await readJsonDocument(QStringLiteral("counters.json")); counters && counters->is_object()) {
        for (const auto& [key, value] : counters->items())
            if (const auto number = wholeCounter(value)) loading.setCounter(fromUtf8(key), *number);
    }

    for (const TableDefinition& table : definition.tables) {
        auto rows = co_await readJsonDocument(table.key + QStringLiteral(".json"));
        if (!rows || !rows->is_array()) continue;
        for (Json& row : *rows) {
            if (!row.is_object()) continue;
            std::optional<QString> id = rowId(row);
            if (!id) {
                // Kept under a new id rather than lost; the table is marked so that the id is stored.
                id = loading.newRecordId();
                loading.changed.add(table.key);
            }
            row.erase("id");
            loading.table(table.key).put(Record{table.key, *id, std::move(row)});
        }
    }

    database = std::move(loading);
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

QString AppController::documentText(const QString& changedName) {
    if (changedName == countersDocumentName) {
        Json counters = Json::object();
        for (const auto& [key, value] : database.counters)
            counters[toUtf8(key)] = value;
        return fromUtf8(compactText(counters));
    }
    if (changedName == settingsDocumentName) return fromUtf8(compactText(database.settings));
    Json rows = Json::array();
    database.table(changedName).forEach([&](const Record& record) { rows.push_back(toJson(record)); });
    return fromUtf8(compactText(rows));
}

QCoro::Task<void> AppController::saveChangedDocuments() {
    const QStringList names = database.changed.take();
    for (qsizetype i = 0; i < names.size(); ++i) {
        try {
            co_await store.writeDocument(documentNameFor(names[i]), documentText(names[i]));
        } catch (...) {
            // What this save did not write stays pending, so the next save writes it.
            database.changed.restore(names.mid(i));
            throw;
        }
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
