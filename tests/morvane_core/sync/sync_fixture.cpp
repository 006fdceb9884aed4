/*
 * Simulates devices that meet through a fake service, so a test can run several in one process.
 * Each device builds an AppController on its own temporary folder and secure store, and discards
 * and rebuilds it to imitate a restart. The platform object is shared, so a device redirects it
 * just while building. Calls that return tasks are run to their end here, which lets tests read as
 * plain sequences.
 */
#include "sync_fixture.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <algorithm>

#include "support/run_task.h"

namespace morvane::testing {

namespace {
FieldDefinition textField(const char* key) {
    FieldDefinition field;
    field.key = QString::fromLatin1(key);
    return field;
}
} // namespace

// The slug is the name under which tests find the service's copy, and the order of the tables is
// the order in which a push lists their records.
const AppDefinition& syncTestDefinition() {
    static const AppDefinition definition = [] {
        AppDefinition d;
        d.slug = QStringLiteral("larkmoor");
        TableDefinition projects;
        projects.key = QStringLiteral("projects");
        projects.fields = {textField("name")};
        TableDefinition clients;
        clients.key = QStringLiteral("clients");
        clients.fields = {textField("name"), textField("phone")};
        d.tables = {projects, clients};
        return d;
    }();
    return definition;
}

Device::Device(std::chrono::milliseconds periodicSync, std::chrono::milliseconds saveSyncDelay) {
    seams.periodicSyncInterval = periodicSync;
    seams.saveSyncDelay = saveSyncDelay;
    build();
}

// The seams must be set before this runs, because the controller receives them in its constructor.
void Device::build() {
    Platform& p = platform();
    const auto previousStore = p.secureStore;
    const auto previousFolder = p.applicationSupportFolder;
    p.secureStore = secrets;
    const QString path = folder.path();
    p.applicationSupportFolder = [path]() -> std::optional<QString> { return path; };
    controller = std::make_unique<AppController>(syncTestDefinition(), seams);
    // Called while the platform still points at this device; the result is not needed, just as
    // with the engine below.
    controller->store.dataFolder();
    controller->syncEngine();
    p.secureStore = previousStore;
    p.applicationSupportFolder = previousFolder;
}

void Device::restart() {
    // The old controller goes first, so two never work on the same folder at once.
    controller.reset();
    build();
    runTask(controller->startAppController());
    // The start runs its first pass without waiting for it; a restart is over when that pass is.
    if (!QTest::qWaitFor([this] { return !controller->isSyncing(); }, 10000))
        throw std::runtime_error("the first pass after a restart did not end");
}

void Device::renew() {
    controller.reset();
    build();
}

void Device::reload() {
    renew();
    runTask(controller->loadDocuments());
    runTask(controller->syncEngine().loadSyncState());
}

// References taken from app() or engine() before this call dangle afterwards, because reload()
// replaces the controller.
void Device::editSavedState(const std::function<void(Json&)>& edit) {
    Json state = savedState();
    edit(state);
    runTask(controller->store.writeDocument(syncStateDocument, fromUtf8(state.dump())));
    reload();
}

void Device::put(const QString& table, const QString& id, Json values) {
    controller->database.putRecord(Record{table, id, std::move(values)});
    runTask(controller->saveChangedDocuments());
}

void Device::remove(const QString& table, const QString& id) {
    controller->database.removeRecord(Record{table, id, Json::object()});
    runTask(controller->saveChangedDocuments());
}

void Device::turnOn(const QString& password, bool reset) { runTask(controller->turnSyncOn(password, reset)); }

void Device::sync() { runTask(controller->runSyncNow()); }

Json Device::snapshot() {
    Json all = Json::object();
    for (const TableDefinition& table : controller->definition.tables) {
        Json rows = Json::array();
        controller->database.table(table.key).forEach([&](const Record& record) { rows.push_back(toJson(record)); });
        // Devices take records in different orders; what must agree is the set.
        std::sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) { return a["id"] < b["id"]; });
        all[toUtf8(table.key)] = rows;
    }
    // Shares one object with the tables, so no table may have the key "settings" or "counters".
    all["settings"] = controller->database.settings;
    Json counters = Json::object();
    for (const auto& [name, value] : controller->database.counters)
        counters[toUtf8(name)] = value;
    all["counters"] = counters;
    return all;
}

// Reads the file, not the engine's memory. A missing file gives null, and broken JSON gives a
// discarded value instead of an exception.
Json Device::savedState() {
    QFile file(controller->store.documentPath(syncStateDocument));
    if (!file.open(QIODevice::ReadOnly)) return Json();
    return Json::parse(file.readAll().toStdString(), nullptr, false);
}

SyncServiceTest::SyncServiceTest() {
    platform().addresses.syncService = service.address();
    platform().addresses.syncRequestBound = std::chrono::milliseconds(1500);
}

// Runs before the service member is destroyed, so the shared addresses stop naming it in time.
SyncServiceTest::~SyncServiceTest() { platform().addresses = buildServiceAddresses(); }

} // namespace morvane::testing
