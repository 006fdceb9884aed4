/*
 * Takes imported tables on into the database: cells become typed field values, records get
 * numbers, and the outcome is saved and reported. The fixture offers two ways in: import() calls
 * importRows directly and gives the counts, while runAction() goes through the picked file and
 * collects what the user would be shown. Refusal and cancelling must leave nothing behind, which
 * is why those tests look at the records, the counter and the set of changed documents. The last
 * tests act between the turns of a long import.
 */
#include <gtest/gtest.h>

#include <limits>

#include <QFile>
#include <QSignalSpy>
#include <QTimer>

#include "morvane_core/detached_task.h"
#include "morvane_core/document_store.h"

#include "morvane_records/import/import_rows.h"
#include "morvane_records/record_values.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_platform.h"
#include "support/files_fixture.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/zip_builder.h"

using namespace morvane;
using morvane::testing::runTask;

namespace {

class ImportRowsTest : public ::testing::Test {
protected:
    // The fixed day is the default booking date the tests expect, and the support folder is reset
    // so that documents saved by an earlier test do not reach this one. p1 and p2 have the same
    // name apart from case, so a lookup shows which of two matches is taken.
    void SetUp() override {
        morvane::testing::resetFakeSupportFolder();
        dialogs = morvane::testing::installFakeFileDialogs();
        morvane::testing::setTestToday(QDate(2026, 3, 1));
        app.put("projects", "p1", {{"name", "Acme Tower"}});
        app.put("projects", "p2", {{"name", "acme tower"}});
        app.put("projects", "p3", {{"name", "Bay View"}});
    }
    // The clock belongs to the shared platform object, so the fixed day would otherwise carry over
    // into later tests.
    void TearDown() override { morvane::platform().clock = morvane::systemClockMicros; }

    ImportOutcome import(const QString& table, const QString& csv) {
        return runTask(importRows(*app.controller, app.table(table), ImportFileReader(csv.toUtf8(), "rows.csv")));
    }
    std::vector<Record> records(const QString& table) { return app.controller->database.recordsOf(table); }

    // Runs the list screen's action on a picked file and gives what the message bar showed.
    QStringList runAction(const QString& table, const QString& name, const QByteArray& bytes) {
        dialogs->pick(name, bytes);
        QStringList shown;
        runTask(runImportAction(*app.controller, app.table(table), [&](const QString& text) { shown << text; }));
        return shown;
    }

    morvane::testing::FilesApp app;
    std::shared_ptr<morvane::testing::FakeFileDialogs> dialogs;
};

} // namespace

TEST_F(ImportRowsTest, ConvertsCellsByFieldType) {
    // Columns are found whatever their case and punctuation, and Other, which belongs to no field,
    // is ignored. Dates are read day first, so 05/03/2024 is 5 March, and 31/04/2024 is no day at
    // all. Amounts lose the currency text and the thousands comma, brackets make them negative,
    // and a count without a number gives 0.
    const ImportOutcome outcome =
        import("bookings", "Project,client name,PRICE,Booking date,Status,Fully Paid,Unit no.,Count,Other\n"
                           "ACME TOWER,Ann,\"Rs 1,250.50\",05/03/2024,Someday,Yes,A-1,abc,x\n"
                           "Bay View,Bob,(300),31/04/2024,Active,no,,12.5%,y\n"
                           "bay view,,,,,TRUE,,,\n");
    EXPECT_EQ(outcome.stored, 3);
    EXPECT_TRUE(outcome.rowMessages.isEmpty());
    const auto stored = records("bookings");
    ASSERT_EQ(stored.size(), 3u);
    // ACME TOWER matches both p1 and p2; the first one is taken, and its id is stored rather than
    // the name.
    EXPECT_EQ(stored[0].values, Json({{"booked", "2024-03-05"},
                                      {"status", "Someday"},
                                      {"project", "p1"},
                                      {"client", "Ann"},
                                      {"price", 1250.5},
                                      {"paid", true},
                                      {"unit", "A-1"},
                                      {"count", 0.0},
                                      {"number", "BK-0001"}}));
    // A date that gives nothing keeps the field's default.
    EXPECT_EQ(recordText(stored[1], "booked"), "2026-03-01");
    EXPECT_EQ(recordNumber(stored[1], "price"), -300);
    EXPECT_EQ(recordText(stored[1], "project"), "p3");
    EXPECT_EQ(stored[1].values["paid"], false);
    EXPECT_EQ(recordNumber(stored[1], "count"), 12.5);
    // An empty cell leaves a field without a default out of the record, while the empty status
    // below takes its default.
    EXPECT_FALSE(stored[1].values.contains("unit"));
    EXPECT_EQ(stored[2].values["paid"], true);
    EXPECT_EQ(recordText(stored[2], "status"), "Active");
}

