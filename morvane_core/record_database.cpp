#include "morvane_core/record_database.h"

#include "morvane_core/platform.h"
#include "morvane_core/translation.h"
#include "morvane_records/schema.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

namespace morvane {

Json toJson(const Record& record) {
    Json json = Json::object();
    json["id"] = toUtf8(record.id);
    if (record.values.is_object()) {
        // The record's own id is the one that counts; a stray "id" among the values must not shadow it.
        for (const auto& [key, value] : record.values.items())
            if (key != "id") json[key] = value;
    }
    return json;
}

// ---- TableMap

namespace {
// One clock for every table, so that a mutation count is never reused, not even by another map assigned over
// this one: an index built for one state can then never pass for another.
std::atomic<std::uint64_t> mutationClock{0};
} // namespace

void TableMap::touch(std::size_t slot) {
    mutations = ++mutationClock;
    const std::size_t block = slot / slotsPerBlock;
    if (block >= blockStamps.size()) blockStamps.resize(block + 1, 0);
    blockStamps[block] = mutations;
}

const Record* TableMap::find(const QString& id) const {
    const std::optional<std::size_t> slot = slotOf(id, SlotIndex::hashOf(id));
    return slot ? &*entries[*slot] : nullptr;
}

void TableMap::put(Record record) {
    const SlotIndex::Hash hash = SlotIndex::hashOf(record.id);
    std::size_t slot;
    if (const std::optional<std::size_t> found = slotOf(record.id, hash)) {
        slot = *found;
        entries[slot] = std::move(record);
    } else {
        entries.emplace_back(std::move(record));
        stamps.push_back(0);
        slot = entries.size() - 1;
        indexById.insert(hash, slot);
        ++count;
    }
    touch(slot);
    stamps[slot] = mutations;
}

void TableMap::putAll(std::vector<Record> records) {
    std::vector<std::vector<Record>> parts;
    parts.push_back(std::move(records));
    putAll(std::move(parts));
}

void TableMap::putAll(std::vector<std::vector<Record>> parts) {
    std::size_t total = 0;
    for (const std::vector<Record>& part : parts)
        total += part.size();
    if (total == 0) return;
    // One mutation for them all: every block counts as changed, and every record put has its stamp.
    mutations = ++mutationClock;
    // Loaded in parts, a table grows by many puts of a few thousand: room beyond what was reserved is made by
    // doubling, so that the records are not moved again for every part.
    if (entries.capacity() < entries.size() + total) reserve(std::max(entries.size() + total, entries.capacity() * 2));
    std::vector<SlotIndex::Hash> hashes;
    for (std::vector<Record>& part : parts) {
        // The ids' buckets lie all over the index: they are asked for a little ahead, so that the waits overlap.
        constexpr std::size_t ahead = 16;
        hashes.resize(part.size());
        for (std::size_t i = 0; i < part.size(); ++i)
            hashes[i] = SlotIndex::hashOf(part[i].id);
        for (std::size_t i = 0; i < part.size(); ++i) {
            if (i + ahead < part.size()) indexById.prefetch(hashes[i + ahead]);
            Record& record = part[i];
            const SlotIndex::Hash hash = hashes[i];
            if (const std::optional<std::size_t> found = slotOf(record.id, hash)) {
                entries[*found] = std::move(record);
                stamps[*found] = mutations;
                continue;
            }
            indexById.insert(hash, entries.size());
            entries.emplace_back(std::move(record));
            stamps.push_back(mutations);
            ++count;
        }
        // Each part goes as soon as it is taken, so the moved-from records do not wait for the others.
        std::vector<Record>().swap(part);
    }
    blockStamps.assign((entries.size() + slotsPerBlock - 1) / slotsPerBlock, mutations);
}

void TableMap::reserve(std::size_t records) {
    entries.reserve(records);
    stamps.reserve(records);
    indexById.reserve(records);
}

bool TableMap::remove(const QString& id) {
    const SlotIndex::Hash hash = SlotIndex::hashOf(id);
    const std::optional<std::size_t> found = slotOf(id, hash);
    if (!found) return false;
    const std::size_t slot = *found;
    indexById.erase(id, hash, [this](std::size_t at) -> const QString& { return entries[at]->id; });
    entries[slot].reset();
    --count;
    touch(slot);
    // Keeps removal cheap while bounding the space that empty entries take.
    if (entries.size() > 64 && count * 2 < entries.size()) compact();
    return true;
}

void TableMap::compact() {
    std::vector<std::optional<Record>> dense;
    std::vector<std::uint64_t> denseStamps;
    std::vector<std::size_t> moved(entries.size(), 0);
    dense.reserve(count);
    denseStamps.reserve(count);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i]) continue;
        moved[i] = dense.size();
        dense.push_back(std::move(entries[i]));
        denseStamps.push_back(stamps[i]);
    }
    indexById.renumber(moved);
    entries = std::move(dense);
    stamps = std::move(denseStamps);
    // Every slot may have moved: every block counts as changed.
    movedAt = mutations;
    blockStamps.assign((entries.size() + slotsPerBlock - 1) / slotsPerBlock, mutations);
}

