/*
 * Runs whole sync passes of one or two simulated devices against a fake service and checks what
 * was sent, what was applied and what state was kept. Tests prepare the service by storing
 * encrypted items, arming faults or hooking into its handling, then start a pass and compare
 * requests, records and saved state. The state members they follow are the cursor, up to which the
 * service's items are taken; the shadow of synced entries; the adopt keys, whose service version
 * is to be taken; and the foreign entries this program cannot hold. The platform's clock and the
 * service's recorded operations are shared by all devices of a test, so tests restore the first
 * and empty the second before counting.
 */
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "support/run_task.h"
#include "sync_fixture.h"

using namespace morvane;
using namespace morvane::testing;

namespace {

// Devices turned on with the same password can open each other's blobs, which is what lets a test
// make an item with one engine and have another device apply it.
const QString password = QStringLiteral("correct horse");
using Fault = FakeSyncService::Fault;
using Kind = FakeSyncService::FaultKind;

// The entry's JSON is carried as text inside the outer object, not as a nested object. No value
// gives a JSON null, which marks a deletion: a key "clients/c1" without json becomes
// {"key":"clients/c1","json":null}.
Json plaintextOf(const QString& key, const std::optional<QString>& json) {
    return Json{{"key", toUtf8(key)}, {"json", json ? Json(toUtf8(*json)) : Json()}};
}

// An item as another device of the same password would have stored it.
FakeSyncService::Item serviceItem(SyncEngine& engine, const QString& key, const std::optional<QString>& json) {
    // The del flag is derived from the missing json, so flag and plaintext agree here; a test that
    // wants them to differ changes the item afterwards.
    return {engine.itemTag(key), 0, 1, !json,
            Json(toUtf8(engine.encryptBlob(fromUtf8(plaintextOf(key, json).dump()))))};
}

// Takes the tag's key and the plaintext separately, so a test can store a blob that decrypts well
// but holds malformed content.
FakeSyncService::Item rawItem(SyncEngine& engine, const QString& tagKey, const QString& plaintext) {
    return {engine.itemTag(tagKey), 0, 1, false, Json(toUtf8(engine.encryptBlob(plaintext)))};
}

class SyncPassTest : public SyncServiceTest {
protected:
    // The name is the slug of syncTestDefinition(); the two have to stay equal.
    FakeSyncService::Copy& copy() { return service.copies["larkmoor"]; }
    // The sync keys of the items of one push request, in order.
    QStringList pushedKeys(SyncEngine& engine, const Json& request) {
        QStringList keys;
        for (const Json& item : request["items"]) {
            const auto plain = engine.decryptBlob(fromUtf8(item["blob"]));
            // A blob that does not open leaves "?" in its place, so the list keeps one entry per
            // item and a comparison fails visibly instead of throwing.
            keys.push_back(plain ? fromUtf8(Json::parse(toUtf8(*plain))["key"]) : QStringLiteral("?"));
        }
        return keys;
    }
    // Relies on the service recording operation i and request i together, so the same index reads
    // both lists.
    std::vector<Json> requestsOf(const QString& operation) {
        std::vector<Json> found;
        for (std::size_t i = 0; i < service.requests.size(); ++i)
            if (service.operations[qsizetype(i)] == operation) found.push_back(service.requests[i]);
        return found;
    }
    // Reads the engine's state in memory; savedState() reads the file. Tests that need to know
    // what survives a restart have to use the latter.
    Json cursorOf(Device& device) { return device.engine().syncState().toJson()["cursor"]; }
    Json stateMember(Device& device, const char* name) { return device.engine().syncState().toJson()[name]; }
};

// Gives the names in the object's own order. The expected lists are not alphabetical, so they
// match just as long as Json keeps members in the order they were added.
std::vector<std::string> memberNames(const Json& object) {
    std::vector<std::string> names;
    for (const auto& [name, value] : object.items())
        names.push_back(name);
    return names;
}

} // namespace

