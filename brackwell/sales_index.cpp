#include "brackwell/sales_index.h"

#include <algorithm>
#include <bit>
#include <cstdint>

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

// Each part records the mutation counts of the tables it was gathered from. The counts come from one clock for
// every table of every database, so equal counts mean the very same records: a part is then shared even by
// another database holding the same tables, and can never pass for a different state. What a part keeps names
// bookings by slot, never by address, as a copied table has the same slots at other addresses.
struct SalesIndex::Bookings {
    std::uint64_t bookingsAt = 0;
    std::optional<std::unordered_map<std::string, std::size_t>> slotById;
    std::optional<std::unordered_map<std::string, std::size_t>> liveSlotByUnit;
};

// Sums by the bookings' slots, so it also depends on the bookings.
struct SalesIndex::Receipts {
    std::uint64_t receiptsAt = 0, bookingsAt = 0;
    bool gathered = false;
    std::vector<double> receivedBySlot;
    // Receipts naming no stored booking still have a sum, as planForBooking would find them.
    std::unordered_map<std::string, double> receivedOfOthers;
};

// A summary is a function of the booking, its total received and the date alone, so one kept with the total it
// was made from still holds after a receipt of another booking was saved.
struct SalesIndex::Summaries {
    struct Kept {
        double received = 0;
        PlanSummary plan;
        bool computed = false;
    };
    std::uint64_t bookingsAt = 0;
    QDate date;
    std::vector<Kept> bySlot;
};

namespace {

// The parts last gathered, a few of each, so that work alternating between two databases (or two states kept
// side by side) does not gather afresh at every step.
constexpr std::size_t partsKept = 4;

template <typename Part, typename Matches, typename Start>
std::shared_ptr<Part> keptPart(std::vector<std::shared_ptr<Part>>& kept, Matches&& matches, Start&& start) {
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (matches(*kept[i])) {
            std::rotate(kept.begin(), kept.begin() + std::ptrdiff_t(i), kept.begin() + std::ptrdiff_t(i) + 1);
            return kept.front();
        }
    }
    auto part = std::make_shared<Part>();
    start(*part);
    if (kept.size() == partsKept) kept.pop_back();
    kept.insert(kept.begin(), part);
    return part;
}

} // namespace

SalesIndex::SalesIndex(RecordDatabase& db) : database(db) {
    // Per thread, most recently used first.
    thread_local std::vector<std::shared_ptr<Receipts>> keptReceipts;
    thread_local std::vector<std::shared_ptr<Bookings>> keptBookings;
    thread_local std::vector<std::shared_ptr<Summaries>> keptSummaries;
    const std::uint64_t receiptsAt = database.table(tables::payments).mutationCount();
    const std::uint64_t bookingsAt = database.table(tables::bookings).mutationCount();
    receipts = keptPart(
        keptReceipts,
        [&](const Receipts& part) { return part.receiptsAt == receiptsAt && part.bookingsAt == bookingsAt; },
        [&](Receipts& part) {
            part.receiptsAt = receiptsAt;
            part.bookingsAt = bookingsAt;
        });
    bookings = keptPart(
        keptBookings, [&](const Bookings& part) { return part.bookingsAt == bookingsAt; },
        [&](Bookings& part) { part.bookingsAt = bookingsAt; });
    summaries = keptPart(
        keptSummaries, [&](const Summaries& part) { return part.bookingsAt == bookingsAt; },
        [&](Summaries& part) { part.bookingsAt = bookingsAt; });
}

SalesIndex::~SalesIndex() = default;

const std::unordered_map<std::string, std::size_t>& SalesIndex::slotsById() const {
    auto& slotById = bookings->slotById;
    if (!slotById) {
        const auto& table = database.table(tables::bookings);
        auto& byId = slotById.emplace();
        byId.reserve(table.size());
        for (std::size_t slot = 0; slot < table.slotCount(); ++slot)
            if (const Record* booking = table.atSlot(slot)) byId.emplace(morvane::toUtf8(booking->id), slot);
    }
    return *slotById;
}

std::optional<std::size_t> SalesIndex::slotOfBooking(const QString& bookingId) const {
    const auto& byId = slotsById();
    const auto found = byId.find(morvane::toUtf8(bookingId));
    return found == byId.end() ? std::nullopt : std::optional(found->second);
}

