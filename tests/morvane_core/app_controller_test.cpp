/*
 * Runs the application controller against real files in a test folder and checks how it loads,
 * saves and repairs documents, arms its sync timers and builds new records. Tests put files or
 * records in place, drive the controller's coroutines to their end with runTask, then compare the
 * database or the bytes on disk. The fixture swaps the sync pass for one that counts itself,
 * steered by syncOn and holdPasses while the controller lives. Changes mark documents in
 * database.changed and an ordinary save writes just those.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include "morvane_core/app_controller.h"
#include "support/fake_platform.h"
#include "support/run_task.h"

using namespace morvane;
using morvane::testing::resetFakeSupportFolder;
using morvane::testing::runTask;

namespace {

FieldDefinition field(const char* key, FieldType type, QStringList choices = {},
                      std::optional<Value> defaultValue = std::nullopt) {
    FieldDefinition definition;
    definition.key = key;
    definition.label = key;
    definition.type = type;
    definition.choices = std::move(choices);
    definition.defaultValue = std::move(defaultValue);
    return definition;
}

TableDefinition tableDefinition(const char* key, std::vector<FieldDefinition> fields = {}) {
    TableDefinition table;
    table.key = key;
    table.pluralTitle = key;
    table.singularTitle = key;
    table.fields = std::move(fields);
    return table;
}

// Three tables; the demo data fills only the first and numbers it.
AppDefinition makeDefinition() {
    // The fields cover the ways a default comes about: "today" on a date and on a text, the first
    // entry of a choice list, a choice field without choices, a date without a default, and a
    // plain number.
    AppDefinition definition;
    definition.slug = "larkmoor";
    definition.tables.push_back(tableDefinition(
        "bookings",
        {field("date", FieldType::date, {}, Value("today")), field("note", FieldType::text, {}, Value("today")),
         field("status", FieldType::choice, {"Active", "Completed"}), field("kind", FieldType::choice),
         field("start", FieldType::date), field("months", FieldType::number, {}, Value(36)),
         field("title", FieldType::text)}));
    definition.tables.push_back(tableDefinition("units"));
    definition.tables.push_back(tableDefinition("payments"));
    // The number is drawn while the record is being built, so the counters are marked before the
    // table. With empty counters it is BK-0001.
    definition.seedDemoData = [](RecordDatabase& db) {
        db.putRecord(Record{"bookings", "b1", {{"number", toUtf8(db.nextNumber("bookings", "BK-"))}}});
    };
    return definition;
}

class AppControllerTest : public ::testing::Test {
protected:
    // The last part of the path equals the slug of the definition. A test may call this again for
    // a fresh folder and controller.
    void SetUp() override {
        folder = resetFakeSupportFolder() + "/larkmoor";
        controller = makeController();
    }

    // A controller whose sync is the test's: on when `syncOn`, a pass counts itself (and waits while
    // `holdPasses`), the state loads by `loadSyncState` when given.
    std::unique_ptr<AppController>
    makeController(std::chrono::milliseconds saveSyncDelay = std::chrono::milliseconds(30),
                   std::function<QCoro::Task<void>()> loadSyncState = {}) {
        AppControllerSeams seams;
        seams.saveSyncDelay = saveSyncDelay;
        // Read at each call, so a test can switch sync on after the controller was built.
        seams.syncOn = [this] { return syncOn; };
        seams.syncPass = [this]() -> QCoro::Task<void> {
            // Counted before the wait, so a held pass already shows in passes. Each sleep gives
            // control back to the event loop.
            ++passes;
            while (holdPasses)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        };
        seams.loadSyncState = std::move(loadSyncState);
        return std::make_unique<AppController>(definition, seams);
    }

    // A file of the data folder under its own name.
    void putRaw(const QString& fileName, const QByteArray& bytes) const {
        QDir().mkpath(folder);
        QFile file(folder + "/" + fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Document names here already end in .json and get a second ending on disk: "units.json" is
    // stored as units.json.json. Staged, temporary and journal files go through putRaw with their
    // whole name.
    void putFile(const QString& documentName, const QByteArray& bytes) const { putRaw(documentName + ".json", bytes); }

    // The marker keeps a file that cannot be opened apart from one that exists with no bytes.
    QByteArray fileBytes(const QString& documentName) const {
        QFile file(folder + "/" + documentName + ".json");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Rows come in the table's own order, so a comparison covers both their place and their
    // content.
    QStringList tableDump(const QString& key) {
        QStringList rows;
        controller->database.table(key).forEach([&](const Record& record) { rows << fromUtf8(toJson(record).dump()); });
        return rows;
    }

    // Makes the next write of the document fail: a folder where its temporary file would go.
    void blockWrite(const QString& documentName) const {
        ASSERT_TRUE(QDir().mkpath(folder + "/" + documentName + ".json.tmp"));
    }
    void unblockWrite(const QString& documentName) const {
        QDir(folder + "/" + documentName + ".json.tmp").removeRecursively();
    }

    AppDefinition definition = makeDefinition();
    QString folder;
    std::unique_ptr<AppController> controller;
    bool syncOn = false;
    int passes = 0;
    bool holdPasses = false;
};

} // namespace

TEST_F(AppControllerTest, aFirstStartLoadsEmptyAndNotifiesOnce) {
    QSignalSpy notified(controller.get(), &AppController::changed);
    runTask(controller->startAppController());
    EXPECT_TRUE(controller->isLoaded());
    EXPECT_EQ(notified.count(), 1);
    EXPECT_TRUE(controller->database.settings.empty());
    EXPECT_TRUE(controller->database.counters.empty());
    for (const TableDefinition& table : definition.tables)
        EXPECT_TRUE(controller->database.table(table.key).empty());
    // Loading an empty folder must mark nothing, or the next save would write documents nobody
    // changed.
    EXPECT_TRUE(controller->database.changed.empty());
    EXPECT_EQ(controller->periodicSyncTimer(), nullptr);
}

TEST_F(AppControllerTest, readJsonDocumentGivesNothingForAbsentEmptyOrMalformedText) {
    // An unset array writes no file at all, while an empty one writes a file of zero bytes.
    const std::pair<const char*, std::optional<QByteArray>> cases[] = {
        {"missing.json", std::nullopt}, {"empty.json", ""}, {"broken.json", "[1,"}, {"word.json", "nope"}};
    for (const auto& [name, bytes] : cases) {
        if (bytes) putFile(name, *bytes);
        EXPECT_EQ(runTask(controller->readJsonDocument(name)), std::nullopt) << name;
    }
    // Key b stays before a: objects keep the order of the file, which is why dumps can be compared
    // as text.
    putFile("ok.json", R"({"b":1,"a":[2.5,null]})");
    EXPECT_EQ(runTask(controller->readJsonDocument("ok.json"))->dump(), R"({"b":1,"a":[2.5,null]})");
}

TEST_F(AppControllerTest, loadKeepsWhatEachDocumentHoldsAndSkipsTheRest) {
    putFile("settings.json", R"({"business":"Acme","decimals":0})");
    // Fractions are rounded up so that no number is allotted twice; what is no number at all is dropped.
    putFile("counters.json", R"({"bookings":12,"payments":40.5,"units":"x","clients":7.0,"plots":null})");
    // The number, the text, the null and the inner array are skipped. The three objects leave two
    // rows, because id a occurs twice.
    putFile("bookings.json",
            R"([{"title":"one","id":"a"},5,"text",null,[],{"id":"b","title":"two"},{"id":"a","title":"again"}])");
    // Valid JSON of the wrong shape: a table needs an array, so this object gives an empty table.
    putFile("units.json", R"({"id":"u1"})");
    putFile("payments.json", "[{\"id\":\"p1\"},"); // cut short

    runTask(controller->loadDocuments());
    const RecordDatabase& db = controller->database;
    EXPECT_EQ(db.settings.dump(), R"({"business":"Acme","decimals":0})");
    const std::vector<std::pair<QString, std::int64_t>> counters{{"bookings", 12}, {"payments", 41}, {"clients", 7}};
    EXPECT_EQ(db.counters, counters);
    // The later row with the same id wins, at the earlier row's place.
    EXPECT_EQ(tableDump("bookings"), (QStringList{R"({"id":"a","title":"again"})", R"({"id":"b","title":"two"})"}));
    EXPECT_TRUE(controller->database.table("units").empty());
    EXPECT_TRUE(controller->database.table("payments").empty());
    EXPECT_TRUE(db.changed.empty());
    // No row lacked an id, so none was drawn from the sequence.
    EXPECT_EQ(db.idSequence, 0);
}

TEST_F(AppControllerTest, aDocumentThatCannotBeReadIsKeptAsideBeforeAnythingWritesOverIt) {
    const QByteArray cut = R"([{"id":"b1","number":"BK-0001"},{"id":"b2")";
    putFile("bookings.json", cut);
    putFile("counters.json", "\xff\xfe not UTF-8");
    putFile("units.json", QByteArray(std::size_t(DocumentStore::maxDocumentBytes) + 1, ' ')); // past the read limit
    putFile("payments.json", QByteArray(100000, '[') + QByteArray(100000, ']'));              // nested too deep
    putFile("settings.json", R"({"business":"Acme"})");

    runTask(controller->startAppController());
    std::vector<QString> names;
    for (const UnreadableDocument& document : controller->unreadableDocuments()) {
        names.push_back(document.changedName);
        EXPECT_TRUE(QFileInfo(document.keptAs).fileName().contains(".unreadable-")) << document.keptAs.toStdString();
    }
    // Counters come first, then the tables in the order of the definition; the readable settings
    // are not listed. Index 1 below relies on this order to find bookings.
    EXPECT_EQ(names, (std::vector<QString>{countersDocumentName, "bookings", "units", "payments"}));
    EXPECT_EQ(controller->database.settings.dump(), R"({"business":"Acme"})");
    const QString keptBookings = controller->unreadableDocuments()[1].keptAs;
    EXPECT_EQ(controller->unreadableDocumentsMessage().count(".unreadable-"), 4);
    EXPECT_TRUE(controller->unreadableDocumentsMessage().startsWith(
        "The numbering counters could not be read; the file was kept as \u2066" + QDir::toNativeSeparators(folder)));

    // The sample data writes new documents; what could have been recovered is still there.
    runTask(controller->addSampleData());
    // The counters started from nothing, so the sample number is BK-0001 again and matches the
    // first record of the cut file. Only the comparison of the kept bytes below shows that the old
    // content survived.
    EXPECT_EQ(fileBytes("bookings.json"), R"([{"id":"b1","number":"BK-0001"}])");
    QFile kept(keptBookings);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), cut);

    // A restart reads the new documents and has nothing more to tell.
    controller = makeController();
    runTask(controller->startAppController());
    EXPECT_TRUE(controller->unreadableDocuments().empty());
    EXPECT_TRUE(controller->unreadableDocumentsMessage().isEmpty());
}

TEST_F(AppControllerTest, theStartCompletesAnInterruptedRestoreAndRemovesLeftovers) {
    putFile("units.json", R"([{"id":"old"}])");
    putFile("payments.json", R"([{"id":"old"}])");
    // A restore that a crash stopped after its journal: the staged documents are the ones to keep.
    putRaw("units.json.json.new", R"([{"id":"restored"}])");
    // Units still has its staged file, which replaces the old one. Payments has none left, so its
    // rename counts as done and the file in place stays.
    putRaw("documents.journal", R"(["units.json.json","payments.json.json"])"); // payments already renamed
    // Cut writes: a temporary file, a staged one without a journal, a journal's temporary file.
    putRaw("bookings.json.json.tmp", R"([{"id":"half)");
    // The journal does not name this document, so its 99 must not reach the counters.
    putRaw("counters.json.json.new", R"({"bookings":99})");
    putRaw("documents.journal.tmp", R"(["bookings)");

    runTask(controller->loadDocuments());
    EXPECT_EQ(tableDump("units"), QStringList{R"({"id":"restored"})"});
    EXPECT_EQ(tableDump("payments"), QStringList{R"({"id":"old"})"});
    EXPECT_TRUE(controller->database.counters.empty());
    // The journal has to go as well as the leftovers once its renames are complete, leaving just
    // the two documents.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{"payments.json.json", "units.json.json"}));
}

TEST_F(AppControllerTest, aRowWithoutAnIdIsKeptUnderANewOneAndStoredAtTheNextSave) {
    // The ids are usable, absent, empty and numeric. The number 7 becomes the text "7"; the second
    // and third rows each get a new id.
    putFile("units.json", R"([{"id":"u1","n":1},{"n":2},{"id":"","n":3},{"id":7,"n":4}])");
    runTask(controller->loadDocuments());
    const std::vector<Record> units = controller->database.recordsOf("units");
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units[0].id, "u1");
    EXPECT_EQ(units[3].id, "7");
    EXPECT_EQ(units[1].id.size(), 11); // time and sequence, as every new id
    EXPECT_NE(units[1].id, units[2].id);
    EXPECT_EQ(units[2].values.dump(), R"({"n":3})");

    // The load marks the table because of the new ids. If they were never stored, the rows would
    // come back under other ids at the next load.
    EXPECT_EQ(controller->database.changed.list(), QStringList{"units"});
    runTask(controller->saveChangedDocuments());
    const QString stored = fromUtf8(fileBytes("units.json").toStdString());
    EXPECT_TRUE(stored.contains(R"({"id":")" + units[1].id + R"(","n":2})")) << stored.toStdString();
}

TEST_F(AppControllerTest, saveWritesCompactDocumentsInTheOrderFirstMarked) {
    runTask(controller->loadDocuments());
    RecordDatabase& db = controller->database;
    // Settings are edited in place, so the document is marked by hand; nextNumber and putRecord
    // mark theirs themselves.
    db.settings["business"] = "Acme";
    db.changed.add(settingsDocumentName);
    Record booking = controller->newRecord(definition.tables[0], {{"title", "x"}});
    booking.values["number"] = toUtf8(db.nextNumber("bookings", "BK-"));
    db.putRecord(booking);
    db.table("units"); // read only: not written

    QSignalSpy notified(controller.get(), &AppController::changed);
    runTask(controller->saveChangedDocuments());
    // One signal for the whole save, though three documents are written.
    EXPECT_EQ(notified.count(), 1);
    EXPECT_TRUE(db.changed.empty());
    EXPECT_EQ(fileBytes("settings.json"), R"({"business":"Acme"})");
    EXPECT_EQ(fileBytes("counters.json"), R"({"bookings":1})");
    EXPECT_EQ(fileBytes("bookings.json").toStdString(), "[" + toJson(booking).dump() + "]");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              (QStringList{"bookings.json.json", "counters.json.json", "settings.json.json"}));
}

TEST_F(AppControllerTest, aTableThatCannotBeWrittenHoldsBackNoOtherAndIsTriedAgain) {
    syncOn = true;
    RecordDatabase& db = controller->database;
    const QString number = db.nextNumber("bookings", "BK-"); // counters marked first
    db.putRecord(Record{"bookings", "b1", {{"number", toUtf8(number)}}});
    db.putRecord(Record{"units", "u1"});
    // The marking order is counters, bookings, units, so the blocked document has one before it
    // and one after it.
    blockWrite("bookings.json");

    QSignalSpy notified(controller.get(), &AppController::changed);
    try {
        runTask(controller->saveChangedDocuments());
        ADD_FAILURE() << "the save passed for a success";
    } catch (const SaveError& error) {
        EXPECT_TRUE(error.message.startsWith("Could not save bookings: ")) << error.message.toStdString();
        EXPECT_EQ(error.unsaved, QStringList{"bookings"});
    }
    EXPECT_EQ(fileBytes("counters.json"), R"({"bookings":1})");
    EXPECT_EQ(fileBytes("units.json"), R"([{"id":"u1"}])"); // after the failure, written all the same
    // The failed table alone stays marked, which is what makes the next save try it again.
    EXPECT_EQ(db.changed.list(), QStringList{"bookings"});
    EXPECT_EQ(notified.count(), 1);
    // Two documents did reach the disk, so a sync is due in spite of the error.
    EXPECT_NE(controller->saveSyncTimer(), nullptr);

    // Every later save writes its own tables, whatever the one still fails on.
    db.putRecord(Record{"payments", "p1"});
    // Bookings is still blocked, so this save throws too, yet payments is on disk by then.
    EXPECT_THROW(runTask(controller->saveChangedDocuments()), SaveError);
    EXPECT_EQ(fileBytes("payments.json"), R"([{"id":"p1"}])");
    EXPECT_EQ(db.changed.list(), QStringList{"bookings"});

    unblockWrite("bookings.json");
    runTask(controller->saveChangedDocuments());
    EXPECT_EQ(fileBytes("bookings.json"), R"([{"id":"b1","number":"BK-0001"}])");
    EXPECT_TRUE(db.changed.empty());
}

TEST_F(AppControllerTest, aTableTooLargeToWriteIsNamedWithTheLimit) {
    RecordDatabase& db = controller->database;
    // The text alone is as long as the limit, so the keys, quotes and brackets around it push the
    // document over.
    db.putRecord(Record{"units", "big", {{"text", std::string(std::size_t(DocumentStore::maxDocumentBytes), 'x')}}});
    db.putRecord(Record{"payments", "p1"});
    try {
        runTask(controller->saveChangedDocuments());
        ADD_FAILURE() << "the save passed for a success";
    } catch (const SaveError& error) {
        EXPECT_EQ(error.message, "Could not save units: more than 256 MB, the most one table can hold");
    }
    EXPECT_EQ(fileBytes("payments.json"), R"([{"id":"p1"}])");
    EXPECT_EQ(fileBytes("units.json"), "<missing>");
}

TEST_F(AppControllerTest, theSaveSyncTimerIsArmedOnlyBySavesThatWroteWhileSyncIsOn) {
    // The three switches after the name are the input and armed is the expected result. The timer
    // needs all of these: sync on, an ordinary save and a document to write.
    struct Case {
        const char* what;
        bool syncOn;
        bool applyingSync;
        bool somethingChanged;
        bool armed;
    };
    const Case cases[] = {
        {"sync on, a document written", true, false, true, true},
        {"sync off", false, false, true, false},
        {"applying a sync pass", true, true, true, false},
        {"nothing changed", true, false, false, false},
    };
    for (const Case& c : cases) {
        // A timer or file left by the case before would spoil the next one.
        SetUp();
        syncOn = c.syncOn;
        if (c.somethingChanged) controller->database.putRecord(Record{"units", "u1"});
        QSignalSpy notified(controller.get(), &AppController::changed);
        // If saving the result of a pass armed the timer, each pass that wrote something would
        // call for another.
        runTask(c.applyingSync ? controller->saveSyncedDocuments() : controller->saveChangedDocuments());
        // Listeners are told once in each case, even when there was nothing to write.
        EXPECT_EQ(notified.count(), 1) << c.what;
        EXPECT_EQ(controller->saveSyncTimer() != nullptr, c.armed) << c.what;
        if (c.armed)
            EXPECT_TRUE(QTest::qWaitFor([&] { return passes == 1; }, 5000)) << c.what;
        else
            EXPECT_EQ(passes, 0) << c.what;
        // SetUp does not reset this counter, so it is cleared for the next case.
        passes = 0;
    }
}

TEST_F(AppControllerTest, savesInQuickSuccessionLeadToOneSyncPassAfterTheLast) {
    syncOn = true;
    // With the default of 30 ms a pass could slip in between the three saves.
    controller = makeController(std::chrono::milliseconds(400));
    // A QPointer turns null when its timer is deleted, so the checks below hold whether a replaced
    // timer is destroyed or just stopped.
    std::vector<QPointer<const QTimer>> timers;
    for (int i = 0; i < 3; ++i) {
        controller->database.putRecord(Record{"units", QString::number(i)});
        runTask(controller->saveChangedDocuments());
        timers.push_back(controller->saveSyncTimer());
    }
    // Each save replaced the timer before it: only the last one still runs.
    EXPECT_TRUE(timers[0].isNull() || !timers[0]->isActive());
    EXPECT_TRUE(timers[1].isNull() || !timers[1]->isActive());
    const QPointer<const QTimer> armed = controller->saveSyncTimer();
    ASSERT_NE(armed, nullptr);
    EXPECT_TRUE(armed->isActive());
    EXPECT_TRUE(armed->isSingleShot());
    EXPECT_EQ(armed->interval(), 400);

    // A save with nothing to write leaves the armed timer alone.
    runTask(controller->saveChangedDocuments());
    EXPECT_EQ(controller->saveSyncTimer(), armed);

    EXPECT_TRUE(QTest::qWaitFor([&] { return passes > 0; }, 5000));
    // Longer than the delay of 400 ms, so a second timer still pending after the first pass would
    // fire in this time and raise the count to 2.
    QTest::qWait(600);
    EXPECT_EQ(passes, 1);
}

TEST_F(AppControllerTest, startArmsThePeriodicSyncOnlyWhenSyncIsOnAfterItsStateIsLoaded) {
    // The fixture overrides the delay, so the default is checked on seams built without it.
    EXPECT_EQ(AppControllerSeams{}.saveSyncDelay, std::chrono::seconds(8));
    bool stateLoaded = false;
    // Sync is switched on inside the loader. The controller has to ask syncOn after the loader has
    // finished; asked earlier, it would get false and arm nothing.
    controller = makeController(std::chrono::milliseconds(30), [&]() -> QCoro::Task<void> {
        EXPECT_TRUE(controller->isLoaded());
        stateLoaded = true;
        syncOn = true;
        co_return;
    });
    runTask(controller->startAppController());
    EXPECT_TRUE(stateLoaded);
    EXPECT_EQ(passes, 1); // the first pass starts at once
    ASSERT_NE(controller->periodicSyncTimer(), nullptr);
    EXPECT_FALSE(controller->periodicSyncTimer()->isSingleShot());
    // Ten minutes in milliseconds.
    EXPECT_EQ(controller->periodicSyncTimer()->interval(), 600000);

    controller->cancelSyncTimers();
    EXPECT_EQ(controller->periodicSyncTimer(), nullptr);
}

TEST_F(AppControllerTest, runSyncNowDoesNothingWhileAPassRunsOrSyncIsOff) {
    runTask(controller->runSyncNow());
    EXPECT_EQ(passes, 0);
    syncOn = true;
    holdPasses = true;
    QSignalSpy started(controller.get(), &AppController::syncPassStarted);
    QSignalSpy finished(controller.get(), &AppController::syncPassFinished);
    // A QCoro task starts at once and runs to its first suspension, so the pass is already under
    // way when the call returns.
    auto running = controller->runSyncNow(); // waits inside the pass while `holdPasses`
    ASSERT_TRUE(controller->isSyncing());
    EXPECT_EQ(started.count(), 1);
    // Returns without a pass of its own, which is why it can finish while the first is still held.
    runTask(controller->runSyncNow());
    EXPECT_EQ(passes, 1);
    // Has to come before the wait for the held task, which would otherwise never end.
    holdPasses = false;
    runTask(std::move(running));
    EXPECT_FALSE(controller->isSyncing());
    // The refused call gave no finish signal.
    EXPECT_EQ(finished.count(), 1);
    runTask(controller->runSyncNowAction()());
    EXPECT_EQ(passes, 2);
}

TEST_F(AppControllerTest, sampleDataWritesTheDocumentOfEveryTable) {
    runTask(controller->loadDocuments());
    QSignalSpy notified(controller.get(), &AppController::changed);
    runTask(controller->addSampleDataAction()());
    EXPECT_EQ(notified.count(), 1);
    EXPECT_EQ(fileBytes("counters.json"), R"({"bookings":1})");
    EXPECT_EQ(fileBytes("bookings.json"), R"([{"id":"b1","number":"BK-0001"}])");
    // Tables the demo data leaves empty are written too, as empty arrays, unlike in a save of
    // changed documents.
    EXPECT_EQ(fileBytes("units.json"), "[]");
    EXPECT_EQ(fileBytes("payments.json"), "[]");
}

TEST_F(AppControllerTest, newRecordFillsDefaultsThenTheGivenValues) {
    morvane::testing::setTestToday(QDate(2024, 3, 5));
    const TableDefinition& bookings = definition.tables[0];

    const Record plain = controller->newRecord(bookings);
    EXPECT_EQ(plain.tableKey, "bookings");
    // "today" whatever the field type; the first choice; an empty choice list and a date without default stay out.
    EXPECT_EQ(plain.values.dump(), R"({"date":"2024-03-05","note":"2024-03-05","status":"Active","months":36})");

    // A given value takes the place its field already has, so date stays first although it is
    // passed second. The key x belongs to no field and is added at the end.
    const Record given = controller->newRecord(bookings, {{"status", "Completed"}, {"date", "2023-01-01"}, {"x", 1}});
    EXPECT_EQ(given.values.dump(),
              R"({"date":"2023-01-01","note":"2024-03-05","status":"Completed","months":36,"x":1})");
    EXPECT_NE(given.id, plain.id);
    // Each new record takes one step of the sequence, but building it marks nothing for saving.
    EXPECT_EQ(controller->database.idSequence, 2);
    EXPECT_TRUE(controller->database.changed.empty());

    // A record counts as new until it is put into the database.
    EXPECT_TRUE(controller->isNewRecord(plain));
    EXPECT_EQ(controller->database.tables.size(), 1u); // the look-up made the table's map
    controller->database.putRecord(plain);
    EXPECT_FALSE(controller->isNewRecord(plain));
    // The clock belongs to the shared platform object, so the real one is put back for the tests
    // that follow.
    morvane::platform().clock = morvane::systemClockMicros;
}