// Turning sync on already runs the first pass, so one pull from 0 and one push are on record
// before the test asks for any pass itself.
TEST_F(SyncPassTest, RequestsHaveTheExactWireForm) {
    Device device;
    device.put("projects", "p1", {{"name", "Ravi Gardens"}, {"plots", 40}});
    device.turnOn(password);

    const QString id = device.secrets->values.value(deviceIdSecureKey);
    const std::vector<Json> pulls = requestsOf("pull");
    ASSERT_EQ(pulls.size(), 1u);
    // Comparing dumped text fixes the order of the members and the form of the numbers, not just
    // their values.
    EXPECT_EQ(pulls[0].dump(), Json({{"device_id", toUtf8(id)}, {"app", "larkmoor"}, {"since", 0}}).dump());

    const std::vector<Json> pushes = requestsOf("push");
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(memberNames(pushes[0]), (std::vector<std::string>{"device_id", "app", "items"}));
    // Compact text on the wire, as JSON.
    EXPECT_EQ(service.rawBodies.back().toStdString(), pushes[0].dump());
    for (const QByteArray& type : service.contentTypes)
        EXPECT_EQ(type, "application/json");
    const Json& items = pushes[0]["items"];
    ASSERT_EQ(items.size(), 3u); // the record, the settings, the counters
    std::int64_t previousRev = 0;
    for (const Json& item : items) {
        EXPECT_EQ(memberNames(item), (std::vector<std::string>{"k", "rev", "del", "blob"}));
        // Revisions must rise strictly within a request, so items made within the same millisecond
        // still need different ones.
        EXPECT_GT(item["rev"].get<std::int64_t>(), previousRev);
        previousRev = item["rev"];
        EXPECT_EQ(item["del"], false);
    }
    // The service sees a tag derived from the key; the readable key is found only inside the blob.
    EXPECT_EQ(fromUtf8(items[0]["k"]), device.engine().itemTag("projects/p1"));
    EXPECT_EQ(device.engine().decryptBlob(fromUtf8(items[0]["blob"])),
              R"({"key":"projects/p1","json":"{\"name\":\"Ravi Gardens\",\"plots\":40}"})");
    // Empty settings and counters are entries too and go out as "{}" at the first push, which is
    // why one record makes three items.
    EXPECT_EQ(device.engine().decryptBlob(fromUtf8(items[1]["blob"])), R"({"key":"_settings/all","json":"{}"})");
    EXPECT_EQ(device.engine().decryptBlob(fromUtf8(items[2]["blob"])), R"({"key":"_counters/all","json":"{}"})");

    // A deletion travels with "del" true and a null "json".
    device.remove("projects", "p1");
    // remove() saves locally and nothing more; the deletion leaves the device with this pass.
    device.sync();
    const Json deletion = requestsOf("push").back()["items"][0];
    EXPECT_EQ(deletion["del"], true);
    EXPECT_EQ(device.engine().decryptBlob(fromUtf8(deletion["blob"])), R"({"key":"projects/p1","json":null})");
    // Once the service has accepted the deletion the key leaves the shadow, so later passes have
    // no reason to send it again.
    EXPECT_FALSE(stateMember(device, "shadow").contains("projects/p1"));
}

// One project, 299 clients and the settings make 301 changed entries, which must leave as slices
// of 150, 150 and 1. The counters went out when sync was turned on and have not changed since.
TEST_F(SyncPassTest, ChangesGoOutInSlicesOf150InEntriesOrder) {
    Device device;
    device.turnOn(password);
    for (int i = 0; i < 299; ++i)
        device.app().database.putRecord(Record{"clients", QString::number(i), {{"name", i}}});
    device.app().database.settings["business"] = "Larkmoor Estates"; // with the counters already synced: 300
    device.app().database.putRecord(Record{"projects", "last", {{"name", "z"}}});
    runTask(device.app().saveChangedDocuments());
    service.takeOperations();
    const std::size_t before = service.requests.size();
    device.sync();

    EXPECT_EQ(service.takeOperations(), (QStringList{"pull", "push", "push", "push"}));
    QStringList keys;
    std::vector<std::size_t> sizes;
    // Index before is the pull of this pass, so the pushes begin one later.
    for (std::size_t i = before + 1; i < service.requests.size(); ++i) {
        sizes.push_back(service.requests[i]["items"].size());
        keys += pushedKeys(device.engine(), service.requests[i]);
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{150, 150, 1}));
    // The project comes first although it was stored last, because tables follow their order in
    // the definition. Within a table the records keep the order in which they were put: client 2
    // comes before client 10, which a sort by text would reverse.
    QStringList expected{"projects/last"};
    for (int i = 0; i < 299; ++i)
        expected.push_back("clients/" + QString::number(i));
    expected.push_back(settingsSyncKey);
    EXPECT_EQ(keys, expected);
    // Only this device stored anything: the cursor follows every slice.
    EXPECT_EQ(cursorOf(device), copy().seq);
}

TEST_F(SyncPassTest, QuietPassPullsOnceAndSavesNoRecords) {
    Device device;
    device.turnOn(password);
    // The stalled pull leaves an error in the saved state, so that its absence after the good pass
    // shows that success clears it. The short request bound of the fixture ends the wait.
    service.failNext("pull", {Kind::stall, 0, {}});
    device.sync();
    ASSERT_EQ(device.engine().lastSyncError(), noConnectionMessage);
    service.clearFaults();
    service.takeOperations();
    // The clock counts microseconds while the state keeps milliseconds, so this value is expected
    // back without the factor 1000.
    platform().clock = [] { return std::int64_t(1767225600000) * 1000; };
    QSignalSpy notified(&device.app(), &AppController::changed);
    device.sync();
    // The platform outlives the test, so the real clock has to be put back for the tests that
    // follow.
    platform().clock = systemClockMicros;

    EXPECT_EQ(service.takeOperations(), QStringList{"pull"});
    EXPECT_EQ(notified.count(), 2); // start and end of the pass; no save in between
    const Json saved = device.savedState();
    EXPECT_EQ(saved["last"], 1767225600000);
    EXPECT_FALSE(saved.contains("error"));
    EXPECT_EQ(saved["joined"], true);
    EXPECT_EQ(memberNames(saved),
              (std::vector<std::string>{"on", "v", "cursor", "shadow", "adopt", "joined", "last", "rev"}));
}