TEST_F(ImportRowsTest, ReadsToggleCells) {
    import("bookings", "Project,Fully paid\nAcme Tower,Yes\nAcme Tower,TRUE\nAcme Tower,1\nAcme Tower,y\n"
                       "Acme Tower,no\nAcme Tower,0\nAcme Tower,x\nAcme Tower,yes please\n");
    QStringList paid;
    for (const Record& record : records("bookings"))
        paid << recordText(record, "paid");
    // The cell as a whole must be a yes word, so yes please counts as false just as x does.
    EXPECT_EQ(paid, (QStringList{"true", "true", "true", "true", "false", "false", "false", "false"}));
}

TEST_F(ImportRowsTest, NumbersStoredRowsAndSkipsRowsWithoutRequiredValues) {
    app.controller->database.setCounter("bookings", 7);
    const ImportOutcome outcome =
        import("bookings", "Project,Client\nAcme Tower,a\nNowhere,b\nBay View,c\nbay view,d\n");
    EXPECT_EQ(outcome.stored, 3);
    EXPECT_EQ(outcome.rowMessages, QStringList{"Skipped a row with a missing required value."});
    QStringList numbers;
    for (const Record& record : records("bookings"))
        numbers << recordText(record, "number");
    // The skipped row Nowhere uses up no number: the counter at 7 gives 8, 9 and 10 without a gap.
    EXPECT_EQ(numbers, (QStringList{"BK-0008", "BK-0009", "BK-0010"}));
    EXPECT_EQ(*app.controller->database.counter("bookings"), 10);
}

TEST_F(ImportRowsTest, AnImportTheTableCouldNotStoreIsRefusedBeforeAnythingIsStored) {
    // A table just under what one document may hold.
    app.controller->database.setCounter("bookings", 7);
    // The filler text stays this many bytes under the limit. The record's other text uses part of
    // that, and what is left holds one more booking but not three.
    const std::size_t room = 200;
    app.controller->database.putRecord(
        Record{"bookings",
               "big",
               {{"project", "p1"}, {"client", std::string(std::size_t(DocumentStore::maxDocumentBytes) - room, 'x')}}});
    // Saving first empties the set of changed documents, so that the check for an empty set below
    // speaks about the import alone.
    runTask(app.controller->saveChangedDocuments());
    ASSERT_LE(app.controller->tableDocumentBytes("bookings"), DocumentStore::maxDocumentBytes);
    ASSERT_TRUE(QFile::exists(app.controller->store.documentPath("bookings.json")));

    const QString message =
        "The bookings would take more than 256 MB, the most one table can hold. Nothing was changed.";
    EXPECT_EQ(runAction("bookings", "rows.csv", "Project,Client\nAcme Tower,a\nBay View,b\nBay View,c\n"),
              QStringList{message});
    EXPECT_EQ(records("bookings").size(), 1u);
    EXPECT_EQ(*app.controller->database.counter("bookings"), 7);
    EXPECT_TRUE(app.controller->database.changed.empty());

    // One row still fits.
    EXPECT_EQ(import("bookings", "Project,Client\nAcme Tower,a\n").stored, 1);
    EXPECT_EQ(recordText(records("bookings").back(), "number"), "BK-0008");
}

// Numbers that would pass the largest one are refused whole, as a single new record's is.
TEST_F(ImportRowsTest, RowsThatWouldNumberPastTheLargestNumberAreRefusedAndNothingIsStored) {
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    // Leaves two numbers free. Three rows would need largest + 1, which a 64-bit integer cannot
    // hold, and the two rows that would fit are not stored either.
    app.controller->database.setCounter("bookings", largest - 2);
    const QString message = "No record number can follow BK-9223372036854775807: the numbering is at its highest.";
    EXPECT_EQ(runAction("bookings", "rows.csv", "Project,Client\nAcme Tower,a\nBay View,b\nBay View,c\n"),
              QStringList{message});
    EXPECT_TRUE(records("bookings").empty());
    EXPECT_EQ(*app.controller->database.counter("bookings"), largest - 2);
    EXPECT_TRUE(app.controller->database.changed.empty());

    // Two rows still fit, the last taking the largest number.
    EXPECT_EQ(import("bookings", "Project,Client\nAcme Tower,a\nBay View,b\n").stored, 2);
    EXPECT_EQ(recordText(records("bookings").back(), "number"), "BK-9223372036854775807");
}