std::vector<Record> TableMap::records() const {
    std::vector<Record> result;
    result.reserve(count);
    forEach([&](const Record& record) { result.push_back(record); });
    return result;
}

// ---- ChangedSet

void ChangedSet::add(const QString& name) {
    if (!names.contains(name)) names.append(name);
}

QStringList ChangedSet::take() { return std::exchange(names, {}); }

void ChangedSet::restore(const QStringList& unwritten) {
    QStringList merged;
    for (const QString& name : unwritten)
        if (!merged.contains(name)) merged.append(name);
    for (const QString& name : names)
        if (!merged.contains(name)) merged.append(name);
    names = std::move(merged);
}

// ---- Field indexes

namespace {

// A key under which equal values meet: texts only with texts, numbers only with numbers (1 and 1.0 together).
// Distinct numbers may share a key (large integers rounded to the same double); candidates are compared exactly.
std::string indexKey(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string: {
        const std::string& text = value.get_ref<const std::string&>();
        std::string key;
        key.reserve(text.size() + 1);
        key += 's';
        key += text;
        return key;
    }
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: {
        double number = value.get<double>();
        if (number == 0) number = 0; // -0.0 equals 0
        std::string key(1 + sizeof number, 'n');
        std::memcpy(key.data() + 1, &number, sizeof number);
        return key;
    }
    case Json::value_t::boolean:
        return value.get<bool>() ? "b1" : "b0";
    case Json::value_t::null:
    case Json::value_t::discarded:
        return "z";
    default:
        return value.dump().insert(0, 1, 'o');
    }
}

const Json nullValue;

const Json& fieldValue(const Record& record, const std::string& fieldKey) {
    if (!record.values.is_object()) return nullValue;
    const auto it = record.values.find(fieldKey);
    return it == record.values.end() ? nullValue : *it;
}

struct FieldIndex {
    std::uint64_t builtAt = 0;
    std::unordered_map<std::string, std::vector<std::size_t>> slotsByValue;
};

} // namespace

// The highest record number seen in a table with one prefix, and the mutation count it was last brought up to.
struct HighestNumber {
    std::uint64_t builtAt = 0;
    QString prefix;
    std::int64_t highest = 0;
};

struct RecordDatabase::FieldIndexes {
    QHash<QString, QHash<QString, FieldIndex>> byTable;
    QHash<QString, HighestNumber> highestNumbers;
};

RecordDatabase::RecordDatabase() : indexes(std::make_unique<FieldIndexes>()) {}
RecordDatabase::~RecordDatabase() = default;
RecordDatabase::RecordDatabase(RecordDatabase&&) noexcept = default;
RecordDatabase& RecordDatabase::operator=(RecordDatabase&&) noexcept = default;

TableMap& RecordDatabase::table(const QString& tableKey) {
    for (auto& [key, map] : tables)
        if (key == tableKey) return map;
    return tables.emplace_back(tableKey, TableMap{}).second;
}

std::vector<Record> RecordDatabase::recordsOf(const QString& tableKey) { return table(tableKey).records(); }

void RecordDatabase::putRecord(const Record& record) {
    table(record.tableKey).put(record);
    changed.add(record.tableKey);
}

void RecordDatabase::removeRecord(const Record& record) {
    // The record may be the stored one itself, gone once removed.
    const QString tableKey = record.tableKey;
    table(tableKey).remove(record.id);
    changed.add(tableKey);
}

std::optional<std::int64_t> RecordDatabase::counter(const QString& tableKey) const {
    for (const auto& [key, value] : counters)
        if (key == tableKey) return value;
    return std::nullopt;
}

void RecordDatabase::setCounter(const QString& tableKey, std::int64_t value) {
    for (auto& [key, current] : counters) {
        if (key == tableKey) {
            current = value;
            return;
        }
    }
    counters.emplace_back(tableKey, value);
}

