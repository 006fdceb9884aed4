#include "brackwell/sales_index.h"

#include "brackwell/rules.h"
#include "brackwell/sales_fields.h"
#include "morvane_records/record_values.h"

namespace brackwell {

using morvane::Record;
using morvane::RecordDatabase;

namespace {

const std::string* referenceText(const Record& record, const std::string& fieldKey) {
    const auto& values = record.values;
    if (!values.is_object()) return nullptr;
    const auto found = values.find(fieldKey);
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
    const std::string field = morvane::toUtf8(fieldKey);
    database.table(tableKey).forEach([&](const Record& record) {
        if (const auto* key = referenceText(record, field)) groups[*key].push_back(&record);
    });
    return groups;
}

SalesIndex::SalesIndex(RecordDatabase& db) : database(db) {}

double SalesIndex::received(const QString& bookingId) const {
    if (!receivedByBooking) {
        auto& sums = receivedByBooking.emplace();
        sums.reserve(database.table(tables::bookings).size());
        const std::string bookingKey = morvane::toUtf8(fields::booking), amountKey = morvane::toUtf8(fields::amount);
        database.table(tables::payments).forEach([&](const Record& receipt) {
            const auto* key = referenceText(receipt, bookingKey);
            if (!key) return;
            // Stored numbers are read directly; anything else as recordNumber reads it.
            const auto amount = receipt.values.find(amountKey);
            sums[*key] += amount != receipt.values.end() && amount->is_number()
                              ? amount->get<double>()
                              : morvane::recordNumber(receipt, fields::amount);
        });
    }
    const auto found = receivedByBooking->find(morvane::toUtf8(bookingId));
    return found == receivedByBooking->end() ? 0.0 : found->second;
}

PlanSummary SalesIndex::summary(const Record& booking, const QDate& date) const {
    return summarisePlan(booking, received(booking.id), date);
}

const Record* SalesIndex::liveBookingOfUnit(const QString& unitId) const {
    if (!liveBookingByUnit) {
        auto& live = liveBookingByUnit.emplace();
        const auto& bookings = database.table(tables::bookings);
        live.reserve(bookings.size());
        const std::string unitKey = morvane::toUtf8(fields::unit);
        bookings.forEach([&](const Record& booking) {
            if (!isLiveBooking(booking)) return;
            if (const auto* key = referenceText(booking, unitKey)) live.try_emplace(*key, &booking);
        });
    }
    const auto found = liveBookingByUnit->find(morvane::toUtf8(unitId));
    return found == liveBookingByUnit->end() ? nullptr : found->second;
}

QString SalesIndex::unitStatus(const Record& unit, const QDate& date) const {
    const Record* live = liveBookingOfUnit(unit.id);
    return unitStatusGiven(unit, live ? std::optional(summary(*live, date).balance()) : std::nullopt);
}

} // namespace brackwell
