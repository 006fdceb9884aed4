/*
 * Lets two or three devices share one copy on the fake service while they edit, delete, change the
 * password or meet failing requests, and checks that they end up with equal content.
 * syncUntilSettled repeats passes on each device until nothing moves, after which the tests
 * compare snapshots. The fake service belongs to the fixture, so what one device pushes is what
 * the next one pulls.
 */
#include <gtest/gtest.h>

#include "support/run_task.h"
#include "sync_fixture.h"

using namespace morvane;
using namespace morvane::testing;

namespace {

const QString password = QStringLiteral("shared secret");
using Fault = FakeSyncService::Fault;
using Kind = FakeSyncService::FaultKind;

class SyncDevicesTest : public SyncServiceTest {
protected:
    // Small pages make a pull of more than 7 items take several requests.
    SyncDevicesTest() { service.pageSize = 7; }

    // Rounds of passes, every device in turn, until a whole round changes nothing on any device.
    void syncUntilSettled(std::vector<Device*> devices) {
        // One round is not enough, since what the last device pushes reaches the first one only in
        // the next. Each device is compared with its own state before the round, not with the
        // others, so callers still have to check that the devices agree. Five rounds without rest
        // fail the test, but the caller goes on after that.
        for (int round = 0; round < 5; ++round) {
            std::vector<Json> before;
            for (Device* device : devices)
                before.push_back(device->snapshot());
            for (Device* device : devices)
                device->sync();
            bool settled = true;
            for (std::size_t i = 0; i < devices.size(); ++i)
                settled = settled && devices[i]->snapshot() == before[i];
            if (settled) return;
        }
        FAIL() << "the devices did not settle";
    }

    static QString numbered(Device& device, const QString& table, const QString& prefix) {
        return device.app().database.nextNumber(table, prefix);
    }
};

} // namespace

TEST_F(SyncDevicesTest, ThreeDevicesEditAndDeleteUntilTheyHoldTheSame) {
    Device office;
    Device site;
    Device home;
    office.app().database.settings = {{"business", "Larkmoor Estates"}, {"currency", "Rs"}};
    office.put("projects", "p1", {{"name", "Ravi Gardens"}});
    office.put("clients", "c1", {{"name", "Amna"}, {"number", toUtf8(numbered(office, "clients", "CL-"))}});
    office.turnOn(password);

    site.put("clients", "c2", {{"name", "Bilal"}});
    site.turnOn(password);
    home.turnOn(password);
    syncUntilSettled({&office, &site, &home});
    EXPECT_EQ(home.snapshot()["clients"].size(), 2u);

    // Everyone works at once.
    site.put("clients", "c1", {{"name", "Amna Khan"}, {"number", "CL-0001"}});
    site.put("clients", "c3", {{"name", "Chand"}, {"number", toUtf8(numbered(site, "clients", "CL-"))}});
    home.remove("projects", "p1");
    home.put("projects", "p2", {{"name", "Lake View"}});
    home.app().database.settings["footer"] = "Thank you";
    // Assigning to the settings does not mark their document as changed, so without this the save
    // would pass it over.
    home.app().database.changed.add(settingsDocumentName);
    runTask(home.app().saveChangedDocuments());
    office.put("clients", "c4", {{"name", "Dua"}, {"number", toUtf8(numbered(office, "clients", "CL-"))}});
    syncUntilSettled({&office, &site, &home});

    const Json expected = office.snapshot();
    EXPECT_EQ(site.snapshot(), expected);
    EXPECT_EQ(home.snapshot(), expected);
    EXPECT_EQ(expected["projects"].dump(), R"([{"id":"p2","name":"Lake View"}])");
    EXPECT_EQ(expected["clients"].size(), 4u);
    EXPECT_EQ(expected["settings"]["footer"], "Thank you");
    EXPECT_EQ(expected["counters"]["clients"], 2); // both devices allotted their second number
    // What each device holds is on its disk too.
    home.restart();
    EXPECT_EQ(home.snapshot(), expected);
}

