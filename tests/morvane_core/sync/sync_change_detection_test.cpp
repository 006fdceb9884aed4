/*
 * Checks that the cached search for changed sync keys gives the same result as the plain one,
 * which compares the current entries with the shadow. The first two tests drive SyncDataSource
 * directly with a shadow and cache of their own, and after each change compare both searches and
 * take the result into the shadow. The third runs real passes and decrypts what the fake service
 * received. The steps within a test build on each other, so their order matters.
 */
#include <gtest/gtest.h>

#include <QTimer>
#include <functional>

#include "morvane_core/worker_thread.h"
#include "support/run_task.h"
#include "sync_fixture.h"

using namespace morvane;
using namespace morvane::testing;

namespace {

const QString password = QStringLiteral("quiet passes");
// Three blocks of slots and a part of a fourth.
constexpr int clientCount = int(3 * TableMap::slotsPerBlock + 40);

// The phone depends on the number alone, so two calls with the same number and name give equal
// records, and only the name tells versions of a client apart.
Record client(int n, const std::string& name) {
    return Record{"clients", QStringLiteral("c%1").arg(n), Json{{"name", name}, {"phone", std::to_string(n)}}};
}

void putClients(RecordDatabase& db, int from, int to, const std::string& name) {
    for (int n = from; n < to; ++n)
        db.putRecord(client(n, name));
}

// Both ways of finding the changes, compared; then the shadow takes them as a pass that pushed them would, and a
// second look finds nothing.
void expectSameChangesAndTake(SyncDataSource& source, ShadowMap& shadow, SyncChangeCache& cache,
                              const std::string& step) {
    SCOPED_TRACE(step);
    const SyncEntries entries = source.currentEntries();
    const QStringList plain = changedSyncKeys(entries, shadow);
    const SyncChanges cached = source.changedEntries(shadow, cache);
    // The lists are compared in order, so the cached search has to report its keys in the same
    // sequence as the plain one. A failure leaves only this helper; the calling test goes on.
    ASSERT_EQ(cached.keys, plain);
    std::size_t withText = 0;
    for (const QString& key : plain) {
        const QString* text = entries.find(key);
        const QString* cachedText = cached.texts.find(key);
        // A key without a text stands for a deletion: the shadow still has it but the database
        // does not. Both searches have to agree on that, and the shadow then drops the key.
        ASSERT_EQ(text == nullptr, cachedText == nullptr) << key.toStdString();
        if (!text) {
            shadow.erase(key);
            continue;
        }
        ++withText;
        EXPECT_EQ(*cachedText, *text);
        shadow.set(key, toUtf8(SyncEngine::contentDigest(*text)));
    }
    // Texts that belong to no changed key would slip through the loop above; the count catches
    // them.
    EXPECT_EQ(cached.texts.items().size(), withText);
    EXPECT_TRUE(source.changedEntries(shadow, cache).keys.isEmpty());
}

// The sync keys of the items pushed since `from`, in order.
QStringList pushedKeysSince(FakeSyncService& service, SyncEngine& engine, std::size_t from) {
    // Takes the push requests from index `from` on, decrypts each item with the engine's current
    // key and reads the sync key inside. A caller has to note the number of requests before the
    // pass it wants to examine.
    QStringList keys;
    for (std::size_t i = from; i < service.requests.size(); ++i) {
        // Operations and requests run in parallel: index i names the same request in both.
        if (service.operations[qsizetype(i)] != "push") continue;
        for (const Json& item : service.requests[i]["items"]) {
            const auto plain = engine.decryptBlob(fromUtf8(item["blob"]));
            // A blob that does not open becomes "?" instead of being left out, so the comparison
            // with the expected keys fails.
            keys.push_back(plain ? fromUtf8(Json::parse(toUtf8(*plain))["key"]) : QStringLiteral("?"));
        }
    }
    return keys;
}

class SyncChangeDetectionTest : public SyncServiceTest {
protected:
    // Today's detection against the engine's shadow, then a pass: it pushes exactly what the detection found
    // (nothing is pulled in these passes).
    void expectPassPushesWhatPlainDetectionFinds(Device& device, const std::string& step) {
        SCOPED_TRACE(step);
        SyncDataSource source(device.app());
        const SyncState& state = device.engine().syncState();
        // Has to be worked out before the pass, which brings the shadow up to date. Without a
        // shadow, an empty one takes its place and each current entry counts as changed.
        const QStringList expected =
            changedSyncKeys(source.currentEntries(), state.shadow ? *state.shadow : ShadowMap());
        const std::size_t from = service.requests.size();
        device.sync();
        EXPECT_EQ(pushedKeysSince(service, device.engine(), from), expected);
    }
};

} // namespace

