#pragma once

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "morvane_core/app_controller.h"
#include "morvane_core/sync_engine.h"
#include "support/fake_platform.h"
#include "support/fake_sync_service.h"

namespace morvane::testing {

// Two record tables, enough for every path of a pass.
const AppDefinition& syncTestDefinition();

// One device of a business: its own data folder, secure store and controller. The engine is built at once, so it
// keeps this device's secure store.
class Device {
public:
    // Timers long enough that no pass starts by itself while a test runs, unless it asks for shorter ones.
    explicit Device(std::chrono::milliseconds periodicSync = std::chrono::hours(1),
                    std::chrono::milliseconds saveSyncDelay = std::chrono::hours(1));
    // A restart: a new controller on the same folder and secure store, started as the program starts.
    void restart();
    // A new controller on the same folder and secure store with the documents and the sync state loaded but no
    // start-up pass, so
    // that a state document the test wrote is what the next pass starts from.
    void reload();
    // A new controller on the same folder and secure store, with nothing loaded yet.
    void renew();
    // Changes the saved sync state and reloads.
    void editSavedState(const std::function<void(Json&)>& edit);

    AppController& app() { return *controller; }
    SyncEngine& engine() { return controller->syncEngine(); }
    std::shared_ptr<FakeSecureStore> secrets = std::make_shared<FakeSecureStore>();

    // Stores a record and saves, as a screen does.
    void put(const QString& table, const QString& id, Json values);
    void remove(const QString& table, const QString& id);
    void turnOn(const QString& password, bool reset = false);
    void sync();
    // Table key to its records' JSON sorted by id, then the settings and counters: what must agree across
    // devices.
    Json snapshot();
    Json savedState();

private:
    void build();
    AppControllerSeams seams;
    QTemporaryDir folder;
    std::unique_ptr<AppController> controller;
};

// Points the engines at a fake service with a short request bound for the test's life.
class SyncServiceTest : public ::testing::Test {
protected:
    SyncServiceTest();
    ~SyncServiceTest() override;
    FakeSyncService service;
};

} // namespace morvane::testing
