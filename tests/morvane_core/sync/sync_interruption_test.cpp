#include <QTest>
#include <gtest/gtest.h>

#include "support/qt_printers.h"
#include "support/run_task.h"
#include "sync_fixture.h"

using namespace morvane;
using namespace morvane::testing;

namespace {

const QString password = QStringLiteral("correct horse");

class SyncInterruptionTest : public SyncServiceTest {
protected:
    FakeSyncService::Copy& copy() { return service.copies["larkmoor"]; }

    // A device with sync on, a record on the service and a local edit that its next pass has to push.
    void prepare(Device& device) {
        for (int i = 0; i < 50; ++i)
            device.app().database.putRecord(Record{"clients", QString::number(i), {{"name", i}}});
        runTask(device.app().saveChangedDocuments());
        device.turnOn(password);
        device.put("projects", "p1", {{"name", "edited while the pass waits"}});
    }

    // The sync keys the service's copy holds, opened with the device's keys.
    QStringList keysOnTheService(Device& device) {
        QStringList keys;
        for (const FakeSyncService::Item& item : copy().items) {
            const auto plain = device.engine().decryptBlob(fromUtf8(item.blob));
            if (!plain) continue;
            keys.push_back(fromUtf8(Json::parse(toUtf8(*plain))["key"]));
        }
        keys.sort();
        return keys;
    }
};

} // namespace

// Turning sync off, or setting a new password, while a pass waits for the service: the pass stops without a
// word, writes nothing of its old state, and what the user asked for is what holds afterwards.
TEST_F(SyncInterruptionTest, APassWaitingForTheServiceGivesWayToTurningOffOrANewPassword) {
    enum class Action { turnOff, newPassword };
    struct Case {
        const char* name;
        Action action;
        bool byTimer;
    };
    const Case cases[] = {
        {"turned off during an awaited pass", Action::turnOff, false},
        {"turned off during a pass of the timer", Action::turnOff, true},
        {"a new password during an awaited pass", Action::newPassword, false},
        {"a new password during a pass of the timer", Action::newPassword, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.copies.clear();
        Device device(c.byTimer ? std::chrono::milliseconds(100) : std::chrono::hours(1));
        prepare(device);

        service.holdNext("pull");
        std::optional<QCoro::Task<void>> awaited;
        if (!c.byTimer) awaited.emplace(device.app().runSyncNow());
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() == 1; }, 5000));
        ASSERT_TRUE(device.app().isSyncing());

        std::optional<QCoro::Task<void>> action;
        if (c.action == Action::turnOff) {
            runTask(device.app().turnSyncOff());
        } else {
            const qsizetype inits = service.operations.count("init");
            action.emplace(device.app().turnSyncOn(QStringLiteral("a new sync password"), true));
            ASSERT_TRUE(QTest::qWaitFor([&] { return service.operations.count("init") > inits; }, 5000));
        }
        service.releaseHeld();
        if (awaited) {
            EXPECT_NO_THROW(runTask(std::move(*awaited)));
        }
        if (action) {
            EXPECT_NO_THROW(runTask(std::move(*action)));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !device.app().isSyncing(); }, 5000));
        QTest::qWait(300); // long enough for the timer's next ticks, had anything stayed armed

        EXPECT_FALSE(device.engine().lastSyncError());
        if (c.action == Action::turnOff) {
            EXPECT_EQ(device.savedState(), Json::object());
            EXPECT_FALSE(device.engine().isSyncOn());
        } else {
            // The new copy holds every entry of this device, as a new password promises.
            EXPECT_TRUE(device.engine().isSyncOn());
            EXPECT_EQ(device.savedState()["joined"], true);
            QStringList expected{settingsSyncKey, countersSyncKey, QStringLiteral("projects/p1")};
            for (int i = 0; i < 50; ++i)
                expected.push_back(QStringLiteral("clients/%1").arg(i));
            expected.sort();
            EXPECT_EQ(keysOnTheService(device), expected);
            runTask(device.app().turnSyncOff());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !device.app().isSyncing(); }, 5000));
        }
    }
}

// A request that hangs is dropped when sync is set up again or turned off, rather than waited for until the
// request bound: the new password's first pass, and the end of the old pass, follow at once.
TEST_F(SyncInterruptionTest, ARequestThatHangsIsDroppedRatherThanWaitedFor) {
    platform().addresses.syncRequestBound = std::chrono::minutes(5);
    using Kind = FakeSyncService::FaultKind;
    Device device;
    prepare(device);

    service.failNext("pull", {Kind::stall, 0, {}});
    QCoro::Task<void> pass = device.app().runSyncNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.operations.count("pull") == 2; }, 5000));
    QCoro::Task<void> newPassword = device.app().turnSyncOn(QStringLiteral("a new sync password"), true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return newPassword.isReady(); }, 20000));
    EXPECT_TRUE(pass.isReady());
    EXPECT_NO_THROW(runTask(std::move(newPassword)));
    EXPECT_NO_THROW(runTask(std::move(pass)));
    EXPECT_EQ(device.savedState()["joined"], true);
    EXPECT_FALSE(device.engine().lastSyncError());

    service.failNext("pull", {Kind::stall, 0, {}});
    pass = device.app().runSyncNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.operations.count("pull") == 4; }, 5000));
    runTask(device.app().turnSyncOff());
    EXPECT_TRUE(QTest::qWaitFor([&] { return pass.isReady(); }, 20000));
    EXPECT_NO_THROW(runTask(std::move(pass)));
    EXPECT_EQ(device.savedState(), Json::object());
}

// Turned off while the pass writes the records it pulled: the pass goes no further than that write.
TEST_F(SyncInterruptionTest, APassSavingWhatItPulledStopsThereWhenSyncIsTurnedOff) {
    Device other;
    other.turnOn(password);
    Device device;
    prepare(device);
    other.put("clients", "theirs", {{"name", "from the other device"}});
    other.sync();

    std::optional<QCoro::Task<void>> turningOff;
    QObject::connect(&device.app(), &AppController::changed, &device.app(), [&] {
        if (turningOff || !device.app().isSyncing() || !device.app().database.table("clients").contains("theirs"))
            return;
        turningOff.emplace(device.app().turnSyncOff());
    });
    service.takeOperations();
    EXPECT_NO_THROW(device.sync());
    ASSERT_TRUE(turningOff);
    runTask(std::move(*turningOff));
    EXPECT_EQ(service.takeOperations(), QStringList{"pull"});
    EXPECT_EQ(device.savedState(), Json::object());
    EXPECT_FALSE(device.engine().lastSyncError());
    // What it took stays, on disk too.
    device.restart();
    EXPECT_TRUE(device.app().database.table("clients").contains("theirs"));
}
