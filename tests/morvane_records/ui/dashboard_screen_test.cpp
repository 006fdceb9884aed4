/*
 * Opens a test window and checks the dashboard as a user meets it: the welcome block of an empty
 * database, the sample data button, the tile grid and the list cards. A test that needs its own
 * figures, lists or tables changes the definition before open(); later changes go into the
 * database and are followed by save(), after which the screen is expected to be up to date.
 * Widgets are found by object name, so renaming one breaks the tests. The column arithmetic is
 * tested on its own, without a window.
 */
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "morvane_core/ui/window_fixture.h"
#include "morvane_records/ui/dashboard_screen.h"
#include "morvane_records/ui/empty_state_view.h"
#include "morvane_records/ui/record_list_row.h"

namespace morvane::testing {
namespace {

class DashboardScreenTest : public WindowTest {
protected:
    // Asks the shell afresh at each call and gives null when another kind of screen is showing,
    // which is why the first test asserts on it before use.
    DashboardScreen* dashboard() { return qobject_cast<DashboardScreen*>(shell()->currentScreen()); }

    // Figures that count the items, and a list of the first `listed` items.
    void withFigures(int count) {
        // Cleared first so that count is the exact number of tiles, whatever figures the
        // definition already had.
        definition.dashboardFigures.clear();
        for (int i = 0; i < count; ++i) {
            // Figure 0 alone gets a colour; the rest carry nullopt, so a tile without a colour can
            // be tested too.
            definition.dashboardFigures.push_back({QStringLiteral("Figure %1").arg(i),
                                                   [](RecordDatabase& db, const MoneyFormatter&) {
                                                       // Read from the database at the time of the call, so
                                                       // every figure shows the same number, "0" while no
                                                       // item is stored.
                                                       return QString::number(db.table(QStringLiteral("items")).size());
                                                   },
                                                   i == 0 ? std::optional<QColor>(QColor(Qt::green)) : std::nullopt});
        }
    }
};

// The welcome follows what the database holds now and is no one-time greeting: a single note hides
// it, and removing that note brings it back.
TEST_F(DashboardScreenTest, WelcomeUntilAnyTableHoldsARecord) {
    open();
    ASSERT_NE(dashboard(), nullptr);
    EXPECT_TRUE(dashboard()->showsWelcome());
    auto* welcome = find<QWidget>(QStringLiteral("welcomeBlock"));
    EXPECT_EQ(welcome->findChild<EmptyStateView*>()->title(), QStringLiteral("Welcome to Larkmoor"));
    EXPECT_EQ(welcome->findChild<EmptyStateView*>()->message(), QStringLiteral("Test business."));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("startOwnButton"))->text(), QStringLiteral("Start with my own records"));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("sampleDataButton"))->text(), QStringLiteral("Try with sample data"));

    // A record in a table without its own entry is a record all the same.
    const Record note = putRecord(*controller, "notes", {{"text", "hello"}});
    save();
    EXPECT_FALSE(dashboard()->showsWelcome());
    controller->database.removeRecord(note);
    save();
    EXPECT_TRUE(dashboard()->showsWelcome());
}

TEST_F(DashboardScreenTest, SampleDataRemovesTheWelcome) {
    open();
    find<QPushButton>(QStringLiteral("sampleDataButton"))->click();
    // The documents are written on the save thread; the welcome goes once they are on disk.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // Settled in each round of the wait, because the end of the save has to be handled on this
        // thread before the screen can change. qWaitFor gives up after its default time, so a
        // write that does not finish fails the test instead of hanging it.
        settle();
        return !dashboard()->showsWelcome();
    }));
    EXPECT_FALSE(dashboard()->showsWelcome());
    EXPECT_EQ(controller->database.table(QStringLiteral("items")).size(), 1u);
    // Saved, every table of the definition included.
    EXPECT_TRUE(QFile::exists(controller->store.documentPath(QStringLiteral("notes.json"))));
}

TEST_F(DashboardScreenTest, SampleDataThatCannotBeSavedSaysSo) {
    open();
    // A file where the data folder's documents would go: nothing can be written there.
    const QString folder = controller->store.dataFolder();
    // The folder has to go first, since no file can be created under a name that a directory still
    // holds.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    // Opening for writing is enough to create the file; it stays empty, as its presence alone
    // blocks the path.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    find<QPushButton>(QStringLiteral("sampleDataButton"))->click();
    QLabel* bar = nullptr;
    // The documents are written on the save thread: until its failure is back.
    for (int i = 0; i < 500 && !bar; ++i) {
        // Up to 500 rounds of 5 ms, about two and a half seconds plus the settling, and left as
        // soon as the label exists.
        settle();
        bar = shell()->findChild<QLabel*>(QStringLiteral("messageBarText"));
        if (!bar) QTest::qWait(5);
    }
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->text().startsWith(QStringLiteral("Could not save "))) << bar->text().toStdString();
    // Takes the blocking file away so that the path is not left occupied.
    QFile::remove(folder);
}

TEST_F(DashboardScreenTest, StartWithMyOwnRecordsOpensTheFirstTable) {
    definition.tables.insert(definition.tables.begin(), definition.tables[2]); // a hidden table comes first
    open();
    find<QPushButton>(QStringLiteral("startOwnButton"))->click();
    settle();
    // The hidden table takes no place among the destinations: items is still at index 1 although
    // it now comes second in the definition.
    EXPECT_EQ(shell()->selectedIndex(), 1);
    EXPECT_EQ(shell()->currentDestinationId(), QStringLiteral("table:items"));
}

