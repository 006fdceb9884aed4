#include "brackwell/sales_index.h"

#include <QHash>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

#include "brackwell/rules.h"
#include "brackwell/sales_fields.h"
#include "morvane_core/worker_thread.h"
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
    std::optional<std::vector<Standing>> standingBySlot;
};

// Sums by the bookings' slots, so it also depends on the bookings.
struct SalesIndex::Receipts {
    std::uint64_t receiptsAt = 0, bookingsAt = 0;
    bool gathered = false;
    std::vector<double> receivedBySlot;
    // Receipts naming no stored booking still have a sum, as planForBooking would find them.
    std::unordered_map<std::string, double> receivedOfOthers;
    std::map<QString, double, std::greater<>> byMonth;
    // By year * 100 + month of a readable date.
    std::unordered_map<int, double> byReadableMonth;
    // The receipts table's slots when gathered.
    std::size_t receiptSlots = 0;
};

namespace {

constexpr std::int32_t none = -1;

// The member naming a receipt's booking, as the stored values spell it.
const std::string& receiptBookingMember() {
    static const std::string member = morvane::toUtf8(fields::booking);
    return member;
}

// What each receipt slot adds to the sums, kept up to date with the receipts table by the slots' stamps, so
// that a new state of the table reads only the receipts put since the last one. The sums themselves are added
// up again from these, in table order, so that they come out to the bit as a pass over the records gives them.
class ReceiptFacts {
public:
    // Brings the facts to the table's state; gives the first slot whose facts changed (the slot count when none
    // did, and never more than the slots the table had before). The state they were at before is `upkeptAt`.
    // `bookingSlots` are the stored bookings' slots by id, of the bookings table given.
    std::size_t upkeep(const morvane::TableMap& table, const morvane::TableMap& bookings,
                       const std::unordered_map<std::string, std::size_t>& bookingSlots);
    std::uint64_t upkeptAt() const { return upkept; }

    // Visits every stored receipt's facts in table order, from the slot given.
    template <typename Visit> void forEach(std::size_t from, Visit&& visit) const {
        for (std::size_t slot = from; slot < stamps.size(); ++slot)
            if (stamps[slot] != 0) visit(booking[slot], month[slot], readableMonth[slot], amount[slot]);
    }
    std::size_t bookingCount() const { return keys.bookingKeys.size(); }
    const std::string& bookingKey(std::int32_t key) const { return keys.bookingKeys[std::size_t(key)]; }
    std::size_t monthCount() const { return keys.monthKeys.size(); }
    const QString& monthKey(std::int32_t key) const { return keys.monthKeys[std::size_t(key)]; }
    int readableMonthOf(std::int32_t key) const { return keys.readableMonths[std::size_t(key)]; }
    std::size_t readableMonthCount() const { return keys.readableMonths.size(); }

private:
    // The booking ids and months the facts name, each by a small number.
    struct Keys {
        std::int32_t bookingIndex(const std::string& key);
        std::int32_t monthIndex(const QString& key);
        std::int32_t readableMonthIndex(int yearMonth);
        std::int32_t asciiMonthIndex(const std::string& text);

        std::unordered_map<std::string, std::int32_t> bookingIndexes;
        std::vector<std::string> bookingKeys;
        QHash<QString, std::int32_t> monthIndexes;
        std::vector<QString> monthKeys;
        std::unordered_map<int, std::int32_t> readableMonthIndexes;
        std::vector<int> readableMonths;
        std::unordered_map<std::uint64_t, std::int32_t> monthIndexesByBytes;
        // The last key of each kind looked up, as neighbouring receipts often share them.
        std::int32_t lastBooking = none, lastMonth = none, lastReadable = none;
        std::uint64_t lastPackedMonth = 0;
    };
    using Changed = std::vector<std::pair<std::size_t, const Record*>>;

    void clear();
    template <typename BookingOf>
    void gatherAll(const Changed& changed, std::size_t begin, std::size_t end, Keys& into, BookingOf&& bookingOf);
    void gatherSideBySide(const Changed& changed, std::size_t threads, const morvane::TableMap& bookings,
                          const std::unordered_map<std::string, std::size_t>& bookingSlots);
    template <typename BookingOf>
    void gather(std::size_t slot, const Record* receipt, Keys& into, BookingOf& bookingOf);
    static void fetchObject(const Record* receipt);
    static void fetchMembers(const Record* receipt);
    static void fetchTexts(const Record* receipt);