TEST_F(SyncChangeDetectionTest, CachedDetectionGivesThePlainChangesAfterEveryKindOfChange) {
    Device device;
    RecordDatabase& db = device.app().database;
    putClients(db, 0, clientCount, "first");
    db.putRecord(Record{"projects", "p1", Json{{"name", "Ravi Gardens"}}});
    SyncDataSource source(device.app());
    ShadowMap shadow;
    SyncChangeCache cache;

    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"the first look finds every entry", [] {}},
        {"nothing changed", [] {}},
        {"one record of the second block replaced", [&] { db.putRecord(client(600, "second")); }},
        {"a record put again with the same values", [&] { db.putRecord(client(10, "first")); }},
        {"records added at the end", [&] { putClients(db, clientCount, clientCount + 3, "new"); }},
        {"records removed in two blocks",
         [&] {
             db.removeRecord(client(5, ""));
             db.removeRecord(client(1100, ""));
         }},
        {"so many removed that the table is compacted",
         [&] {
             // Removes every third client, c0, c3, c6 and so on, and in the lower half c1, c4, c7
             // as well, which leaves about one in three there.
             for (int n = 0; n < clientCount; n += 3)
                 db.removeRecord(client(n, ""));
             for (int n = 1; n < clientCount / 2; n += 3)
                 db.removeRecord(client(n, ""));
         }},
        {"settings and counters",
         [&] {
             db.settings["currency"] = "PKR";
             db.setCounter("clients", 40);
         }},
        {"a pulled entry applied and a pulled deletion",
         [&] {
             const QString text = QStringLiteral(R"({"name":"pulled"})");
             // c2 and c8 are still in the table: both leave 2 when divided by 3, and the removals
             // above took remainders 0 and 1. The shadow is set along with the table, as after a
             // pull.
             source.applyEntry("clients/c2", text);
             shadow.set("clients/c2", toUtf8(SyncEngine::contentDigest(text)));
             source.applyEntry("clients/c8", std::nullopt);
             shadow.erase("clients/c8");
         }},
        {"a pulled entry of a table this device lacks",
         [&] { shadow.set("ghosts/g1", toUtf8(SyncEngine::contentDigest("{}"))); }},
        {"the table replaced, partly with the same records",
         [&] {
             TableMap replaced;
             std::vector<Record> records;
             // Odd numbers come back as "first" and even ones as "restored", so c11 keeps its text
             // while c14 gets a new one. Clients removed earlier return too.
             for (int n = 0; n < clientCount; ++n)
                 records.push_back(client(n, n % 2 ? "first" : "restored"));
             replaced.putAll(std::move(records));
             db.table("clients") = std::move(replaced);
         }},
        {"the whole database replaced by the same records",
         [&] {
             // Rebuilds equal content in a new object. Settings and counters are carried over as
             // well, since leaving them out would be a real change.
             RecordDatabase same;
             db.table("clients").forEach([&](const Record& record) { same.putRecord(record); });
             same.putRecord(Record{"projects", "p1", Json{{"name", "Ravi Gardens"}}});
             same.settings = db.settings;
             same.counters = db.counters;
             db = std::move(same);
         }},
    };
    for (const auto& [step, change] : steps) {
        change();
        expectSameChangesAndTake(source, shadow, cache, step);
    }
}

