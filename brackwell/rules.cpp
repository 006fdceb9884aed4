/*
 * Derives what the sales records do not store: unit statuses, badges, labels, detail tables,
 * list-column values and the tests for showing two actions. Most of it turns on which bookings are
 * live; for those, planForBooking gives a plan from which the received sum, balance or lateness is
 * read. Results are not kept between calls, so each call looks its records up again, and project
 * figures repeat the booking lookup for each unit. SalesIndex calls isLiveBooking and
 * unitStatusGiven too, so a change to either also changes what it reports.
 */
#include "brackwell/rules.h"

#include "brackwell/sales_fields.h"
#include "brackwell/sales_index.h"
#include "morvane_records/record_values.h"
#include "morvane_core/platform.h"

namespace brackwell {

using morvane::Badge;
using morvane::Cell;
using morvane::Record;
using morvane::RecordDatabase;
using morvane::recordNumber;
using morvane::recordText;
using morvane::ReportTable;

// A completed sale still occupies its unit, so it counts as live beside an active one. Cancelled,
// Refunded, an empty status or any other text does not, which frees the unit. The comparison is
// exact, including case.
bool isLiveBooking(const Record& booking) {
    const QString status = recordText(booking, fields::status);
    return status == bookingStatuses::active || status == bookingStatuses::completed;
}

// Gives the first live booking in the order recordsReferring returns them; a second live one on
// the same unit would be ignored. The record is moved out of the temporary list, so the result
// does not depend on that list's lifetime.
std::optional<Record> liveBookingOfUnit(const Record& unit, RecordDatabase& database) {
    for (auto& booking : recordsReferring(database, tables::bookings, fields::unit, unit.id))
        if (isLiveBooking(booking)) return std::move(booking);
    return std::nullopt;
}

// An empty balance means no live booking, which is not the same as a balance of 0. The hold is
// read only in that case, so a unit that is on hold and also has a live booking shows as booked or
// sold.
QString unitStatusGiven(const Record& unit, std::optional<double> liveBalance) {
    // Only the exact text "On hold" holds a unit back; an empty or unknown hold reads as
    // available.
    if (!liveBalance)
        return recordText(unit, fields::hold) == unitHolds::onHold ? unitStatuses::onHold : unitStatuses::available;
    // A balance equal to the threshold is still booked; only one strictly below it is fully paid,
    // the same cut bookingBadge makes.
    return *liveBalance >= fullyPaidThreshold ? unitStatuses::booked : unitStatuses::soldFullyPaid;
}

// The plan is built only when a live booking exists, so free units skip that work.
QString unitStatus(const Record& unit, RecordDatabase& database) {
    const auto live = liveBookingOfUnit(unit, database);
    if (!live) return unitStatusGiven(unit, std::nullopt);
    return unitStatusGiven(unit, planBalance(planForBooking(*live, database)));
}

// Works from the status text, so a caller that already has it need not build the plan again.
// Whatever matches none of the three tests becomes a blue "Sold", so a new status needs its own
// line before the last return.
Badge unitBadgeFor(const QString& status) {
    if (status == unitStatuses::available) return {status, colours::green};
    if (status == unitStatuses::booked) return {status, colours::orange};
    if (status == unitStatuses::onHold) return {status, colours::grey};
    return {unitStatuses::soldBadge, colours::blue};
}

Badge unitBadge(const Record& unit, RecordDatabase& database) { return unitBadgeFor(unitStatus(unit, database)); }

// The tests run from stored status to payment to lateness. A booking that is not active shows its
// status as stored and never reaches the plan, and a fully paid one is never called late.
Badge bookingBadge(const Record& booking, RecordDatabase& database) {
    const QString status = recordText(booking, fields::status);
    if (status != bookingStatuses::active)
        return {status, status == bookingStatuses::completed ? colours::green : colours::grey};
    const auto plan = planForBooking(booking, database);
    if (planBalance(plan) < fullyPaidThreshold) return {QStringLiteral("Fully paid"), colours::green};
    const long long days = daysLate(plan, morvane::today());
    if (days == 0) return {QStringLiteral("On time"), colours::teal};
    // Day 90 is still orange and day 91 turns red, the same edge as between the last two buckets
    // of ageBucket.
    return {QString::number(days) + QStringLiteral(" days late"), days <= 90 ? colours::orange : colours::red};
}

// A unit of type "Plot", number "12" in project "Hillside" gives "Plot 12, Hillside". A null unit
// gives an empty text, so the result of bookingUnit can be passed in unchecked; without a project
// record the name part is empty.
QString unitLabel(const Record* unit, RecordDatabase& database) {
    if (!unit) return {};
    const Record* project = morvane::findRecord(database, tables::projects, recordText(*unit, fields::project));
    return recordText(*unit, fields::type) + QLatin1Char(' ') + recordText(*unit, fields::number) +
           QStringLiteral(", ") + (project ? recordText(*project, fields::name) : QString());
}

const Record* bookingUnit(const Record& booking, RecordDatabase& database) {
    return morvane::findRecord(database, tables::units, recordText(booking, fields::unit));
}

const Record* bookingClient(const Record& booking, RecordDatabase& database) {
    return morvane::findRecord(database, tables::clients, recordText(booking, fields::client));
}

QString clientName(const Record* client) { return client ? recordText(*client, fields::name) : QString(); }

// The rate is a percentage: a price of 500000 at 2 gives 10000. The booking's status is not looked
// at, so a cancelled booking still yields a figure here, while dealerCommissionEarnedValue counts
// live bookings only.
double bookingDealerCommission(const Record& booking, RecordDatabase& database) {
    const Record* dealer = morvane::findRecord(database, tables::dealers, recordText(booking, fields::dealer));
    if (!dealer) return 0;
    return recordNumber(booking, fields::price) * recordNumber(*dealer, fields::commission) / 100;
}

// Header, rows, totals and moneyColumns are matched by position, so adding or moving a column
// means changing all four.
ReportTable paymentPlanSection(const Record& booking, RecordDatabase& database) {
    const auto plan = planForBooking(booking, database);
    // Read once, so that all rows are judged against the same day even if midnight passes
    // meanwhile.
    const QDate now = morvane::today();
    ReportTable table;
    table.header = {QStringLiteral("#"),    QStringLiteral("Due date"), QStringLiteral("Amount"),
                    QStringLiteral("Paid"), QStringLiteral("Left"),     QStringLiteral("Status")};
    for (const auto& item : plan.items)
        table.rows.push_back(
            {item.label, item.dueDate, item.amount, item.paid, amountLeft(item), planItemStatus(item, now)});
    // The blanks keep the sums under their columns, as no total exists for the due date or the
    // status.
    table.totals = std::vector<Cell>{QStringLiteral("Total"), QString(),         totalDue(plan),
                                     plan.received,           planBalance(plan), QString()};
    // Counted from 0: Amount, Paid and Left.
    table.moneyColumns = {2, 3, 4};
    return table;
}

ReportTable transferHistorySection(const Record& booking, RecordDatabase& database) {
    ReportTable table;
    table.header = {QStringLiteral("Date"), QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Fee")};
    for (const auto& transfer : recordsReferring(database, tables::transfers, fields::booking, booking.id)) {
        // A date that cannot be read leaves an empty cell, and the transfer keeps its row.
        const auto date = morvane::recordDate(transfer, fields::date);
        const auto name = [&](const QString& field) {
            return clientName(morvane::findRecord(database, tables::clients, recordText(transfer, field)));
        };
        table.rows.push_back(
            {date ? Cell(*date) : Cell(), name(fields::from), name(fields::to), recordNumber(transfer, fields::fee)});
    }
    table.moneyColumns = {3};
    return table;
}

namespace {

// The live booking of each of the project's units that has one, each unit counted once.
std::vector<Record> liveBookingsOfProject(const Record& project, RecordDatabase& database) {
    std::vector<Record> bookings;
    // Bookings are reached through the units, so a project with 200 units makes 200 booking
    // lookups.
    for (const auto& unit : recordsReferring(database, tables::units, fields::project, project.id))
        if (auto live = liveBookingOfUnit(unit, database)) bookings.push_back(std::move(*live));
    return bookings;
}

// Works for whichever field of a booking holds the id, here client or dealer. Unlike
// liveBookingsOfProject it does not reduce to one booking per unit.
std::vector<Record> liveBookingsReferring(RecordDatabase& database, const QString& fieldKey, const QString& id) {
    std::vector<Record> live;
    for (auto& booking : recordsReferring(database, tables::bookings, fieldKey, id))
        if (isLiveBooking(booking)) live.push_back(std::move(booking));
    return live;
}

// An empty list sums to 0, so projects, clients and dealers without live bookings show 0.
template <typename F> double sumOver(const std::vector<Record>& records, F&& valueOf) {
    double sum = 0;
    for (const auto& record : records)
        sum += valueOf(record);
    return sum;
}

} // namespace

Cell projectUnitsValue(const Record& project, RecordDatabase& database) {
    return static_cast<long long>(recordsReferring(database, tables::units, fields::project, project.id).size());
}

// Asks for the full status of each unit, so units on hold are left out as well as booked and sold
// ones.
Cell projectAvailableValue(const Record& project, RecordDatabase& database) {
    long long available = 0;
    for (const auto& unit : recordsReferring(database, tables::units, fields::project, project.id))
        if (unitStatus(unit, database) == unitStatuses::available) available += 1;
    return available;
}

// Adds the price agreed on the booking, not the price of the unit.
Cell projectSaleValueBookedValue(const Record& project, RecordDatabase& database) {
    return sumOver(liveBookingsOfProject(project, database),
                   [](const Record& booking) { return recordNumber(booking, fields::price); });
}

// Money received on a booking leaves this figure once the booking is cancelled or refunded, as it
// is then no longer live.
Cell projectReceivedValue(const Record& project, RecordDatabase& database) {
    return sumOver(liveBookingsOfProject(project, database),
                   [&](const Record& booking) { return planForBooking(booking, database).received; });
}

Cell projectReceivableValue(const Record& project, RecordDatabase& database) {
    return sumOver(liveBookingsOfProject(project, database),
                   [&](const Record& booking) { return planBalance(planForBooking(booking, database)); });
}

Cell unitStatusValue(const Record& unit, RecordDatabase& database) { return unitStatus(unit, database); }

// The owner is the client of the live booking; a unit without one has an empty owner.
Cell unitOwnerValue(const Record& unit, RecordDatabase& database) {
    const auto live = liveBookingOfUnit(unit, database);
    if (!live) return QString();
    return clientName(bookingClient(*live, database));
}

Cell bookingUnitValue(const Record& booking, RecordDatabase& database) {
    return unitLabel(bookingUnit(booking, database), database);
}

Cell bookingReceivedValue(const Record& booking, RecordDatabase& database) {
    return planForBooking(booking, database).received;
}

Cell bookingBalanceValue(const Record& booking, RecordDatabase& database) {
    return planBalance(planForBooking(booking, database));
}

// Depends on today's date, so the value can change overnight with no record changed.
Cell bookingOverdueValue(const Record& booking, RecordDatabase& database) {
    return overdueAmount(planForBooking(booking, database), morvane::today());
}

Cell bookingDealerCommissionValue(const Record& booking, RecordDatabase& database) {
    return bookingDealerCommission(booking, database);
}

Cell clientBookingsValue(const Record& client, RecordDatabase& database) {
    return static_cast<long long>(liveBookingsReferring(database, fields::client, client.id).size());
}

Cell clientBalanceDueValue(const Record& client, RecordDatabase& database) {
    return sumOver(liveBookingsReferring(database, fields::client, client.id),
                   [&](const Record& booking) { return planBalance(planForBooking(booking, database)); });
}

Cell dealerBookingsValue(const Record& dealer, RecordDatabase& database) {
    return static_cast<long long>(liveBookingsReferring(database, fields::dealer, dealer.id).size());
}

// Applies the dealer's present rate to the sum of live prices: 300000 and 200000 at 2 give 10000.
// Changing the rate therefore changes the figure for earlier bookings too.
Cell dealerCommissionEarnedValue(const Record& dealer, RecordDatabase& database) {
    const double sales = sumOver(liveBookingsReferring(database, fields::dealer, dealer.id),
                                 [](const Record& booking) { return recordNumber(booking, fields::price); });
    return sales * recordNumber(dealer, fields::commission) / 100;
}

// Any overdue amount above 0 turns red; fullyPaidThreshold plays no part here.
std::optional<QColor> overdueNowHighlight(const Record& booking, RecordDatabase& database) {
    if (overdueAmount(planForBooking(booking, database), morvane::today()) > 0) return colours::red;
    return std::nullopt;
}

bool receivePaymentShown(const Record& booking, RecordDatabase&) { return isActiveBooking(booking); }

// Wider than receivePaymentShown: a completed booking can still change hands.
bool transferShown(const Record& booking, RecordDatabase&) { return isLiveBooking(booking); }

} // namespace brackwell