    bool started = false;
    std::uint64_t movedAt = 0, upkept = 0;
    std::vector<std::uint64_t> blockStamps;
    // By slot; a stamp of 0 is an empty slot (stored records have stamps from 1).
    std::vector<std::uint64_t> stamps;
    std::vector<std::int32_t> booking, month, readableMonth;
    std::vector<double> amount;
    Keys keys;
};

// Receipts read on each thread when many are read at once: fewer are not worth a thread's start.
constexpr std::size_t receiptsPerThread = 32768;

void ReceiptFacts::clear() { *this = ReceiptFacts(); }

std::size_t ReceiptFacts::upkeep(const morvane::TableMap& table, const morvane::TableMap& bookings,
                                 const std::unordered_map<std::string, std::size_t>& bookingSlots) {
    // Once records have moved, a slot's stamp no longer tells which record it holds.
    std::size_t firstChanged = std::min(stamps.size(), table.slotCount());
    if (!started || table.slotsMovedAt() != movedAt) {
        clear();
        started = true;
        movedAt = table.slotsMovedAt();
        firstChanged = 0;
    }
    upkept = table.mutationCount();
    const std::size_t slotTotal = table.slotCount();
    stamps.resize(slotTotal, 0);
    booking.resize(slotTotal, none);
    month.resize(slotTotal, none);
    readableMonth.resize(slotTotal, none);
    amount.resize(slotTotal, 0.0);
    blockStamps.resize(table.blockCount(), 0);
    Changed changed;
    for (std::size_t block = 0; block < table.blockCount(); ++block) {
        if (blockStamps[block] == table.blockStamp(block)) continue;
        blockStamps[block] = table.blockStamp(block);
        const std::size_t end = std::min(slotTotal, (block + 1) * morvane::TableMap::slotsPerBlock);
        for (std::size_t slot = block * morvane::TableMap::slotsPerBlock; slot < end; ++slot) {
            const Record* receipt = table.atSlot(slot);
            const std::uint64_t stamp = receipt ? table.stampAtSlot(slot) : 0;
            if (stamp == stamps[slot]) continue;
            stamps[slot] = stamp;
            changed.emplace_back(slot, receipt);
        }
    }
    const std::size_t threads = std::min(changed.size() / receiptsPerThread, morvane::sliceThreadLimit());
    if (threads > 1)
        gatherSideBySide(changed, threads, bookings, bookingSlots);
    else
        gatherAll(changed, 0, changed.size(), keys, [&](const std::string& key) { return keys.bookingIndex(key); });
    return changed.empty() ? firstChanged : std::min(firstChanged, changed.front().first);
}

template <typename BookingOf>
void ReceiptFacts::gatherAll(const Changed& changed, std::size_t begin, std::size_t end, Keys& into,
                             BookingOf&& bookingOf) {
    // The records lie scattered in memory: each is fetched a few records ahead of reading it, its values' object
    // first and then what that object holds.
    constexpr std::size_t objectAhead = 24, membersAhead = 12, textsAhead = 6;
    for (std::size_t i = begin; i < end; ++i) {
        if (i + objectAhead < end) fetchObject(changed[i + objectAhead].second);
        if (i + membersAhead < end) fetchMembers(changed[i + membersAhead].second);
        if (i + textsAhead < end) fetchTexts(changed[i + textsAhead].second);
        gather(changed[i].first, changed[i].second, into, bookingOf);
    }
}

// Each thread reads a run of the changed receipts into their slots. A receipt naming a stored booking gets that
// booking's number from a table made beforehand, so the threads make no keys of their own for bookings; one naming
// none is numbered afterwards. The months each thread numbers in its own keys (the first in the facts' own), and
// the others' are then renumbered into them. Which number a key gets plays no part in any sum.
void ReceiptFacts::gatherSideBySide(const Changed& changed, std::size_t threads, const morvane::TableMap& bookings,
                                    const std::unordered_map<std::string, std::size_t>& bookingSlots) {
    std::vector<std::int32_t> numberOfSlot(bookings.slotCount(), none);
    for (const auto& [id, slot] : bookingSlots)
        numberOfSlot[slot] = keys.bookingIndex(id);
    constexpr std::int32_t later = -2;
    std::vector<Keys> own(threads - 1);
    std::vector<char> someLater(threads, 0);
    const auto runOf = [&](std::size_t t) { return changed.size() * t / threads; };
    morvane::runSideBySide(threads, [&](std::size_t t) {
        const auto bookingOf = [&](const std::string& key) {
            const auto found = bookingSlots.find(key);
            if (found != bookingSlots.end()) return numberOfSlot[found->second];
            someLater[t] = 1;
            return later;
        };
        gatherAll(changed, runOf(t), runOf(t + 1), t == 0 ? keys : own[t - 1], bookingOf);
    });
    for (std::size_t t = 0; t < threads; ++t) {
        if (!someLater[t]) continue;
        for (std::size_t i = runOf(t); i < runOf(t + 1); ++i)
            if (booking[changed[i].first] == later)
                booking[changed[i].first] =
                    keys.bookingIndex(*referenceText(*changed[i].second, receiptBookingMember()));
    }
    for (std::size_t t = 1; t < threads; ++t) {
        const Keys& theirs = own[t - 1];
        std::vector<std::int32_t> months, readableMonths;
        for (const QString& key : theirs.monthKeys)
            months.push_back(keys.monthIndex(key));
        for (const int yearMonth : theirs.readableMonths)
            readableMonths.push_back(keys.readableMonthIndex(yearMonth));
        for (std::size_t i = runOf(t); i < runOf(t + 1); ++i) {
            const std::size_t slot = changed[i].first;
            if (month[slot] != none) month[slot] = months[std::size_t(month[slot])];
            if (readableMonth[slot] != none) readableMonth[slot] = readableMonths[std::size_t(readableMonth[slot])];
        }
    }
}

void ReceiptFacts::fetchObject(const Record* receipt) {
    if (receipt && receipt->values.is_object())
        __builtin_prefetch(receipt->values.get_ptr<const morvane::Json::object_t*>());
}

void ReceiptFacts::fetchTexts(const Record* receipt) {
    if (!receipt || !receipt->values.is_object()) return;
    for (const auto& member : *receipt->values.get_ptr<const morvane::Json::object_t*>())
        if (member.second.is_string()) __builtin_prefetch(member.second.get_ptr<const std::string*>());
}

void ReceiptFacts::fetchMembers(const Record* receipt) {
    if (!receipt || !receipt->values.is_object()) return;
    const auto* members = receipt->values.get_ptr<const morvane::Json::object_t*>();
    const char* begin = reinterpret_cast<const char*>(members->data());
    const char* end = reinterpret_cast<const char*>(members->data() + members->size());
    for (const char* line = begin; line < end; line += 64)
        __builtin_prefetch(line);
}

std::int32_t ReceiptFacts::Keys::bookingIndex(const std::string& key) {
    // Receipts of one booking tend to follow each other.
    if (lastBooking != none && bookingKeys[std::size_t(lastBooking)] == key) return lastBooking;
    const auto [it, added] = bookingIndexes.try_emplace(key, std::int32_t(bookingKeys.size()));
    if (added) bookingKeys.push_back(key);
    return lastBooking = it->second;
}

std::int32_t ReceiptFacts::Keys::monthIndex(const QString& key) {
    const auto it = monthIndexes.constFind(key);
    if (it != monthIndexes.constEnd()) return *it;
    const auto index = std::int32_t(monthKeys.size());
    monthIndexes.insert(key, index);
    monthKeys.push_back(key);
    return index;
}

std::int32_t ReceiptFacts::Keys::readableMonthIndex(int yearMonth) {
    if (lastReadable != none && readableMonths[std::size_t(lastReadable)] == yearMonth) return lastReadable;
    const auto [it, added] = readableMonthIndexes.try_emplace(yearMonth, std::int32_t(readableMonths.size()));
    if (added) readableMonths.push_back(yearMonth);
    return lastReadable = it->second;
}

std::int32_t ReceiptFacts::Keys::asciiMonthIndex(const std::string& text) {
    // Seven ASCII bytes packed into one number; a shorter text is "?".
    std::uint64_t packed = std::numeric_limits<std::uint64_t>::max();
    if (text.size() >= 7) {
        packed = 0;
        for (std::size_t i = 0; i < 7; ++i)
            packed = packed << 8 | static_cast<unsigned char>(text[i]);
    }
    if (lastMonth != none && lastPackedMonth == packed) return lastMonth;
    auto found = monthIndexesByBytes.find(packed);
    if (found == monthIndexesByBytes.end())
        found = monthIndexesByBytes
                    .emplace(packed,
                             monthIndex(text.size() >= 7 ? QString::fromLatin1(text.data(), 7) : QStringLiteral("?")))
                    .first;
    lastPackedMonth = packed;
    return lastMonth = found->second;
}

bool isAscii(const std::string& text, std::size_t count) {
    return std::all_of(text.begin(), text.begin() + std::ptrdiff_t(count),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

template <typename BookingOf>
void ReceiptFacts::gather(std::size_t slot, const Record* receipt, Keys& into, BookingOf& bookingOf) {
    booking[slot] = month[slot] = readableMonth[slot] = none;
    amount[slot] = 0;
    if (!receipt) return;
    static const std::string amountKey = morvane::toUtf8(fields::amount), dateKey = morvane::toUtf8(fields::date);
    if (const auto* key = referenceText(*receipt, receiptBookingMember())) booking[slot] = bookingOf(*key);
    const auto& values = receipt->values;
    const bool object = values.is_object();
    // Stored numbers are read directly; anything else as recordNumber reads it.
    const auto found = object ? values.find(amountKey) : values.end();
    amount[slot] = object && found != values.end() && found->is_number()
                       ? found->get<double>()
                       : morvane::recordNumber(*receipt, fields::amount);
    // The month is the date's first seven characters as recordText gives them; a stored date is plain ASCII text,
    // whose characters are its bytes, and anything else is read the long way.
    const auto date = object ? values.find(dateKey) : values.end();
    const std::string* dateText =
        object && date != values.end() && date->is_string() ? date->get_ptr<const std::string*>() : nullptr;
    if (dateText && isAscii(*dateText, std::min<std::size_t>(dateText->size(), 7))) {
        month[slot] = into.asciiMonthIndex(*dateText);
    } else {
        const QString text = morvane::recordText(*receipt, fields::date);
        month[slot] = into.monthIndex(text.size() >= 7 ? text.left(7) : QStringLiteral("?"));
    }
    // Only a text can be a readable date.
    if (dateText)
        if (const auto readable = morvane::toDateOnly(*date))
            readableMonth[slot] = into.readableMonthIndex(readable->year() * 100 + readable->month());
}

} // namespace

// A summary is a function of the booking, its total received and the date alone, so one kept with the total it
// was made from still holds after a receipt of another booking was saved.
struct SalesIndex::Summaries {
    struct Kept {
        double received = 0;
        PlanSummary plan;
        bool computed = false;
        // Compared to the bit: any other total, even one that compares equal (0 and -0), is summarised afresh.
        bool holdsFor(double total) const {
            return computed && std::bit_cast<std::uint64_t>(received) == std::bit_cast<std::uint64_t>(total);
        }
    };
    std::uint64_t bookingsAt = 0;
    QDate date;
    std::vector<Kept> bySlot;
};

// Everything the indexes made on one thread keep there, most recently used first.
struct SalesIndex::ThreadKept {
    ReceiptFacts facts;
    std::vector<std::shared_ptr<Receipts>> receipts;
    std::vector<std::shared_ptr<Bookings>> bookings;
    std::vector<std::shared_ptr<Summaries>> summaries;
    // The sums last gathered on the thread.
    std::shared_ptr<const Receipts> lastGathered;
};

SalesIndex::ThreadKept& SalesIndex::threadKept() {
    thread_local ThreadKept kept;
    return kept;
}

std::shared_ptr<SalesIndex::ThreadKept> SalesIndex::takeThreadKept() {
    return std::make_shared<ThreadKept>(std::exchange(threadKept(), ThreadKept()));
}

void SalesIndex::adoptThreadKept(std::shared_ptr<ThreadKept> kept) {
    if (kept) threadKept() = std::move(*kept);
}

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
    ThreadKept& kept = threadKept();
    const std::uint64_t receiptsAt = database.table(tables::payments).mutationCount();
    const std::uint64_t bookingsAt = database.table(tables::bookings).mutationCount();
    receipts = keptPart(
        kept.receipts,
        [&](const Receipts& part) { return part.receiptsAt == receiptsAt && part.bookingsAt == bookingsAt; },
        [&](Receipts& part) {
            part.receiptsAt = receiptsAt;
            part.bookingsAt = bookingsAt;
        });
    bookings = keptPart(
        kept.bookings, [&](const Bookings& part) { return part.bookingsAt == bookingsAt; },
        [&](Bookings& part) { part.bookingsAt = bookingsAt; });
    summaries = keptPart(
        kept.summaries, [&](const Summaries& part) { return part.bookingsAt == bookingsAt; },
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
    // The sums last gathered on this thread: when the facts stood at their state then and only receipts after
    // their last slot came since, each sum goes on from where it stood, which adds in table order all the same.
    std::shared_ptr<const Receipts>& lastGathered = threadKept().lastGathered;
    const auto& slotById = slotsById();
    ReceiptFacts& facts = threadKept().facts;
    const std::uint64_t factsWereAt = facts.upkeptAt();
    const auto& table = database.table(tables::payments);
    const std::size_t firstChanged = facts.upkeep(table, database.table(tables::bookings), slotById);
    Receipts& sums = *receipts;
    if (lastGathered && lastGathered->receiptsAt == factsWereAt && lastGathered->bookingsAt == sums.bookingsAt &&
        firstChanged >= lastGathered->receiptSlots) {
        sums.receivedBySlot = lastGathered->receivedBySlot;
        sums.receivedOfOthers = lastGathered->receivedOfOthers;
        sums.byMonth = lastGathered->byMonth;
        sums.byReadableMonth = lastGathered->byReadableMonth;
        facts.forEach(lastGathered->receiptSlots,
                      [&](std::int32_t booking, std::int32_t month, std::int32_t readableMonth, double amount) {
                          if (booking != none) {
                              const std::string& id = facts.bookingKey(booking);
                              const auto slot = slotById.find(id);
                              if (slot != slotById.end())
                                  sums.receivedBySlot[slot->second] += amount;
                              else
                                  sums.receivedOfOthers[id] += amount;
                          }
                          sums.byMonth[facts.monthKey(month)] += amount;
                          if (readableMonth != none)
                              sums.byReadableMonth[facts.readableMonthOf(readableMonth)] += amount;
                      });
    } else {
        std::vector<double> byBooking(facts.bookingCount(), 0.0), byMonth(facts.monthCount(), 0.0),
            byReadableMonth(facts.readableMonthCount(), 0.0);
        std::vector<char> bookingSeen(facts.bookingCount(), 0), monthSeen(facts.monthCount(), 0),
            readableSeen(facts.readableMonthCount(), 0);
        facts.forEach(0, [&](std::int32_t booking, std::int32_t month, std::int32_t readableMonth, double amount) {
            if (booking != none) {
                byBooking[std::size_t(booking)] += amount;
                bookingSeen[std::size_t(booking)] = 1;
            }
            byMonth[std::size_t(month)] += amount;
            monthSeen[std::size_t(month)] = 1;
            if (readableMonth != none) {
                byReadableMonth[std::size_t(readableMonth)] += amount;
                readableSeen[std::size_t(readableMonth)] = 1;
            }
        });
        // A booking's receipts are those of its id, so its sum is that id's, added in the same order.
        sums.receivedBySlot.assign(database.table(tables::bookings).slotCount(), 0.0);
        for (std::size_t key = 0; key < byBooking.size(); ++key) {
            if (!bookingSeen[key]) continue;
            const std::string& id = facts.bookingKey(std::int32_t(key));
            const auto slot = slotById.find(id);
            if (slot != slotById.end())
                sums.receivedBySlot[slot->second] = byBooking[key];
            else
                sums.receivedOfOthers.emplace(id, byBooking[key]);
        }
        for (std::size_t key = 0; key < byMonth.size(); ++key)
            if (monthSeen[key]) sums.byMonth.emplace(facts.monthKey(std::int32_t(key)), byMonth[key]);
        for (std::size_t key = 0; key < byReadableMonth.size(); ++key)
            if (readableSeen[key])
                sums.byReadableMonth.emplace(facts.readableMonthOf(std::int32_t(key)), byReadableMonth[key]);
    }
    sums.receiptSlots = table.slotCount();
    sums.gathered = true;
    lastGathered = receipts;
    return sums;
}

double SalesIndex::receivedInMonth(const QDate& date) const {
    // A readable date is four digits of year: no other year has receipts of its own month.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999) return 0;
    const auto& byMonth = gatheredReceipts().byReadableMonth;
    const auto found = byMonth.find(date.year() * 100 + date.month());
    return found == byMonth.end() ? 0.0 : found->second;
}

const std::map<QString, double, std::greater<>>& SalesIndex::receivedByMonth() const {
    return gatheredReceipts().byMonth;
}

double SalesIndex::received(const QString& bookingId) const {
    const Receipts& gathered = gatheredReceipts();
    if (const auto slot = slotOfBooking(bookingId)) return gathered.receivedBySlot[*slot];
    const auto found = gathered.receivedOfOthers.find(morvane::toUtf8(bookingId));
    return found == gathered.receivedOfOthers.end() ? 0.0 : found->second;
}

SalesIndex::Summaries& SalesIndex::summariesOn(const QDate& date) const {
    auto& kept = summaries->bySlot;
    const std::size_t slotCount = gatheredReceipts().receivedBySlot.size();
    if (summaries->date != date || kept.size() != slotCount) {
        kept.assign(slotCount, {});
        summaries->date = date;
    }
    return *summaries;
}

namespace {

// Plans summarised on each thread when many are summarised at once.
constexpr std::size_t summariesPerThread = 4096;

} // namespace

PlanSummary SalesIndex::summaryAtSlot(std::size_t slot, const Record& booking, const QDate& date) const {
    auto& entry = summariesOn(date).bySlot[slot];
    const double total = receipts->receivedBySlot[slot];
    if (!entry.holdsFor(total)) entry = {total, summarisePlan(booking, total, date), true};
    return entry.plan;
}

void SalesIndex::summariseAll(const QDate& date, Standing least) const {
    auto& kept = summariesOn(date).bySlot;
    const auto& totals = receipts->receivedBySlot;
    const auto& standing = standingBySlot();
    const auto& table = database.table(tables::bookings);
    std::vector<std::size_t> due;
    for (std::size_t slot = 0; slot < table.slotCount(); ++slot)
        if (standing[slot] >= least && table.atSlot(slot) && !kept[slot].holdsFor(totals[slot])) due.push_back(slot);
    const std::size_t threads =
        std::clamp<std::size_t>(due.size() / summariesPerThread, 1, morvane::sliceThreadLimit());
    morvane::runSideBySide(threads, [&](std::size_t t) {
        for (std::size_t i = due.size() * t / threads; i < due.size() * (t + 1) / threads; ++i) {
            const std::size_t slot = due[i];
            kept[slot] = {totals[slot], summarisePlan(*table.atSlot(slot), totals[slot], date), true};
        }
    });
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

const std::vector<SalesIndex::Standing>& SalesIndex::standingBySlot() const {
    auto& standing = bookings->standingBySlot;
    if (!standing) {
        const auto& table = database.table(tables::bookings);
        auto& bySlot = standing.emplace(table.slotCount(), Standing::any);
        for (std::size_t slot = 0; slot < table.slotCount(); ++slot) {
            const Record* booking = table.atSlot(slot);
            if (!booking) continue;
            if (isActiveBooking(*booking))
                bySlot[slot] = Standing::active;
            else if (isLiveBooking(*booking))
                bySlot[slot] = Standing::live;
        }
    }
    return *standing;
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

bool SalesIndex::isAvailable(const Record& unit) const {
    return !liveSlotOfUnit(unit.id) && unitStatusGiven(unit, std::nullopt) == unitStatuses::available;
}

std::vector<std::uint64_t> tableStates(RecordDatabase& database, std::initializer_list<QString> tableKeys) {
    std::vector<std::uint64_t> states;
    states.reserve(tableKeys.size());
    for (const QString& key : tableKeys)
        states.push_back(database.table(key).mutationCount());
    return states;
}

} // namespace brackwell
