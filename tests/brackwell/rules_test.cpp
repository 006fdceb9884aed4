/*
 * Checks the rules that derive statuses, badges, column values and detail sections from stored
 * records. Nothing derived is set up directly: a test adds units, bookings, receipts or transfers
 * to the fixture's database and then asks a rule about one of them. Much depends on whether a
 * booking is live, meaning "Active" or "Completed", and on which live booking of a unit was added
 * first. Due dates are set relative to the fixture's `now`, so lateness is exact to the day.
 */
#include "brackwell/rules.h"

#include <gtest/gtest.h>

#include "sales_fixture.h"

namespace brackwell {
namespace {

using morvane::Cell;
using testing::iso;
using testing::text;

class RulesTest : public testing::SalesTest {
protected:
    // The booking of a unit worth 1,000 in one "Balance" item dated `date`, with `paid` received.
    Record bookedUnit(const Record& unit, double paid, const QDate& date,
                      const QString& status = QStringLiteral("Active")) {
        // With no down payment and no installments the whole 1,000 falls due on `date`, so a past
        // date makes the booking late by exactly that many days.
        const auto b = booking(unit, buyer, 1000, 0, 0, date, status);
        // An unpaid case gets no payment record at all, rather than one of zero.
        if (paid > 0) receipt(b, paid, date);
        return b;
    }

