/*
 * Takes backups of a small business application, restores them, and compares the database in
 * memory with the document files on disk. File dialogs are fakes that hand over chosen bytes and
 * record what was offered for saving, while documents are written to a real folder. The tests
 * cover the exact backup text, the repair of odd input, refusals that must leave memory and disk
 * as they were, and saves that overlap a restore. Several of them observe the store's write steps,
 * which run on another thread.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <chrono>
#include <thread>

#include "morvane_core/document_store.h"
#include "morvane_records/backup.h"
#include "morvane_records/backup_reader.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_platform.h"
#include "support/files_fixture.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

using namespace morvane;
using morvane::testing::runTask;

namespace {

class BackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = morvane::testing::resetFakeSupportFolder() + "/larkmoor";
        dialogs = morvane::testing::installFakeFileDialogs();
        // Fixes the date that ends up in the name of the backup file.
        morvane::testing::setTestToday(QDate(2026, 3, 1));
    }
    // The clock belongs to the whole process, so the real one has to return after each test.
    void TearDown() override { morvane::platform().clock = morvane::systemClockMicros; }

    // Fills memory only. A test that needs these records on disk marks the tables as changed and
    // saves; others rely on the files still being missing.
    void fillSomeData() {
        app.controller->database.settings = {{"business", "Old Estates"}, {"decimals", 2}};
        app.controller->database.setCounter("bookings", 3);
        app.put("projects", "p1", {{"name", "Acme Tower"}, {"city", "Lahore"}});
        app.put("bookings", "b1", {{"number", "BK-0003"}, {"project", "p1"}, {"price", 1500000.5}});
    }

    // Turns the outcome into one string to compare: "restored", the bare message of a UserError,
    // or "other: " followed by the text of a different exception. The prefix keeps errors worded
    // for the user apart from the rest.
    std::string restoreError(const QString& text) {
        try {
            runTask(restoreBackup(*app.controller, text));
        } catch (const UserError& error) {
            return error.message.toStdString();
        } catch (const std::exception& error) {
            return std::string("other: ") + error.what();
        }
        return "restored";
    }

    // Goes the way of the menu action, from the file dialog to the messages, and returns the
    // messages in the order shown. An empty list means that the action ended silently.
    QStringList runRestore(const QString& name, const QByteArray& bytes) {
        dialogs->pick(name, bytes);
        QStringList shown;
        runTask(runRestoreAction(*app.controller, [&](const QString& text) { shown << text; }));
        return shown;
    }

    // The store keeps a document named "projects.json" in the file "projects.json.json".
    QByteArray documentFile(const QString& name) const {
        QFile file(folder + "/" + name + ".json");
        // The marker tells a file that cannot be opened from one that is empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    morvane::testing::FilesApp app;
    QString folder;
    std::shared_ptr<morvane::testing::FakeFileDialogs> dialogs;
};

// Mixes usable data with oddities. The counter 4.0 is taken as 4, the elements 7 and "text" are
// skipped, and the second "n1" replaces the first but keeps its place, leaving n1 "Bay View II"
// and then n2. "bookings" is no array and "clients" is absent, so both tables end up empty;
// "payments" is not a table of this application and is dropped.
const QString otherBackup =
    R"({"format":"morvane-larkmoor-backup","version":1,"settings":{"business":"New Homes"},)"
    R"("counters":{"bookings":4.0,"clients":2},"tables":{"projects":[{"id":"n1","name":"Bay View"},)"
    R"(7,"text",{"id":"n2","name":"Second"},{"id":"n1","name":"Bay View II"}],)"
    R"("bookings":{"not":"an array"},"payments":[{"id":"x"}]}})";

} // namespace

TEST_F(BackupTest, BacksUpAnEmptyInstallationWithEveryTable) {
    EXPECT_EQ(buildBackupDocument(*app.controller),
              R"({"format":"morvane-larkmoor-backup","version":1,"settings":{},"counters":{},)"
              R"("tables":{"projects":[],"bookings":[],"clients":[]}})");
    EXPECT_EQ(backupFileName(*app.controller), "larkmoor-backup-2026-03-01.json");
}

TEST_F(BackupTest, BackupActionOffersTheFileAndShowsNothing) {
    fillSomeData();
    runTask(runBackupAction(*app.controller));
    EXPECT_EQ(*dialogs->savedName, "larkmoor-backup-2026-03-01.json");
    // The comparison is byte for byte: the id comes first in each record, the other keys keep the
    // order in which they were put, and there is no white space.
    EXPECT_EQ(*dialogs->savedBytes,
              QByteArray(R"({"format":"morvane-larkmoor-backup","version":1,)"
                         R"("settings":{"business":"Old Estates","decimals":2},"counters":{"bookings":3},)"
                         R"("tables":{"projects":[{"id":"p1","name":"Acme Tower","city":"Lahore"}],)"
                         R"("bookings":[{"id":"b1","number":"BK-0003","project":"p1","price":1500000.5}],)"
                         R"("clients":[]}})"));
    // A dismissed save dialog is reported as false, not as an error.
    dialogs->cancelSave = true;
    EXPECT_FALSE(runTask(saveBackupBytes("x.json", "{}")));
}

TEST_F(BackupTest, RestoreReplacesEverythingAndWritesEveryDocument) {
    fillSomeData();
    // Must exist before the restore starts, since it counts only signals sent from then on.
    QSignalSpy notified(app.controller.get(), &AppController::changed);
    // The documents are written away from the window's thread, which goes on meanwhile.
    std::atomic<int> onWindowThread{0}, steps{0};
    QThread* const window = QThread::currentThread();
    // The observer is called on the thread that writes, hence the atomic counters.
    DocumentStore::setStepObserver([&](const QString&) {
        ++steps;
        if (QThread::currentThread() == window) ++onWindowThread;
    });
    EXPECT_EQ(restoreError(otherBackup), "restored");
    // The observer refers to local variables, so it is removed before they go out of scope.
    DocumentStore::setStepObserver({});
    EXPECT_GT(steps, 10);
    EXPECT_EQ(onWindowThread, 0);
    RecordDatabase& database = app.controller->database;
    // Settings are replaced as a whole, not merged: "decimals" from the old data is gone.
    EXPECT_EQ(database.settings, Json({{"business", "New Homes"}}));
    EXPECT_EQ(database.counter("bookings"), 4);
    EXPECT_EQ(database.counter("clients"), 2);
    const auto projects = database.recordsOf("projects");
    ASSERT_EQ(projects.size(), 2u);
    EXPECT_EQ(projects[0].id, "n1");
    EXPECT_EQ(projects[0].values, Json({{"name", "Bay View II"}}));
    EXPECT_EQ(projects[1].id, "n2");
    EXPECT_TRUE(database.recordsOf("bookings").empty());
    EXPECT_TRUE(database.recordsOf("clients").empty());
    EXPECT_FALSE(database.table("payments").size() > 0);
    // One notification covers the whole restore, however many tables it replaces.
    EXPECT_EQ(notified.count(), 1);
    // The restore has written the documents itself, so nothing may be left marked for a later
    // save.
    EXPECT_TRUE(database.changed.empty());

    EXPECT_EQ(documentFile("projects.json"), R"([{"id":"n1","name":"Bay View II"},{"id":"n2","name":"Second"}])");
    EXPECT_EQ(documentFile("bookings.json"), "[]");
    EXPECT_EQ(documentFile("clients.json"), "[]");
    EXPECT_EQ(documentFile("settings.json"), R"({"business":"New Homes"})");
    EXPECT_EQ(documentFile("counters.json"), R"({"bookings":4,"clients":2})");
}

TEST_F(BackupTest, RestoringABackupGivesTheSameBackupAgain) {
    fillSomeData();
    const QString saved = buildBackupDocument(*app.controller);
    morvane::testing::FilesApp other;
    runTask(restoreBackup(*other.controller, saved));
    // Equal text also proves that the order of records and keys and the form of numbers such as
    // 1500000.5 survive the round trip.
    EXPECT_EQ(buildBackupDocument(*other.controller), saved);
}

TEST_F(BackupTest, RefusedRestoresChangeNothing) {
    fillSomeData();
    const QString before = buildBackupDocument(*app.controller);
    const std::string notOurs = "This is not a Larkmoor backup file.";
    struct Case {
        QString text;
        std::string error;
    };
    // The format must match exactly, so even a trailing space is refused, and the outermost value
    // must be an object. In the counter cases a valid setting or counter precedes the bad one, or
    // the value is a number far beyond any integer; the check after the loop shows that nothing
    // was taken over halfway.
    const std::vector<Case> cases = {
        {R"({"format":"morvane-otherapp-backup","tables":{}})", notOurs},
        {R"({"format":"morvane-larkmoor-backup ","tables":{}})", notOurs},
        {R"({"tables":{}})", notOurs},
        {R"(["morvane-larkmoor-backup"])", notOurs},
        {R"("morvane-larkmoor-backup")", notOurs},
        {R"({"format":"morvane-larkmoor-backup","settings":{"business":"x"},"counters":{"a":1,"b":"7"}})",
         "The backup file holds a counter that is not a number."},
        {R"({"format":"morvane-larkmoor-backup","counters":{"a":1e300}})",
         "The backup file holds a counter that is not a number."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(restoreError(c.text), c.error) << c.text.toStdString();
    // The JSON reader's own description of the fault.
    EXPECT_EQ(restoreError("{not json").rfind("other: [json.exception.parse_error.101] parse error at line 1", 0), 0u);
    EXPECT_EQ(buildBackupDocument(*app.controller), before);
    EXPECT_EQ(documentFile("settings.json"), "<missing>");
}

TEST_F(BackupTest, ARestoreThatCannotBeWrittenWholeWritesNothing) {
    fillSomeData();
    for (const QString name : {"projects", "bookings", "clients"})
        app.controller->database.changed.add(name);
    // Puts known files on disk first, so that the comparison below covers old contents and not
    // just missing files.
    runTask(app.controller->saveChangedDocuments());
    const QByteArray projectsBefore = documentFile("projects.json");
    const QByteArray bookingsBefore = documentFile("bookings.json");
    const QString before = buildBackupDocument(*app.controller);

    // The last table cannot be staged: every table before it stays as it was on disk and in memory.
    ASSERT_TRUE(QDir().mkpath(folder + "/clients.json.json.new"));
    // Leaves out "bookings", which a successful restore would empty; its unchanged file therefore
    // counts as evidence too.
    const QString backup = QStringLiteral(R"({"format":"morvane-larkmoor-backup","tables":{"projects":[{"id":"n1"}],)"
                                          R"("clients":[{"id":"c1","note":"x"}]}})");
    // rfind with position 0 tests for a prefix. The restore after << runs again only if the check
    // fails, to show the full text.
    EXPECT_EQ(restoreError(backup).rfind("other: cannot create", 0), 0u) << restoreError(backup);
    EXPECT_EQ(documentFile("projects.json"), projectsBefore);
    EXPECT_EQ(documentFile("bookings.json"), bookingsBefore);
    // The staged copy of the table that did succeed is removed again, and no journal stays behind
    // that could replay the restore.
    EXPECT_FALSE(QFile::exists(folder + "/projects.json.json.new"));
    EXPECT_FALSE(QFile::exists(folder + "/documents.journal"));
    EXPECT_EQ(buildBackupDocument(*app.controller), before);
    // Saves go on as before once the restore failed.
    app.put("projects", "p2", {{"name", "After"}});
    app.controller->database.changed.add("projects");
    runTask(app.controller->saveChangedDocuments());
    EXPECT_TRUE(documentFile("projects.json").contains("After"));

    // Nesting tens of thousands deep, even in a member the restore ignores, is refused by the reader.
    const QString deep = QStringLiteral(R"({"format":"morvane-larkmoor-backup","extra":)") + QString(50000, u'[') +
                         QString(50000, u']') + u'}';
    EXPECT_EQ(restoreError(deep).rfind("other: [json.exception.parse_error.101]", 0), 0u) << restoreError(deep);
}

TEST_F(BackupTest, BackupsTooLargeToRestoreAreNeitherSavedNorRead) {
    // What a restore takes at most: it stays below a gigabyte of memory at its peak. The decade business
    // (648,000 records, 4.3 million values, 92.5 MB) fits; 5.2 million empty records do not, 3 million do.
    struct Case {
        qint64 bytes, records, values;
        bool fits;
    };
    // The byte limit itself still fits and one byte more does not, even without records. The last
    // row is small in bytes and records and fails on its number of values alone.
    const Case cases[] = {
        {92500000, 648000, 4332400, true},  {15600000, 5200000, 5200000, false}, {9000000, 3000000, 3000000, true},
        {maxBackupBytes, 1000, 2000, true}, {maxBackupBytes + 1, 0, 0, false},   {1000000, 10, 20000000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(backupFitsRestore(c.bytes, c.records, c.values), c.fits) << c.bytes << " " << c.records;

    const std::string refusedRestore = "The backup is too large to restore: a restore reads at most 256 MB and takes "
                                       "at most 1 GB of memory. Nothing was changed.";
    // 5.2 million empty records in 15.6 MB: refused after counting, before a record is built.
    fillSomeData();
    const QString before = buildBackupDocument(*app.controller);
    QByteArray many = R"({"format":"morvane-larkmoor-backup","tables":{"projects":[{})";
    many.reserve(many.size() + 5200000 * 3);
    // The text already holds the first record, so counting from 1 adds 5,199,999 more at three
    // bytes each.
    for (int i = 1; i < 5200000; ++i)
        many.append(",{}");
    many.append("]}}");
    dialogs->pick("many.json", many);
    many.clear();
    QStringList shown;
    runTask(runRestoreAction(*app.controller, [&](const QString& text) { shown << text; }));
    EXPECT_EQ(shown, QStringList{QString::fromStdString(refusedRestore)});
    EXPECT_EQ(buildBackupDocument(*app.controller), before);
    EXPECT_EQ(documentFile("projects.json"), "<missing>");

    // A file larger than a restore reads is refused before it is read.
    dialogs->pick("big.json", "{}");
    // The content is only two bytes long; the reported size alone has to cause the refusal.
    dialogs->reportedSize = maxBackupBytes + 1;
    shown.clear();
    runTask(runRestoreAction(*app.controller, [&](const QString& text) { shown << text; }));
    EXPECT_EQ(shown, QStringList{QString::fromStdString(refusedRestore)});
    EXPECT_EQ(dialogs->readCount, 1); // only the first file was read

    // "Save backup" refuses what a restore would refuse, and offers nothing.
    app.put("clients", "c1", {{"note", std::string(std::size_t(maxBackupBytes), 'x')}});
    try {
        runTask(runBackupAction(*app.controller));
        ADD_FAILURE() << "a backup too large to restore was offered";
    } catch (const UserError& error) {
        EXPECT_EQ(error.message.toStdString(), "The backup would be too large to restore: a restore reads at most "
                                               "256 MB and takes at most 1 GB of memory. Nothing was saved.");
    }
    EXPECT_FALSE(dialogs->savedName.has_value());
}

TEST_F(BackupTest, NoSaveWritesAnOlderTextOverARestoredDocument) {
    // The save thread is held up at its first write, so that the save asked just before the restore still writes
    // while the restore runs.
    std::atomic<bool> heldUp{false};
    DocumentStore::setStepObserver([&](const QString& step) {
        // exchange returns the previous value, so only the first creation of this file sleeps.
        // Later writes of the same document run at full speed.
        if (step == "create projects.json.json.tmp" && !heldUp.exchange(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    const QByteArray restored = R"([{"id":"n1","name":"Bay View II"},{"id":"n2","name":"Second"}])";
    fillSomeData();
    app.controller->database.changed.add("projects");
    // A task starts when its function is called, not when it is waited for. The order of these
    // calls therefore sets up the overlap: a save under way, then the restore, then a second save.
    QCoro::Task<void> before = app.controller->saveChangedDocuments();
    QCoro::Task<void> restoring = restoreBackup(*app.controller, otherBackup);
    // A change made while the restore runs belongs to the database it replaces: its save waits for the restore
    // and then finds nothing changed in the restored one.
    app.put("projects", "late", {{"name", "Late"}});
    app.controller->database.changed.add("projects");
    QCoro::Task<void> during = app.controller->saveChangedDocuments();
    runTask(std::move(restoring));
    runTask(std::move(before));
    runTask(std::move(during));
    DocumentStore::setStepObserver({});
    // Without this the test could pass although the first save never reached the held-up write.
    EXPECT_TRUE(heldUp);
    EXPECT_EQ(documentFile("projects.json"), restored);
    EXPECT_EQ(documentFile("settings.json"), R"({"business":"New Homes"})");
    // The two records of the backup remain; "late" went with the database that was replaced.
    EXPECT_EQ(app.controller->database.recordsOf("projects").size(), 2u);
    EXPECT_TRUE(app.controller->database.changed.empty());

    // Afterwards saves go on as ever.
    app.put("projects", "next", {{"name", "Next"}});
    app.controller->database.changed.add("projects");
    runTask(app.controller->saveChangedDocuments());
    EXPECT_TRUE(documentFile("projects.json").endsWith(R"({"id":"next","name":"Next"}])"));
}

TEST_F(BackupTest, RestoreKeepsElementsWithoutAnIdUnderNewIds) {
    EXPECT_EQ(restoreError(R"({"format":"morvane-larkmoor-backup","tables":{"clients":[{"name":"A"},{"name":"B"},)"
                           R"({"id":12,"name":"C"}]}})"),
              "restored");
    const auto clients = app.controller->database.recordsOf("clients");
    ASSERT_EQ(clients.size(), 3u);
    EXPECT_NE(clients[0].id, clients[1].id);
    EXPECT_FALSE(clients[0].id.isEmpty());
    // A numeric id is kept as its text, while the two records without an id got different new
    // ones.
    EXPECT_EQ(clients[2].id, "12");
}

TEST_F(BackupTest, RestoreActionReadsStrictUtf8AndShowsTheOutcome) {
    EXPECT_EQ(runRestore("backup.json", otherBackup.toUtf8()), QStringList{"Backup restored."});
    EXPECT_EQ(dialogs->openedWith, QStringList{"json"});

    EXPECT_EQ(runRestore("b.json", R"({"format":"nope"})"), QStringList{"This is not a Larkmoor backup file."});
    // Builds "{}" as UTF-16 with its byte order mark, FF FE 7B 00 7D 00. The byte FF cannot occur
    // in UTF-8.
    QByteArray utf16("\xFF\xFE", 2);
    for (const char c : QByteArray("{}"))
        utf16.append(c).append('\0');
    EXPECT_EQ(runRestore("b.json", utf16), QStringList{"The file is not valid UTF-8 text."});
    // E9 is "é" in Latin-1, but in UTF-8 it opens a three-byte sequence, which the quote after it
    // breaks off.
    EXPECT_EQ(runRestore("b.json", "{\"business\":\"Caf\xE9\"}"), QStringList{"The file is not valid UTF-8 text."});

    // Larger than an import may be: a backup of 15 MiB and one byte is read and restored.
    QByteArray large = otherBackup.toUtf8();
    // 15 * 1024 * 1024 + 1 = 15728641. JSON allows white space after the value, so the padding
    // changes only the size.
    large.append(QByteArray(15728641 - large.size(), ' '));
    EXPECT_EQ(runRestore("b.json", large), QStringList{"Backup restored."});

    // No chosen name stands for a cancelled dialog, which ends the action without any message.
    dialogs->openName.reset();
    QStringList shown;
    runTask(runRestoreAction(*app.controller, [&](const QString& text) { shown << text; }));
    EXPECT_TRUE(shown.isEmpty());
}
