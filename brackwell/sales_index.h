#pragma once

#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "brackwell/payment_plan.h"
#include "brackwell/sales_fields.h"
#include "morvane_core/record_database.h"

namespace brackwell {

// The records of a table whose reference field names the given id, in table order.
std::vector<morvane::Record> recordsReferring(morvane::RecordDatabase& database, const QString& tableKey,
                                              const QString& fieldKey, const QString& id);

// Records of one table grouped by the text of a reference field, each group in table order. Values that are
// not texts name no record and are left out.
using RecordGroups = std::unordered_map<std::string, std::vector<const morvane::Record*>>;
RecordGroups groupByReference(morvane::RecordDatabase& database, const QString& tableKey, const QString& fieldKey);

// What figures and reports over the whole business need, gathered in one pass over the bookings and one over
// the receipts, so that nothing scans every receipt for every booking. Each part is gathered on its first use and
// then shared by every index made while the tables it was gathered from keep their mutation counts: a dashboard
// refresh and the reports after it gather once between two saves, and any change to a booking or a receipt
// (through the database, the only way to change one) makes the next index gather afresh. What each receipt adds
// is kept per thread by its slot and read again only for the receipts put since (their slots' stamps tell), so a
// new receipt costs the next index little; the sums are still added in table order. An index points into the
// database's tables, which must not change while it lives; make a new one after a change.
class SalesIndex {
public:
    explicit SalesIndex(morvane::RecordDatabase& database);
    ~SalesIndex();

    // The amounts of the receipts naming the booking, summed in table order.
    double received(const QString& bookingId) const;
    // The amounts of the receipts dated (a readable date) in the month of the date, summed in table order.
    double receivedInMonth(const QDate& date) const;
    // The amounts of all receipts by the first seven characters of their date ("?" for a shorter one), each month
    // summed in table order; newest month first, as the text sorts.
    const std::map<QString, double, std::greater<>>& receivedByMonth() const;
    PlanSummary summary(const morvane::Record& booking, const QDate& date) const;
    // The unit's first live booking in table order, or nothing.
    const morvane::Record* liveBookingOfUnit(const QString& unitId) const;
    QString unitStatus(const morvane::Record& unit, const QDate& date) const;
    // Whether unitStatus would be "Available": no live booking and not on hold. The receipts play no part.
    bool isAvailable(const morvane::Record& unit) const;

    // Visits the stored bookings in table order as visit(booking, summaryOf), where summaryOf() gives the booking's
    // summary at the date; a booking the visitor passes over is not summarised. A visitor may also take the
    // booking's slot, as visit(booking, slot, summaryOf), to keep things of its own by slot while the bookings
    // keep their mutation count.
    template <typename Visit> void forEachBooking(const QDate& date, Visit&& visit) const {
        visitBookings(date, Standing::any, visit);
    }
    // The same for the live bookings (isLiveBooking) only, and for the active ones (isActiveBooking); these are all
    // summarised before the first is visited, side by side on several threads when many are to be.
    template <typename Visit> void forEachLiveBooking(const QDate& date, Visit&& visit) const {
        visitBookings(date, Standing::live, visit);
    }
    template <typename Visit> void forEachActiveBooking(const QDate& date, Visit&& visit) const {
        visitBookings(date, Standing::active, visit);
    }

    // What the indexes made on this thread keep, taken from it, so that another thread may go on from there:
    // work done on the loader's thread before the window has the database is not done again on the window's.
    struct ThreadKept;
    static std::shared_ptr<ThreadKept> takeThreadKept();
    // Replaces what this thread keeps.
    static void adoptThreadKept(std::shared_ptr<ThreadKept> kept);

private:
    // By slot: every active booking is live.
    enum class Standing : std::uint8_t { any, live, active };
    const std::vector<Standing>& standingBySlot() const;
    template <typename Visit> void visitBookings(const QDate& date, Standing least, Visit& visit) const {
        const auto& table = database.table(tables::bookings);
        const auto* standing = least == Standing::any ? nullptr : &standingBySlot();
        if (standing) summariseAll(date, least);
        for (std::size_t slot = 0; slot < table.slotCount(); ++slot) {
            if (standing && (*standing)[slot] < least) continue;
            const morvane::Record* booking = table.atSlot(slot);
            if (!booking) continue;
            const auto summaryOf = [&] { return summaryAtSlot(slot, *booking, date); };
            if constexpr (std::is_invocable_v<Visit&, const morvane::Record&, std::size_t, decltype(summaryOf)&>)
                visit(*booking, slot, summaryOf);
            else
                visit(*booking, summaryOf);
        }
    }

    struct Receipts;
    struct Bookings;
    struct Summaries;

    static ThreadKept& threadKept();
    const std::unordered_map<std::string, std::size_t>& slotsById() const;
    std::optional<std::size_t> slotOfBooking(const QString& bookingId) const;
    std::optional<std::size_t> liveSlotOfUnit(const QString& unitId) const;
    const Receipts& gatheredReceipts() const;
    PlanSummary summaryAtSlot(std::size_t slot, const morvane::Record& booking, const QDate& date) const;
    void summariseAll(const QDate& date, Standing least) const;
    // The summaries kept, made afresh for another date or another count of slots.
    Summaries& summariesOn(const QDate& date) const;

    morvane::RecordDatabase& database;
    std::shared_ptr<Receipts> receipts;
    std::shared_ptr<Bookings> bookings;
    std::shared_ptr<Summaries> summaries;
};

// The last result of a build, kept on this thread while the mutation counts of the tables it reads (and
// anything else it depends on, such as the day) stay the same. Mutation counts are never reused, so equal counts
// mean the very same records, in this database or in a copy of it.
template <typename Result> class KeptResult {
public:
    template <typename Build> Result get(std::vector<std::uint64_t> state, Build&& build) {
        if (!value || state != keptState) {
            value.reset();
            value = build();
            keptState = std::move(state);
        }
        return *value;
    }

private:
    std::vector<std::uint64_t> keptState;
    std::optional<Result> value;
};

// The mutation counts of the tables, in the order given.
std::vector<std::uint64_t> tableStates(morvane::RecordDatabase& database, std::initializer_list<QString> tableKeys);

} // namespace brackwell