const SalesIndex::Receipts& SalesIndex::gatheredReceipts() const {
    if (receipts->gathered) return *receipts;
    const auto& slotById = slotsById();
    auto& sums = receipts->receivedBySlot;
    sums.assign(database.table(tables::bookings).slotCount(), 0.0);
    const std::string bookingKey = morvane::toUtf8(fields::booking), amountKey = morvane::toUtf8(fields::amount);
    database.table(tables::payments).forEach([&](const Record& receipt) {
        const auto* key = referenceText(receipt, bookingKey);
        if (!key) return;
        // Stored numbers are read directly; anything else as recordNumber reads it.
        const auto amount = receipt.values.find(amountKey);
        const double value = amount != receipt.values.end() && amount->is_number()
                                 ? amount->get<double>()
                                 : morvane::recordNumber(receipt, fields::amount);
        const auto slot = slotById.find(*key);
        if (slot != slotById.end())
            sums[slot->second] += value;
        else
            receipts->receivedOfOthers[*key] += value;
    });
    receipts->gathered = true;
    return *receipts;
}

double SalesIndex::received(const QString& bookingId) const {
    const Receipts& gathered = gatheredReceipts();
    if (const auto slot = slotOfBooking(bookingId)) return gathered.receivedBySlot[*slot];
    const auto found = gathered.receivedOfOthers.find(morvane::toUtf8(bookingId));
    return found == gathered.receivedOfOthers.end() ? 0.0 : found->second;
}

PlanSummary SalesIndex::summaryAtSlot(std::size_t slot, const Record& booking, const QDate& date) const {
    const double total = gatheredReceipts().receivedBySlot[slot];
    auto& kept = summaries->bySlot;
    if (summaries->date != date || kept.size() != receipts->receivedBySlot.size()) {
        kept.assign(receipts->receivedBySlot.size(), {});
        summaries->date = date;
    }
    auto& entry = kept[slot];
    // Compared to the bit: any other total, even one that compares equal (0 and -0), is summarised afresh.
    if (!entry.computed || std::bit_cast<std::uint64_t>(entry.received) != std::bit_cast<std::uint64_t>(total))
        entry = {total, summarisePlan(booking, total, date), true};
    return entry.plan;
}

PlanSummary SalesIndex::summary(const Record& booking, const QDate& date) const {
    // Only the stored booking has its summary kept; a booking being edited is summarised as it stands.
    const auto slot = slotOfBooking(booking.id);
    if (slot && database.table(tables::bookings).atSlot(*slot) == &booking) return summaryAtSlot(*slot, booking, date);
    return summarisePlan(booking, received(booking.id), date);
}

std::optional<std::size_t> SalesIndex::liveSlotOfUnit(const QString& unitId) const {
    auto& liveSlotByUnit = bookings->liveSlotByUnit;
    if (!liveSlotByUnit) {
        const auto& table = database.table(tables::bookings);
        auto& live = liveSlotByUnit.emplace();
        live.reserve(table.size());
        const std::string unitKey = morvane::toUtf8(fields::unit);
        for (std::size_t slot = 0; slot < table.slotCount(); ++slot) {
            const Record* booking = table.atSlot(slot);
            if (!booking || !isLiveBooking(*booking)) continue;
            if (const auto* key = referenceText(*booking, unitKey)) live.try_emplace(*key, slot);
        }
    }
    const auto found = liveSlotByUnit->find(morvane::toUtf8(unitId));
    return found == liveSlotByUnit->end() ? std::nullopt : std::optional(found->second);
}

const Record* SalesIndex::liveBookingOfUnit(const QString& unitId) const {
    const auto slot = liveSlotOfUnit(unitId);
    return slot ? database.table(tables::bookings).atSlot(*slot) : nullptr;
}

QString SalesIndex::unitStatus(const Record& unit, const QDate& date) const {
    const auto slot = liveSlotOfUnit(unit.id);
    const Record* live = slot ? database.table(tables::bookings).atSlot(*slot) : nullptr;
    return unitStatusGiven(unit, live ? std::optional(summaryAtSlot(*slot, *live, date).balance()) : std::nullopt);
}

} // namespace brackwell
