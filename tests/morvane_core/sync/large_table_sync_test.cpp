/*
 * Pushes a table whose document is larger than 8 MiB from one device to another, then sends a
 * single edit back the other way and checks it after a reload.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "support/run_task.h"
#include "sync_fixture.h"

using namespace morvane;
using namespace morvane::testing;

namespace {

class LargeTableSyncTest : public SyncServiceTest {};

TEST_F(LargeTableSyncTest, aTablePastEightMebibytesSyncsToAnotherDevice) {
    const QString password = QStringLiteral("shared secret");
    Device office;
    RecordDatabase& db = office.app().database;
    const std::string note(900, 'n');
    // The notes alone come to 9,500 × 900 = 8,550,000 bytes, just over the 8,388,608 that the size
    // check below asks for.
    for (int i = 0; i < 9500; ++i)
        db.putRecord(Record{"clients", QStringLiteral("c%1").arg(i),
                            Json{{"name", "Client " + std::to_string(i)}, {"note", note}}});
    runTask(office.app().saveChangedDocuments());
    EXPECT_GT(QFile(office.app().store.documentPath("clients.json")).size(), 8 * 1024 * 1024);
    office.turnOn(password);

    Device home;
    home.turnOn(password);
    home.sync();
    EXPECT_EQ(home.snapshot(), office.snapshot());
    // What arrived is in the other device's documents too.
    home.reload();
    EXPECT_EQ(home.app().database.table("clients").size(), 9500u);

    // A change after the first exchange travels alone and lands in the large document.
    home.put("clients", "c17", {{"name", "Client 17, moved"}});
    // Home has to push before office syncs, or office would find nothing to pull.
    home.sync();
    office.sync();
    office.reload();
    EXPECT_EQ(office.app().database.table("clients").find("c17")->values["name"], "Client 17, moved");
}

} // namespace
