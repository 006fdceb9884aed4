/*
 * Checks how the navigation shell turns the app definition into entries, picks a layout from the
 * window's width and swaps the screen when an entry is selected. Changes to the definition or the
 * screen hooks made before open() shape the first build, while those made later show after save(),
 * which refreshes the window. With the fixture's definition the entries are Dashboard, Items,
 * Orders, Reports and Settings, so the indexes used here run from 0 to 4.
 */
#include <QLineEdit>
#include <QToolButton>

#include "brackwell/definition.h"
#include "morvane_records/ui/dashboard_screen.h"
#include "morvane_records/ui/record_list_screen.h"
#include "window_fixture.h"

namespace morvane::testing {
namespace {

using NavigationShellTest = WindowTest;

QStringList labels(NavigationShell* shell) {
    QStringList list;
    for (const auto& d : shell->navigationDestinations())
        list << d.label;
    return list;
}

TEST_F(NavigationShellTest, LayoutFollowsTheWidthAndKeepsTheSelection) {
    open(1280);
    shell()->selectDestination(2);
    // Kept to compare the pointer later: a change of layout must leave the very same screen in
    // place, not an equal new one.
    Page* screen = shell()->currentScreen();
    // The widths lie on both sides of each bound: 899 is the last with the drawer, 900 to 1199
    // give the rail, and 1200 is the first with the extended rail. The last two steps jump between
    // drawer and extended rail without passing the plain rail.
    const struct {
        int width;
        NavigationLayout layout;
    } cases[] = {{899, NavigationLayout::drawer}, {900, NavigationLayout::rail},
                 {1199, NavigationLayout::rail},  {1200, NavigationLayout::extendedRail},
                 {640, NavigationLayout::drawer}, {1500, NavigationLayout::extendedRail}};
    for (const auto& c : cases) {
        resizeTo(c.width);
        // Stops here if the window did not take the width, as the layout would then be checked
        // against the wrong one.
        ASSERT_EQ(shell()->width(), c.width);
        EXPECT_EQ(shell()->currentLayout(), c.layout) << c.width;
        const bool drawer = c.layout == NavigationLayout::drawer;
        EXPECT_EQ(find<QWidget>(QStringLiteral("navigationRail"))->isVisible(), !drawer) << c.width;
        EXPECT_EQ(find<QWidget>(QStringLiteral("drawerButton"))->isVisible(), drawer) << c.width;
        EXPECT_EQ(shell()->selectedIndex(), 2) << c.width;
        EXPECT_EQ(shell()->currentScreen(), screen) << c.width;
    }
    resizeTo(1000);
    auto* entry = find<NavigationItem>(QStringLiteral("railEntry_table:orders"));
    EXPECT_TRUE(entry->isChecked());
    // At 1000 the rail is the narrow one, below 120; the extended one at 1200 is wider than 200.
    EXPECT_LT(find<QWidget>(QStringLiteral("navigationRail"))->width(), 120);
    resizeTo(1200);
    EXPECT_GT(find<QWidget>(QStringLiteral("navigationRail"))->width(), 200);
}

TEST_F(NavigationShellTest, InstallmentDefinitionGivesItsEntriesInOrder) {
    // Must come before open(), which builds the shell from this definition.
    definition = brackwell::appDefinition();
    open();
    EXPECT_EQ(labels(shell()), (QStringList{"Dashboard", "Projects", "Inventory", "Bookings", "Receipts", "Clients",
                                            "Dealers", "Reports", "Settings"}));
}

TEST_F(NavigationShellTest, WithoutReportsSettingsFollowsTheLastTableAndHiddenTablesHaveNoEntry) {
    definition.reports.clear();
    open();
    EXPECT_EQ(labels(shell()), (QStringList{"Dashboard", "Items", "Orders", "Settings"}));
    EXPECT_EQ(find<QWidget>(QStringLiteral("railEntry_reports")), nullptr);
    // The table "notes" is in the definition but hidden, so it has no entry in the rail.
    EXPECT_EQ(find<QWidget>(QStringLiteral("railEntry_table:notes")), nullptr);
}

TEST_F(NavigationShellTest, ASelectionThatNoLongerExistsShowsTheDashboard) {
    open();
    shell()->selectDestination(4); // Settings
    EXPECT_EQ(shell()->currentDestinationId(), QStringLiteral("settings"));
    definition.reports.clear();
    definition.tables.pop_back();
    definition.tables.pop_back(); // only "items" is left: Dashboard, Items, Settings
    save();
    // Settings still exists, now at index 2, but the selection does not move along with it: index
    // 4 lies past the end of three entries, so the shell goes back to 0.
    EXPECT_EQ(shell()->selectedIndex(), 0);
    EXPECT_NE(qobject_cast<DashboardScreen*>(shell()->currentScreen()), nullptr);
}

TEST_F(NavigationShellTest, DrawerEntryClosesTheDrawerThenSelects) {
    open(800);
    ASSERT_EQ(shell()->currentLayout(), NavigationLayout::drawer);
    QTest::mouseClick(find<QToolButton>(QStringLiteral("drawerButton")), Qt::LeftButton);
    settle();
    ASSERT_TRUE(shell()->drawerOpen());
    auto* entry = find<NavigationItem>(QStringLiteral("drawerEntry_table:items"));
    ASSERT_NE(entry, nullptr);
    entry->click();
    settle();
    EXPECT_FALSE(shell()->drawerOpen());
    EXPECT_EQ(shell()->selectedIndex(), 1);
    EXPECT_TRUE(find<NavigationItem>(QStringLiteral("drawerEntry_table:items"))->isChecked());
    shell()->openDrawer();
    // Escape goes to the overlay that covers the shell; it closes the drawer and leaves the
    // selection as it was.
    QTest::keyClick(find<QWidget>(QStringLiteral("navigationDrawerOverlay")), Qt::Key_Escape);
    EXPECT_FALSE(shell()->drawerOpen());
    EXPECT_EQ(shell()->selectedIndex(), 1);
    // Widening closes nothing that is open and keeps the entry.
    resizeTo(1300);
    EXPECT_EQ(shell()->selectedIndex(), 1);
}

TEST_F(NavigationShellTest, AnotherTablesEntryOpensAFreshListScreen) {
    open();
    shell()->selectDestination(1);
    auto* search = shell()->currentScreen()->findChild<QLineEdit*>(QStringLiteral("searchBox"));
    QTest::keyClicks(search, QStringLiteral("abc"));
    save();
    EXPECT_EQ(search->text(), QStringLiteral("abc")); // a refresh keeps what is typed
    shell()->selectDestination(2);
    // Coming back from another table gives a list with an empty search, so the earlier search box
    // is not read again after this.
    shell()->selectDestination(1);
    settle();
    auto* list = qobject_cast<RecordListScreen*>(shell()->currentScreen());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->searchText().isEmpty());
}

TEST_F(NavigationShellTest, FixedEntriesShowInstalledScreensOrPlaceholders) {
    screenHooks().reportsScreen = nullptr; // as if the records engine had not installed it
    int built = 0;
    // Set before open() as well, so that the shell finds it when the entry is selected. The
    // counter tells a refresh from a second build.
    screenHooks().settingsScreen = [&](AppController&) {
        ++built;
        auto* page = new Page;
        page->setObjectName(QStringLiteral("settingsScreen"));
        return page;
    };
    open();
    shell()->selectDestination(3);
    EXPECT_EQ(shell()->currentScreen()->objectName(), QStringLiteral("placeholderScreen"));
    shell()->selectDestination(4);
    EXPECT_EQ(shell()->currentScreen()->objectName(), QStringLiteral("settingsScreen"));
    save();
    EXPECT_EQ(built, 1); // refreshed, not built again
}

} // namespace
} // namespace morvane::testing