// A device that has not joined yet cannot tell its own edit from an outdated value, so for p1 the
// service's version replaces what was typed. Entries the service lacks, here p2, are kept and
// pushed.
TEST_F(SyncPassTest, JoinTakesTheServiceVersionEvenOfALocalChange) {
    Device first;
    first.put("projects", "p1", {{"name", "From the first device"}});
    first.turnOn(password);

    Device second;
    second.put("projects", "p1", {{"name", "Typed on the second device"}});
    second.put("projects", "p2", {{"name", "Only here"}});
    second.turnOn(password);

    EXPECT_EQ(second.app().database.table("projects").find("p1")->values["name"], "From the first device");
    // The first device has not seen p2 yet; without this pass the snapshots would differ.
    first.sync();
    EXPECT_EQ(first.snapshot(), second.snapshot());
}

// Covers both outcomes of a conflict between joined devices: an accepted push replaces the
// service's version, while a refused push makes the device take that version at its next pass.
TEST_F(SyncPassTest, AfterTheJoinALocalChangeWinsAndARefusedOneIsAdopted) {
    Device first;
    first.put("projects", "p1", {{"name", "original"}});
    first.turnOn(password);
    Device second;
    second.turnOn(password);

    first.put("projects", "p1", {{"name", "first edit"}});
    second.put("projects", "p1", {{"name", "second edit"}});
    // The order matters: the first edit must already be on the service when the second device
    // pulls, or there would be no conflict.
    first.sync();
    second.sync(); // the pulled first edit is skipped; the second edit is pushed
    EXPECT_EQ(second.app().database.table("projects").find("p1")->values["name"], "second edit");
    first.sync();
    EXPECT_EQ(first.app().database.table("projects").find("p1")->values["name"], "second edit");

    // Now the service refuses anything older than what it holds.
    service.refuse = [](const Json& pushed, const FakeSyncService::Item* stored) {
        // True means refused. A stored revision of 10 turns away 9 and 10 and lets 11 through.
        return stored && pushed["rev"].get<std::int64_t>() <= stored->rev;
    };
    second.put("projects", "p1", {{"name", "late edit"}});
    first.put("projects", "p1", {{"name", "newer edit"}});
    first.sync();
    // The late edit reaches the service after the newer one: refused.
    const auto byRevision = service.refuse;
    // Refuses any item the service already holds, so the refusal is certain whatever revisions the
    // two devices have drawn.
    service.refuse = [](const Json&, const FakeSyncService::Item* stored) { return stored != nullptr; };
    second.sync();
    service.refuse = byRevision;
    EXPECT_EQ(stateMember(second, "adopt"), Json::array({"projects/p1"}));
    // The refused key's stored item may lie before the cursor, where a normal pull would not
    // return it. Going back to 0 makes the next pull bring everything, that item included.
    EXPECT_EQ(cursorOf(second), 0);
    // The refusal itself does not touch the record; the local text stays until the service's
    // version has arrived.
    EXPECT_EQ(second.app().database.table("projects").find("p1")->values["name"], "late edit");

    service.takeOperations();
    const std::size_t before = service.requests.size();
    second.sync();
    EXPECT_EQ(second.app().database.table("projects").find("p1")->values["name"], "newer edit");
    EXPECT_EQ(stateMember(second, "adopt"), Json::array());
    // Adopting must replace the local edit without sending it once more, so no push of this pass
    // may contain the key.
    for (std::size_t i = before; i < service.requests.size(); ++i) {
        if (service.operations[qsizetype(i)] == "push") {
            EXPECT_FALSE(pushedKeys(second.engine(), service.requests[i]).contains("projects/p1"));
        }
    }
    EXPECT_EQ(first.snapshot(), second.snapshot());
}

// Protects the shortcut that moves the cursor past a device's own pushed items. It holds while
// nobody else stored anything in between; otherwise the cursor has to stay.
TEST_F(SyncPassTest, CursorSkipsOwnItemsOnlyWhenNothingCameBetween) {
    Device device;
    device.turnOn(password);
    EXPECT_EQ(cursorOf(device), copy().seq);

    Device other;
    other.turnOn(password);
    device.put("projects", "p1", {{"name", "mine"}});
    // Another device stores an item while this push is on its way.
    service.beforeHandling = [&](const QString& operation, const Json&) {
        if (operation != "push") return;
        service.beforeHandling = nullptr;
        service.storeItem(copy(), serviceItem(other.engine(), "clients/c9", QStringLiteral(R"({"name":"theirs"})")));
    };
    const Json cursorBefore = cursorOf(device);
    device.sync();
    // The other device's item was stored just ahead of this push. Moving the cursor past the own
    // item would also pass over that one, and no later pull would bring it.
    EXPECT_EQ(cursorOf(device), cursorBefore);

    // The next pull brings the other device's item and this device's own item back; both apply.
    QSignalSpy notified(&device.app(), &AppController::changed);
    device.sync();
    EXPECT_EQ(device.app().database.table("clients").find("c9")->values["name"], "theirs");
    EXPECT_EQ(device.app().database.table("projects").find("p1")->values["name"], "mine");
    // A quiet pass notifies twice, at its start and its end; the third signal is the save of what
    // was applied.
    EXPECT_EQ(notified.count(), 3); // the applied entries were saved
    EXPECT_EQ(cursorOf(device), copy().seq);
}

