#include <QLabel>
#include <QTableWidget>

#include "morvane_core/ui/window_fixture.h"
#include "morvane_records/ui/report_table_view.h"

namespace morvane::testing {
namespace {

using ReportTableViewTest = WindowTest;

TEST(IsNumericColumnTest, OneNumberMakesAColumnNumeric) {
    const std::vector<std::vector<Cell>> rows = {
        {QStringLiteral("a"), QStringLiteral("x")},
        {QStringLiteral("b"), 4.0, QDate(2024, 3, 5)},
        {QStringLiteral("c")},
    };
    EXPECT_FALSE(isNumericColumn(rows, 0));
    EXPECT_TRUE(isNumericColumn(rows, 1));
    EXPECT_FALSE(isNumericColumn(rows, 2)); // a date is not a number
    EXPECT_FALSE(isNumericColumn(rows, 3)); // no row reaches it
    EXPECT_FALSE(isNumericColumn({}, 0));
}

TEST_F(ReportTableViewTest, NoRowsShowsNothingToShowEvenWithTotals) {
    open();
    ReportTable table;
    table.header = {QStringLiteral("Name")};
    table.totals = std::vector<Cell>{QStringLiteral("Total")};
    ReportTableView view(*controller, table);
    EXPECT_EQ(view.findChild<QTableWidget*>(), nullptr);
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("reportNothing"))->text(), QStringLiteral("Nothing to show yet."));
}

TEST_F(ReportTableViewTest, CellsFollowTheScreensFormatting) {
    open();
    ReportTable table;
    table.header = {QStringLiteral("Name"), QStringLiteral("Paid"), QStringLiteral("Count"), QStringLiteral("On")};
    table.moneyColumns = {1};
    table.rows = {
        {QStringLiteral("Alpha"), 1500.0, 1500.0, QDate(2024, 3, 5), QStringLiteral("extra")},
        {QStringLiteral("Beta")},
    };
    table.totals = std::vector<Cell>{QStringLiteral("Total"), 1500.0};
    ReportTableView view(*controller, table);
    auto* grid = view.findChild<QTableWidget*>(QStringLiteral("reportGrid"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->columnCount(), 4); // the extra cell is not shown
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("Rs 1,500"));
    EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("1,500"));
    EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("05 Mar 2024"));
    EXPECT_EQ(grid->item(1, 1)->text(), QString());
    EXPECT_TRUE(grid->item(0, 1)->textAlignment() & Qt::AlignRight);
    EXPECT_FALSE(grid->item(0, 0)->textAlignment() & Qt::AlignRight);
    EXPECT_TRUE(grid->item(2, 0)->font().bold());
    EXPECT_EQ(grid->item(2, 1)->text(), QStringLiteral("Rs 1,500"));

    controller->database.settings["decimals"] = 2;
    ReportTableView twoDecimals(*controller, table);
    EXPECT_EQ(twoDecimals.findChild<QTableWidget*>()->item(0, 1)->text(), QStringLiteral("Rs 1,500.00"));
}

} // namespace
} // namespace morvane::testing