TEST_F(ImportRowsTest, MatchesColumnsByNormalisedLabelOrKey) {
    FieldDefinition field;
    field.key = "unit";
    field.label = "Unit No";
    // The label Unit No is normalised to unitno, as the headers are. When there are headers for
    // both the key and the label, the one equal to the key is taken here, and a suffix or a longer
    // word is no match.
    EXPECT_EQ(headerForField(field, {"x", "unitno", "unitno_2"}), QString("unitno"));
    EXPECT_EQ(headerForField(field, {"unit", "unitno"}), QString("unit"));
    EXPECT_FALSE(headerForField(field, {"unitno_2", "units"}).has_value());
}

TEST_F(ImportRowsTest, ActionShowsTheOutcomeOnceAndSavesOnce) {
    // Counts the controller's signal, which must come once for the whole import and not once per
    // stored row.
    QSignalSpy saves(app.controller.get(), &AppController::changed);
    const QStringList shown = runAction("clients", "clients.csv", "Name,Phone\nAnn,123\n,456\nBob,\n  ,789\n");
    // Two rows lack a name, one of them having only blanks there, yet the message is given once.
    // Bob's missing phone does not matter.
    EXPECT_EQ(shown, QStringList{"Imported 2 clients. Skipped a row with a missing required value."});
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(records("clients").size(), 2u);
    EXPECT_EQ(dialogs->openedWith, (QStringList{"csv", "tsv", "txt", "xlsx"}));

    // A header that matches nothing: every row lacks the required name.
    EXPECT_EQ(runAction("clients", "c.csv", "Foo\n1\n2\n"),
              QStringList{"Imported 0 clients. Skipped a row with a missing required value."});
    // ... while a table without required fields stores rows of defaults.
    EXPECT_EQ(runAction("projects", "p.csv", "Foo\n1\n2\n"), QStringList{"Imported 2 projects."});
    EXPECT_EQ(records("projects").size(), 5u);
}