// Settings are replaced as a whole, counters are merged one by one, records are stored or deleted,
// and keys that fit no table are set aside.
TEST_F(SyncPassTest, PulledEntriesApplyByTheirKind) {
    Device device;
    device.app().database.settings = {{"business", "Old name"}, {"footer", "Thanks"}};
    // The settings were assigned directly, so their document is marked as changed by hand; the
    // save inside put() below then writes it, and the counters likewise.
    device.app().database.changed.add(settingsDocumentName);
    device.app().database.setCounter("bookings", 12);
    device.app().database.setCounter("payments", 7);
    device.app().database.setCounter("units", 20);
    device.app().database.changed.add(countersDocumentName);
    device.put("clients", "gone", {{"name", "to delete"}});
    device.turnOn(password);

    SyncEngine& engine = device.engine();
    service.storeItem(copy(), serviceItem(engine, settingsSyncKey, QStringLiteral(R"({"business":"New name"})")));
    service.storeItem(copy(), serviceItem(engine, countersSyncKey,
                                          QStringLiteral(R"({"bookings":9,"payments":7.9,"units":25,"clients":3})")));
    service.storeItem(copy(), serviceItem(engine, "clients/gone", std::nullopt));
    // Deleting a record this device never had must count as applied and not stop the pass.
    service.storeItem(copy(), serviceItem(engine, "projects/never-here", std::nullopt));
    service.storeItem(copy(), serviceItem(engine, "ledgers/x1", QStringLiteral(R"({"a":1})")));
    service.storeItem(copy(), serviceItem(engine, "noslash", QStringLiteral(R"({"a":1})")));
    // Puts the unknown key among the adopt keys so that its removal can be observed. The
    // controller is replaced here, so the engine reference above must not be used from here on.
    device.editSavedState([](Json& state) { state["adopt"] = Json::array({"ledgers/x1"}); });
    device.sync();

    RecordDatabase& database = device.app().database;
    // The footer is gone because the pulled settings replace the old object instead of being
    // merged into it.
    EXPECT_EQ(database.settings.dump(), R"({"business":"New name"})");
    // The higher number wins for each counter: 12 against 9 stays 12, and 20 against 25 becomes
    // 25. The fraction of 7.9 is cut off, which leaves 7, and a counter unknown here is taken over
    // as 3.
    EXPECT_EQ(database.counter("bookings"), 12);
    EXPECT_EQ(database.counter("payments"), 7);
    EXPECT_EQ(database.counter("units"), 25);
    EXPECT_EQ(database.counter("clients"), 3);
    EXPECT_FALSE(database.table("clients").contains("gone"));
    EXPECT_FALSE(stateMember(device, "shadow").contains("clients/gone"));
    // The entry must not create a table the definition lacks.
    EXPECT_FALSE(database.tables.end() != std::find_if(database.tables.begin(), database.tables.end(),
                                                       [](const auto& entry) { return entry.first == "ledgers"; }));
    // Unknown tables and keys without "/" count as applied and leave the adopt keys; they are kept apart from
    // the shadow.
    EXPECT_EQ(stateMember(device, "adopt"), Json::array());
    EXPECT_FALSE(stateMember(device, "shadow").contains("ledgers/x1"));
    EXPECT_TRUE(stateMember(device, "foreign").contains("ledgers/x1"));
    EXPECT_EQ(device.snapshot()["clients"], Json::array());
}

