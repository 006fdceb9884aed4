#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "brackwell/payment_plan.h"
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
// the receipts, so that nothing scans every receipt for every booking. Each part is gathered on its first use.
// Built afresh for each build and dropped after it: it points into the database's tables, which must not
// change while it lives.
class SalesIndex {
public:
    explicit SalesIndex(morvane::RecordDatabase& database);

    // The receipts' amounts summed in table order, as planForBooking sums them.
    double received(const QString& bookingId) const;
    PlanSummary summary(const morvane::Record& booking, const QDate& date) const;
    // The unit's first live booking in table order, or nothing.
    const morvane::Record* liveBookingOfUnit(const QString& unitId) const;
    QString unitStatus(const morvane::Record& unit, const QDate& date) const;

private:
    morvane::RecordDatabase& database;
    mutable std::optional<std::unordered_map<std::string, double>> receivedByBooking;
    mutable std::optional<std::unordered_map<std::string, const morvane::Record*>> liveBookingByUnit;
};

} // namespace brackwell