TEST_F(ImportRowsTest, ActionShowsReadingFailuresAndStoresNothing) {
    struct Case {
        QString name;
        QByteArray bytes;
        QString message;
    };
    morvane::testing::ZipEntry encrypted{"xl/workbook.xml", "<workbook/>", 8, 1, {}, {}};
    const std::vector<Case> cases = {
        {"empty.csv", "", "The file is empty."},
        {"old.xls", "abc", "Old .xls files are not supported. Save the file as .xlsx or .csv."},
        {"header.csv", "Name\n", "The file needs a header row and at least one data row."},
        {"locked.xlsx", morvane::testing::buildZip({encrypted}), "Password-protected XLSX files are not supported."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runAction("clients", c.name, c.bytes), QStringList{c.message});
    EXPECT_TRUE(records("clients").empty());
    EXPECT_TRUE(app.controller->database.changed.empty());

    dialogs->pick("big.csv", "Name\nAnn\n");
    // One byte over 15 * 1024 * 1024, reported by the fake for a file of a few bytes.
    dialogs->reportedSize = 15728641;
    QStringList shown;
    runTask(runImportAction(*app.controller, app.table("clients"), [&](const QString& text) { shown << text; }));
    EXPECT_EQ(shown, QStringList{"The file is larger than 15 MB."});

    // Cancelling shows nothing.
    dialogs->openName.reset();
    shown.clear();
    runTask(runImportAction(*app.controller, app.table("clients"), [&](const QString& text) { shown << text; }));
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(ImportRowsTest, ImportsTheSameFileTwiceAsNewRecords) {
    import("clients", "Name\nAnn\n");
    import("clients", "Name\nAnn\n");
    const auto stored = records("clients");
    ASSERT_EQ(stored.size(), 2u);
    // Imported rows are not matched with existing records by name, so the ids are what tells the
    // two apart.
    EXPECT_NE(stored[0].id, stored[1].id);
}

TEST_F(ImportRowsTest, ACancelledReadingStoresAndShowsNothing) {
    dialogs->pick("clients.csv", "Name\nAmina\nBilal\n");
    QStringList shown;
    bool asked = false;
    // Cancelled as the reading starts, as the progress dialog's Cancel does it.
    const ShowLongWork cancelAtOnce = [&](const QString& label, std::shared_ptr<WorkProgress> progress) {
        asked = !label.isEmpty();
        progress->cancel();
        return std::shared_ptr<void>();
    };
    runTask(runImportAction(
        *app.controller, app.table("clients"), [&](const QString& text) { shown << text; }, cancelAtOnce));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(records("clients").empty());
    EXPECT_TRUE(app.controller->database.changed.empty());
}

namespace {

// Many numbered bookings naming a project: enough rows that turning them into records takes several turns.
QByteArray manyBookings(int count) {
    // Client and price follow the index, so the rows differ. Bay View is the fixture's p3, and it
    // has to exist because a row whose required project is not found is skipped.
    QByteArray csv = "Project,Client Name,Price\n";
    for (int i = 0; i < count; ++i)
        csv += "Bay View,Client " + QByteArray::number(i) + "," + QByteArray::number(1000 + i) + "\n";
    return csv;
}

constexpr int manyRows = 20000;

} // namespace

// Cancel while the rows are being stored, as the storing dialog's Cancel does it between two turns: nothing is
// stored, numbered, marked or shown.
TEST_F(ImportRowsTest, ACancelWhileStoringStoresNothing) {
    for (const bool atOnce : {true, false}) {
        SCOPED_TRACE(atOnce ? "cancelled at once" : "cancelled between turns");
        app.controller->database.setCounter("bookings", 7);
        dialogs->pick("bookings.csv", manyBookings(manyRows));
        QStringList labels, shown;
        const ShowLongWork cancelStoring = [&](const QString& label, std::shared_ptr<WorkProgress> progress) {
            labels << label;
            if (label == QStringLiteral("Storing the records…")) {
                // Cancelling inside the callback acts as soon as the storing is announced. The
                // timer of 0 ms fires only once the import gives control back to the event loop,
                // so that cancel arrives with the storing already under way.
                if (atOnce)
                    progress->cancel();
                else
                    QTimer::singleShot(0, [progress] { progress->cancel(); });
            }
            return std::shared_ptr<void>();
        };
        runTask(runImportAction(
            *app.controller, app.table("bookings"), [&](const QString& text) { shown << text; }, cancelStoring));
        EXPECT_EQ(labels, QStringList({QStringLiteral("Reading the file…"), QStringLiteral("Storing the records…")}));
        EXPECT_TRUE(shown.isEmpty());
        EXPECT_TRUE(records("bookings").empty());
        EXPECT_EQ(app.controller->database.counter("bookings"), 7);
        EXPECT_TRUE(app.controller->database.changed.empty());
        EXPECT_FALSE(QFile::exists(app.controller->store.documentPath("bookings.json")));
    }
}

// The storing reports how far it got; a sync pass asked for meanwhile waits until every record is stored and
// saved, and a change made meanwhile (here a booking numbered by hand) has the rows made again against it.
TEST_F(ImportRowsTest, StoringReportsProgressHoldsSyncAndFollowsAChangeMadeMeanwhile) {
    int passes = 0;
    std::size_t storedAtPass = 0;
    bool savedAtPass = false;
    // The seams switch sync on and replace the pass with one that notes what is in the database
    // and on disk when it runs.
    AppControllerSeams seams;
    seams.syncOn = [] { return true; };
    seams.syncPass = [&]() -> QCoro::Task<void> {
        ++passes;
        storedAtPass = records("bookings").size();
        savedAtPass = QFile::exists(app.controller->store.documentPath("bookings.json"));
        co_return;
    };
    // The seams are given at construction, so a new controller takes the place of the fixture's,
    // and the project is put again for its database.
    app.controller = std::make_unique<AppController>(app.definition, seams);
    app.put("projects", "p3", {{"name", "Bay View"}});
    auto progress = std::make_shared<WorkProgress>();
    // Fires when the import returns to the event loop, so the sync request and the booking made by
    // hand fall into the middle of it; progress above 0 confirms that.
    QTimer::singleShot(0, [&] {
        EXPECT_GT(progress->permille(), 0);
        runDetached(app.controller->runSyncNow(), {}, "a sync pass");
        // Numbered while the import runs: the imported rows take the numbers after it.
        app.put("bookings", "hand", {{"number", "BK-0001"}});
        // The counter has to agree with BK-0001, so that the next number given out is BK-0002.
        app.controller->database.setCounter("bookings", 1);
    });
    const ImportOutcome outcome = runTask(importRows(*app.controller, app.table("bookings"),
                                                     ImportFileReader(manyBookings(manyRows), "rows.csv"), progress));
    ASSERT_EQ(outcome.stored, manyRows);
    EXPECT_FALSE(outcome.cancelled);
    // Gives a pass that is still queued behind the import its turn before the counts are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(passes, 1);
    // The 20000 imported rows and the one made by hand: the pass saw the finished import, not a
    // part of it.
    EXPECT_EQ(storedAtPass, std::size_t(manyRows) + 1);
    EXPECT_TRUE(savedAtPass);
    const std::vector<Record> stored = records("bookings");
    // The booking made by hand comes first, so the imported ones start at index 1 and run from
    // BK-0002 to BK-20001.
    EXPECT_EQ(recordText(stored[1], "number"), QStringLiteral("BK-0002"));
    EXPECT_EQ(recordText(stored.back(), "number"), QStringLiteral("BK-%1").arg(manyRows + 1));
    EXPECT_EQ(recordText(stored.back(), "project"), QStringLiteral("p3"));
    EXPECT_EQ(app.controller->database.counter("bookings"), manyRows + 1);
}
