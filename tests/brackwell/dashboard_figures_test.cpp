/*
 * Checks the dashboard's five figures and its list of overdue bookings against small sets of
 * units, bookings and receipts. Figures are read through the application's definition, in its
 * order: units available, units sold or booked, receivable, overdue now, received this month. The
 * fixture's database starts with one project and one client, and the tests add the rest.
 */
#include "brackwell/dashboard_figures.h"

#include <gtest/gtest.h>

#include "brackwell/definition.h"
#include "sales_fixture.h"

namespace brackwell {
namespace {

using morvane::MoneyFormatter;

class DashboardTest : public testing::SalesTest {
protected:
    QStringList figures(const MoneyFormatter& formatter = {}) {
        QStringList values;
        for (const auto& figure : appDefinition().dashboardFigures)
            values.append(figure.value(db, formatter));
        return values;
    }

    QStringList overdueList() {
        QStringList numbers;
        for (const auto& booking : overdueBookingsList(db))
            numbers.append(morvane::recordText(*booking, fields::number));
        return numbers;
    }

    // Created anew for each test, so booking numbers start again at BK-0001 and the expected lists
    // can name them.
    Record site = project();
    Record buyer = client();
};

TEST_F(DashboardTest, AnEmptyBusiness) {
    EXPECT_EQ(figures(), (QStringList{"0", "0", "Rs 0", "Rs 0", "Rs 0"}));
    EXPECT_TRUE(overdueBookingsList(db).empty());
}

// Units 2 and 3 are available; 5, 6 and 7 are sold or booked. Overdue is 1000 - 350.5 = 649.5 from
// the active booking alone, although the completed one still lacks 500. Without decimals halves
// round up: 250.5 shows as Rs 251, where rounding to the even number would show Rs 250.
TEST_F(DashboardTest, FiguresOfAMixedBusiness) {
    unit(site, "1", 100, QStringLiteral("On hold"));                            // neither unit figure
    unit(site, "2", 100);                                                       // available
    lateBooking(unit(site, "3"), buyer, 5000, 30, QStringLiteral("Cancelled")); // available again
    lateBooking(unit(site, "4", 1, QStringLiteral("On hold")), buyer, 5000, 30, QStringLiteral("Refunded"));
    const auto active = lateBooking(unit(site, "5"), buyer, 1000, 10); // 1,000 overdue
    receipt(active, 250.5, now.addDays(1 - now.day()));                // first of this month
    receipt(active, 100, now.addDays(-now.day()));                     // last of last month
    const auto completed = lateBooking(unit(site, "6"), buyer, 800, 10, QStringLiteral("Completed"));
    receipt(completed, 300, now.addYears(-1));
    const auto seventh = unit(site, "7");
    const auto dueToday = booking(seventh, buyer, 400, 0, 0, now);
    add(tables::payments, {{"booking", testing::text(dueToday.id)}, {"amount", 999}}); // no date: not this month
    booking(seventh, buyer, 1, 0, 0, now.addDays(5)); // a second live booking counts the unit once

    // Receivable: (1000 - 350.5) + (800 - 300) + (400 - 999 → 0) + 1.
    EXPECT_EQ(figures(), (QStringList{"2", "3", "Rs 1,151", "Rs 650", "Rs 251"}));
    EXPECT_EQ(figures({QStringLiteral("Rs"), 2}), (QStringList{"2", "3", "Rs 1,150.50", "Rs 649.50", "Rs 250.50"}));
    // The cancelled and refunded bookings took the first two numbers, so the active late one is
    // the third.
    EXPECT_EQ(overdueList(), (QStringList{"BK-0003"}));
}

// The amount decides the order, not the delay: 900 that is 5 days late comes before 300 that is 50
// days late. The booking paid in full drops out.
TEST_F(DashboardTest, OverdueListIsActiveLateBookingsLargestAmountFirst) {
    lateBooking(unit(site), buyer, 300, 50);
    lateBooking(unit(site), buyer, 900, 5);
    lateBooking(unit(site), buyer, 600, 1);
    lateBooking(unit(site), buyer, 5000, 0);                               // due today
    lateBooking(unit(site), buyer, 9000, 40, QStringLiteral("Completed")); // never listed
    const auto paid = lateBooking(unit(site), buyer, 7000, 40);
    receipt(paid, 7000, now);
    EXPECT_EQ(overdueList(), (QStringList{"BK-0002", "BK-0003", "BK-0001"}));
}

// The fixed dates need `now` to lie in June 2024. The amounts are chosen so that a wrong total
// tells which dates were taken: 1 + 2 = 3 is right, while 43 would mean that the impossible 31
// June was counted.
TEST_F(DashboardTest, ReceivedThisMonthReadsOnlyReadableDates) {
    const auto b = lateBooking(unit(site), buyer, 1000, 0);
    for (const auto& [date, amount] : std::vector<std::pair<testing::Json, double>>{{"2024-06-15T09:30:00", 1},
                                                                                    {"2024-06-30", 2},
                                                                                    {"2024-06-31", 40},
                                                                                    {"2024-6-15", 80},
                                                                                    {20240615, 160},
                                                                                    {"2023-06-15", 320}})
        add(tables::payments, {{"booking", testing::text(b.id)}, {"amount", amount}, {"date", date}});
    EXPECT_EQ(receivedThisMonthValue(db, {}), QStringLiteral("Rs 3"));
}

TEST(IsSameMonth, YearAndMonthAgree) {
    const QDate june(2024, 6, 15);
    EXPECT_TRUE(isSameMonth(QDate(2024, 6, 1), june));
    EXPECT_TRUE(isSameMonth(QDate(2024, 6, 30), june));
    EXPECT_FALSE(isSameMonth(QDate(2024, 5, 31), june));
    EXPECT_FALSE(isSameMonth(QDate(2023, 6, 15), june));
    EXPECT_FALSE(isSameMonth(std::nullopt, june));
}

} // namespace
} // namespace brackwell