TEST_F(SyncDevicesTest, ANewPasswordReplacesTheCopyAndTheOtherDeviceRejoins) {
    Device first;
    Device second;
    first.put("projects", "p1", {{"name", "kept"}});
    first.turnOn(password);
    second.put("clients", "c1", {{"name", "from second"}});
    second.turnOn(password);
    first.sync();

    first.put("projects", "p2", {{"name", "after reset"}});
    first.turnOn(QStringLiteral("a brand new secret"), true);
    EXPECT_TRUE(first.engine().isSyncOn());

    second.put("clients", "c2", {{"name", "typed meanwhile"}});
    // This pass finds that the copy was replaced and turns sync off, but c2 stays in the database
    // and is shared after the rejoin.
    second.sync();
    EXPECT_FALSE(second.engine().isSyncOn());
    EXPECT_EQ(second.engine().lastSyncError(), passwordChangedMessage);
    EXPECT_THROW(second.turnOn(password), SyncError); // the old password no longer opens the copy

    second.turnOn(QStringLiteral("a brand new secret"));
    syncUntilSettled({&first, &second});
    EXPECT_EQ(first.snapshot(), second.snapshot());
    EXPECT_EQ(first.snapshot()["clients"].size(), 2u);
    EXPECT_EQ(first.snapshot()["projects"].size(), 2u);
}

// A pass of the second device needs three pulled pages and two pushed slices; each of its requests fails in
// turn, in each way a request can fail. The next passes complete and nothing is lost or doubled.
TEST_F(SyncDevicesTest, EveryRequestOfAPassFailingInTurnLosesNothing) {
    const std::vector<Fault> faults = {
        {Kind::status, 500},
        {Kind::status, 409, R"({"error":"Try later."})"},
        {Kind::drop, 0, {}, 2}, // the HTTP client resends once by itself
        {Kind::dropAfterProcessing, 0, {}, 2},
        {Kind::stall},
        {Kind::stallAfterProcessing},
    };
    for (int failing = 1; failing <= 5; ++failing) {
        for (const Fault& fault : faults) {
            SCOPED_TRACE(::testing::Message() << "request " << failing << ", fault " << int(fault.kind));
            // Each combination starts without a shared copy, so first creates a new one.
            service.copies.clear();
            Device first;
            Device second;
            first.put("projects", "shared", {{"name", "v1"}});
            first.turnOn(password);
            second.turnOn(password);

            // Twenty new clients and one edited project are 21 items, which at 7 a page make the
            // three pulls.
            for (int i = 0; i < 20; ++i)
                first.put("clients", QStringLiteral("a%1").arg(i), {{"name", i}});
            first.put("projects", "shared", {{"name", "v2"}});
            first.sync();
            // 160 new clients and one deletion are 161 items, split over two pushes; with the
            // three pulls that gives the five requests counted by failing.
            for (int i = 0; i < 160; ++i)
                second.app().database.putRecord(Record{"clients", QStringLiteral("b%1").arg(i), {{"name", i}}});
            second.app().database.removeRecord(Record{"projects", "shared", {}});
            runTask(second.app().saveChangedDocuments());

            int seen = 0;
            int left = fault.count;
            // Lets the first failing - 1 requests through, fails as many as the fault's count and
            // then lets the rest pass. With failing 3 and count 2, requests 3 and 4 fail. A resend
            // by the HTTP client counts as a request too, which is why the dropped cases have a
            // count of 2.
            service.faultRule = [&](const QString&) -> std::optional<Fault> {
                if (++seen < failing || left == 0) return std::nullopt;
                --left;
                return fault;
            };
            second.sync();
            // The rule refers to seen and left, which end with this round of the loop, so it may
            // not stay set.
            service.faultRule = nullptr;
            EXPECT_TRUE(second.engine().lastSyncError());

            syncUntilSettled({&second, &first});
            EXPECT_FALSE(second.engine().lastSyncError());
            const Json expected = first.snapshot();
            EXPECT_EQ(second.snapshot(), expected);
            EXPECT_EQ(expected["clients"].size(), 180u);
            // The deletion of this device's pass was still pending when the other device's edit came in; this
            // device's change wins after the join.
            EXPECT_EQ(expected["projects"], Json::array());
        }
    }
}

TEST_F(SyncDevicesTest, SetUpRequestsFailingLeaveSyncOffUntilTheNextTry) {
    Device first;
    first.turnOn(password);
    for (const char* operation : {"state", "init"}) {
        SCOPED_TRACE(operation);
        Device device;
        service.failNext(operation, {Kind::stall});
        // Only a reset sends init here, because first has already created the copy and a plain
        // join asks for state alone.
        const bool reset = QLatin1String(operation) == "init";
        EXPECT_THROW(device.turnOn(password, reset), SyncError);
        EXPECT_FALSE(device.engine().isSyncOn());
        EXPECT_FALSE(device.secrets->values.contains(encryptionKeySecureKey));
        device.turnOn(password, reset);
        EXPECT_TRUE(device.engine().isSyncOn());
        // In the init case the copy has just been replaced, so first has to join it again.
        first.turnOn(password);
    }
}
