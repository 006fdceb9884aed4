/*
 * Drives the record list in an opened window: a test opens it, puts records into the controller's
 * database, calls save(), and picks a list with openList(). It then types, filters or clicks, and
 * compares the titles of the ids the list shows, in their order. Changes made while a list is open
 * must reach it with the search text and scroll position kept. The last tests leave the screen
 * aside and call RecordListFilter directly, comparing a search cut into slices, or gathered on
 * several threads, with the plain one.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include "morvane_core/ui/window_fixture.h"
#include "morvane_core/worker_thread.h"
#include "morvane_records/ui/empty_state_view.h"
#include "morvane_records/ui/record_list_row.h"
#include "morvane_records/ui/record_list_screen.h"

namespace morvane::testing {
namespace {

class RecordListScreenTest : public WindowTest {
protected:
    // Index 1 is the items list and 2 the orders list in these tests. settle() comes before the
    // cast so that the switch of screen is done; a destination showing another kind of screen
    // gives null.
    RecordListScreen* openList(int index) {
        shell()->selectDestination(index);
        settle();
        return qobject_cast<RecordListScreen*>(shell()->currentScreen());
    }

    // Turns the shown ids into titles in the list's own order, so comparisons check order as well
    // as content. Titles are worked out from the database as it stands now, not read from the
    // painted rows.
    QStringList shownTitles(RecordListScreen* list) {
        QStringList titles;
        for (const QString& id : list->shownIds())
            titles << recordTitle(*controller, controller->database.table(list->table.key).find(id));
        return titles;
    }

    // Replaces the whole search text, then sends one key event per character as a user would; an
    // empty text just leaves the box cleared. No settle() follows, so callers that read shownIds()
    // next rely on the search having been applied by then.
    void type(RecordListScreen* list, const QString& text) {
        auto* box = list->findChild<QLineEdit*>(QStringLiteral("searchBox"));
        box->clear();
        QTest::keyClicks(box, text);
    }

    // Null stands both for a view that does not exist and for one that is hidden, so a non-null
    // result means the user really sees the empty state.
    EmptyStateView* emptyState(RecordListScreen* list) {
        auto* view = list->findChild<EmptyStateView*>(QStringLiteral("emptyState"));
        return view && view->isVisible() ? view : nullptr;
    }

    // The values overlap on purpose: two items share "Open" and "Plot", and Beta alone is "Closed"
    // and has no note. Changing them shifts the expected results of most tests that call this.
    void addItems() {
        putRecord(*controller, "items",
                  {{"name", "Alpha plot"}, {"status", "Open"}, {"kind", "Plot"}, {"note", "corner"}});
        putRecord(*controller, "items", {{"name", "Beta shop"}, {"status", "Closed"}, {"kind", "Shop"}});
        putRecord(*controller, "items",
                  {{"name", "Gamma plot"}, {"status", "Open"}, {"kind", "Plot"}, {"note", "two words"}});
    }
};

TEST_F(RecordListScreenTest, ListsInInsertionOrderOrNewestFirst) {
    open();
    addItems();
    // The orders are given amounts only, so their titles are the numbers they receive. OR-0002
    // standing first shows newest-first order, while the items above keep the order they were put
    // in.
    putRecord(*controller, "orders", {{"amount", 1500}});
    putRecord(*controller, "orders", {{"amount", 20}});
    save();
    EXPECT_EQ(shownTitles(openList(1)), (QStringList{"Alpha plot", "Beta shop", "Gamma plot"}));
    EXPECT_EQ(shownTitles(openList(2)), (QStringList{"OR-0002", "OR-0001"}));
}

TEST_F(RecordListScreenTest, SearchFiltersOnEveryKeystrokeByTitleAndDisplayTexts) {
    open();
    addItems();
    save();
    RecordListScreen* list = openList(1);
    auto* box = list->findChild<QLineEdit*>(QStringLiteral("searchBox"));
    EXPECT_EQ(box->placeholderText(), QStringLiteral("Search items"));
    QTest::keyClick(box, 'p');
    EXPECT_EQ(shownTitles(list), (QStringList{"Alpha plot", "Beta shop", "Gamma plot"})); // "shop", "Plot"
    // This key is added to the one before, making "pl". Both plots hold it, while none of Beta's
    // texts ("Beta shop", "Closed", "Shop") does.
    QTest::keyClick(box, 'l');
    EXPECT_EQ(shownTitles(list), (QStringList{"Alpha plot", "Gamma plot"}));

    const struct {
        const char* search;
        QStringList titles;
    } cases[] = {
        {"CLOSED", {"Beta shop"}},                        // a choice's display text, any case
        {"corner", {"Alpha plot"}},                       // a field's display text
        {" ", {"Alpha plot", "Beta shop", "Gamma plot"}}, // titles hold blanks
        {"o w", {"Gamma plot"}},                          // "two words"
        {"plot corner", {}},                              // never across two texts
    };
    // type() clears the box first, so no case depends on the one before. For "plot corner" Alpha
    // holds both words, but in separate texts, hence the empty list.
    for (const auto& c : cases) {
        type(list, QString::fromUtf8(c.search));
        EXPECT_EQ(shownTitles(list), c.titles) << c.search;
    }
}

TEST_F(RecordListScreenTest, NumberedTableWithoutTitleIsFoundByItsNumber) {
    open();
    // Eleven orders get OR-0001 to OR-0011. "OR-000" therefore fits the first nine only, as
    // OR-0010 and OR-0011 have a 1 where the third zero would be.
    for (int i = 0; i < 11; ++i)
        putRecord(*controller, "orders", {{"amount", i}});
    save();
    RecordListScreen* list = openList(2);
    type(list, QStringLiteral("OR-000"));
    EXPECT_EQ(list->shownIds().size(), 9u);
    type(list, QStringLiteral("or-0011"));
    EXPECT_EQ(shownTitles(list), QStringList{"OR-0011"});
}

TEST_F(RecordListScreenTest, FilterOffersTheFirstChoiceFieldOnly) {
    open();
    addItems();
    save();
    RecordListScreen* list = openList(1);
    auto* filter = list->findChild<QComboBox*>(QStringLiteral("filterBox"));
    ASSERT_NE(filter, nullptr);
    QStringList entries;
    for (int i = 0; i < filter->count(); ++i)
        entries << filter->itemText(i);
    // Items have both a status and a kind, yet only the status choices are offered. "All" takes
    // index 0, which puts "Closed" at index 2 for the steps below.
    EXPECT_EQ(entries, (QStringList{"All", "Open", "Closed"}));
    EXPECT_LE(filter->maximumWidth(), 200);

    filter->setCurrentIndex(2);
    // Qt emits activated() only when a user picks an entry, not on setCurrentIndex(), so the test
    // emits it itself to set off the filtering.
    emit filter->activated(2);
    EXPECT_EQ(list->filterValue(), QStringLiteral("Closed"));
    EXPECT_EQ(shownTitles(list), QStringList{"Beta shop"});
    type(list, QStringLiteral("alpha")); // filter and search together
    // Beta is the only closed item and has no "alpha" in it, so the two conditions together leave
    // nothing. The table does hold records, which is why the text is "No matches" and not "No
    // items yet".
    ASSERT_NE(emptyState(list), nullptr);
    EXPECT_EQ(emptyState(list)->title(), QStringLiteral("No matches"));
    EXPECT_EQ(emptyState(list)->message(), QStringLiteral("Try another search."));
    type(list, QString());
    // The search is already empty here, so going back to "All" must bring back all three items.
    emit filter->activated(0);
    EXPECT_EQ(list->shownIds().size(), 3u);

    EXPECT_EQ(openList(2)->findChild<QComboBox*>(QStringLiteral("filterBox")), nullptr); // orders: no choice field
}

TEST_F(RecordListScreenTest, EmptyTableShowsNoWhatYetWhateverTheSearch) {
    open();
    RecordListScreen* list = openList(1);
    // An empty table has to give the same hint with and without a search text: "No matches" would
    // mislead while there is nothing to search.
    for (const char* search : {"", "x"}) {
        type(list, QString::fromLatin1(search));
        ASSERT_NE(emptyState(list), nullptr) << search;
        EXPECT_EQ(emptyState(list)->title(), QStringLiteral("No items yet"));
        EXPECT_EQ(emptyState(list)->message(), QStringLiteral("Add your first one with the New button."));
    }
    // A record added while the screen is open shows at once, the search box untouched.
    type(list, QStringLiteral("alp"));
    addItems();
    save();
    EXPECT_EQ(list->findChild<QLineEdit*>(QStringLiteral("searchBox"))->text(), QStringLiteral("alp"));
    EXPECT_EQ(shownTitles(list), QStringList{"Alpha plot"});
    // The empty state and the list take turns: once a row matches, the first must be hidden and
    // the second visible.
    EXPECT_EQ(emptyState(list), nullptr);
    EXPECT_TRUE(list->findChild<QListView*>(QStringLiteral("recordList"))->isVisible());
}

TEST_F(RecordListScreenTest, SearchFindsChoicesByTheirTranslatedText) {
    QTemporaryDir folder;
    QFile table(folder.filePath(QStringLiteral("de.json")));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write(R"({"Closed": "Geschlossen", "Open": "Offen"})");
    // Closing flushes the buffered text to disk, so that loadLanguage() reads the complete table
    // below.
    table.close();
    platform().translationFolder = folder.path();
    open();
    addItems();
    save();
    RecordListScreen* list = openList(1);
    // The language is loaded after the list was opened, so the search texts have to follow a
    // change of language on a screen that already exists.
    runTask(loadLanguage(QStringLiteral("de")));
    settle();
    type(list, QStringLiteral("geschlossen"));
    EXPECT_EQ(shownTitles(list), QStringList{"Beta shop"});
    // The stored value is still "Closed", but the search goes by what is displayed, now
    // "Geschlossen", so the stored word finds nothing.
    type(list, QStringLiteral("closed"));
    EXPECT_TRUE(list->shownIds().empty());
    // The temporary folder is deleted when the test ends, so the platform must not go on pointing
    // to it. The ASSERT above stands before the folder is set, so an early return there leaves
    // nothing to put back.
    platform().translationFolder = QStringLiteral(":/assets/l10n");
}

TEST_F(RecordListScreenTest, NewButtonRowTapAndMoreMenu) {
    QStringList calls;
    // Both hooks are replaced by recorders that note the action and the table's key. They hold
    // `calls` by reference and finish without suspending, so an entry is there as soon as the hook
    // returns.
    screenHooks().exportTableCsv = [&](QWidget*, AppController&, const TableDefinition& t) -> QCoro::Task<void> {
        calls << "export " + t.key;
        co_return;
    };
    screenHooks().runImportAction = [&](QWidget*, AppController&, const TableDefinition& t) -> QCoro::Task<void> {
        calls << "import " + t.key;
        co_return;
    };
    open();
    addItems();
    save();
    RecordListScreen* list = openList(1);
    auto* newButton = list->findChild<QPushButton*>(QStringLiteral("newButton"));
    EXPECT_EQ(newButton->text(), QStringLiteral("New item"));
    newButton->click();
    settle();
    // Two pages are the one below and the form just opened. The form is closed again so that the
    // same count proves the row tap further down.
    ASSERT_EQ(root->pageCount(), 2);
    EXPECT_EQ(root->topPage()->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(), QStringLiteral("New item"));
    closePage(root->topPage());
    settle();

    auto* view = list->findChild<QListView*>(QStringLiteral("recordList"));
    // visualRect() gives viewport coordinates, so the click has to go to the viewport and not to
    // the view. Row 1 is Beta shop, the second item put in.
    const QRect second = view->visualRect(view->model()->index(1, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    settle();
    ASSERT_EQ(root->pageCount(), 2);
    EXPECT_EQ(root->topPage()->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(),
              QStringLiteral("Item \u00B7 Beta shop"));
    closePage(root->topPage());
    settle();

    auto* more = list->findChild<QToolButton*>(QStringLiteral("moreButton"));
    EXPECT_EQ(more->toolTip(), QStringLiteral("More"));
    QStringList entries;
    for (QAction* action : more->menu()->actions()) {
        entries << action->text();
        EXPECT_TRUE(action->isEnabled());
        action->trigger();
    }
    EXPECT_EQ(entries, (QStringList{"Import from CSV or Excel", "Export CSV"}));
    // The calls come in the order of the menu entries, which shows that each entry runs its own
    // hook, with the items table passed along.
    EXPECT_EQ(calls, (QStringList{"import items", "export items"}));
}

TEST_F(RecordListScreenTest, RowSummaryJoinsListedFieldsAndColumnsAndDropsEmptyParts) {
    open();
    const Record a = putRecord(*controller, "items", {{"name", "Alpha"}, {"status", "Closed"}, {"note", "corner"}});
    const Record b = putRecord(*controller, "items", {{"name", "Bare"}});
    const Record o = putRecord(*controller, "orders", {{"amount", 1500}});
    // tables[0] is items and tables[1] is orders. The status goes to the badge and is not repeated
    // in the summary, which leaves "corner" alone there.
    const RecordRowContent first = recordRowContent(*controller, definition.tables[0], a);
    EXPECT_EQ(first.title, QStringLiteral("Alpha"));
    EXPECT_EQ(first.summary, QStringLiteral("corner"));
    ASSERT_TRUE(first.badge.has_value());
    EXPECT_EQ(first.badge->text, QStringLiteral("Closed"));
    const RecordRowContent bare = recordRowContent(*controller, definition.tables[0], b);
    // With neither a note nor a status there is no leftover separator in the summary, and no badge
    // at all rather than one with an empty text.
    EXPECT_TRUE(bare.summary.isEmpty());
    EXPECT_FALSE(bare.badge.has_value());
    EXPECT_EQ(recordRowContent(*controller, definition.tables[1], o).summary, QStringLiteral("Total: Rs 1,500"));
}

TEST_F(RecordListScreenTest, SearchFollowsChangedRecordsAndTheTitlesTheyReferTo) {
    open();
    const Record alpha = putRecord(*controller, "items", {{"name", "Alpha plot"}});
    putRecord(*controller, "orders", {{"amount", 10}, {"item", toUtf8(alpha.id)}});
    Record second = putRecord(*controller, "orders", {{"amount", 20}});
    save();
    RecordListScreen* list = openList(2);
    // The order stores only the item's id; "alpha" is found because the search covers the title of
    // the record referred to.
    type(list, QStringLiteral("alpha"));
    EXPECT_EQ(shownTitles(list), QStringList{"OR-0001"});

    // The referred record is renamed: the order is found by the new title only.
    Record renamed = alpha;
    // The copy keeps alpha's id, so putting it replaces the item and the order's reference still
    // holds. The order itself is not touched, yet its search text has to change.
    renamed.values["name"] = "Omega plot";
    controller->database.putRecord(renamed);
    save();
    EXPECT_TRUE(list->shownIds().empty());
    type(list, QStringLiteral("omega"));
    EXPECT_EQ(shownTitles(list), QStringList{"OR-0001"});

    // A listed record changed in place, and one added, while the search is shown.
    second.values["item"] = toUtf8(alpha.id);
    controller->database.putRecord(second);
    putRecord(*controller, "orders", {{"amount", 30}, {"item", toUtf8(alpha.id)}});
    save();
    // OR-0002 now matches through its new reference and OR-0003 is new, so both join without any
    // further typing, newest first.
    EXPECT_EQ(shownTitles(list), (QStringList{"OR-0003", "OR-0002", "OR-0001"}));
    controller->database.removeRecord(second);
    save();
    EXPECT_EQ(shownTitles(list), (QStringList{"OR-0003", "OR-0001"}));

    // Money shown with the settings' decimals is searched as shown.
    type(list, QStringLiteral("30.00"));
    EXPECT_TRUE(list->shownIds().empty());
    // No record changes here, only a setting: the third order's amount goes from being shown
    // without decimals to "30.00", so the texts must be gathered anew for settings too.
    controller->database.settings["decimals"] = 2;
    save();
    EXPECT_EQ(shownTitles(list), QStringList{"OR-0003"});
}

TEST_F(RecordListScreenTest, RefreshKeepsTheReadingPosition) {
    open(1280, 600);
    for (int i = 0; i < 60; ++i)
        putRecord(*controller, "items", {{"name", "Item " + std::to_string(i)}});
    save();
    RecordListScreen* list = openList(1);
    auto* bar = list->findChild<QListView*>(QStringLiteral("recordList"))->verticalScrollBar();
    // The range must reach well past 900, or setValue() would clamp the position and the checks
    // below would compare the wrong number.
    ASSERT_GT(bar->maximum(), 1000);
    bar->setValue(900);
    save(); // same rows
    EXPECT_EQ(bar->value(), 900);
    putRecord(*controller, "items", {{"name", "One more"}});
    save(); // the rows change under the reader
    // Items are listed in insertion order, so the new row lands at the end, below the reader, and
    // the position must stay exactly as it was.
    EXPECT_EQ(bar->value(), 900);
}

TEST_F(RecordListScreenTest, RowsAtTheNarrowestWindowFitTheListWithoutScrollingSideways) {
    open(360, 720);
    addItems();
    save();
    RecordListScreen* list = openList(1);
    auto* view = list->findChild<QListView*>(QStringLiteral("recordList"));
    // Without a row, visualRect() would give an empty rectangle, and the checks of its right and
    // left edges would pass while showing nothing.
    ASSERT_GT(view->model()->rowCount(), 0);
    // A row wider than the list would put its badge out of sight behind a sideways scroll.
    const QRect row = view->visualRect(view->model()->index(0, 0));
    EXPECT_LE(row.right(), view->viewport()->rect().right());
    EXPECT_GE(row.left(), 0);
    // The row must also fill the list, with two pixels of tolerance, so a row that fits merely by
    // being too narrow fails.
    EXPECT_GE(row.width(), view->viewport()->width() - 2);
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
}

TEST(StatusBadgeTest, StaysWithin130WideAndTwoLines) {
    QFont font = statusBadgeFont(QApplication::font());
    const QFontMetrics metrics(font);
    const QSize shortBadge = statusBadgeSize(font, QStringLiteral("Active"));
    EXPECT_LT(shortBadge.width(), 130);
    // The height is the text lines plus 8 pixels. With a line height of 14, one line gives 22 and
    // two lines give 36; the tolerances leave room for rounding.
    EXPECT_NEAR(shortBadge.height(), metrics.height() + 8, 1);
    const QSize longBadge =
        statusBadgeSize(font, QStringLiteral("A badge text that is far too long to fit on two lines of the pill"));
    EXPECT_LE(longBadge.width(), 130);
    EXPECT_NEAR(longBadge.height(), 2 * metrics.height() + 8, 2);
}

} // namespace
} // namespace morvane::testing

namespace morvane::testing {
namespace {

TEST_F(RecordListScreenTest, SearchInSlicesFindsWhatTheWholeSearchFindsAndStartsAgainOnAChange) {
    open();
    for (int i = 0; i < 300; ++i)
        putRecord(*controller, "items", {{"name", "Item " + std::to_string(i)}, {"status", "Open"}, {"kind", "Plot"}});
    RecordListFilter filter(*controller, tableByKey(controller->definition, "items"));
    const std::vector<QString> before = filter.matching("item 1", "");
    EXPECT_EQ(before.size(), 111u); // 1, 10-19, 100-199

    filter.startSearch("item 1", "");
    // The generation is noted right after the start, so a different value later shows that the
    // search began again.
    const std::uint64_t started = filter.generation();
    int slices = 0;
    // No time at all: each slice stops at its first check.
    while (!filter.continueSearch(std::chrono::milliseconds(0))) {
        // The counter passes 2 only once, so a single record is added in the middle of the search.
        // There is no save(): the filter must notice the change in the database itself.
        if (++slices == 2)
            putRecord(*controller, "items", {{"name", "Item 1 added"}, {"status", "Open"}, {"kind", "Plot"}});
    }
    EXPECT_GT(slices, 2);
    EXPECT_NE(filter.generation(), started);
    const std::vector<QString> sliced = filter.found();
    // The 111 from before plus "Item 1 added". Going on with the old pass could miss the record or
    // leave the result out of step with the whole search below.
    EXPECT_EQ(sliced.size(), 112u);
    EXPECT_EQ(sliced, filter.matching("item 1", ""));
}

// A large list's texts are gathered on several threads at the first search; what it finds is what one thread
// finds, through references and money as shown, and changes after it are followed as before.
TEST_F(RecordListScreenTest, TextsGatheredSideBySideFindWhatOneThreadFinds) {
    open();
    // Kept relative to the filter's own threshold, so the table stays large enough for gathering
    // on several threads if that number changes.
    const std::size_t count = RecordListFilter::sideBySideGathering + 500;
    std::vector<Record> items;
    for (std::size_t i = 0; i < 40; ++i)
        items.push_back(putRecord(*controller, "items", {{"name", "Item " + std::to_string(i)}, {"kind", "Plot"}}));
    // Orders refer to the 40 items in turn: order i belongs to item i % 40, so orders 1, 41 and 81
    // all point to items[1].
    for (std::size_t i = 0; i < count; ++i)
        putRecord(*controller, "orders", {{"amount", double(i) + 0.5}, {"item", toUtf8(items[i % items.size()].id)}});
    const TableDefinition& orders = tableByKey(controller->definition, "orders");
    const QStringList searches{"item 1", "item 39", "or-0", "1,000", "zzz"};

    setSliceThreadLimit(1);
    std::vector<std::vector<QString>> alone;
    // A new filter for each search gathers its texts from scratch on one thread, whereas the
    // single filter below gathers once and reuses them.
    for (const QString& search : searches)
        alone.push_back(RecordListFilter(*controller, orders).matching(search, ""));
    setSliceThreadLimit(4);
    RecordListFilter filter(*controller, orders);
    std::vector<std::vector<QString>> sideBySide;
    for (const QString& search : searches)
        sideBySide.push_back(filter.matching(search, ""));
    setSliceThreadLimit(0);
    EXPECT_EQ(sideBySide, alone);
    // Two empty results would be equal as well, so one search must find something and "zzz" must
    // find nothing.
    EXPECT_FALSE(alone[0].empty());
    EXPECT_TRUE(alone[4].empty());

    // A renamed item after the gathering: its orders are found by the new title only.
    Record renamed = items[1];
    renamed.values["name"] = "Renamed one";
    controller->database.putRecord(renamed);
    // Counts the orders with i % 40 == 1. For 1002 orders that is 25 full rounds plus order 1001,
    // so 26; for 1001 the extra order belongs to item 0, so 25.
    EXPECT_EQ(filter.matching("renamed one", "").size(), count / 40 + (count % 40 > 1 ? 1 : 0));
    EXPECT_TRUE(filter.gatherSome(std::chrono::seconds(10)));
    // Letters past ASCII are found whatever their case, as the search text is lower-cased.
    renamed.values["name"] = "Élan Ürün 1";
    controller->database.putRecord(renamed);
    // The orders still refer to the same item by its id, so the count is the same as after the
    // first renaming.
    EXPECT_EQ(filter.matching(QString::fromUtf8("ÉLAN ÜRÜN 1"), "").size(), count / 40 + (count % 40 > 1 ? 1 : 0));
}

} // namespace
} // namespace morvane::testing
