/*
 * Checks how a price is turned into dated items, how money received is spread over them, and what
 * is then open, overdue or late. The first tests call buildPaymentPlan and the date functions
 * directly with plain numbers; the PlanForBookingTest ones store bookings and receipts and go
 * through planForBooking. Both paths share the same rules: items are filled in plan order, and due
 * dates are counted from the start date. The summary test ties summarisePlan to the built plan, so
 * a change to one has to be made in the other.
 */
#include "brackwell/payment_plan.h"

#include <QDate>
#include <gtest/gtest.h>
#include <vector>

#include "sales_fixture.h"

namespace brackwell {
namespace {

using testing::SalesTest;
using testing::text;

std::vector<double> amounts(const PaymentPlan& plan) {
    std::vector<double> result;
    for (const auto& item : plan.items)
        result.push_back(item.amount);
    return result;
}

QStringList labels(const PaymentPlan& plan) {
    QStringList result;
    for (const auto& item : plan.items)
        result.append(item.label);
    return result;
}

// The last day of a month, with a leap year's February next, so that clamping shows.
const QDate start{2024, 1, 31};

TEST(PaymentPlan, SplitsTheRestWithTheRemainderOnTheLastInstallment) {
    // The arguments are count, frequency, start, down payment, amount received and price. The rest
    // of 900,000 over 36 gives 25,000 each, and the down payment makes 37 items.
    const auto plan = buildPaymentPlan(36, QStringLiteral("Monthly"), start, 100000, 0, 1000000);
    ASSERT_EQ(plan.items.size(), 37u);
    EXPECT_EQ(plan.items[0].label, QStringLiteral("Down payment"));
    EXPECT_EQ(plan.items[0].dueDate, start);
    EXPECT_EQ(plan.items[0].amount, 100000);
    for (std::size_t i = 1; i < plan.items.size(); ++i)
        EXPECT_EQ(plan.items[i].amount, 25000) << i;
    EXPECT_EQ(plan.items[1].label, QStringLiteral("Installment 1"));
    EXPECT_EQ(plan.items[36].label, QStringLiteral("Installment 36"));
    EXPECT_EQ(totalDue(plan), 1000000);

    // Installments are rounded down to whole amounts and the last one takes what is left: 100,000
    // - 2 * 33,333 = 33,334. A fraction in the price also ends up there, so the sum stays equal to
    // the price.
    EXPECT_EQ(amounts(buildPaymentPlan(3, {}, start, 0, 0, 100000)), (std::vector<double>{33333, 33333, 33334}));
    EXPECT_EQ(amounts(buildPaymentPlan(3, {}, start, 0, 0, 100000.75)), (std::vector<double>{33333, 33333, 33334.75}));
}

TEST(PaymentPlan, ARestSmallerThanTheCountGivesSettledZeroInstallments) {
    // 5 over 10 rounds down to 0, so the last item carries the whole 5. Items of zero count as
    // settled; otherwise firstOpenItem would stop at an item with nothing to pay.
    const auto plan = buildPaymentPlan(10, {}, start, 0, 0, 5);
    ASSERT_EQ(plan.items.size(), 10u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(plan.items[i].amount, 0);
        EXPECT_TRUE(isSettled(plan.items[i]));
    }
    EXPECT_EQ(plan.items[9].amount, 5);
    // The addresses are compared: the result points into the plan, so the plan must outlive it.
    EXPECT_EQ(firstOpenItem(plan), &plan.items[9]);
}

TEST(PaymentPlan, ItemsWithoutInstallments) {
    struct Case {
        const char* name;
        long long count;
        double down, price;
        QStringList labels;
        std::vector<double> amounts;
    };
    // A count of zero or below puts the rest in one "Balance" item. A down payment that covers the
    // price leaves no installments, and one above it is kept as 7,000, not cut to the price. With
    // neither price nor down payment the plan has no items.
    const Case cases[] = {
        {"no count, no down", 0, 0, 5000, {"Balance"}, {5000}},
        {"no count, down", 0, 1000, 5000, {"Down payment", "Balance"}, {1000, 4000}},
        {"negative count", -3, 0, 5000, {"Balance"}, {5000}},
        {"down equals price", 12, 5000, 5000, {"Down payment"}, {5000}},
        {"down above price", 12, 7000, 5000, {"Down payment"}, {7000}},
        {"nothing to pay", 12, 0, 0, {}, {}},
    };
    for (const auto& c : cases) {
        const auto plan = buildPaymentPlan(c.count, {}, start, c.down, 0, c.price);
        EXPECT_EQ(labels(plan), c.labels) << c.name;
        EXPECT_EQ(amounts(plan), c.amounts) << c.name;
        for (const auto& item : plan.items)
            EXPECT_EQ(item.dueDate, start) << c.name;
    }
    // A plan without items is valid input for the other functions: the sums are zero and there is
    // no open item.
    const auto empty = buildPaymentPlan(12, {}, start, 0, 0, 0);
    EXPECT_EQ(totalDue(empty), 0);
    EXPECT_EQ(planBalance(empty), 0);
    EXPECT_EQ(firstOpenItem(empty), nullptr);
}

TEST(PaymentPlan, AllocatesInPlanOrderAndKeepsTheExcessUnallocated) {
    // 30,000 does not cover the down payment of 100,000, so nothing reaches the installments.
    const auto part = buildPaymentPlan(4, {}, start, 100000, 30000, 500000);
    EXPECT_EQ(part.items[0].paid, 30000);
    EXPECT_EQ(amountLeft(part.items[0]), 70000);
    for (std::size_t i = 1; i < part.items.size(); ++i)
        EXPECT_EQ(part.items[i].paid, 0);

    // The down payment takes 100,000 and the remaining 50,000 goes to the first installment, also
    // of 100,000. That leaves 500,000 - 150,000 = 350,000.
    const auto spill = buildPaymentPlan(4, {}, start, 100000, 150000, 500000);
    EXPECT_EQ(spill.items[0].paid, 100000);
    EXPECT_EQ(spill.items[1].paid, 50000);
    EXPECT_EQ(spill.items[2].paid, 0);
    EXPECT_EQ(planBalance(spill), 350000);

    // No item takes more than its own amount. The 400,000 too much shows only in received, and the
    // balance stops at zero instead of turning negative.
    const auto over = buildPaymentPlan(4, {}, start, 100000, 900000, 500000);
    for (const auto& item : over.items)
        EXPECT_TRUE(isSettled(item));
    EXPECT_EQ(over.received, 900000);
    EXPECT_EQ(planBalance(over), 0);
    EXPECT_EQ(firstOpenItem(over), nullptr);
}

TEST(PaymentPlan, SettledBelowHalfACent) {
    // With 0.004 left the item is settled, with 0.006 it is not, which absorbs rounding crumbs in
    // the stored amounts.
    const PlanItem nearly{QStringLiteral("Installment 1"), start, 100, 99.996};
    const PlanItem notQuite{QStringLiteral("Installment 1"), start, 100, 99.994};
    EXPECT_TRUE(isSettled(nearly));
    EXPECT_FALSE(isSettled(notQuite));
    const PlanItem overpaid{QStringLiteral("Installment 1"), start, 100, 120};
    EXPECT_EQ(amountLeft(overpaid), 0);
}

TEST(PaymentPlan, MonthlyDueDatesAreClampedFromTheStartAfresh) {
    // Each date is counted from 31 January, not from the date before it. Stepping from 28 February
    // would give 28 March and lose the 31st for good.
    const auto plan = buildPaymentPlan(5, QStringLiteral("Monthly"), QDate(2023, 1, 31), 0, 0, 500);
    const std::vector<QDate> expected = {{2023, 2, 28}, {2023, 3, 31}, {2023, 4, 30}, {2023, 5, 31}, {2023, 6, 30}};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(plan.items[i].dueDate, expected[i]) << i;
    // The index starts at 1, which is one period after the start, so index 0 would be the start
    // date itself.
    EXPECT_EQ(installmentDueDate(QDate(2024, 1, 31), QStringLiteral("Monthly"), 1), QDate(2024, 2, 29));
}

TEST(PaymentPlan, DueDatesByFrequency) {
    struct Case {
        const char* frequency;
        QDate start;
        long long j;
        QDate due;
    };
    // The month-based choices clamp to the end of a short month and return to the original day
    // when it exists: 30 November plus three months is 29 February, plus six is 30 May. The
    // week-based ones add plain days: 25 March plus 3 * 14 days is 6 May.
    const Case cases[] = {
        {"Yearly", {2024, 2, 29}, 1, {2025, 2, 28}},
        {"Yearly", {2024, 2, 29}, 3, {2027, 2, 28}},
        {"Yearly", {2024, 2, 29}, 4, {2028, 2, 29}},
        {"Quarterly", {2023, 11, 30}, 1, {2024, 2, 29}},
        {"Quarterly", {2023, 11, 30}, 2, {2024, 5, 30}},
        {"Every 6 months", {2023, 8, 31}, 1, {2024, 2, 29}},
        {"Every 6 months", {2023, 8, 31}, 2, {2024, 8, 31}},
        {"Every 2 weeks", {2024, 3, 25}, 3, {2024, 5, 6}},
        {"Weekly", {2024, 12, 30}, 1, {2025, 1, 6}},
        // Not a choice, compared exactly: every other text is monthly.
        {"weekly", {2024, 1, 31}, 1, {2024, 2, 29}},
        {"", {2024, 1, 31}, 2, {2024, 3, 31}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(installmentDueDate(c.start, QString::fromUtf8(c.frequency), c.j), c.due) << c.frequency << " " << c.j;
}

TEST(PaymentPlan, WeeklyStaysOnTheSameWeekdayAcrossDaylightSavingChanges) {
    // 25 March 2024 is a Monday; the clocks change in Europe on 31 March and 27 October.
    const QDate monday(2024, 3, 25);
    // 40 weeks run to 30 December 2024, past both clock changes.
    const auto plan = buildPaymentPlan(40, QStringLiteral("Weekly"), monday, 0, 0, 4000);
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
        EXPECT_EQ(plan.items[i].dueDate.dayOfWeek(), Qt::Monday) << i;
        // Nothing is paid down, so item 0 is already the first installment, 7 days after the
        // start.
        EXPECT_EQ(monday.daysTo(plan.items[i].dueDate), 7 * qint64(i + 1)) << i;
    }
}

TEST(PaymentPlan, AddMonthsMovesAcrossYearsAndClampsTheDay) {
    struct Case {
        QDate date;
        long long months;
        QDate result;
    };
    // Negative months must borrow from the year correctly: 13 months before January 2024 is
    // December 2022, and 24 months before it is January 2022. The day is clamped after the move,
    // in both directions.
    const Case cases[] = {
        {{2024, 3, 1}, -10, {2023, 5, 1}},   {{2024, 12, 15}, 1, {2025, 1, 15}},  {{2023, 8, 31}, 6, {2024, 2, 29}},
        {{2022, 8, 31}, 6, {2023, 2, 28}},   {{2024, 1, 31}, -1, {2023, 12, 31}}, {{2024, 1, 15}, -13, {2022, 12, 15}},
        {{2024, 2, 29}, -12, {2023, 2, 28}}, {{2024, 5, 31}, 0, {2024, 5, 31}},   {{2024, 1, 1}, -24, {2022, 1, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(addMonths(c.date, c.months), c.result) << c.date.toString().toStdString() << " " << c.months;
}

TEST(PaymentPlan, OverdueAndDaysLate) {
    const QDate today(2024, 6, 15);
    // Due today: not overdue.
    const auto dueToday = buildPaymentPlan(0, {}, today, 0, 0, 500);
    EXPECT_EQ(overdueAmount(dueToday, today), 0);
    EXPECT_EQ(daysLate(dueToday, today), 0);
    // Due yesterday and unpaid: overdue, one day late.
    const auto yesterday = buildPaymentPlan(0, {}, today.addDays(-1), 0, 0, 500);
    EXPECT_EQ(overdueAmount(yesterday, today), 500);
    EXPECT_EQ(daysLate(yesterday, today), 1);

    // Filled in by hand instead of being built, so that due dates and paid amounts can be set
    // freely. The fields are label, due date, amount and paid.
    PaymentPlan two;
    two.items = {{QStringLiteral("Installment 1"), today.addDays(-40), 300, 0},
                 {QStringLiteral("Installment 2"), today.addDays(-10), 200, 0},
                 {QStringLiteral("Installment 3"), today.addDays(20), 200, 0}};
    // Lateness is that of the oldest open item, 40 days, not a sum. The overdue amount adds both
    // past items, 300 + 200, and leaves out the one due in 20 days.
    EXPECT_EQ(daysLate(two, today), 40);
    EXPECT_EQ(overdueAmount(two, today), 500);

    // A settled item is passed over by daysLate, but its crumb still adds to the overdue amount.
    two.items[0].paid = 299.998;
    EXPECT_EQ(daysLate(two, today), 10);
    // 300 - 299.998 has no exact binary form, hence the tolerance.
    EXPECT_NEAR(overdueAmount(two, today), 200.002, 1e-9);
    two.items[1].paid = 200;
    // The only open item left is not due yet, so nothing is late.
    EXPECT_EQ(daysLate(two, today), 0);
}

// GoogleTest does not allow TEST and TEST_F in one suite, so the tests that need the database have
// their own.
class PlanForBookingTest : public SalesTest {};

TEST_F(PlanForBookingTest, CountsOnlyTheBookingsOwnReceipts) {
    const auto site = project();
    const auto buyer = client();
    const auto mine = booking(unit(site), buyer, 1200, 0, 12, now);
    const auto other = booking(unit(site, "102"), buyer, 1200, 0, 12, now);
    receipt(mine, 100, now);
    receipt(other, 700, now);
    receipt(mine, 50, now.addYears(1)); // dated in the future: counts all the same
    // A booking reference stored as a number matches neither booking. Its 999 still counts in
    // totalReceived, which adds up the payments it is given without filtering: 100 + 700 + 50 +
    // 999 = 1,849.
    add(tables::payments, {{"booking", 12345}, {"amount", 999}});
    const auto plan = planForBooking(mine, db);
    EXPECT_EQ(plan.received, 150);
    EXPECT_EQ(plan.items[0].paid, 100);
    EXPECT_EQ(plan.items[1].paid, 50);
    EXPECT_EQ(planForBooking(other, db).received, 700);
    EXPECT_EQ(totalReceived(db.recordsOf(tables::payments)), 1849);
}

TEST_F(PlanForBookingTest, ReadsCountDatePriceLeniently) {
    const auto site = project();
    const auto buyer = client();
    struct Case {
        const char* name;
        testing::Json count;
        std::size_t items;
    };
    // Halves round up, text is trimmed and read as a number, and an empty or null count acts as
    // zero, which gives the single "Balance" item.
    const Case cases[] = {
        {"2.5 rounds up", 2.5, 3}, {"2.4 rounds down", 2.4, 2}, {"empty", "", 1},
        {"text", " 4 ", 4},        {"missing", nullptr, 1},
    };
    for (const auto& c : cases) {
        // The extra values replace the count of 0 passed to the helper, so the plan sees the raw
        // value of the case.
        const auto b = booking(unit(site), buyer, 1200, 0, 0, now, QStringLiteral("Active"), {{"count", c.count}});
        const auto plan = planForBooking(b, db);
        EXPECT_EQ(plan.items.size(), c.items) << c.name;
        EXPECT_EQ(totalDue(plan), 1200) << c.name;
    }

    // No readable date: the plan starts today. Prices typed as text are read as numbers.
    const auto undated = booking(unit(site), buyer, 0, 0, 2, now, QStringLiteral("Active"),
                                 {{"date", "someday"}, {"price", "900"}, {"frequency", "Weekly"}});
    const auto plan = planForBooking(undated, db);
    ASSERT_EQ(plan.items.size(), 2u);
    // The first weekly installment falls one week after today, the start used in place of the
    // unreadable date.
    EXPECT_EQ(plan.items[0].dueDate, now.addDays(7));
    EXPECT_EQ(totalDue(plan), 900);
}

TEST_F(PlanForBookingTest, AMistypedHugeCountStaysBoundedAndKeepsTheTotal) {
    // The limit on the number of items keeps a typing error from building an enormous plan. The
    // total survives because the split uses the limited count and the last item takes the
    // remainder.
    const auto b = booking(unit(project()), client(), 1000000, 0, 1e12, now);
    const auto plan = planForBooking(b, db);
    EXPECT_EQ(plan.items.size(), std::size_t(maxInstallments));
    EXPECT_EQ(totalDue(plan), 1000000);
}

// The figures over many bookings walk the plan without building it; they must agree with the built plan exactly.
TEST_F(PlanForBookingTest, SummaryAgreesWithTheBuiltPlan) {
    seedDemoData(db);
    const auto site = project();
    const auto buyer = client();
    // Fractions in price, down payment and receipt, with seven weekly due dates already past.
    const auto weekly = booking(unit(site), buyer, 10000.3, 999.9, 13, daysAgo(50), QStringLiteral("Active"),
                                {{"frequency", "Weekly"}});
    receipt(weekly, 3333.33, now);
    // Leaves 0.004 on the last item: settled for daysLate, yet still part of the overdue amount,
    // and the summary has to treat it the same way.
    const auto crumb = booking(unit(site), buyer, 300, 0, 3, now.addMonths(-4));
    receipt(crumb, 299.996, now);
    // A down payment above the price and, on the next line, a receipt above the price: cases where
    // capping matters.
    receipt(booking(unit(site), buyer, 500, 700, 5, daysAgo(3)), 100, now);
    receipt(booking(unit(site), buyer, 900, 0, 0, daysAgo(1)), 2000, now);
    booking(unit(site), buyer, 0, 0, 12, daysAgo(400));
    // Nine zero installments and a last one of 5, due 30 months after the start. It is still ahead
    // today but overdue when seen two years from now.
    booking(unit(site), buyer, 5, 0, 10, now.addMonths(-20), QStringLiteral("Active"), {{"frequency", "Quarterly"}});

    for (const auto& b : db.recordsOf(tables::bookings))
        for (const QDate& at : {now, daysAgo(30), now.addYears(2)}) {
            const auto plan = planForBooking(b, db);
            // The summary gets the same received amount as the plan, so a difference below can
            // only come from the walk itself.
            const auto summary = summarisePlan(b, plan.received, at);
            // Doubles are compared exactly here and below. Adding the same amounts in another
            // order can change the last bits and fail the test.
            EXPECT_EQ(summary.totalDue, totalDue(plan));
            EXPECT_EQ(summary.received, plan.received);
            EXPECT_EQ(summary.balance(), planBalance(plan));
            EXPECT_EQ(summary.overdue, overdueAmount(plan, at));
            EXPECT_EQ(summary.daysLate, daysLate(plan, at));
        }
}

TEST(PaymentPlan, ActiveBookingIsExactlyActive) {
    for (const auto& [status, active] : std::vector<std::pair<const char*, bool>>{
             {"Active", true}, {"active", false}, {"Completed", false}, {"", false}}) {
        // The record is never stored, so the answer depends on the status text alone, and a
        // difference in case is enough to make a booking inactive.
        morvane::Record booking{tables::bookings, QStringLiteral("b"), {{"status", status}}};
        EXPECT_EQ(isActiveBooking(booking), active) << status;
    }
}

} // namespace
} // namespace brackwell
