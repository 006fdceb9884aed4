/*
 * Derives a booking's payment schedule from its terms and spreads the money received over it,
 * oldest item first. One generator, forEachPlanItem, decides which items exist, when they fall due
 * and how much they are; buildPaymentPlan stores them, while summarisePlan only adds them up. Both
 * take the money from a running remainder through allocate, so items must be visited in plan
 * order, each exactly once. The remaining functions answer questions about a built plan, such as
 * what is open, overdue or late at a given date.
 */
#include "brackwell/payment_plan.h"

#include <algorithm>
#include <cmath>

#include "brackwell/sales_fields.h"
#include "brackwell/sales_index.h"
#include "morvane_core/platform.h"
#include "morvane_records/record_values.h"

namespace brackwell {

using morvane::Record;
using morvane::RecordDatabase;

namespace {

// A frequency resolved once per plan: whole calendar days, or calendar months with the day clamped.
struct Period {
    // Chooses the unit of size: days when true, calendar months when false.
    bool inDays = false;
    long long size = 1;
};

// Any text not listed here, including an empty one, counts as monthly.
Period periodOf(const QString& frequency) {
    if (frequency == frequencies::weekly) return {true, 7};
    if (frequency == frequencies::everyTwoWeeks) return {true, 14};
    if (frequency == frequencies::quarterly) return {false, 3};
    if (frequency == frequencies::everySixMonths) return {false, 6};
    if (frequency == frequencies::yearly) return {false, 12};
    return {false, 1};
}

struct YearMonthDay {
    int year = 0, month = 0, day = 0;
};

// Works on a month index counted from 0. From 31 January 2024, one month on gives index 1, so
// February, and the day is cut from 31 to 29.
QDate addMonthsTo(const YearMonthDay& date, long long months) {
    const long long m = date.month - 1 + months;
    // Floor division, so that negative counts move back across year boundaries.
    long long years = m / 12;
    long long month = m % 12;
    // C++ division rounds toward zero, so a negative remainder has to borrow a year. One month
    // back from January gives index -1, which becomes 11 with one year less: December of the year
    // before.
    if (month < 0) {
        month += 12;
        years -= 1;
    }
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int year = int(date.year + years);
    const int targetMonth = int(month + 1);
    const int lastDay = targetMonth == 2 && QDate::isLeapYear(year) ? 29 : monthDays[targetMonth - 1];
    return QDate(year, targetMonth, std::min(date.day, lastDay));
}

// An invalid date gives zeros for all three parts, and day 0 makes every date computed from them
// invalid as well.
YearMonthDay partsOf(const QDate& date) {
    YearMonthDay parts;
    date.getDate(&parts.year, &parts.month, &parts.day);
    return parts;
}

// With a monthly plan from 31 January, j = 1 falls on the last day of February and j = 2 on 31
// March again, not on the 28th or 29th.
QDate dueDate(const QDate& start, const YearMonthDay& parts, const Period& period, long long j) {
    // Each date from the start afresh, so the clamping of short months never accumulates; days are whole
    // calendar days of a date without time of day, which daylight-saving changes cannot shift.
    return period.inDays ? start.addDays(period.size * j) : addMonthsTo(parts, period.size * j);
}

enum class ItemKind { down, installment, balance };

// Produces the items of a plan in order: visit(kind, installment number, due date, amount).
template <typename Visit>
void forEachPlanItem(long long count, const QString& frequency, const QDate& start, double down, double price,
                     Visit&& visit) {
    if (down > 0) visit(ItemKind::down, 0, start, down);
    // A down payment above the price leaves nothing to spread, so the plan then consists of the
    // down payment alone.
    const double rest = std::max(price - down, 0.0);
    if (count > 0 && rest > 0) {
        // Capped before the division, so that the whole rest is shared among the installments that
        // are really produced.
        count = std::min(count, maxInstallments);
        // Regular installments are rounded down to whole units and the last one takes the
        // remainder, so the sum equals the rest. For 900 over 7 the regular amount is 128, and the
        // last is 900 - 6 × 128 = 132. If the rest is smaller than the count, the regular amount
        // is 0 and the last item carries everything.
        const double regular = std::floor(rest / double(count));
        const Period period = periodOf(frequency);
        const YearMonthDay parts = partsOf(start);
        for (long long j = 1; j <= count; ++j)
            visit(ItemKind::installment, j, dueDate(start, parts, period, j),
                  j == count ? rest - double(count - 1) * regular : regular);
    } else if (rest > 0) {
        // With no installments agreed, the whole rest is due on the start date.
        visit(ItemKind::balance, 0, start, rest);
    }
}

// Receipts pay the items in plan order; what is beyond the plan's total stays unallocated.
double allocate(double amount, double& toAllocate) {
    // With 500 to allocate, an item of 300 takes 300 and the next item of 300 takes the remaining
    // 200. The lower bound of 0 means that a negative sum of receipts pays nothing and stays as it
    // is.
    const double paid = std::max(std::min(amount, toAllocate), 0.0);
    toAllocate -= paid;
    return paid;
}

struct BookingTerms {
    long long count;
    QString frequency;
    QDate start;
    double down, price;
};

// The order matters: nearestWhole first turns NaN and infinity into 0, and the clamp then bounds
// the value before it is cast to an integer.
BookingTerms termsOf(const Record& booking) {
    const double count =
        std::clamp(nearestWhole(morvane::recordNumber(booking, fields::count)), 0.0, double(maxInstallments));
    // Today is read only when needed: reading the clock as a local date is far dearer than the rest.
    const std::optional<QDate> start = morvane::recordDate(booking, fields::date);
    return {static_cast<long long>(count), morvane::recordText(booking, fields::frequency),
            start ? *start : morvane::today(), morvane::recordNumber(booking, fields::down),
            morvane::recordNumber(booking, fields::price)};
}

} // namespace

double PlanSummary::balance() const { return std::max(totalDue - received, 0.0); }

PaymentPlan planForBooking(const Record& booking, RecordDatabase& database) {
    // The lists, badges and documents read many plans between two saves: they share the receipts' sums.
    return planForBooking(booking, SalesIndex(database).received(booking.id));
}

PaymentPlan planForBooking(const Record& booking, double received) {
    const auto terms = termsOf(booking);
    return buildPaymentPlan(terms.count, terms.frequency, terms.start, terms.down, received, terms.price);
}

// Takes the same walk as buildPaymentPlan, with the same amounts in the same order. A change to
// the allocation or to the late rule has to be made for both, or lists and documents will
// disagree.
PlanSummary summarisePlan(const Record& booking, double received, const QDate& date) {
    const auto terms = termsOf(booking);
    PlanSummary summary;
    summary.received = received;
    double toAllocate = received;
    bool lateFound = false;
    forEachPlanItem(terms.count, terms.frequency, terms.start, terms.down, terms.price,
                    [&](ItemKind, long long, const QDate& due, double amount) {
                        // Runs for items that are not yet due as well, because allocate also moves
                        // the remainder on for the next item.
                        const double left = std::max(amount - allocate(amount, toAllocate), 0.0);
                        summary.totalDue += amount;
                        if (due < date) {
                            summary.overdue += left;
                            // Only the first late item that is still open sets the days, and as
                            // items come in date order that is the oldest one. Remainders below
                            // the threshold still count in overdue but never make a booking late.
                            if (!lateFound && left >= settledThreshold) {
                                lateFound = true;
                                summary.daysLate = dateDifference(date, due);
                            }
                        }
                    });
    return summary;
}

PaymentPlan buildPaymentPlan(long long count, const QString& frequency, const QDate& start, double down,
                             double received, double price) {
    PaymentPlan plan;
    plan.received = received;
    // The extra place is for the down payment.
    if (count > 0) plan.items.reserve(std::size_t(std::min(count, maxInstallments)) + 1);
    double toAllocate = received;
    forEachPlanItem(count, frequency, start, down, price,
                    [&](ItemKind kind, long long j, const QDate& due, double amount) {
                        QString label = kind == ItemKind::down          ? QStringLiteral("Down payment")
                                        : kind == ItemKind::installment ? QStringLiteral("Installment %1").arg(j)
                                                                        : QStringLiteral("Balance");
                        plan.items.push_back({std::move(label), due, amount, allocate(amount, toAllocate)});
                    });
    return plan;
}

// Installment 1 falls one full period after the start, not on it.
QDate installmentDueDate(const QDate& start, const QString& frequency, long long j) {
    return dueDate(start, partsOf(start), periodOf(frequency), j);
}

QDate addMonths(const QDate& date, long long months) { return addMonthsTo(partsOf(date), months); }

double totalDue(const PaymentPlan& plan) {
    double sum = 0;
    for (const auto& item : plan.items)
        sum += item.amount;
    return sum;
}

double planBalance(const PaymentPlan& plan) { return std::max(totalDue(plan) - plan.received, 0.0); }

double amountLeft(const PlanItem& item) { return std::max(item.amount - item.paid, 0.0); }

bool isSettled(const PlanItem& item) { return amountLeft(item) < settledThreshold; }

// The result points into the plan's own items, so it must not be used after the plan is gone or
// its items have changed. Null means that every item is settled, or that there are none.
const PlanItem* firstOpenItem(const PaymentPlan& plan) {
    for (const auto& item : plan.items)
        if (!isSettled(item)) return &item;
    return nullptr;
}

// An item due on the date itself is not yet overdue; it counts from the next day.
double overdueAmount(const PaymentPlan& plan, const QDate& date) {
    double sum = 0;
    for (const auto& item : plan.items)
        if (item.dueDate < date) sum += amountLeft(item);
    return sum;
}

long long daysLate(const PaymentPlan& plan, const QDate& date) {
    for (const auto& item : plan.items)
        if (!isSettled(item) && item.dueDate < date) return dateDifference(date, item.dueDate);
    return 0;
}

double totalReceived(const std::vector<Record>& receipts) {
    double sum = 0;
    for (const auto& receipt : receipts)
        sum += morvane::recordNumber(receipt, fields::amount);
    return sum;
}

// Positive when the first argument is the later date: 10 March against 1 March gives 9.
long long dateDifference(const QDate& later, const QDate& earlier) { return earlier.daysTo(later); }

bool isActiveBooking(const Record& booking) {
    return morvane::recordText(booking, fields::status) == bookingStatuses::active;
}

double nearestWhole(double value) { return std::isfinite(value) ? std::round(value) : 0.0; }

// Settled is tested first, so a paid item never shows as late. An item of 100 with 40 paid reads
// "Part paid" up to its due date and "Part paid, late" from the day after.
QString planItemStatus(const PlanItem& item, const QDate& date) {
    if (isSettled(item)) return QStringLiteral("Paid");
    const bool late = item.dueDate < date;
    if (item.paid > 0) return late ? QStringLiteral("Part paid, late") : QStringLiteral("Part paid");
    return late ? QStringLiteral("Overdue") : QStringLiteral("Due");
}

} // namespace brackwell
