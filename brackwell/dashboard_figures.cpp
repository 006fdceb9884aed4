/*
 * Works out the dashboard's figures and its list of late bookings from a SalesIndex over the
 * database. The two unit counts are kept per thread as finished text, together with the states of
 * the tables they rest on, while money figures are formatted anew at each call. What one thread
 * has gathered can be handed to another: prepareDashboard runs every figure, takes the kept
 * results away and returns a function that installs them where it is called.
 */
#include "brackwell/dashboard_figures.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "brackwell/payment_plan.h"
#include "brackwell/rules.h"
#include "brackwell/sales_fields.h"
#include "brackwell/sales_index.h"
#include "morvane_core/platform.h"
#include "morvane_records/record_values.h"

namespace brackwell {

using morvane::MoneyFormatter;
using morvane::Record;
using morvane::RecordDatabase;

namespace {

template <typename Keep> long long countUnits(RecordDatabase& database, Keep&& keep) {
    const SalesIndex index(database);
    long long count = 0;
    database.table(tables::units).forEach([&](const Record& unit) {
        if (keep(index, unit)) ++count;
    });
    return count;
}

// Sums a figure of the plans of the live or the active bookings, in table order.
template <typename Value> double sumBookings(RecordDatabase& database, bool activeOnly, Value&& valueOf) {
    const SalesIndex index(database);
    double sum = 0;
    // The index hands over the summary as a callable, so a plan is summed up when asked for; here
    // that is once per booking.
    const auto add = [&](const Record&, const auto& summaryOf) { sum += valueOf(summaryOf()); };
    if (activeOnly)
        index.forEachActiveBooking(morvane::today(), add);
    else
        index.forEachLiveBooking(morvane::today(), add);
    return sum;
}

// Plain numbers as text, independent of the money formatter, which is why they can be kept without
// it.
struct UnitCounts {
    KeptResult<QString> available, soldOrBooked;
};

// One instance per thread, so no lock is needed, but a count made on one thread is unknown to
// another until it is moved there.
UnitCounts& keptUnitCounts() {
    thread_local UnitCounts kept;
    return kept;
}

} // namespace

// Neither count rests on the receipts, only on the units and the bookings.
QString unitsAvailableValue(RecordDatabase& database, const MoneyFormatter&) {
    return keptUnitCounts().available.get(tableStates(database, {tables::units, tables::bookings}), [&] {
        return QString::number(
            countUnits(database, [](const SalesIndex& index, const Record& unit) { return index.isAvailable(unit); }));
    });
}

// The walk goes over units, not bookings, so a unit adds at most one to the count.
QString unitsSoldOrBookedValue(RecordDatabase& database, const MoneyFormatter&) {
    return keptUnitCounts().soldOrBooked.get(tableStates(database, {tables::units, tables::bookings}), [&] {
        return QString::number(countUnits(database, [](const SalesIndex& index, const Record& unit) {
            return index.liveBookingOfUnit(unit.id) != nullptr;
        }));
    });
}

QString receivableValue(RecordDatabase& database, const MoneyFormatter& formatter) {
    return morvane::formatMoney(formatter,
                                sumBookings(database, false, [](const PlanSummary& plan) { return plan.balance(); }));
}

QString overdueNowValue(RecordDatabase& database, const MoneyFormatter& formatter) {
    return morvane::formatMoney(formatter,
                                sumBookings(database, true, [](const PlanSummary& plan) { return plan.overdue; }));
}

QString receivedThisMonthValue(RecordDatabase& database, const MoneyFormatter& formatter) {
    return morvane::formatMoney(formatter, SalesIndex(database).receivedInMonth(morvane::today()));
}

// The result borrows pointers to the records the index visits and copies none, so use it before
// the bookings change. A booking with zero days late stays out. Equal amounts keep the order of
// the visit: 500, 900, 500 becomes 900 and then the two 500s as they came.
std::vector<const Record*> overdueBookingsList(RecordDatabase& database) {
    const SalesIndex index(database);
    std::vector<std::pair<double, const Record*>> late;
    index.forEachActiveBooking(morvane::today(), [&](const Record& booking, const auto& summaryOf) {
        const auto plan = summaryOf();
        if (plan.daysLate > 0) late.emplace_back(plan.overdue, &booking);
    });
    // Each overdue amount is computed once, not at every comparison.
    std::stable_sort(late.begin(), late.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<const Record*> list;
    list.reserve(late.size());
    for (const auto& entry : late)
        list.push_back(entry.second);
    return list;
}

std::function<void()> prepareDashboard(RecordDatabase& database) {
    const MoneyFormatter formatter;
    unitsAvailableValue(database, formatter);
    unitsSoldOrBookedValue(database, formatter);
    receivableValue(database, formatter);
    overdueNowValue(database, formatter);
    receivedThisMonthValue(database, formatter);
    overdueBookingsList(database);
    // Taken after the figures have run, as their texts are thrown away and what they leave behind
    // is the point. The shared pointer makes the closure copyable, as std::function requires. Call
    // the closure once: it moves the counts out.
    auto counts = std::make_shared<UnitCounts>(std::exchange(keptUnitCounts(), UnitCounts()));
    std::shared_ptr<SalesIndex::ThreadKept> index = SalesIndex::takeThreadKept();
    return [counts = std::move(counts), index = std::move(index)] {
        keptUnitCounts() = std::move(*counts);
        SalesIndex::adoptThreadKept(index);
    };
}

// The year counts too, so March of one year does not match March of the next. No date matches no
// month.
bool isSameMonth(const std::optional<QDate>& date, const QDate& other) {
    return date && date->year() == other.year() && date->month() == other.month();
}

} // namespace brackwell
