#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

#include "morvane_core/record_database.h"

namespace brackwell {

// An item settles when less than this is left on it, which absorbs floating-point remainders.
inline constexpr double settledThreshold = 0.005;
// A booking whose balance is below this counts as fully paid.
inline constexpr double fullyPaidThreshold = 0.5;
// A mistyped count (say 360000000) must not make every screen build millions of items.
inline constexpr long long maxInstallments = 10000;

struct PlanItem {
    QString label;
    QDate dueDate;
    double amount = 0;
    double paid = 0;
};

// Computed from a booking and all its receipts whenever needed; never stored.
struct PaymentPlan {
    std::vector<PlanItem> items;
    double received = 0;
};

// The figures of a plan at a date, found by walking its items without keeping them: for sums over many
// bookings. Each equals what the operations below give on the built plan, to the last bit.
struct PlanSummary {
    double totalDue = 0;
    double received = 0;
    double overdue = 0;     // overdueAmount at the date
    long long daysLate = 0; // daysLate at the date
    double balance() const;
};

PaymentPlan planForBooking(const morvane::Record& booking, morvane::RecordDatabase& database);
// The same plan when the caller already knows the total received (one pass over the receipts for many bookings).
PaymentPlan planForBooking(const morvane::Record& booking, double received);
PlanSummary summarisePlan(const morvane::Record& booking, double received, const QDate& date);
PaymentPlan buildPaymentPlan(long long count, const QString& frequency, const QDate& start, double down,
                             double received, double price);
QDate installmentDueDate(const QDate& start, const QString& frequency, long long j);
QDate addMonths(const QDate& date, long long months);

double totalDue(const PaymentPlan& plan);
double planBalance(const PaymentPlan& plan);
double amountLeft(const PlanItem& item);
bool isSettled(const PlanItem& item);
const PlanItem* firstOpenItem(const PaymentPlan& plan);
double overdueAmount(const PaymentPlan& plan, const QDate& date);
long long daysLate(const PaymentPlan& plan, const QDate& date);
double totalReceived(const std::vector<morvane::Record>& receipts);
long long dateDifference(const QDate& later, const QDate& earlier);
bool isActiveBooking(const morvane::Record& booking);

// Halves away from zero; a value that is not finite counts as 0. The count of installments and the "Plan" line.
double nearestWhole(double value);

// The row status of a plan item at a date: "Paid", "Part paid, late", "Part paid", "Overdue" or "Due".
QString planItemStatus(const PlanItem& item, const QDate& date);

} // namespace brackwell
