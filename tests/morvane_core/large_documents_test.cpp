#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "morvane_core/app_controller.h"
#include "support/fake_platform.h"
#include "support/run_task.h"

using namespace morvane;
using morvane::testing::resetFakeSupportFolder;
using morvane::testing::runTask;

namespace {

AppDefinition receiptsDefinition() {
    AppDefinition definition;
    definition.slug = "larkmoor";
    for (const char* key : {"payments", "bookings"}) {
        TableDefinition table;
        table.key = key;
        table.pluralTitle = table.singularTitle = key;
        definition.tables.push_back(table);
    }
    return definition;
}

Record receipt(int i) {
    return Record{"payments", QStringLiteral("p%1").arg(i),
                  Json{{"booking", "b" + std::to_string(i % 500)},
                       {"amount", 69444.5 + i},
                       {"date", "2025-01-02"},
                       {"method", "Bank transfer"},
                       {"number", "RV-" + std::to_string(i)},
                       {"ref", "TX-" + std::to_string(i * 7)}}};
}

class LargeDocumentsTest : public ::testing::Test {
protected:
    void SetUp() override { folder = resetFakeSupportFolder() + "/larkmoor"; }

    QByteArray fileBytes(const QString& documentName) const {
        QFile file(folder + "/" + documentName + ".json");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // The document the records make: what the store has always written for them.
    static QByteArray expectedDocument(const AppController& controller, const QString& table) {
        Json rows = Json::array();
        const_cast<AppController&>(controller).database.table(table).forEach([&](const Record& record) {
            rows.push_back(toJson(record));
        });
        return QByteArray::fromStdString(rows.dump());
    }

    AppDefinition definition = receiptsDefinition();
    QString folder;
};

TEST_F(LargeDocumentsTest, aTablePastEightMebibytesSavesAndReloads) {
    auto controller = std::make_unique<AppController>(definition);
    for (int i = 0; i < 80000; ++i)
        controller->database.putRecord(receipt(i));
    runTask(controller->saveChangedDocuments());
    const QByteArray saved = fileBytes("payments.json");
    EXPECT_GT(saved.size(), 8 * 1024 * 1024);
    EXPECT_EQ(saved, expectedDocument(*controller, "payments"));

    // A change in the middle, one at the end and a removal: only their blocks are written again.
    controller->database.putRecord(Record{"payments", "p40000", Json{{"amount", 1}, {"note", "caf\xc3\xa9"}}});
    controller->database.putRecord(receipt(90000));
    controller->database.removeRecord(receipt(3));
    runTask(controller->saveChangedDocuments());
    EXPECT_EQ(fileBytes("payments.json"), expectedDocument(*controller, "payments"));

    auto reloaded = std::make_unique<AppController>(definition);
    runTask(reloaded->loadDocuments());
    ASSERT_EQ(reloaded->database.table("payments").size(), 80000u);
    EXPECT_EQ(reloaded->database.table("payments").records(), controller->database.table("payments").records());
    EXPECT_TRUE(reloaded->database.changed.empty());
    // Saved again unchanged after the load, it is byte for byte what was read.
    reloaded->database.changed.add("payments");
    runTask(reloaded->saveChangedDocuments());
    EXPECT_EQ(fileBytes("payments.json"), expectedDocument(*controller, "payments"));
}

TEST_F(LargeDocumentsTest, savesRacingLaterChangesLoseNothing) {
    auto controller = std::make_unique<AppController>(definition);
    for (int i = 0; i < 20000; ++i)
        controller->database.putRecord(receipt(i));
    runTask(controller->saveChangedDocuments());

    // Three saves, each started while the one before is still being written; none is awaited until the last.
    std::vector<QCoro::Task<void>> saves;
    for (int i = 1; i <= 3; ++i) {
        controller->database.putRecord(receipt(100000 + i));
        controller->database.nextNumber("payments", "RV-");
        saves.push_back(controller->saveChangedDocuments());
    }
    // A change after the last save began: in memory, marked, and in no document yet.
    controller->database.putRecord(receipt(100004));
    for (auto& save : saves)
        runTask(std::move(save));

    EXPECT_EQ(controller->database.changed.list(), QStringList{"payments"});
    controller->database.changed.take();
    const QByteArray written = fileBytes("payments.json");
    EXPECT_EQ(fileBytes("counters.json"),
              QByteArray(R"({"payments":)") + QByteArray::number(*controller->database.counter("payments")) + "}");
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(written.contains(QStringLiteral("\"p%1\"").arg(100000 + i).toUtf8())) << i;
    EXPECT_FALSE(written.contains("\"p100004\""));
    auto reloaded = std::make_unique<AppController>(definition);
    runTask(reloaded->loadDocuments());
    EXPECT_EQ(reloaded->database.table("payments").size(), 20003u);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{"counters.json.json", "payments.json.json"}));
}

} // namespace
