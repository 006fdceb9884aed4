#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include "morvane_core/document_store.h"
#include "morvane_records/backup.h"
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
        morvane::testing::setTestToday(QDate(2026, 3, 1));
    }
    void TearDown() override { morvane::platform().clock = morvane::systemClockMicros; }

    void fillSomeData() {
        app.controller->database.settings = {{"business", "Old Estates"}, {"decimals", 2}};
        app.controller->database.setCounter("bookings", 3);
        app.put("projects", "p1", {{"name", "Acme Tower"}, {"city", "Lahore"}});
        app.put("bookings", "b1", {{"number", "BK-0003"}, {"project", "p1"}, {"price", 1500000.5}});
    }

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

    QStringList runRestore(const QString& name, const QByteArray& bytes) {
        dialogs->pick(name, bytes);
        QStringList shown;
        runTask(runRestoreAction(*app.controller, [&](const QString& text) { shown << text; }));
        return shown;
    }

    // The store keeps a document named "projects.json" in the file "projects.json.json".
    QByteArray documentFile(const QString& name) const {
        QFile file(folder + "/" + name + ".json");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    morvane::testing::FilesApp app;
    QString folder;
    std::shared_ptr<morvane::testing::FakeFileDialogs> dialogs;
};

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
    EXPECT_EQ(*dialogs->savedBytes,
              QByteArray(R"({"format":"morvane-larkmoor-backup","version":1,)"
                         R"("settings":{"business":"Old Estates","decimals":2},"counters":{"bookings":3},)"
                         R"("tables":{"projects":[{"id":"p1","name":"Acme Tower","city":"Lahore"}],)"
                         R"("bookings":[{"id":"b1","number":"BK-0003","project":"p1","price":1500000.5}],)"
                         R"("clients":[]}})"));
    dialogs->cancelSave = true;
    EXPECT_FALSE(runTask(saveBackupBytes("x.json", "{}")));
}

TEST_F(BackupTest, RestoreReplacesEverythingAndWritesEveryDocument) {
    fillSomeData();
    QSignalSpy notified(app.controller.get(), &AppController::changed);
    EXPECT_EQ(restoreError(otherBackup), "restored");
    RecordDatabase& database = app.controller->database;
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
    EXPECT_EQ(notified.count(), 1);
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
    runTask(app.controller->saveChangedDocuments());
    const QByteArray projectsBefore = documentFile("projects.json");
    const QByteArray bookingsBefore = documentFile("bookings.json");
    const QString before = buildBackupDocument(*app.controller);

    // The last table is too large for the store: every table before it stays as it was on disk and in memory.
    const QString tooLarge = QStringLiteral(R"({"format":"morvane-larkmoor-backup","tables":{"projects":[{"id":"n1"}],)"
                                            R"("clients":[{"id":"c1","note":")") +
                             QString(int(DocumentStore::maxDocumentBytes), u'x') + QStringLiteral(R"("}]}})");
    EXPECT_EQ(restoreError(tooLarge),
              "The clients would take more than 256 MB, the most one table can hold. Nothing was changed.");
    EXPECT_EQ(documentFile("projects.json"), projectsBefore);
    EXPECT_EQ(documentFile("bookings.json"), bookingsBefore);
    EXPECT_EQ(buildBackupDocument(*app.controller), before);

    // Nesting tens of thousands deep, even in a member the restore ignores, is refused by the reader.
    const QString deep = QStringLiteral(R"({"format":"morvane-larkmoor-backup","extra":)") + QString(50000, u'[') +
                         QString(50000, u']') + u'}';
    EXPECT_EQ(restoreError(deep).rfind("other: [json.exception.parse_error.101]", 0), 0u) << restoreError(deep);
    EXPECT_EQ(buildBackupDocument(*app.controller), before);
}

TEST_F(BackupTest, RestoreKeepsElementsWithoutAnIdUnderNewIds) {
    EXPECT_EQ(restoreError(R"({"format":"morvane-larkmoor-backup","tables":{"clients":[{"name":"A"},{"name":"B"},)"
                           R"({"id":12,"name":"C"}]}})"),
              "restored");
    const auto clients = app.controller->database.recordsOf("clients");
    ASSERT_EQ(clients.size(), 3u);
    EXPECT_NE(clients[0].id, clients[1].id);
    EXPECT_FALSE(clients[0].id.isEmpty());
    EXPECT_EQ(clients[2].id, "12");
}

TEST_F(BackupTest, RestoreActionReadsStrictUtf8AndShowsTheOutcome) {
    EXPECT_EQ(runRestore("backup.json", otherBackup.toUtf8()), QStringList{"Backup restored."});
    EXPECT_EQ(dialogs->openedWith, QStringList{"json"});

    EXPECT_EQ(runRestore("b.json", R"({"format":"nope"})"), QStringList{"This is not a Larkmoor backup file."});
    QByteArray utf16("\xFF\xFE", 2);
    for (const char c : QByteArray("{}"))
        utf16.append(c).append('\0');
    EXPECT_EQ(runRestore("b.json", utf16), QStringList{"The file is not valid UTF-8 text."});
    EXPECT_EQ(runRestore("b.json", "{\"business\":\"Caf\xE9\"}"), QStringList{"The file is not valid UTF-8 text."});

    // The size limit: exactly 15 MiB is read, one byte more is refused before reading.
    QByteArray exact = otherBackup.toUtf8();
    exact.append(QByteArray(15728640 - exact.size(), ' '));
    EXPECT_EQ(runRestore("b.json", exact), QStringList{"Backup restored."});
    EXPECT_EQ(runRestore("b.json", exact + ' '), QStringList{"The file is larger than 15 MB."});

    dialogs->openName.reset();
    QStringList shown;
    runTask(runRestoreAction(*app.controller, [&](const QString& text) { shown << text; }));
    EXPECT_TRUE(shown.isEmpty());
}
