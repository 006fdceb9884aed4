/*
 * Compares the inventory, overdue, dealer commission and monthly receipts reports with expected
 * tables. Each test fills the fixture's database, builds a report from it and turns the typed
 * cells into text, so that a count such as "#2" cannot pass for an amount of 2. Rows are compared
 * in order, which pins the sorting too. Booking numbers such as BK-0002 follow the order in which
 * a test creates its bookings, so moving those lines changes the expected rows.
 */
#include "brackwell/reports.h"

#include <gtest/gtest.h>

#include "sales_fixture.h"

namespace brackwell {
namespace {

using morvane::Cell;
using morvane::ReportTable;
using testing::text;

// A report cell as comparable text: amounts without trailing zeros, counts marked with "#", nothing as "-".
QString show(const Cell& cell) {
    // Fifteen significant digits hide the rounding noise of sums and still print amounts below
    // 10^15 without an exponent: 2250.0 gives "2250" and 300.25 stays "300.25".
    if (const auto* number = std::get_if<double>(&cell)) return QString::number(*number, 'g', 15);
    if (const auto* count = std::get_if<long long>(&cell)) return u'#' + QString::number(*count);
    if (const auto* value = std::get_if<QString>(&cell)) return *value;
    if (const auto* date = std::get_if<QDate>(&cell)) return date->toString(Qt::ISODate);
    // An empty cell reads "-" and an empty string reads "", so the blank cells expected in the
    // totals rows are strings.
    return QStringLiteral("-");
}

QStringList show(const std::vector<Cell>& row) {
    QStringList cells;
    for (const auto& cell : row)
        cells.append(show(cell));
    return cells;
}

QList<QStringList> rowsOf(const ReportTable& table) {
    QList<QStringList> rows;
    for (const auto& row : table.rows)
        rows.append(show(row));
    return rows;
}

class ReportsTest : public testing::SalesTest {
protected:
    Record site = project();
    Record buyer = client(QStringLiteral("Ayesha Malik"), QStringLiteral("+92 300 1234567"));
};

TEST_F(ReportsTest, AnEmptyBusinessGivesHeadersAndZeroTotals) {
    // Replacing the database drops the project and client that the fixture members added;
    // otherwise the inventory would have a row for the project.
    db = morvane::RecordDatabase();
    const auto inventory = buildInventoryReport(db);
    EXPECT_EQ(inventory.header,
              (QStringList{"Project", "Units", "Available", "Booked/sold", "Unsold value", "Booked value"}));
    EXPECT_EQ(inventory.moneyColumns, (std::set<int>{4, 5}));
    EXPECT_TRUE(inventory.rows.empty());
    // Inventory and dealer commissions have no totals row here, while the overdue and monthly
    // reports give one with zeros even when there are no rows.
    EXPECT_FALSE(inventory.totals);

    const auto overdue = buildOverdueByAgeReport(db);
    EXPECT_EQ(overdue.header,
              (QStringList{"Booking", "Client", "Phone", "Unit", "Days late", "Age", "Overdue", "Balance"}));
    EXPECT_EQ(overdue.moneyColumns, (std::set<int>{6, 7}));
    EXPECT_TRUE(overdue.rows.empty());
    ASSERT_TRUE(overdue.totals);
    EXPECT_EQ(show(*overdue.totals), (QStringList{"Total", "", "", "", "", "", "0", "0"}));

    const auto dealers = buildDealerCommissionsReport(db);
    EXPECT_EQ(dealers.header, (QStringList{"Dealer", "Agency", "Bookings", "Sales value", "Rate %", "Commission"}));
    EXPECT_EQ(dealers.moneyColumns, (std::set<int>{3, 5}));
    EXPECT_TRUE(dealers.rows.empty());
    EXPECT_FALSE(dealers.totals);

    const auto monthly = buildMonthlyReceiptsReport(db);
    EXPECT_EQ(monthly.header, (QStringList{"Month", "Received"}));
    EXPECT_EQ(monthly.moneyColumns, (std::set<int>{1}));
    EXPECT_TRUE(monthly.rows.empty());
    ASSERT_TRUE(monthly.totals);
    EXPECT_EQ(show(*monthly.totals), (QStringList{"Total", "0"}));
}

TEST_F(ReportsTest, InventoryByProject) {
    // A held unit without a live booking counts among the units but is neither available nor
    // booked, and its 100 appears in no value column.
    unit(site, "1", 100, QStringLiteral("On hold"));
    unit(site, "2", 200);
    // A cancelled booking frees the unit, so its 400 joins the 200 of unit 2 in the unsold value
    // of 600.
    lateBooking(unit(site, "3", 400), buyer, 350, 0, QStringLiteral("Cancelled"));
    const auto booked = unit(site, "4", 800);
    lateBooking(booked, buyer, 750, 0);
    lateBooking(booked, buyer, 999, 0, QStringLiteral("Completed")); // the first live booking counts
    const auto held = unit(site, "5", 1600, QStringLiteral("On hold"));
    // A live booking outweighs the hold, and a completed one is live. The booked value adds
    // booking prices, not unit prices: 750 + 1,500 = 2,250.
    lateBooking(held, buyer, 1500, 0, QStringLiteral("Completed"));
    // A project without units still gets its row of zeros.
    project(QStringLiteral("Skyline Residency"));

    EXPECT_EQ(rowsOf(buildInventoryReport(db)),
              (QList<QStringList>{{"Green Valley Housing", "#5", "#2", "#2", "600", "2250"},
                                  {"Skyline Residency", "#0", "#0", "#0", "0", "0"}}));
}

TEST(AgeBucket, BoundsBelongToTheLowerBucket) {
    // Both sides of each bound are tried: 30 and 31, 60 and 61, 90 and 91. The cases start at 1
    // because a booking due today is not late.
    const std::pair<long long, const char*> cases[] = {{1, "1-30 days"},   {30, "1-30 days"},  {31, "31-60 days"},
                                                       {60, "31-60 days"}, {61, "61-90 days"}, {90, "61-90 days"},
                                                       {91, "90+ days"},   {400, "90+ days"}};
    for (const auto& [days, bucket] : cases)
        EXPECT_EQ(ageBucket(days), QString::fromUtf8(bucket)) << days;
}

TEST_F(ReportsTest, OverdueByAgeListsActiveLateBookingsMostDaysFirst) {
    const auto plot = unit(site);
    const auto thirty = lateBooking(plot, buyer, 1000, 30);
    // The receipt leaves 600 of the single item, so overdue and balance are the same for this
    // booking.
    receipt(thirty, 400, now);
    lateBooking(plot, buyer, 2000, 91);
    lateBooking(plot, buyer, 3000, 0);                                // due today: not late
    lateBooking(plot, buyer, 4000, 200, QStringLiteral("Completed")); // never listed
    lateBooking(plot, buyer, 4000, 200, QStringLiteral("Cancelled"));
    // Installments not yet due add to the balance but not to the overdue amount.
    booking(plot, buyer, 3000, 0, 3, now.addMonths(-1).addDays(-1), QStringLiteral("Active"), {{"client", "gone"}});

    // The last booking has one installment that fell due yesterday and two still to come: 1,000 is
    // overdue out of a balance of 3,000. Its client id matches no record, which leaves name and
    // phone blank but keeps the row.
    const auto report = buildOverdueByAgeReport(db);
    EXPECT_EQ(rowsOf(report),
              (QList<QStringList>{
                  {"BK-0002", "Ayesha Malik", "+92 300 1234567", "Plot 101, Green Valley Housing", "#91", "90+ days",
                   "2000", "2000"},
                  {"BK-0001", "Ayesha Malik", "+92 300 1234567", "Plot 101, Green Valley Housing", "#30", "1-30 days",
                   "600", "600"},
                  {"BK-0006", "", "", "Plot 101, Green Valley Housing", "#1", "1-30 days", "1000", "3000"},
              }));
    ASSERT_TRUE(report.totals);
    // Overdue is 2,000 + 600 + 1,000 and balance is 2,000 + 600 + 3,000.
    EXPECT_EQ(show(*report.totals), (QStringList{"Total", "", "", "", "", "", "3600", "5600"}));
}

TEST_F(ReportsTest, DealerCommissionsCountLiveBookings) {
    const auto agent = dealer(QStringLiteral("Imran Qadir"), 2.5);
    // An empty rate counts as 0: the booking and its sales value are still listed, with no
    // commission.
    const auto noRate = dealer(QStringLiteral("Nadia"), "");
    dealer(QStringLiteral("Idle"), 3);
    const auto plot = unit(site);
    const auto withAgent = [&](const Record& d) { return testing::Json{{"dealer", text(d.id)}}; };
    booking(plot, buyer, 100000, 0, 1, now, QStringLiteral("Active"), withAgent(agent));
    booking(plot, buyer, 300000, 0, 1, daysAgo(90), QStringLiteral("Completed"), withAgent(agent));
    booking(plot, buyer, 500000, 0, 1, now, QStringLiteral("Cancelled"), withAgent(agent));
    booking(plot, buyer, 700000, 0, 1, now, QStringLiteral("Refunded"), withAgent(agent));
    booking(plot, buyer, 50000, 0, 1, now, QStringLiteral("Active"), withAgent(noRate));

    // Only the active and the completed booking count for the first dealer: 100,000 + 300,000 =
    // 400,000, and 2.5 % of that is 10,000. A dealer without bookings keeps a row.
    EXPECT_EQ(rowsOf(buildDealerCommissionsReport(db)),
              (QList<QStringList>{{"Imran Qadir", "Crescent", "#2", "400000", "2.5", "10000"},
                                  {"Nadia", "Crescent", "#1", "50000", "0", "0"},
                                  {"Idle", "Crescent", "#0", "0", "3", "0"}}));
}

TEST_F(ReportsTest, MonthlyReceiptsByMonthKeyNewestFirst) {
    const auto b = lateBooking(unit(site), buyer, 100000, 0);
    receipt(b, 100, QDate(2024, 5, 31));
    receipt(b, 250.25, QDate(2024, 6, 1));
    receipt(b, 50, QDate(2024, 6, 30));
    // The extra fields replace the fixture's own, so this amount is text with spaces around it,
    // and it still counts as 10.
    receipt(b, 10, QDate(2023, 12, 1), {{"amount", " 10 "}});
    // A date shorter than seven characters has no month and goes under "?", together with the
    // payment that has no date: 7 + 3 = 10.
    receipt(b, 0, now, {{"date", "2024"}, {"amount", 7}});
    // Money received counts even when its booking does not exist: 100 + 1,000 = 1,100 for May.
    add(tables::payments, {{"booking", "gone"}, {"amount", 1000}, {"date", "2024-05-02"}});
    add(tables::payments, {{"amount", 3}});                            // no date at all
    add(tables::payments, {{"date", "2024-06-09"}, {"amount", true}}); // not a number: 0

    const auto report = buildMonthlyReceiptsReport(db);
    EXPECT_EQ(rowsOf(report),
              (QList<QStringList>{{"?", "10"}, {"2024-06", "300.25"}, {"2024-05", "1100"}, {"2023-12", "10"}}));
    ASSERT_TRUE(report.totals);
    EXPECT_EQ(show(*report.totals), (QStringList{"Total", "1420.25"}));
}

// The month is the first seven characters of the date as it reads, whatever it holds.
TEST_F(ReportsTest, MonthlyReceiptsKeyAnyDateByItsFirstSevenCharacters) {
    // The amounts are distinct powers of two, so a row's sum would reveal exactly which payments
    // were put into it.
    for (const auto& [date, amount] :
         std::vector<std::pair<testing::Json, double>>{{"\u0662\u0660\u0662\u0664-06-01", 1},
                                                       {"2024-0\u00e9-01", 2},
                                                       {20240615, 4},
                                                       {"2024-6", 8},
                                                       {"2024-06-31", 16}})
        add(tables::payments, {{"amount", amount}, {"date", date}});
    // Keys sort downwards by character code, not by date: the Arabic-Indic digits come before "?",
    // which comes before the ASCII digits, and "2024061" precedes "2024-0" because "0" is above
    // "-". "2024-6" has only six characters, so it falls under "?", while the impossible 31 June
    // keeps its month.
    EXPECT_EQ(rowsOf(buildMonthlyReceiptsReport(db)), (QList<QStringList>{{"\u0662\u0660\u0662\u0664-06", "1"},
                                                                          {"?", "8"},
                                                                          {"2024061", "4"},
                                                                          {"2024-0\u00e9", "2"},
                                                                          {"2024-06", "16"}}));
}

} // namespace
} // namespace brackwell
