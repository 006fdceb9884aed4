#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "morvane_core/app_controller.h"
#include "morvane_core/document_texts.h"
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

TEST(DocumentPieces, joinsPlainAndCompressedPiecesAndRefusesADamagedOne) {
    std::string rows;
    // Appended piece by piece: GCC 12 takes `const char* + std::string&&` for an overlapping copy (-Wrestrict).
    for (int i = 0; i < 20000; ++i) {
        if (i) rows += ',';
        rows += toJson(receipt(i)).dump();
    }
    DocumentPieces document;
    document.pieces = {TextPiece::plain("["), TextPiece::packed(rows), TextPiece::packed(""), TextPiece::plain("]")};
    EXPECT_TRUE(document.pieces[1]->compressed);
    EXPECT_LT(document.pieces[1]->bytes.size(), rows.size() / 3);
    EXPECT_EQ(document.size(), qint64(rows.size() + 2));
    EXPECT_EQ(document.joined().toStdString(), "[" + rows + "]");

    // A compressed text that does not expand to its length must not be written as if it did.
    TextPiece damaged = *document.pieces[1];
    damaged.size += 1;
    document.pieces[1] = std::make_shared<const TextPiece>(damaged);
    EXPECT_THROW(document.joined(), std::runtime_error);
}

// A large table is put in its map while later parts are still being read; a row without an id, and every row
// after it, waits for its new id, which follows the running sequence in table order.
TEST_F(LargeDocumentsTest, rowsWithoutAnIdInALargeTableGetNewIdsInTableOrder) {
    QDir().mkpath(folder);
    std::string payments = "[";
    for (int i = 0; i < 40000; ++i) {
        Json row = toJson(receipt(i));
        if (i == 30000) row.erase("id");
        if (i == 30001) row["id"] = "p5"; // the same id again: the later values in the first place
        if (i) payments += ',';
        payments += row.dump();
    }
    payments += "]";
    for (const auto& [name, text] : {std::pair{"payments", payments}, {"bookings", R"([{"id":"b1"},{"x":1}])"}}) {
        QFile file(folder + "/" + name + ".json.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), qint64(text.size()));
    }
    auto controller = std::make_unique<AppController>(definition);
    runTask(controller->loadDocuments());
    const std::vector<Record> rows = controller->database.recordsOf("payments");
    ASSERT_EQ(rows.size(), 39999u);
    EXPECT_EQ(rows[5].id, "p5");
    EXPECT_EQ(rows[5].values["number"], "RV-30001");
    EXPECT_EQ(rows[29999].id, "p29999");
    EXPECT_EQ(rows[30000].values["number"], "RV-30000");
    EXPECT_EQ(rows[30001].id, "p30002");
    const QString bookingId = controller->database.recordsOf("bookings")[1].id;
    ASSERT_EQ(rows[30000].id.size(), 11);
    EXPECT_EQ(rows[30000].id.back(), u'0'); // the first id of the sequence, for the first table
    EXPECT_EQ(bookingId.left(10), rows[30000].id.left(10));
    EXPECT_EQ(bookingId.back(), u'1');
    EXPECT_EQ(controller->database.changed.list(), (QStringList{"payments", "bookings"}));
}

// Texts made a few blocks at a time come out as the whole document made at once, also after a change between two
// steps (its block is made again).
TEST(DocumentTexts, textsMadeAFewBlocksAtATimeGiveTheWholeDocument) {
    TableMap table;
    const auto client = [](int n, const std::string& name) {
        return Record{QStringLiteral("clients"), QStringLiteral("c%1").arg(n), Json{{"name", name}, {"n", n}}};
    };
    for (int n = 0; n < int(5 * TableMap::slotsPerBlock + 7); ++n)
        table.put(client(n, "first"));
    const auto plain = [&] {
        Json rows = Json::array();
        table.forEach([&](const Record& record) { rows.push_back(toJson(record)); });
        return QByteArray::fromStdString(compactJson(rows));
    };
    DocumentTexts texts;
    int steps = 1;
    while (!texts.prepare(QStringLiteral("clients"), table, 2)) {
        if (steps++ == 1) table.put(client(3, "changed between two steps"));
    }
    EXPECT_EQ(steps, 4); // six blocks, one of them made twice
    EXPECT_EQ(texts.tableDocument(QStringLiteral("clients"), table).joined(), plain());
    EXPECT_TRUE(texts.prepare(QStringLiteral("clients"), table, 2)); // nothing left to make
}
