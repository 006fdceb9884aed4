/*
 * Checks how a report's rows become a grid: which columns count as numeric, what stands in for an
 * empty report, how cells are formatted, and where columns and headings land. The views are built
 * directly on the controller that open() provides, not reached through the window's navigation.
 * Formatting is read from the grid's items, while the alignment test grabs images of the header
 * and the totals line and compares where their dark pixels begin and end.
 */
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QTableWidget>

#include "morvane_core/ui/window_fixture.h"
#include "morvane_records/ui/report_table_view.h"

namespace morvane::testing {
namespace {

using ReportTableViewTest = WindowTest;

// The rows differ in length on purpose. Column 1 holds a text, then 4.0, and is missing from the
// last row; the one number is enough, and short rows are passed over.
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
    // No grid is made at all, not even one for the totals line; a label takes its place.
    EXPECT_EQ(view.findChild<QTableWidget*>(), nullptr);
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("reportNothing"))->text(), QStringLiteral("Nothing to show yet."));
}

TEST_F(ReportTableViewTest, CellsFollowTheScreensFormatting) {
    open();
    ReportTable table;
    table.header = {QStringLiteral("Name"), QStringLiteral("Paid"), QStringLiteral("Count"), QStringLiteral("On")};
    // Columns 1 and 2 hold the same 1500.0, so the "Rs" on the first alone shows that the column
    // decides about money, not the value.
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
    // Two rows plus the totals line, which is therefore row 2 in the checks below.
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("Rs 1,500"));
    EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("1,500"));
    EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("05 Mar 2024"));
    // Beta's row stops after its name, but the grid still has an item there, with an empty text.
    EXPECT_EQ(grid->item(1, 1)->text(), QString());
    EXPECT_TRUE(grid->item(0, 1)->textAlignment() & Qt::AlignRight);
    EXPECT_FALSE(grid->item(0, 0)->textAlignment() & Qt::AlignRight);
    EXPECT_TRUE(grid->item(2, 0)->font().bold());
    EXPECT_EQ(grid->item(2, 1)->text(), QStringLiteral("Rs 1,500"));

    controller->database.settings["decimals"] = 2;
    // A second view is built after the setting changes, so the check covers only what a view reads
    // when it is made.
    ReportTableView twoDecimals(*controller, table);
    EXPECT_EQ(twoDecimals.findChild<QTableWidget*>()->item(0, 1)->text(), QStringLiteral("Rs 1,500.00"));
}

// The first and last columns of `image` (within `from` to `to`) that hold ink: dark text, drawn where the
// views themselves are transparent.
std::pair<int, int> inkColumns(const QImage& image, int from, int to) {
    // Both stay -1 when no dark pixel is found, which the caller must check first. Results count
    // from the image's left edge, not from `from`: ink in columns 12 to 30 gives {12, 30}.
    int first = -1;
    int last = -1;
    for (int x = std::max(0, from); x < std::min(image.width(), to); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (const QRgb pixel = image.pixel(x, y); qAlpha(pixel) > 160 && qGray(pixel) < 110) {
                if (first < 0) first = x;
                last = x;
                // One dark pixel is enough for a column, so the rest of its height is skipped.
                break;
            }
    return {first, last};
}

// Wider than its texts, the table shares the room among all its columns rather than stretching the last one; the
// headings stand exactly over their cells, at the left of a text column and at the right of a numeric one.
TEST_F(ReportTableViewTest, ColumnsShareTheRoomAndHeadingsStandOverTheirCells) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        open(400, 400);
        ReportTable table;
        table.header = {QStringLiteral("Name"), QStringLiteral("Total"), QStringLiteral("Note")};
        table.rows = {{QStringLiteral("Alpha Beta Gamma"), 5.0, QStringLiteral("x")}};
        // The totals line is bold, as the headings are: the same words land on the same pixels when aligned.
        table.totals = std::vector<Cell>{QStringLiteral("Name"), QStringLiteral("Total"), QStringLiteral("Note")};
        QWidget holder;
        // Set before the view is created, so the view takes over the direction from its parent.
        holder.setLayoutDirection(direction);
        auto* view = new ReportTableView(*controller, table, &holder);
        auto* grid = view->findChild<QTableWidget*>(QStringLiteral("reportGrid"));
        ASSERT_NE(grid, nullptr);
        QHeaderView* header = grid->horizontalHeader();

        // Too narrow for the texts, so the sections keep their natural widths, the base for
        // measuring how the extra room is shared.
        holder.resize(120, 300);
        view->resize(120, view->sizeHint().height());
        holder.show();
        QCoreApplication::processEvents();
        std::vector<int> natural;
        for (int k = 0; k < 3; ++k)
            natural.push_back(header->sectionSize(k));

        view->resize(900, view->sizeHint().height());
        QCoreApplication::processEvents();
        int sum = 0;
        // Each column must gain as much as the first, within a pixel. Natural widths of 150, 60
        // and 50 in a width of 900 leave 640 to share: 213 each and one pixel over.
        for (int k = 0; k < 3; ++k) {
            sum += header->sectionSize(k);
            EXPECT_NEAR(header->sectionSize(k) - natural[std::size_t(k)],
                        header->sectionSize(0) - natural[0], 1) << k;
        }
        // The sum must match exactly, so the pixel left by rounding has to go to some column.
        EXPECT_EQ(sum, grid->viewport()->width());

        const QImage heads = header->grab().toImage();
        // Row 1 is the totals line, as there is one data row. Uniting its outer cells covers the
        // whole line in both directions, since right-to-left swaps their sides.
        const QRect totalsLine = grid->visualRect(grid->model()->index(1, 0)).united(
            grid->visualRect(grid->model()->index(1, 2)));
        const QImage totals = grid->viewport()->grab(totalsLine).toImage();
        // Header and cells must start at the same x, or positions in the two images could not be
        // compared.
        ASSERT_EQ(header->mapTo(grid, QPoint()).x(), grid->viewport()->mapTo(grid, QPoint()).x());
        for (int k = 0; k < 3; ++k) {
            const int from = header->sectionViewportPosition(k);
            const int to = from + header->sectionSize(k);
            const auto [headFirst, headLast] = inkColumns(heads, from, to);
            // The totals image begins at totalsLine.left(), so the section's bounds are shifted by
            // that much here and the results shifted back below.
            const auto [cellFirst, cellLast] = inkColumns(totals, from - totalsLine.left(), to - totalsLine.left());
            ASSERT_GE(headFirst, 0) << k;
            ASSERT_GE(cellFirst, 0) << k;
            EXPECT_NEAR(headFirst, cellFirst + totalsLine.left(), 1) << k << " " << int(direction);
            EXPECT_NEAR(headLast, cellLast + totalsLine.left(), 1) << k << " " << int(direction);
        }
    }
}

} // namespace
} // namespace morvane::testing
