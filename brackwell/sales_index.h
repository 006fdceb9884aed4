#pragma once

#include <QDate>
#include <QString>
#include <memory>
#include <optional>
#include <string>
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
// refresh and the reports after it gather the receipts once between two saves, and any change to a booking or a
// receipt (through the database, the only way to change one) makes the next index gather afresh. An index points
// into the database's tables, which must not change while it lives; make a new one after a change.
class SalesIndex {
public:
    explicit SalesIndex(morvane::RecordDatabase& database);
    ~SalesIndex();

    // The amounts of the receipts naming the booking, summed in table order.
    double received(const QString& bookingId) const;
    PlanSummary summary(const morvane::Record& booking, const QDate& date) const;
    // The unit's first live booking in table order, or nothing.
    const morvane::Record* liveBookingOfUnit(const QString& unitId) const;
    QString unitStatus(const morvane::Record& unit, const QDate& date) const;

    // Visits the stored bookings in table order as visit(booking, summaryOf), where summaryOf() gives the booking's
    // summary at the date; a booking the visitor passes over is not summarised.
    template <typename Visit> void forEachBooking(const QDate& date, Visit&& visit) const {
        const auto& table = database.table(tables::bookings);
        for (std::size_t slot = 0; slot < table.slotCount(); ++slot) {
            if (const morvane::Record* booking = table.atSlot(slot))
                visit(*booking, [&] { return summaryAtSlot(slot, *booking, date); });
        }
    }

private:
    struct Receipts;
    struct Bookings;
    struct Summaries;

    const std::unordered_map<std::string, std::size_t>& slotsById() const;
    std::optional<std::size_t> slotOfBooking(const QString& bookingId) const;
    std::optional<std::size_t> liveSlotOfUnit(const QString& unitId) const;
    const Receipts& gatheredReceipts() const;
    PlanSummary summaryAtSlot(std::size_t slot, const morvane::Record& booking, const QDate& date) const;

    morvane::RecordDatabase& database;
    std::shared_ptr<Receipts> receipts;
    std::shared_ptr<Bookings> bookings;
    std::shared_ptr<Summaries> summaries;
};

} // namespace brackwell
