#include "brackwell/payment_plan.h"

#include <algorithm>
#include <cmath>

#include "brackwell/sales_fields.h"
#include "morvane_records/record_values.h"

namespace brackwell {

using morvane::Record;
using morvane::RecordDatabase;

PaymentPlan planForBooking(const Record& booking, RecordDatabase& database) {
    const auto receipts =
        morvane::recordsWhere(database, tables::payments, fields::booking, morvane::Value(morvane::toUtf8(booking.id)));
    return planForBooking(booking, totalReceived(receipts));
}

PaymentPlan planForBooking(const Record& booking, double received) {
    const double price = morvane::recordNumber(booking, fields::price);
    const double down = morvane::recordNumber(booking, fields::down);
    const double count = std::clamp(nearestWhole(morvane::recordNumber(booking, fields::count)), 0.0, double(maxInstallments));
    const QDate start = morvane::recordDate(booking, fields::date).value_or(morvane::today());
    return buildPaymentPlan(static_cast<long long>(count), morvane::recordText(booking, fields::frequency), start, down,
                            received, price);
}

PaymentPlan buildPaymentPlan(long long count, const QString& frequency, const QDate& start, double down,
                             double received, double price) {
    PaymentPlan plan;
    plan.received = received;
    if (down > 0) plan.items.push_back({QStringLiteral("Down payment"), start, down, 0});
    const double rest = std::max(price - down, 0.0);
    if (count > 0 && rest > 0) {
        count = std::min(count, maxInstallments);
        const double regular = std::floor(rest / double(count));
        plan.items.reserve(plan.items.size() + std::size_t(count));
        for (long long j = 1; j <= count; ++j) {
            const double amount = j == count ? rest - double(count - 1) * regular : regular;
            plan.items.push_back(
                {QStringLiteral("Installment ") + QString::number(j), installmentDueDate(start, frequency, j), amount, 0});
        }
    } else if (rest > 0) {
        plan.items.push_back({QStringLiteral("Balance"), start, rest, 0});
    }
    double toAllocate = received;
    for (auto& item : plan.items) {
        item.paid = std::max(std::min(item.amount, toAllocate), 0.0);
        toAllocate -= item.paid;
    }
    return plan;
}

QDate installmentDueDate(const QDate& start, const QString& frequency, long long j) {
    // Whole calendar days on a date without time of day, so daylight-saving changes cannot shift them.
    if (frequency == QLatin1String("Weekly")) return start.addDays(7 * j);
    if (frequency == QLatin1String("Every 2 weeks")) return start.addDays(14 * j);
    if (frequency == QLatin1String("Quarterly")) return addMonths(start, 3 * j);
    if (frequency == QLatin1String("Every 6 months")) return addMonths(start, 6 * j);
    if (frequency == QLatin1String("Yearly")) return addMonths(start, 12 * j);
    return addMonths(start, j);
}

QDate addMonths(const QDate& date, long long months) {
    const long long m = date.month() - 1 + months;
    // Floor division, so that negative counts move back across year boundaries.
    long long years = m / 12;
    long long month = m % 12;
    if (month < 0) {
        month += 12;
        years -= 1;
    }
    const int year = int(date.year() + years);
    const int targetMonth = int(month + 1);
    const int day = std::min(date.day(), QDate(year, targetMonth, 1).daysInMonth());
    return QDate(year, targetMonth, day);
}

double totalDue(const PaymentPlan& plan) {
    double sum = 0;
    for (const auto& item : plan.items) sum += item.amount;
    return sum;
}

double planBalance(const PaymentPlan& plan) { return std::max(totalDue(plan) - plan.received, 0.0); }

double amountLeft(const PlanItem& item) { return std::max(item.amount - item.paid, 0.0); }

bool isSettled(const PlanItem& item) { return amountLeft(item) < settledThreshold; }

const PlanItem* firstOpenItem(const PaymentPlan& plan) {
    for (const auto& item : plan.items)
        if (!isSettled(item)) return &item;
    return nullptr;
}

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
    for (const auto& receipt : receipts) sum += morvane::recordNumber(receipt, fields::amount);
    return sum;
}

long long dateDifference(const QDate& later, const QDate& earlier) { return earlier.daysTo(later); }

bool isActiveBooking(const Record& booking) {
    return morvane::recordText(booking, fields::status) == QLatin1String("Active");
}

double nearestWhole(double value) { return std::isfinite(value) ? std::round(value) : 0.0; }

QString planItemStatus(const PlanItem& item, const QDate& date) {
    if (isSettled(item)) return QStringLiteral("Paid");
    const bool late = item.dueDate < date;
    if (item.paid > 0) return late ? QStringLiteral("Part paid, late") : QStringLiteral("Part paid");
    return late ? QStringLiteral("Overdue") : QStringLiteral("Due");
}

} // namespace brackwell