    // Made before each test body runs, so each test starts with one project without units and one
    // client without bookings.
    Record site = project();
    Record buyer = client();
};

// std::get throws when the cell holds another type, so these three helpers also check the kind of
// the cell: a count returned as an amount fails the test even if the number is right.
double number(const Cell& cell) { return std::get<double>(cell); }
long long count(const Cell& cell) { return std::get<long long>(cell); }
QString textOf(const Cell& cell) { return std::get<QString>(cell); }

TEST_F(RulesTest, UnitStatusFollowsTheFirstLiveBookingThenTheHold) {
    struct Case {
        const char* name;
        const char* hold;
        const char* bookingStatus; // nullptr: no booking
        double paid;
        const char* status;
        const char* badge;
        QColor colour;
    };
    // The two balance cases enclose the limit for "fully paid": 999.5 received leaves 0.5 and the
    // unit is still booked, while 999.51 leaves 0.49 and it is sold. The status "Completed" alone
    // does not make a unit sold; money must have come in.
    const Case cases[] = {
        {"no booking", "Open for sale", nullptr, 0, "Available", "Available", colours::green},
        {"held, no booking", "On hold", nullptr, 0, "On hold", "On hold", colours::grey},
        {"cancelled booking", "Open for sale", "Cancelled", 0, "Available", "Available", colours::green},
        {"refunded booking, held", "On hold", "Refunded", 0, "On hold", "On hold", colours::grey},
        {"live booking beats the hold", "On hold", "Active", 0, "Booked", "Booked", colours::orange},
        {"balance 0.5", "Open for sale", "Active", 999.5, "Booked", "Booked", colours::orange},
        {"balance 0.49", "Open for sale", "Active", 999.51, "Sold (fully paid)", "Sold", colours::blue},
        {"completed and paid", "Open for sale", "Completed", 1000, "Sold (fully paid)", "Sold", colours::blue},
        {"completed, balance left", "Open for sale", "Completed", 10, "Booked", "Booked", colours::orange},
    };
    for (const auto& c : cases) {
        // Units of earlier cases stay in the database, so each case needs a unit of its own. They
        // share the number 101, which does no harm because the booking is tied to the record
        // passed in.
        const auto u = unit(site, "101", 1000, QString::fromUtf8(c.hold));
        if (c.bookingStatus) bookedUnit(u, c.paid, now, QString::fromUtf8(c.bookingStatus));
        EXPECT_EQ(unitStatus(u, db), QString::fromUtf8(c.status)) << c.name;
        const auto badge = unitBadge(u, db);
        EXPECT_EQ(badge.text, QString::fromUtf8(c.badge)) << c.name;
        EXPECT_EQ(badge.colour, c.colour) << c.name;
        // The owner is the client of a live booking, so a cancelled or refunded one leaves the
        // cell an empty string, not an empty cell.
        const bool live = c.bookingStatus && (QString::fromUtf8(c.bookingStatus) == QStringLiteral("Active") ||
                                              QString::fromUtf8(c.bookingStatus) == QStringLiteral("Completed"));
        EXPECT_EQ(textOf(unitOwnerValue(u, db)), live ? QStringLiteral("Ayesha Malik") : QString()) << c.name;
    }
}

TEST_F(RulesTest, BookingBadge) {
    struct Case {
        const char* name;
        const char* status;
        double paid;
        int daysOld; // the single item fell due this many days ago
        const char* text;
        QColor colour;
    };
    // The status is looked at first: anything but "Active" is shown as it stands, however late the
    // item is, and the comparison is case-sensitive, so "active" is just other text. For active
    // bookings full payment outranks lateness, and the colour turns from orange to red between 90
    // and 91 days.
    const Case cases[] = {
        {"completed", "Completed", 0, 400, "Completed", colours::green},
        {"cancelled", "Cancelled", 0, 400, "Cancelled", colours::grey},
        {"refunded", "Refunded", 0, 400, "Refunded", colours::grey},
        {"empty status", "", 0, 400, "", colours::grey},
        {"other text", "active", 0, 400, "active", colours::grey},
        {"fully paid though late", "Active", 999.51, 400, "Fully paid", colours::green},
        {"balance 0.5, late", "Active", 999.5, 400, "400 days late", colours::red},
        {"due today", "Active", 0, 0, "On time", colours::teal},
        {"one day", "Active", 0, 1, "1 days late", colours::orange},
        {"90 days", "Active", 0, 90, "90 days late", colours::orange},
        {"91 days", "Active", 0, 91, "91 days late", colours::red},
    };
    for (const auto& c : cases) {
        const auto b = bookedUnit(unit(site), c.paid, daysAgo(c.daysOld), QString::fromUtf8(c.status));
        const auto badge = bookingBadge(b, db);
        EXPECT_EQ(badge.text, QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(badge.colour, c.colour) << c.name;
    }
    // A future item and nothing late: on time.
    EXPECT_EQ(bookingBadge(booking(unit(site), buyer, 1000, 0, 10, now), db).text, QStringLiteral("On time"));
}

TEST_F(RulesTest, ActionsAreShownByStatus) {
    struct Case {
        const char* status;
        bool receive, transfer;
    };
    // A completed booking can still be transferred but takes no more payments, and an empty status
    // allows neither.
    const Case cases[] = {{"Active", true, true},
                          {"Completed", false, true},
                          {"Cancelled", false, false},
                          {"Refunded", false, false},
                          {"", false, false}};
    for (const auto& c : cases) {
        const auto b = bookedUnit(unit(site), 0, now, QString::fromUtf8(c.status));
        EXPECT_EQ(receivePaymentShown(b, db), c.receive) << c.status;
        EXPECT_EQ(transferShown(b, db), c.transfer) << c.status;
        // The transfer column doubles as the expected live flag, because both hold for the same
        // statuses; if one rule changes, the cases need a column of their own.
        EXPECT_EQ(isLiveBooking(b), c.transfer) << c.status;
    }
}

TEST_F(RulesTest, UnitLabel) {
    const auto plot = unit(site);
    EXPECT_EQ(unitLabel(&plot, db), QStringLiteral("Plot 101, Green Valley Housing"));
    // An empty type leaves its separating space at the front of the label.
    const auto untyped = unit(site, "7", 1, QStringLiteral("Open for sale"), QString());
    EXPECT_EQ(unitLabel(&untyped, db), QStringLiteral(" 7, Green Valley Housing"));
    // A project id that matches no record leaves the label ending in a comma and a space.
    const auto orphan = add(tables::units, {{"project", "gone"}, {"number", "9"}, {"type", "Shop"}});
    EXPECT_EQ(unitLabel(&orphan, db), QStringLiteral("Shop 9, "));
    EXPECT_EQ(unitLabel(nullptr, db), QString());

    const auto b = booking(plot, buyer, 1000, 0, 1, now);
    EXPECT_EQ(textOf(bookingUnitValue(b, db)), QStringLiteral("Plot 101, Green Valley Housing"));
    // A booking whose unit cannot be found gives an empty text, not the half label of a unit
    // without a project.
    const auto lost = booking(plot, buyer, 1000, 0, 1, now, QStringLiteral("Active"), {{"unit", "gone"}});
    EXPECT_EQ(textOf(bookingUnitValue(lost, db)), QString());
}

TEST_F(RulesTest, TwoLiveBookingsOnOneUnit) {
    const auto second = client(QStringLiteral("Bilal Qureshi"));
    const auto agent = dealer(QStringLiteral("Imran"), 2);
    const auto u = unit(site, "101", 5000);
    // Added first but cancelled, so it must be passed over when the first live booking is sought,
    // and its price of 1,000 must not show up in any of the sums below.
    booking(u, buyer, 1000, 0, 1, now.addDays(30), QStringLiteral("Cancelled"), {{"dealer", text(agent.id)}});
    const auto first =
        booking(u, buyer, 3000, 0, 1, now.addDays(30), QStringLiteral("Active"), {{"dealer", text(agent.id)}});
    const auto later =
        booking(u, second, 4000, 0, 1, now.addDays(30), QStringLiteral("Completed"), {{"dealer", text(agent.id)}});
    receipt(first, 500, now);
    receipt(later, 4000, now);

    ASSERT_TRUE(liveBookingOfUnit(u, db));
    // Both later bookings are live, and the one added first wins, although the other is fully
    // paid.
    EXPECT_EQ(liveBookingOfUnit(u, db)->id, first.id);
    EXPECT_EQ(unitStatus(u, db), QStringLiteral("Booked"));
    EXPECT_EQ(textOf(unitOwnerValue(u, db)), QStringLiteral("Ayesha Malik"));

    EXPECT_EQ(count(projectUnitsValue(site, db)), 1);
    EXPECT_EQ(count(projectAvailableValue(site, db)), 0);
    // Project columns follow the single live booking chosen for each unit: 3,000 booked, 500
    // received, 2,500 to come. The second booking's 4,000 is left out of all three.
    EXPECT_EQ(number(projectSaleValueBookedValue(site, db)), 3000);
    EXPECT_EQ(number(projectReceivedValue(site, db)), 500);
    EXPECT_EQ(number(projectReceivableValue(site, db)), 2500);

    // Client and dealer columns go through the bookings themselves, so both live ones count for
    // the dealer, and each client sees their own. The buyer's cancelled booking is not counted.
    EXPECT_EQ(count(clientBookingsValue(buyer, db)), 1);
    EXPECT_EQ(number(clientBalanceDueValue(buyer, db)), 2500);
    EXPECT_EQ(count(clientBookingsValue(second, db)), 1);
    EXPECT_EQ(number(clientBalanceDueValue(second, db)), 0);
    EXPECT_EQ(count(dealerBookingsValue(agent, db)), 2);
    EXPECT_EQ(number(dealerCommissionEarnedValue(agent, db)), 140); // (3000 + 4000) × 2 %
}

TEST_F(RulesTest, ProjectColumnsCountEveryUnitOnce) {
    unit(site, "1", 100, QStringLiteral("On hold"));
    unit(site, "2", 100);
    const auto cancelled = unit(site, "3", 100);
    bookedUnit(cancelled, 0, now, QStringLiteral("Cancelled"));
    project(QStringLiteral("Empty"));
    // The held unit is part of the 3 but not of the 2 available; the unit with the cancelled
    // booking is available again.
    EXPECT_EQ(count(projectUnitsValue(site, db)), 3);
    EXPECT_EQ(count(projectAvailableValue(site, db)), 2);
    // The cancelled booking was made at 1,000, and none of it counts as booked.
    EXPECT_EQ(number(projectSaleValueBookedValue(site, db)), 0);
}

TEST_F(RulesTest, BookingColumnsAndHighlight) {
    const auto agent = dealer(QStringLiteral("Imran"), 2.5);
    const auto unpaidRate = dealer(QStringLiteral("Nadia"), "");
    const auto u = unit(site);
    const auto late =
        booking(u, buyer, 10000, 0, 0, daysAgo(3), QStringLiteral("Active"), {{"dealer", text(agent.id)}});
    // 4,000 of 10,000 received on an item three days late leaves 6,000, all of it both balance and
    // overdue.
    receipt(late, 4000, now);
    EXPECT_EQ(number(bookingReceivedValue(late, db)), 4000);
    EXPECT_EQ(number(bookingBalanceValue(late, db)), 6000);
    EXPECT_EQ(number(bookingOverdueValue(late, db)), 6000);
    EXPECT_EQ(overdueNowHighlight(late, db), colours::red);
    // Commission is taken from the booking's price, not from the money received: 10,000 × 2.5 % =
    // 250.
    EXPECT_EQ(number(bookingDealerCommissionValue(late, db)), 250);

    const auto onTime =
        booking(u, buyer, 10000, 0, 0, now, QStringLiteral("Active"), {{"dealer", text(unpaidRate.id)}});
    EXPECT_EQ(number(bookingOverdueValue(onTime, db)), 0);
    // nullopt stands for no highlight, so the cell keeps its normal colour when nothing is
    // overdue.
    EXPECT_EQ(overdueNowHighlight(onTime, db), std::nullopt);
    EXPECT_EQ(number(bookingDealerCommissionValue(onTime, db)), 0);
    EXPECT_EQ(number(dealerCommissionEarnedValue(unpaidRate, db)), 0);

    // Commission is owed for every status; nothing without a dealer or with a deleted one.
    const auto cancelled =
        booking(u, buyer, 10000, 0, 0, now, QStringLiteral("Cancelled"), {{"dealer", text(agent.id)}});
    // This column differs from the dealer's own total, which counts live bookings only.
    EXPECT_EQ(number(bookingDealerCommissionValue(cancelled, db)), 250);
    const auto direct = booking(u, buyer, 10000, 0, 0, now, QStringLiteral("Active"), {{"dealer", nullptr}});
    EXPECT_EQ(number(bookingDealerCommissionValue(direct, db)), 0);
    const auto deleted = booking(u, buyer, 10000, 0, 0, now, QStringLiteral("Active"), {{"dealer", "gone"}});
    EXPECT_EQ(number(bookingDealerCommissionValue(deleted, db)), 0);
}

TEST_F(RulesTest, PaymentPlanSection) {
    // A down payment and four installments of 1,000, overpaid by 500.
    const auto b = booking(unit(site), buyer, 5000, 1000, 4, now.addMonths(-2).addDays(-1));
    // The two receipts are added up and spread over the items in plan order, so 5,500 covers all
    // 5,000, including installments that are not yet due.
    receipt(b, 2500, now);
    receipt(b, 3000, now);
    const auto fresh = booking(unit(site), buyer, 3000, 0, 3, now.addMonths(-1));
    receipt(fresh, 1500, now);

    const auto section = paymentPlanSection(b, db);
    EXPECT_EQ(section.header, (QStringList{"#", "Due date", "Amount", "Paid", "Left", "Status"}));
    EXPECT_EQ(section.moneyColumns, (std::set<int>{2, 3, 4}));
    // The down payment takes a row of its own ahead of the four installments.
    ASSERT_EQ(section.rows.size(), 5u);
    for (const auto& row : section.rows)
        EXPECT_EQ(textOf(row[5]), QStringLiteral("Paid"));
    ASSERT_TRUE(section.totals);
    const auto& totals = *section.totals;
    EXPECT_EQ(textOf(totals[0]), QStringLiteral("Total"));
    EXPECT_EQ(number(totals[2]), 5000);
    EXPECT_EQ(number(totals[3]), 5500); // everything received, beyond the plan's total too
    // What is left stops at zero; the 500 paid too much does not make it negative.
    EXPECT_EQ(number(totals[4]), 0);

    // 1,500 received on three installments of 1,000, the first due today.
    const auto rows = paymentPlanSection(fresh, db).rows;
    ASSERT_EQ(rows.size(), 3u);
    // Without a down payment the plan begins with the first installment, numbered from 1.
    EXPECT_EQ(textOf(rows[0][0]), QStringLiteral("Installment 1"));
    EXPECT_EQ(std::get<QDate>(rows[0][1]), now);
    EXPECT_EQ(textOf(rows[0][5]), QStringLiteral("Paid"));
    // After the first 1,000, the other 500 goes to the second installment. It is not due yet, so
    // the status says nothing about lateness.
    EXPECT_EQ(textOf(rows[1][5]), QStringLiteral("Part paid"));
    EXPECT_EQ(number(rows[1][4]), 500);
    EXPECT_EQ(textOf(rows[2][5]), QStringLiteral("Due"));
}

TEST(PlanItemStatus, ByPaymentAndDueDate) {
    // planItemStatus is given the day as an argument, so this test needs no database and can fix
    // its own date.
    const QDate today(2024, 6, 15);
    struct Case {
        double paid;
        QDate due;
        const char* status;
    };
    // An item 0.004 short still counts as paid. On the due date itself it is not late; "Part paid,
    // late" and "Overdue" begin the day after.
    const Case cases[] = {
        {100, today.addDays(-5), "Paid"},           {99.996, today.addDays(-5), "Paid"},
        {40, today.addDays(-1), "Part paid, late"}, {40, today, "Part paid"},
        {0, today.addDays(-1), "Overdue"},          {0, today, "Due"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(planItemStatus({QStringLiteral("Installment 1"), c.due, 100, c.paid}, today),
                  QString::fromUtf8(c.status))
            << c.paid << " " << c.due.toString().toStdString();
}

TEST_F(RulesTest, TransferHistorySection) {
    const auto second = client(QStringLiteral("Bilal Qureshi"));
    const auto b = booking(unit(site), buyer, 1000, 0, 1, now);
    const auto other = booking(unit(site), buyer, 1000, 0, 1, now);
    add(tables::transfers, {{"booking", text(b.id)},
                            {"from", text(buyer.id)},
                            {"to", text(second.id)},
                            {"date", iso(now)},
                            {"fee", 2500}});
    // Belongs to the other booking and must stay out of the section, which leaves two rows from
    // three transfers.
    add(tables::transfers, {{"booking", text(other.id)}, {"to", text(buyer.id)}, {"date", iso(now)}});
    // The incomplete case: the new client does not exist, the date cannot be read and there is no
    // fee. The row is still listed, with an empty text, an empty cell and 0.
    add(tables::transfers, {{"booking", text(b.id)}, {"from", text(second.id)}, {"to", "gone"}, {"date", "soon"}});

    const auto section = transferHistorySection(b, db);
    EXPECT_EQ(section.header, (QStringList{"Date", "From", "To", "Fee"}));
    EXPECT_FALSE(section.totals);
    EXPECT_EQ(section.moneyColumns, (std::set<int>{3}));
    ASSERT_EQ(section.rows.size(), 2u);
    EXPECT_EQ(std::get<QDate>(section.rows[0][0]), now);
    EXPECT_EQ(textOf(section.rows[0][1]), QStringLiteral("Ayesha Malik"));
    EXPECT_EQ(textOf(section.rows[0][2]), QStringLiteral("Bilal Qureshi"));
    EXPECT_EQ(number(section.rows[0][3]), 2500);
    // An unreadable date gives a cell without a value, whereas an unknown client gives an empty
    // string.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(section.rows[1][0]));
    EXPECT_EQ(textOf(section.rows[1][2]), QString());
    EXPECT_EQ(number(section.rows[1][3]), 0);
}

} // namespace
} // namespace brackwell
