#include "brackwell/dashboard_figures.h"

#include <algorithm>

#include "brackwell/payment_plan.h"
#include "brackwell/rules.h"
#include "brackwell/sales_fields.h"
#include "brackwell/sales_index.h"
#include "morvane_records/record_values.h"
#include "morvane_core/platform.h"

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

// Sums a figure of the plans of the bookings that pass a test, in table order.
template <typename Keep, typename Value> double sumBookings(RecordDatabase& database, Keep&& keep, Value&& valueOf) {
    const SalesIndex index(database);
    double sum = 0;
    index.forEachBooking(morvane::today(), [&](const Record& booking, const auto& summaryOf) {
        if (keep(booking)) sum += valueOf(summaryOf());
    });
    return sum;
}

} // namespace

QString unitsAvailableValue(RecordDatabase& database, const MoneyFormatter&) {
    const QDate now = morvane::today();
    return QString::number(countUnits(database, [&](const SalesIndex& index, const Record& unit) {
        return index.unitStatus(unit, now) == unitStatuses::available;
    }));
}

QString unitsSoldOrBookedValue(RecordDatabase& database, const MoneyFormatter&) {
    return QString::number(countUnits(database, [](const SalesIndex& index, const Record& unit) {
        return index.liveBookingOfUnit(unit.id) != nullptr;
    }));
}

QString receivableValue(RecordDatabase& database, const MoneyFormatter& formatter) {
    return morvane::formatMoney(
        formatter, sumBookings(database, isLiveBooking, [](const PlanSummary& plan) { return plan.balance(); }));
}

QString overdueNowValue(RecordDatabase& database, const MoneyFormatter& formatter) {
    return morvane::formatMoney(
        formatter, sumBookings(database, isActiveBooking, [](const PlanSummary& plan) { return plan.overdue; }));
}

QString receivedThisMonthValue(RecordDatabase& database, const MoneyFormatter& formatter) {
    const QDate now = morvane::today();
    // A readable date is a text that begins with the four-digit year, the month and the day, so a receipt of
    // this month begins with this prefix; only those are read in full.
    const std::string monthPrefix = morvane::toUtf8(morvane::isoDateText(now).left(8));
    const std::string dateKey = morvane::toUtf8(fields::date);
    double sum = 0;
    database.table(tables::payments).forEach([&](const Record& receipt) {
        const auto date = receipt.values.find(dateKey);
        if (date == receipt.values.end() || !date->is_string() ||
            !date->get_ref<const std::string&>().starts_with(monthPrefix))
            return;
        if (isSameMonth(morvane::recordDate(receipt, fields::date), now))
            sum += morvane::recordNumber(receipt, fields::amount);
    });
    return morvane::formatMoney(formatter, sum);
}

std::vector<Record> overdueBookingsList(RecordDatabase& database) {
    const SalesIndex index(database);
    std::vector<std::pair<double, const Record*>> late;
    index.forEachBooking(morvane::today(), [&](const Record& booking, const auto& summaryOf) {
        if (!isActiveBooking(booking)) return;
        const auto plan = summaryOf();
        if (plan.daysLate > 0) late.emplace_back(plan.overdue, &booking);
    });
    // Each overdue amount is computed once, not at every comparison.
    std::stable_sort(late.begin(), late.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Record> list;
    list.reserve(late.size());
    for (const auto& entry : late)
        list.push_back(*entry.second);
    return list;
}

bool isSameMonth(const std::optional<QDate>& date, const QDate& other) {
    return date && date->year() == other.year() && date->month() == other.month();
}

} // namespace brackwell