TEST_F(SyncChangeDetectionTest, ChangesMadeBetweenTheTurnsOfALookAreFoundAsTheyStandAtItsEnd) {
    Device device;
    RecordDatabase& db = device.app().database;
    SyncDataSource source(device.app());
    source.turnLength = std::chrono::milliseconds(0);
    // Two blocks a round: the look at four blocks lets the event loop run after the first two.
    setSliceThreadLimit(1);
    ShadowMap shadow;
    SyncChangeCache cache;
    putClients(db, 0, clientCount, "first");
    expectSameChangesAndTake(source, shadow, cache, "the first look");

    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"a record of a block looked at already", [&] { db.putRecord(client(10, "changed")); }},
        {"a removal in a block looked at already", [&] { db.removeRecord(client(600, "")); }},
        {"records added past the last block", [&] { putClients(db, clientCount, clientCount + 600, "new"); }},
        {"the settings", [&] { db.settings["currency"] = "PKR"; }},
        {"the table replaced",
         [&] {
             TableMap replaced;
             std::vector<Record> records;
             // Only even numbers return, so the odd clients and the 600 added two steps earlier
             // turn into deletions.
             for (int n = 0; n < clientCount; n += 2)
                 records.push_back(client(n, "restored"));
             replaced.putAll(std::move(records));
             db.table("clients") = std::move(replaced);
         }},
    };
    for (const auto& [step, change] : changes) {
        SCOPED_TRACE(step);
        cache.clear(); // every block is looked at, in several turns
        bool changed = false;
        // A timer of 0 ms fires the next time the event loop runs, which is when the look pauses
        // between turns, so the change lands in the middle of it.
        QTimer::singleShot(0, [&] {
            change();
            changed = true;
        });
        const SyncChanges found = runTask(source.changedEntriesInTurns(shadow, cache));
        // If the timer had not fired, nothing would have changed during the look and the
        // comparison below would prove nothing.
        ASSERT_TRUE(changed);
        // Read after the look has ended, so these entries include the change; a result from before
        // it would not match.
        const SyncEntries entries = source.currentEntries();
        ASSERT_EQ(found.keys, changedSyncKeys(entries, shadow));
        for (const QString& key : found.keys) {
            const QString* text = entries.find(key);
            const QString* foundText = found.texts.find(key);
            ASSERT_EQ(text == nullptr, foundText == nullptr) << key.toStdString();
            if (text) {
                EXPECT_EQ(*foundText, *text);
            }
        }
        expectSameChangesAndTake(source, shadow, cache, step);
    }
    setSliceThreadLimit(0);
}

TEST_F(SyncChangeDetectionTest, PassesPushWhatThePlainDetectionFinds) {
    Device office;
    putClients(office.app().database, 0, clientCount, "first");
    runTask(office.app().saveChangedDocuments());
    office.turnOn(password);
    // turnOn has already run a pass by now: the shadow holds the clients and two further entries.
    EXPECT_EQ(office.engine().syncState().shadow->size(), std::size_t(clientCount) + 2);
    expectPassPushesWhatPlainDetectionFinds(office, "nothing changed");

    office.put("clients", "c700", {{"name", "moved"}});
    office.remove("clients", "c20");
    office.put("clients", "c9000", {{"name", "new"}});
    expectPassPushesWhatPlainDetectionFinds(office, "a put, a removal and a new record");

    // Entries another device pushed are applied here, and not pushed back.
    Device home;
    home.turnOn(password);
    home.put("clients", "c701", {{"name", "from home"}});
    home.remove("clients", "c702");
    home.sync();
    // This pass does the pulling, so that the helper's own pass has nothing left to pull, as its
    // comparison needs.
    office.sync();
    EXPECT_EQ(office.app().database.table("clients").find("c701")->values["name"], "from home");
    expectPassPushesWhatPlainDetectionFinds(office, "after pulled entries");

    RecordDatabase restored;
    putClients(restored, 0, clientCount / 2, "restored");
    runTask(office.app().replaceDatabase(std::move(restored)));
    expectPassPushesWhatPlainDetectionFinds(office, "after a restore");
    // Every block is known to match again.
    expectPassPushesWhatPlainDetectionFinds(office, "nothing changed since the restore");

    // A new password replaces the service's copy: the pass pushes every entry, known blocks or not.
    const std::size_t from = service.requests.size();
    office.turnOn(password, true);
    EXPECT_EQ(pushedKeysSince(service, office.engine(), from).size(), std::size_t(clientCount / 2) + 2);
    expectPassPushesWhatPlainDetectionFinds(office, "after a new password");

    expectPassPushesWhatPlainDetectionFinds(office, "nothing changed since the new password");
    runTask(office.app().turnSyncOff());
    office.turnOn(password);
    expectPassPushesWhatPlainDetectionFinds(office, "after sync was turned off and on");

    // A shadow that lost a record's digest on disk.
    office.editSavedState([](Json& state) { state["shadow"].erase("clients/c30"); });
    expectPassPushesWhatPlainDetectionFinds(office, "with a shadow loaded from disk");
    // "0000" cannot equal a digest, which has 40 hex digits, so c31 counts as changed although its
    // record is untouched.
    office.editSavedState([](Json& state) { state["shadow"]["clients/c31"] = "0000"; });
    expectPassPushesWhatPlainDetectionFinds(office, "with a stale digest loaded from disk");
}