TEST(DashboardTileColumnsTest, ColumnsByWidthAndCount) {
    // The cases sit on the limits. At 700 there are two columns, one pixel more allows up to four.
    // Five tiles at 701 take three columns, giving rows of 3 and 2 instead of 4 and a lone 1,
    // while three tiles do not spread over four columns even at 1400.
    const struct {
        int width, tiles, columns;
    } cases[] = {{701, 4, 4}, {701, 5, 3}, {1400, 8, 4}, {1400, 3, 3}, {700, 4, 2}, {400, 5, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(dashboardTileColumns(c.width, c.tiles), c.columns) << c.width << "/" << c.tiles;
}

TEST_F(DashboardScreenTest, TilesFlowInRowsThatFillTheWidth) {
    withFigures(5);
    open(1280);
    DashboardTileGrid* grid = dashboard()->tileGrid();
    const auto tiles = grid->tileViews();
    ASSERT_EQ(tiles.size(), 5u);
    // Five tiles in three columns: tiles 0 to 2 share the first row and tile 3 starts the second.
    EXPECT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(tiles[0]->y(), tiles[2]->y());
    EXPECT_GT(tiles[3]->y(), tiles[2]->y());
    // QRect::right() is left + width - 1, so a tile that ends flush with the grid has right()
    // equal to width() - 1.
    EXPECT_EQ(tiles[2]->geometry().right(), grid->width() - 1);
    // The same off-by-one again: a tile from 0 with width 100 has right() 99, and a neighbour at
    // 108 gives 108 - 99 - 1 = 8, the gap.
    EXPECT_EQ(tiles[1]->x() - tiles[0]->geometry().right() - 1, 8);
    EXPECT_EQ(tiles[0]->tile().label, QStringLiteral("Figure 0"));
    EXPECT_EQ(tiles[0]->tile().value, QStringLiteral("0"));
    EXPECT_FALSE(tiles[1]->tile().colour.has_value());

    // The grid and tile pointers from before the resize are used after it, so resizing has to move
    // the existing tiles and not build new ones.
    resizeTo(640);
    EXPECT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(tiles[0]->y(), tiles[1]->y());
    EXPECT_GT(tiles[2]->y(), tiles[1]->y());
}

TEST_F(DashboardScreenTest, ValuesTooWideAreScaledDownNeverUp) {
    definition.dashboardFigures = {
        {QStringLiteral("Short"), [](RecordDatabase&, const MoneyFormatter&) { return QStringLiteral("7"); }, {}},
        {QStringLiteral("Long"),
         [](RecordDatabase&, const MoneyFormatter&) { return QStringLiteral("Rs 123,456,789,012,345,678"); },
         {}},
    };
    open(640);
    const auto tiles = dashboard()->tileGrid()->tileViews();
    // A short value keeps its normal size although there is room to spare.
    EXPECT_DOUBLE_EQ(tiles[0]->valueScale(), 1.0);
    EXPECT_LT(tiles[1]->valueScale(), 1.0);
    EXPECT_GT(tiles[1]->valueScale(), 0.0);
}

TEST_F(DashboardScreenTest, ListCardShowsEightRowsThenAndNMore) {
    definition.dashboardLists = {{QStringLiteral("Open items"), QStringLiteral("Nothing open."),
                                  [](RecordDatabase& db) {
                                      // The pointers refer to the records that forEach hands out,
                                      // so they are good only as long as those records stay in
                                      // place.
                                      std::vector<const Record*> items;
                                      db.table(QStringLiteral("items")).forEach(
                                          [&](const Record& item) { items.push_back(&item); });
                                      return items;
                                  }}};
    open();
    auto* emptyText = find<QLabel>(QStringLiteral("listEmptyText"));
    EXPECT_TRUE(emptyText->isVisible());
    EXPECT_EQ(emptyText->text(), QStringLiteral("Nothing open."));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("listCard"))->isVisible());
    EXPECT_EQ(find<QLabel>(QStringLiteral("listHeading"))->text(), QStringLiteral("Open items"));

    // Eight rows are the limit: 8 records need no extra line, 9 leave 9 - 8 = 1 and 20 leave 20 -
    // 8 = 12.
    const struct {
        int records;
        int rows;
        const char* more;
    } cases[] = {{8, 8, nullptr}, {9, 8, "and 1 more"}, {20, 8, "and 12 more"}};
    // Carried from case to case, so the rounds add 8, 1 and 11 records to those already there.
    int have = 0;
    for (const auto& c : cases) {
        for (; have < c.records; ++have)
            putRecord(*controller, "items", {{"name", QStringLiteral("Item %1").arg(have).toStdString()}});
        save();
        // Looked up again in each round, so the test does not depend on the card outliving a save.
        auto* card = find<QWidget>(QStringLiteral("listCard"));
        EXPECT_TRUE(card->isVisible());
        EXPECT_FALSE(find<QLabel>(QStringLiteral("listEmptyText"))->isVisible());
        EXPECT_EQ(card->findChildren<RecordListRow*>().size(), c.rows) << c.records;
        auto* more = card->findChild<QLabel*>(QStringLiteral("moreLine"));
        if (c.more) {
            ASSERT_NE(more, nullptr) << c.records;
            EXPECT_EQ(more->text(), QString::fromLatin1(c.more));
        } else {
            EXPECT_EQ(more, nullptr) << c.records;
        }
    }
    // A tap on a row opens that record.
    auto* row = find<QWidget>(QStringLiteral("listCard"))->findChildren<RecordListRow*>().at(2);
    QTest::mouseClick(row, Qt::LeftButton);
    settle();
    // Two pages: the shell and the detail page on top of it. Row 2, counted from 0, is "Item 2",
    // so the rows keep the order of the list.
    ASSERT_EQ(root->pageCount(), 2);
    EXPECT_EQ(root->topPage()->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(),
              QStringLiteral("Item \u00B7 Item 2"));
}

} // namespace
} // namespace morvane::testing