// One bad entry must neither fail the pass nor hold back the entries after it. Each case breaks at
// a different depth: the blob, the outer JSON, its key, the type of "json", or the content inside
// it.
TEST_F(SyncPassTest, MalformedEntriesAreSkippedAndThePassGoesOn) {
    Device device;
    device.turnOn(password);
    SyncEngine& engine = device.engine();
    const QString cases[] = {
        QStringLiteral("not json at all"),
        QStringLiteral("[1,2,3]"),
        QStringLiteral(R"({"json":"{}"})"),                                      // no key
        QStringLiteral(R"({"key":"clients/a","json":"[1]"})"),                   // json not an object
        QStringLiteral(R"({"key":"clients/b","json":{"name":"x"}})"),            // json not a text
        QStringLiteral(R"({"key":"clients/c","json":"{broken"})"),               // json text not JSON
        QStringLiteral(R"({"key":"_counters/all","json":"{\"units\":\"9\"}"})"), // counter not a number
    };
    int n = 0;
    // Every case gets a tag of its own, bad/0 to bad/6, so they stay separate items on the
    // service.
    for (const QString& plaintext : cases)
        service.storeItem(copy(), rawItem(engine, QStringLiteral("bad/%1").arg(n++), plaintext));
    // Nested far too deep: refused by the reader before anything copies it.
    const QString deep = QStringLiteral(R"({\"a\":)") + QString(100000, u'[') + QString(100000, u']') + u'}';
    service.storeItem(copy(), rawItem(engine, QStringLiteral("bad/deep"),
                                      QStringLiteral(R"({"key":"clients/deep","json":")") + deep + u'"' + u'}'));
    service.storeItem(copy(), FakeSyncService::Item{"tag", 0, 1, false, Json("not a blob")});
    // Stored last, so it arrives just when the pass has got beyond all the malformed ones.
    service.storeItem(copy(), serviceItem(engine, "clients/good", QStringLiteral(R"({"name":"kept"})")));
    device.sync();

    EXPECT_FALSE(engine.lastSyncError());
    EXPECT_EQ(device.snapshot()["clients"].dump(), R"([{"id":"good","name":"kept"}])");
    EXPECT_EQ(device.app().database.counter("units"), std::nullopt);
    // Skipped items count as taken; otherwise the same bad entries would be pulled again at every
    // pass.
    EXPECT_EQ(cursorOf(device), copy().seq);
}

// A failed pass does not throw to its caller. It leaves a message in the engine and in the saved
// state, where the next good pass clears it.
TEST_F(SyncPassTest, FailuresGiveTheirMessagesAndAreKeptInTheState) {
    Device device;
    device.turnOn(password);
    struct Case {
        Fault fault;
        QString message;
    };
    // An "error" member in the answer becomes the message, and a number is shown as its text, so
    // 42 gives "42". Without a readable one the message is made from the status, and a request
    // that gets no answer at all reports a missing connection.
    const Case cases[] = {
        {{Kind::status, 500, {}}, "Sync failed (500)."},
        {{Kind::status, 403, R"({"error":"This device was removed."})"}, "This device was removed."},
        {{Kind::status, 400, R"({"error":42})"}, "42"},
        {{Kind::status, 404, "<html>not json</html>"}, "Sync failed (404)."},
        {{Kind::drop, 0, {}, 2}, noConnectionMessage}, // the HTTP client itself retries once
        {{Kind::stall, 0, {}}, noConnectionMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        service.failNext("pull", c.fault);
        device.sync();
        service.clearFaults(); // whether the HTTP client resent the request or not
        EXPECT_EQ(device.engine().lastSyncError(), c.message);
        EXPECT_EQ(fromUtf8(device.savedState()["error"]), c.message);
        // An error must also end the pass as such, or the next sync() of this loop would return at
        // once without sending anything.
        EXPECT_FALSE(device.app().isSyncing());
    }
    device.sync();
    EXPECT_FALSE(device.engine().lastSyncError());
}

// The deletion and the five new clients are six items, so with two to a page the second device
// needs several pulls, and a failure between them leaves it with part of the changes.
TEST_F(SyncPassTest, EntriesAppliedBeforeAnErrorAreSavedAtOnce) {
    service.pageSize = 2;
    Device first;
    first.put("clients", "old", {{"name", "known to both"}});
    first.turnOn(password);
    Device second;
    second.turnOn(password);

    first.remove("clients", "old");
    for (int i = 0; i < 5; ++i)
        first.put("clients", QString::number(i), {{"name", i}});
    first.sync();

    // The second device takes the first page, then the next request fails.
    service.beforeHandling = [&](const QString& operation, const Json&) {
        if (operation == "pull") {
            service.beforeHandling = nullptr;
            service.failNext("pull", {Kind::status, 500, {}});
        }
    };
    second.sync();
    ASSERT_TRUE(second.engine().lastSyncError());
    const Json applied = second.snapshot();
    // The second device held one client before the pass, so a different number shows that a page
    // was applied before the error.
    ASSERT_NE(applied["clients"].size(), 1u);

    // What the state counts as taken is on disk: a restart has it, and its first pass brings the rest.
    service.failNext("pull", {Kind::status, 503, {}});
    second.restart();
    // A failed first pass must not cost the device its timer, since that is what retries later.
    EXPECT_TRUE(second.app().periodicSyncTimer());
    EXPECT_EQ(second.snapshot(), applied);
    second.sync();
    EXPECT_FALSE(second.engine().lastSyncError());
    EXPECT_EQ(first.snapshot(), second.snapshot());
}

// A verifier that differs from the device's own means that the copy now belongs to another
// password. The device cannot go on with its old key, so it turns sync off by itself and forgets
// that key.
TEST_F(SyncPassTest, AnotherVerifierTurnsSyncOff) {
    Device device;
    device.turnOn(password);
    copy().verifier = QStringLiteral("another");
    device.sync();
    EXPECT_FALSE(device.engine().isSyncOn());
    // Only the highest revision handed out stays, so that revisions never go back.
    const Json saved = device.savedState();
    EXPECT_EQ(memberNames(saved), (std::vector<std::string>{"rev", "error"}));
    // The message is kept although sync is off, so the user can still learn why it stopped.
    EXPECT_EQ(saved["error"], toUtf8(passwordChangedMessage));
    EXPECT_FALSE(device.secrets->values.contains(encryptionKeySecureKey));
    service.takeOperations();
    // With sync off even an explicit request for a pass must not reach the service.
    device.sync();
    EXPECT_TRUE(service.takeOperations().isEmpty());
}

// Follows both timers through their life: absent before sync is on, armed by turning it on or by
// saving, and gone once it is turned off.
TEST_F(SyncPassTest, OnePassAtATimeAndTimersFollowTheSwitch) {
    Device device;
    EXPECT_FALSE(device.app().periodicSyncTimer());
    device.turnOn(password);
    ASSERT_TRUE(device.app().periodicSyncTimer());
    EXPECT_TRUE(device.app().periodicSyncTimer()->isActive());

    // A pass waits on the service; a second start returns at once and sends nothing.
    service.failNext("pull", {Kind::stall, 0, {}});
    service.takeOperations();
    // The task runs at once up to its first wait, so the pass already counts as running when the
    // call returns.
    QCoro::Task<void> running = device.app().runSyncNow();
    EXPECT_TRUE(device.app().isSyncing());
    QCoro::Task<void> second = device.app().runSyncNow();
    // Ready without any waiting: the second call found a pass under way and gave up. The single
    // pull counted below confirms that it sent nothing.
    EXPECT_TRUE(second.isReady());
    runTask(std::move(running));
    EXPECT_EQ(service.takeOperations(), QStringList{"pull"});

    // A save that wrote something arms the one-shot timer; saving the applied entries of a pass does not.
    device.put("projects", "p1", {{"name", "a"}});
    ASSERT_TRUE(device.app().saveSyncTimer());
    EXPECT_TRUE(device.app().saveSyncTimer()->isSingleShot());
    // Removes the timer that put() armed, so that the check after the pass can tell whether the
    // pass itself arms one.
    device.app().cancelSyncTimers();
    Device other;
    other.turnOn(password);
    other.put("projects", "p2", {{"name", "b"}});
    other.sync();
    device.app().cancelSyncTimers();
    device.sync();
    EXPECT_TRUE(device.app().database.table("projects").contains("p2"));
    // If saving pulled entries armed the timer, each pass that takes something would cause another
    // one.
    EXPECT_FALSE(device.app().saveSyncTimer());

    // Arms the save timer again, so that turning sync off has both timers to remove.
    device.put("projects", "p1", {{"name", "c"}});
    runTask(device.app().turnSyncOff());
    EXPECT_FALSE(device.app().periodicSyncTimer());
    EXPECT_FALSE(device.app().saveSyncTimer());
    device.put("projects", "p1", {{"name", "d"}});
    EXPECT_FALSE(device.app().saveSyncTimer());
}

// Uses real, short timers and no call to sync(), so any pass after turning on must have been
// started by a timer.
TEST_F(SyncPassTest, TimersStartPassesUntilSyncIsTurnedOff) {
    Device periodic(std::chrono::milliseconds(200));
    periodic.turnOn(password);
    service.takeOperations();
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.operations.count("pull") >= 2; }, 5000));
    runTask(periodic.app().turnSyncOff());

    // A save arms the short timer, whose pass pushes the record.
    Device saving(std::chrono::hours(1), std::chrono::milliseconds(50));
    // The periodic timer stands at an hour, so within the wait below just the save timer can have
    // pushed the record.
    saving.turnOn(password);
    saving.put("projects", "p1", {{"name", "pushed by the timer"}});
    const QString tag = saving.engine().itemTag("projects/p1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return copy().find(tag) != nullptr; }, 5000));

    // Both timers armed and short, then sync is turned off: a pass already under way ends, no other starts.
    Device device(std::chrono::milliseconds(50), std::chrono::milliseconds(50));
    device.turnOn(password);
    device.put("projects", "p2", {{"name", "after"}});
    runTask(device.app().turnSyncOff());
    // A pass that was already running may still send something, so the count is taken after it has
    // ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !device.app().isSyncing(); }, 5000));
    const qsizetype sent = service.operations.size();
    // Six times the 50 ms interval: a timer left running would have sent something by then.
    QTest::qWait(300);
    EXPECT_EQ(service.operations.size(), sent);
}

// The cursor and the shadow may move only after the pulled records are on disk. Otherwise the
// state would claim entries the device does not have.
TEST_F(SyncPassTest, PulledEntriesThatCannotBeSavedAreNotCountedAsTaken) {
    Device first;
    first.put("clients", "c1", {{"name", "kept on the first"}});
    first.turnOn(password);
    Device second;
    second.turnOn(password);
    first.put("clients", "c2", {{"name", "new"}});
    first.sync();

    // The second device cannot write its clients: the pass fails and its state does not move.
    const QString blocked = second.app().store.documentPath("clients.json") + ".tmp";
    // A directory with the name of the temporary file makes writing clients.json fail, while the
    // sync state can still be saved and so can record the error.
    ASSERT_TRUE(QDir().mkpath(blocked));
    const Json cursorBefore = cursorOf(second);
    const Json shadowBefore = stateMember(second, "shadow");
    second.sync();
    EXPECT_EQ(second.engine().lastSyncError(), notSavedMessage);
    EXPECT_EQ(fromUtf8(second.savedState()["error"]), notSavedMessage);
    EXPECT_EQ(cursorOf(second), cursorBefore);
    // Had c2 entered the shadow without being on disk, a restart would find it in the shadow but
    // not among the records. That looks like a local deletion, and the next pass would send it to
    // everyone.
    EXPECT_EQ(stateMember(second, "shadow"), shadowBefore);

    // After a restart the pulled record is not there, and the next good pass takes it again: nothing is deleted.
    ASSERT_TRUE(QDir(blocked).removeRecursively());
    second.restart();
    second.sync();
    EXPECT_FALSE(second.engine().lastSyncError());
    // Gives a wrongly sent deletion the chance to arrive, so that the count of two clients below
    // really rules it out.
    first.sync();
    EXPECT_EQ(first.snapshot()["clients"].size(), 2u);
    EXPECT_EQ(first.snapshot(), second.snapshot());
}

// Status 200 alone is not success: the body must be an object of the expected shape, and otherwise
// the pass fails as a whole and its state stays as it was.
TEST_F(SyncPassTest, AnAnswerThatIsNotTheExpectedObjectIsAFailedPass) {
    Device device;
    device.put("projects", "p1", {{"name", "mine"}});
    device.turnOn(password);
    const Json cursorBefore = cursorOf(device);
    const QByteArray answers[] = {"<html>Down for maintenance</html>", "[]", R"({"accepted":"all"})", ""};
    for (const QByteArray& answer : answers) {
        SCOPED_TRACE(answer.toStdString());
        // The text differs in each round, so there is a change to push every time and the armed
        // fault is really met.
        device.put("projects", "p1", {{"name", "unpushed edit " + answer.toStdString()}});
        service.failNext("push", {Kind::status, 200, answer});
        device.sync();
        EXPECT_EQ(device.engine().lastSyncError(), QStringLiteral("Sync failed (200)."));
        // An unreadable answer says nothing about single items, so none may be treated as refused.
        // Adopting here would overwrite the local edit with the service's older version.
        EXPECT_EQ(stateMember(device, "adopt"), Json::array());
        EXPECT_EQ(cursorOf(device), cursorBefore);
    }
    // The edit is pushed at the next good pass and stays.
    device.sync();
    EXPECT_FALSE(device.engine().lastSyncError());
    // A second pass shows that the edit also survives whatever the service sends back after the
    // push.
    device.sync();
    EXPECT_EQ(device.app().database.table("projects").find("p1")->values["name"], "unpushed edit ");
    // The same rule holds for the answer to a pull.
    service.failNext("pull", {Kind::status, 200, "maintenance"});
    device.sync();
    EXPECT_EQ(device.engine().lastSyncError(), QStringLiteral("Sync failed (200)."));
}

// The tag and the del flag lie outside the encrypted blob, so they can be altered without the key.
// The device therefore goes by the key and the "json" inside the blob and ignores an item whose
// tag does not belong to that key.
TEST_F(SyncPassTest, OnlyTheDecryptedItemDecidesWhatIsAppliedAndDeleted) {
    Device device;
    device.put("clients", "c1", {{"name", "Amna"}});
    device.put("clients", "c2", {{"name", "Bilal"}});
    device.turnOn(password);
    SyncEngine& engine = device.engine();

    // A valid blob of c1 resent with "del" true, and a valid blob of c2 placed under another key's tag.
    FakeSyncService::Item resent = serviceItem(engine, "clients/c1", QStringLiteral(R"({"name":"Amna"})"));
    resent.del = true;
    service.storeItem(copy(), resent);
    FakeSyncService::Item moved = serviceItem(engine, "clients/c2", QStringLiteral(R"({"name":"Changed"})"));
    // The content names c2 but the tag is that of c9, so the item must change neither: c2 keeps
    // the name Bilal and no c9 appears.
    moved.tag = engine.itemTag("clients/c9");
    service.storeItem(copy(), moved);
    // A real deletion: its plaintext's "json" is null, whatever "del" says.
    FakeSyncService::Item deletion = serviceItem(engine, "clients/c2", std::nullopt);
    // The reverse of c1: the flag denies the deletion and the plaintext states it. The item is
    // stored after the first check, while c2 is still there to be deleted.
    deletion.del = false;
    device.sync();
    EXPECT_EQ(device.snapshot()["clients"].dump(), R"([{"id":"c1","name":"Amna"},{"id":"c2","name":"Bilal"}])");

    service.storeItem(copy(), deletion);
    device.sync();
    EXPECT_EQ(device.snapshot()["clients"].dump(), R"([{"id":"c1","name":"Amna"}])");
}

// Drawing numbers in opposite order gives the two devices the same counters in a different member
// order. If that order counted as a change, each would keep pushing its own form and the other
// would keep answering.
TEST_F(SyncPassTest, DevicesThatNumberedInAnotherOrderAgreeOnTheirCounters) {
    Device first;
    first.app().database.nextNumber("clients", "CL-");
    first.app().database.nextNumber("projects", "PR-");
    runTask(first.app().saveChangedDocuments());
    Device second;
    second.app().database.nextNumber("projects", "PR-");
    second.app().database.nextNumber("clients", "CL-");
    runTask(second.app().saveChangedDocuments());
    first.turnOn(password);
    second.turnOn(password);
    // One more pass for each lets both take what the other pushed when it joined, so that the
    // count below starts from a settled state.
    first.sync();
    second.sync();

    // From here on a pass with nothing to tell pushes nothing, on either device.
    service.takeOperations();
    // Several rounds are needed because an endless exchange would show up as pushes alternating
    // between the devices.
    for (int i = 0; i < 3; ++i) {
        first.sync();
        second.sync();
    }
    EXPECT_EQ(service.takeOperations().count("push"), 0);
    for (const QString table : {"clients", "projects"})
        EXPECT_EQ(first.app().database.counter(table), second.app().database.counter(table));
}

// Revisions follow the clock but must keep rising when it does not. The highest one handed out
// therefore has to be saved with the state and picked up again after a restart.
TEST_F(SyncPassTest, RevisionsNeverGoBackAcrossARestart) {
    const std::int64_t now = std::int64_t(1767225600000);
    platform().clock = [now] { return now * 1000; }; // a clock that stands still: revisions run ahead of it
    Device device;
    device.turnOn(password);
    for (int i = 0; i < 40; ++i)
        device.app().database.putRecord(Record{"clients", QString::number(i), {{"name", i}}});
    runTask(device.app().saveChangedDocuments());
    device.sync();
    std::int64_t highest = 0;
    const Json items = requestsOf("push").back()["items"];
    for (const Json& item : items)
        highest = std::max(highest, item["rev"].get<std::int64_t>());
    // With the clock standing still each item must get a revision above the previous one, so 40
    // records climb at least 30 beyond the clock. This makes sure the restart below begins with a
    // clock that lies behind.
    ASSERT_GT(highest, now + 30);

    device.restart();
    device.put("clients", "0", {{"name", "edited after the restart"}});
    device.sync();
    platform().clock = systemClockMicros;
    const Json pushed = requestsOf("push").back()["items"];
    ASSERT_EQ(pushed.size(), 1u);
    // Starting again from the clock would give a revision below the highest one, which a service
    // that compares revisions would refuse.
    EXPECT_GT(pushed[0]["rev"].get<std::int64_t>(), highest);
}

// Entries for an unknown table or with an unknown form of key are stored as they came, in
// "foreign". They must not be pushed back, nor be taken for records that were deleted here.
TEST_F(SyncPassTest, EntriesThisVersionCannotHoldAreKeptAndNeverDeleted) {
    Device newer;
    newer.turnOn(password);
    // A newer program's table, and a key without "/" whose revision lies ahead of this device's clock.
    const QString ghost = QStringLiteral(R"({"name":"from a newer version"})");
    service.storeItem(copy(), serviceItem(newer.engine(), "ghosts/g1", ghost));
    FakeSyncService::Item ahead = serviceItem(newer.engine(), "noslash", QStringLiteral(R"({"a":1})"));
    // 2 to the power of 52 is about 4.5 quadrillion, far above a present time in milliseconds of
    // about 1.8 trillion, so anything this device pushed for the key would be refused by the rule
    // below.
    ahead.rev = std::int64_t(1) << 52;
    service.storeItem(copy(), ahead);
    service.refuse = [](const Json& pushed, const FakeSyncService::Item* stored) {
        return stored && pushed["rev"].get<std::int64_t>() <= stored->rev;
    };

    Device device;
    device.turnOn(password);
    const Json kept = stateMember(device, "foreign");
    // The JSON is kept as the text that arrived, so nothing this program does not understand gets
    // lost.
    EXPECT_EQ(kept, Json({{"ghosts/g1", toUtf8(ghost)}, {"noslash", R"({"a":1})"}}));
    EXPECT_FALSE(stateMember(device, "shadow").contains("ghosts/g1"));

    // Later passes, also after a restart, only pull, and from where the last one ended.
    service.takeOperations();
    const std::size_t before = service.requests.size();
    device.sync();
    device.restart();
    device.sync();
    EXPECT_EQ(service.takeOperations(), (QStringList{"pull", "pull", "pull"}));
    // The cursor stays at the end of the copy. A refused push would have set it back to 0 and made
    // every pass pull the whole copy again.
    for (std::size_t i = before; i < service.requests.size(); ++i)
        EXPECT_EQ(service.requests[i]["since"], copy().seq);
    EXPECT_EQ(stateMember(device, "foreign"), kept);
    ASSERT_NE(copy().find(device.engine().itemTag("ghosts/g1")), nullptr);
    EXPECT_FALSE(copy().find(device.engine().itemTag("ghosts/g1"))->del);

    // A state from before, with such keys in its shadow, sends no deletion of them either.
    device.editSavedState([&](Json& state) {
        // Keys in the shadow without a matching record look just like local deletions, so this
        // state would trigger two of them if the keys were not checked first.
        state["shadow"]["ghosts/g1"] = toUtf8(SyncEngine::contentDigest(ghost));
        state["shadow"]["noslash"] = "0";
    });
    device.sync();
    EXPECT_EQ(service.takeOperations(), QStringList{"pull"});
    // The pass also takes such keys out of the shadow, so the case does not come up again.
    EXPECT_FALSE(stateMember(device, "shadow").contains("ghosts/g1"));

    // A deletion from the service is taken like any other.
    service.storeItem(copy(), serviceItem(newer.engine(), "ghosts/g1", std::nullopt));
    device.sync();
    // The deleted entry leaves the foreign ones and the other stays, which shows that they are
    // handled key by key.
    EXPECT_EQ(stateMember(device, "foreign"), Json({{"noslash", R"({"a":1})"}}));
}

// An object without "accepted" is a valid answer that accepts nothing, unlike a body of the wrong
// shape, which fails the pass. So there is no error, and each item sent is treated as refused.
TEST_F(SyncPassTest, APushAnswerWithoutAcceptedRefusesEveryItem) {
    Device device;
    device.put("projects", "p1", {{"name", "on the service"}});
    device.turnOn(password);
    device.put("projects", "p1", {{"name", "not taken by the service"}});
    service.failNext("push", {Kind::status, 200, "{}"});
    device.sync();
    EXPECT_FALSE(device.engine().lastSyncError());
    EXPECT_EQ(stateMember(device, "adopt"), Json::array({"projects/p1"}));
    // Back to 0, because the stored version of p1 was passed by the cursor long ago and has to be
    // pulled again.
    EXPECT_EQ(cursorOf(device), 0);

    // The next pass takes the service's version and pushes nothing.
    service.takeOperations();
    // The edit made here gives way to the service's version. Nothing is left to push after that,
    // and the key leaves the adopt list.
    device.sync();
    EXPECT_EQ(service.takeOperations(), QStringList{"pull"});
    EXPECT_EQ(device.app().database.table("projects").find("p1")->values["name"], "on the service");
    EXPECT_EQ(stateMember(device, "adopt"), Json::array());
}
