#include "brackwell/sales_index.h"

#include "brackwell/rules.h"
#include "brackwell/sales_fields.h"
#include "morvane_records/record_values.h"

namespace brackwell {

using morvane::Record;
using morvane::RecordDatabase;

namespace {

const std::string* referenceText(const Record& record, const QString& fieldKey) {
    const auto& values = record.values;
    if (!values.is_object()) return nullptr;
    const auto found = values.find(morvane::toUtf8(fieldKey));
    if (found == values.end() || !found->is_string()) return nullptr;
    return found->get_ptr<const std::string*>();
}

} // namespace

std::vector<Record> recordsReferring(RecordDatabase& database, const QString& tableKey, const QString& fieldKey,
                                     const QString& id) {
    return morvane::recordsWhere(database, tableKey, fieldKey, morvane::Value(morvane::toUtf8(id)));
}

RecordGroups groupByReference(RecordDatabase& database, const QString& tableKey, const QString& fieldKey) {
    RecordGroups groups;
    database.table(tableKey).forEach([&](const Record& record) {
        if (const auto* key = referenceText(record, fieldKey)) groups[*key].push_back(&record);
    });
    return groups;
}

SalesIndex::SalesIndex(RecordDatabase& database) {
    database.table(tables::payments).forEach([&](const Record& receipt) {
        if (const auto* key = referenceText(receipt, fields::booking))
            receivedByBooking[*key] += morvane::recordNumber(receipt, fields::amount);
    });
    database.table(tables::bookings).forEach([&](const Record& booking) {
        if (!isLiveBooking(booking)) return;
        if (const auto* key = referenceText(booking, fields::unit)) liveBookingByUnit.try_emplace(*key, &booking);
    });
}

double SalesIndex::received(const QString& bookingId) const {
    const auto found = receivedByBooking.find(morvane::toUtf8(bookingId));
    return found == receivedByBooking.end() ? 0.0 : found->second;
}

PaymentPlan SalesIndex::plan(const Record& booking) const { return planForBooking(booking, received(booking.id)); }

const Record* SalesIndex::liveBookingOfUnit(const QString& unitId) const {
    const auto found = liveBookingByUnit.find(morvane::toUtf8(unitId));
    return found == liveBookingByUnit.end() ? nullptr : found->second;
}

QString SalesIndex::unitStatus(const Record& unit) const {
    const Record* live = liveBookingOfUnit(unit.id);
    if (!live) return unitStatusGiven(unit, nullptr);
    const auto livePlan = plan(*live);
    return unitStatusGiven(unit, &livePlan);
}

} // namespace brackwell
