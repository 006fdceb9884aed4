// A backup of a decade of business (bench/large_business.h) saved, restored into a fresh data folder and read
// back from there: equal record for record. At a tenth of the size in the sanitizers' build, where the whole
// decade would take minutes.
#include <gtest/gtest.h>

#include "bench/large_business.h"
#include "brackwell/definition.h"
#include "morvane_core/app_controller.h"
#include "morvane_records/backup.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_platform.h"
#include "support/run_task.h"

using namespace morvane;
using morvane::testing::runTask;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Also serves as a flag: the check on the backup's size in bytes runs only when this is 1, because
// it is stated for the undivided sizes.
constexpr int scaleDown = 10;
#else
constexpr int scaleDown = 1;
#endif

// Points the platform's global hook at a folder until it is replaced again. The path is captured
// by value, since the hook outlives the argument.
void useSupportFolder(const QString& path) {
    platform().applicationSupportFolder = [path]() -> std::optional<QString> { return path; };
}

// Walks the tables of the definition and compares them in iteration order, so a changed order
// counts as a difference. A failed ASSERT leaves only this function, skipping the remaining
// tables.
void expectSameBusiness(AppController& expected, AppController& actual) {
    EXPECT_EQ(actual.database.settings, expected.database.settings);
    EXPECT_EQ(actual.database.counters, expected.database.counters);
    for (const TableDefinition& table : expected.definition.tables) {
        const TableMap& want = expected.database.table(table.key);
        const TableMap& got = actual.database.table(table.key);
        ASSERT_EQ(got.size(), want.size()) << table.key.toStdString();
        // Pointers into the expected table, valid only while that database is left unchanged. The
        // size check above keeps the index i within this list.
        std::vector<const Record*> wanted;
        want.forEach([&](const Record& record) { wanted.push_back(&record); });
        // Differences are counted and reported once per table, so a broken restore does not print
        // a failure for each record.
        std::size_t i = 0, unequal = 0;
        got.forEach([&](const Record& record) {
            if (!(record == *wanted[i++])) ++unequal;
        });
        EXPECT_EQ(unequal, 0u) << table.key.toStdString();
    }
}

} // namespace

TEST(LargeBackup, ADecadeOfBusinessIsRestoredRecordForRecord) {
    const QString root = morvane::testing::resetFakeSupportFolder();
    const auto supportFolder = platform().applicationSupportFolder;
    // Puts the platform hook back on leaving the test, also when an ASSERT returns early;
    // otherwise later tests would keep using this folder.
    struct Restore {
        std::function<std::optional<QString>()> folder;
        ~Restore() { platform().applicationSupportFolder = folder; }
    } restoreFolder{supportFolder};
    auto dialogs = morvane::testing::installFakeFileDialogs();
    const QDate today(2026, 6, 15);
    bench::LargeBusinessSize size;
    for (int* count :
         {&size.projects, &size.units, &size.clients, &size.dealers, &size.bookings, &size.receipts, &size.transfers})
        *count /= scaleDown;
    bench::writeLargeBusiness(root + "/office/larkmoor", today, size);

    useSupportFolder(root + "/office");
    AppController office(brackwell::appDefinition());
    runTask(office.loadDocuments());
    // Makes sure the business was really loaded, since an empty office would match an empty
    // restore.
    ASSERT_EQ(office.database.table("payments").size(), std::size_t(size.receipts));
    runTask(runBackupAction(office));
    ASSERT_TRUE(dialogs->savedBytes.has_value());
    if (scaleDown == 1) {
        EXPECT_GT(dialogs->savedBytes->size(), 90000000);
    }

    // From here on the office controller is only read from memory, as the expected side.
    useSupportFolder(root + "/fresh");
    {
        // The block ends this controller before the folder is opened again, so the last comparison
        // rests on what was written to disk.
        AppController fresh(brackwell::appDefinition());
        dialogs->pick("larkmoor-backup-2026-06-15.json", *dialogs->savedBytes);
        QStringList shown;
        runTask(runRestoreAction(fresh, [&](const QString& text) { shown << text; }));
        // Exactly one message is expected; an error text or a second message fails here.
        ASSERT_EQ(shown, QStringList{"Backup restored."});
        expectSameBusiness(office, fresh);
    }
    // What was written is what was restored.
    AppController reopened(brackwell::appDefinition());
    runTask(reopened.loadDocuments());
    expectSameBusiness(office, reopened);
}