std::int64_t RecordDatabase::peekNextNumber(const QString& tableKey, const QString& prefix) {
    const TableMap& map = table(tableKey);
    HighestNumber& found = indexes->highestNumbers[tableKey];
    // A table put in place of this one may carry older mutation counts: then everything is read again.
    if (found.prefix != prefix || map.mutationCount() < found.builtAt) found = HighestNumber{0, prefix, 0};
    if (found.builtAt != map.mutationCount()) {
        // Only the records put since the last look: the highest number seen only grows, so a number once present
        // is never handed out, and numbering stays cheap however large the table.
        const std::string wanted = toUtf8(prefix);
        const std::uint64_t since = found.builtAt;
        for (std::size_t slot = 0; slot < map.slotCount(); ++slot) {
            if (since != 0 && map.stampAtSlot(slot) <= since) continue;
            const Record* record = map.atSlot(slot);
            if (!record) continue;
            const Json& number = fieldValue(*record, "number");
            if (!number.is_string()) continue;
            const std::string& text = number.get_ref<const std::string&>();
            if (text.size() <= wanted.size() || text.size() > wanted.size() + 18 ||
                text.compare(0, wanted.size(), wanted) != 0)
                continue;
            std::int64_t value = 0;
            bool digits = true;
            for (std::size_t i = wanted.size(); i < text.size() && digits; ++i) {
                if (text[i] < '0' || text[i] > '9')
                    digits = false;
                else
                    value = value * 10 + (text[i] - '0');
            }
            if (digits) found.highest = std::max(found.highest, value);
        }
        found.builtAt = map.mutationCount();
    }
    const std::int64_t last = std::max(counter(tableKey).value_or(0), found.highest);
    // A counter read from a document may hold any whole number; the one past the largest would wrap around.
    if (last == std::numeric_limits<std::int64_t>::max()) refuseNumbersPastTheLargest(prefix);
    return last + 1;
}

void refuseNumbersPastTheLargest(const QString& prefix) {
    throw UserError(
        translateText(QStringLiteral("No record number can follow {number}: the numbering is at its highest."),
                      {{QStringLiteral("number"),
                        toUtf8(recordNumberText(prefix, std::numeric_limits<std::int64_t>::max()))}}));
}

QString RecordDatabase::nextNumber(const QString& tableKey, const QString& prefix) {
    const std::int64_t next = peekNextNumber(tableKey, prefix);
    setCounter(tableKey, next);
    changed.add(countersDocumentName);
    return recordNumberText(prefix, next);
}

QString recordNumberText(const QString& prefix, std::int64_t number) {
    return prefix + QString::number(number).rightJustified(4, u'0');
}

QString RecordDatabase::newRecordId() {
    return newRecordIdAt(platform().clock ? platform().clock() : systemClockMicros());
}

QString RecordDatabase::newRecordIdAt(std::int64_t microsSinceEpoch) {
    const QString id = toBase36(static_cast<std::uint64_t>(std::max<std::int64_t>(microsSinceEpoch, 0))) +
                       toBase36(static_cast<std::uint64_t>(idSequence));
    ++idSequence;
    return id;
}

std::vector<Record> RecordDatabase::recordsWhere(const QString& tableKey, const QString& fieldKey, const Value& value) {
    const TableMap& map = table(tableKey);
    std::vector<Record> result;
    if (map.empty()) return result;

    const std::string field = toUtf8(fieldKey);
    FieldIndex& index = indexes->byTable[tableKey][fieldKey];
    if (index.builtAt != map.mutationCount()) {
        index.slotsByValue.clear();
        for (std::size_t slot = 0; slot < map.slotCount(); ++slot)
            if (const Record* record = map.atSlot(slot))
                index.slotsByValue[indexKey(fieldValue(*record, field))].push_back(slot);
        index.builtAt = map.mutationCount();
    }

    const auto it = index.slotsByValue.find(indexKey(value));
    if (it == index.slotsByValue.end()) return result;
    result.reserve(it->second.size());
    for (const std::size_t slot : it->second) {
        const Record* record = map.atSlot(slot);
        if (record && fieldValue(*record, field) == value) result.push_back(*record);
    }
    return result;
}

// ---- Dates and ids

QString isoDateText(const QDate& date) {
    if (!date.isValid()) return {};
    const int year = date.year();
    const QString yearText = QString::number(std::abs(year)).rightJustified(4, u'0');
    return (year < 0 ? QStringLiteral("-") : QString()) + yearText + u'-' +
           QString::number(date.month()).rightJustified(2, u'0') + u'-' +
           QString::number(date.day()).rightJustified(2, u'0');
}

QString toBase36(std::uint64_t value) {
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    char buffer[16];
    int position = sizeof buffer;
    do {
        buffer[--position] = digits[value % 36];
        value /= 36;
    } while (value != 0);
    return QString::fromLatin1(buffer + position, static_cast<qsizetype>(sizeof buffer) - position);
}

} // namespace morvane
