/*
 * Builds the inventory, overdue, dealer commission and monthly receipts tables from the database.
 * Inventory and commissions are kept per thread under the states of the tables they are built
 * from. The overdue report depends on today's date and on the receipts, so it keeps only the
 * descriptive texts of its bookings and works out the figures on each call. Column positions in
 * moneyColumns and totals follow the order of each header, counted from 0.
 */
#include "brackwell/reports.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "brackwell/payment_plan.h"
#include "brackwell/rules.h"
#include "brackwell/sales_fields.h"
#include "brackwell/sales_index.h"
#include "morvane_core/platform.h"
#include "morvane_core/worker_thread.h"
#include "morvane_records/record_values.h"

namespace brackwell {

using morvane::Cell;
using morvane::Record;
using morvane::RecordDatabase;
using morvane::recordNumber;
using morvane::recordText;
using morvane::ReportTable;

namespace {

// Returns a reference, so the empty result has to be an object that outlives the call; a project
// or dealer that nothing refers to gets this shared empty list.
const std::vector<const Record*>& groupOf(const RecordGroups& groups, const QString& id) {
    static const std::vector<const Record*> none;
    const auto found = groups.find(morvane::toUtf8(id));
    return found == groups.end() ? none : found->second;
}

} // namespace

ReportTable buildInventoryReport(RecordDatabase& database) {
    // Availability and the live bookings rest on the units and the bookings alone, not on the receipts.
    thread_local KeptResult<ReportTable> kept;
    // The list has to name each table whose values reach a row, or a kept report could be shown
    // after such a table has changed.
    return kept.get(tableStates(database, {tables::projects, tables::units, tables::bookings}), [&] {
        ReportTable table;
        table.header = {QStringLiteral("Project"),     QStringLiteral("Units"),        QStringLiteral("Available"),
                        QStringLiteral("Booked/sold"), QStringLiteral("Unsold value"), QStringLiteral("Booked value")};
        table.moneyColumns = {4, 5};
        const SalesIndex index(database);
        const auto unitsByProject = groupByReference(database, tables::units, fields::project);
        database.table(tables::projects).forEach([&](const Record& project) {
            const auto& units = groupOf(unitsByProject, project.id);
            long long available = 0, booked = 0;
            double unsoldValue = 0, bookedValue = 0;
            // The two tests are independent, so a unit that is neither available nor under a live
            // booking counts only in the Units column. Available and booked need not add up to the
            // number of units.
            for (const Record* unit : units) {
                if (index.isAvailable(*unit)) {
                    available += 1;
                    unsoldValue += recordNumber(*unit, fields::price);
                }
                if (const Record* live = index.liveBookingOfUnit(unit->id)) {
                    booked += 1;
                    // The booked value uses the price agreed in the booking, while the unsold
                    // value above uses the unit's list price, so a discount shows only once a unit
                    // is booked.
                    bookedValue += recordNumber(*live, fields::price);
                }
            }
            table.rows.push_back({recordText(project, fields::name), static_cast<long long>(units.size()), available,
                                  booked, unsoldValue, bookedValue});
        });
        return table;
    });
}

// Upper bounds are inclusive: 30 days is still "1-30 days", 31 starts the next group, and "90+
// days" begins at 91. Zero would also land in the first group, but the overdue report passes only
// values from 1 up.
QString ageBucket(long long daysLate) {
    if (daysLate <= 30) return QStringLiteral("1-30 days");
    if (daysLate <= 60) return QStringLiteral("31-60 days");
    if (daysLate <= 90) return QStringLiteral("61-90 days");
    return QStringLiteral("90+ days");
}

// Works in steps: collect the late bookings, fill in the texts still lacking, sort, then write the
// rows. The texts are the costly part, as each needs several lookups, and later calls on the same
// thread reuse them.
ReportTable buildOverdueByAgeReport(RecordDatabase& database) {
    ReportTable table;
    table.header = {QStringLiteral("Booking"), QStringLiteral("Client"),    QStringLiteral("Phone"),
                    QStringLiteral("Unit"),    QStringLiteral("Days late"), QStringLiteral("Age"),
                    QStringLiteral("Overdue"), QStringLiteral("Balance")};
    table.moneyColumns = {6, 7};
    const SalesIndex index(database);
    // The booking's number, client, phone and unit do not rest on the receipts: they are kept by the booking's
    // slot while the tables they come from stand, and made only for bookings that show.
    struct Described {
        std::vector<std::uint64_t> state;
        // An empty optional means that the booking in this slot has not been described yet.
        std::vector<std::optional<std::array<QString, 4>>> bySlot;
    };
    thread_local Described described;
    auto state = tableStates(database, {tables::bookings, tables::clients, tables::units, tables::projects});
    // Any change in these four tables drops all kept texts, since a slot may now hold another
    // booking or a client may have a new name.
    if (state != described.state) described = {std::move(state), {}};
    described.bySlot.resize(database.table(tables::bookings).slotCount());
    // The slot ties a late booking to its texts, so that sorting moves only these small entries.
    struct Late {
        long long days;
        std::size_t slot;
        PlanSummary plan;
    };
    std::vector<Late> late;
    std::vector<std::pair<std::size_t, const Record*>> undescribed;
    index.forEachActiveBooking(morvane::today(), [&](const Record& booking, std::size_t slot, const auto& summaryOf) {
        // The summary is produced on request by the index, already for the date passed in above.
        const auto plan = summaryOf();
        // Bookings without a late open item are left out, and their amounts stay out of the totals
        // too.
        if (plan.daysLate < 1) return;
        late.push_back({plan.daysLate, slot, plan});
        if (!described.bySlot[slot]) undescribed.emplace_back(slot, &booking);
    });
    // Many bookings are described side by side; the tables looked in are made first if missing, so that the
    // threads only read the database.
    for (const QString& key : {tables::clients, tables::units, tables::projects})
        database.table(key);
    // The kept texts are this thread's: the others reach them through this reference.
    auto& textsBySlot = described.bySlot;
    // Each index writes only the element of its own booking's slot, and the list is not resized
    // while the threads run, so the writes need no lock.
    morvane::forEachSideBySide(undescribed.size(), 2048, [&](std::size_t i) {
        const Record& booking = *undescribed[i].second;
        const Record* client = bookingClient(booking, database);
        textsBySlot[undescribed[i].first] = {recordText(booking, fields::number), clientName(client),
                                             client ? recordText(*client, fields::phone) : QString(),
                                             unitLabel(bookingUnit(booking, database), database)};
    });
    // The longest overdue come first; bookings equally late keep the order in which they were
    // visited.
    std::stable_sort(late.begin(), late.end(), [](const Late& a, const Late& b) { return a.days > b.days; });
    double overdue = 0, balance = 0;
    table.rows.reserve(late.size());
    for (const Late& row : late) {
        // Every slot in late has its texts by now, either from an earlier call or from the pass
        // above, so the optional can be read without a check.
        const auto& texts = *described.bySlot[row.slot];
        overdue += row.plan.overdue;
        balance += row.plan.balance();
        table.rows.push_back(
            {texts[0], texts[1], texts[2], texts[3], row.days, ageBucket(row.days), row.plan.overdue, row.plan.balance()});
    }
    // The blank cells keep the sums under columns 6 and 7, Overdue and Balance.
    table.totals = std::vector<Cell>{
        QStringLiteral("Total"), QString(), QString(), QString(), QString(), QString(), overdue, balance};
    return table;
}

ReportTable buildDealerCommissionsReport(RecordDatabase& database) {
    thread_local KeptResult<ReportTable> kept;
    return kept.get(tableStates(database, {tables::dealers, tables::bookings}), [&] {
        ReportTable table;
        table.header = {QStringLiteral("Dealer"),      QStringLiteral("Agency"), QStringLiteral("Bookings"),
                        QStringLiteral("Sales value"), QStringLiteral("Rate %"), QStringLiteral("Commission")};
        table.moneyColumns = {3, 5};
        // Grouped in advance, so that each dealer needs one lookup instead of a search through all
        // bookings.
        const auto bookingsByDealer = groupByReference(database, tables::bookings, fields::dealer);
        database.table(tables::dealers).forEach([&](const Record& dealer) {
            long long count = 0;
            double sales = 0;
            for (const Record* booking : groupOf(bookingsByDealer, dealer.id)) {
                // Bookings that are no longer live add neither to the count nor to the sales, and
                // so earn no commission.
                if (!isLiveBooking(*booking)) continue;
                count += 1;
                sales += recordNumber(*booking, fields::price);
            }
            const double rate = recordNumber(dealer, fields::commission);
            // The rate is a percentage: sales of 2,000,000 at a rate of 1.5 give a commission of
            // 30,000. A dealer without live bookings still gets a row, with zeros.
            table.rows.push_back({recordText(dealer, fields::name), recordText(dealer, fields::agency), count, sales,
                                  rate, sales * rate / 100});
        });
        return table;
    });
}

// Nothing is kept here: the sums per month come from the index, and this function only lays them
// out and adds them up.
ReportTable buildMonthlyReceiptsReport(RecordDatabase& database) {
    ReportTable table;
    table.header = {QStringLiteral("Month"), QStringLiteral("Received")};
    table.moneyColumns = {1};
    // Descending text order: the newest month first, and "?" before any key that begins with a digit.
    const SalesIndex index(database);
    // The total is that of the rows as shown, so that it adds up on paper.
    double total = 0;
    for (const auto& [month, sum] : index.receivedByMonth()) {
        table.rows.push_back({month, sum});
        total += sum;
    }
    table.totals = std::vector<Cell>{QStringLiteral("Total"), total};
    return table;
}

} // namespace brackwell
