#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "morvane_core/json.h"
#include "morvane_core/record.h"
#include "morvane_core/slot_index.h"

namespace morvane {

// "id" first, then the values in their order.
Json toJson(const Record& record);

// The id-to-record map of one table: insertion order kept, replacing a record keeps its place, lookups by id
// through a hash. Every change sets `mutationCount` to a new value never used before by any table, which guards
// the lazily built field indexes. Records are reached read-only: a change goes through `put`, so no index can
// miss it.
class TableMap {
public:
    const Record* find(const QString& id) const;
    bool contains(const QString& id) const { return find(id) != nullptr; }
    // Stores the record under its id; an existing record with that id is replaced in place.
    void put(Record record);
    // Puts every record, in order, as `put` would, as one change: for loading a whole table at once.
    void putAll(std::vector<Record> records);
    // The same for records read in consecutive parts, taken in order.
    void putAll(std::vector<std::vector<Record>> parts);
    // Room for this many records in all, for a table loaded in parts.
    void reserve(std::size_t records);
    // Removes the record with that id; false when there was none.
    bool remove(const QString& id);
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    // The records in table order.
    std::vector<Record> records() const;
    // Visits the records in table order without copying them.
    template <typename F> void forEach(F&& visit) const {
        for (const auto& slot : entries)
            if (slot) visit(*slot);
    }
    std::uint64_t mutationCount() const { return mutations; }

    // Slots are grouped in blocks; a block's stamp is the mutation count of the last change to any of its slots,
    // so that what is kept per block (the document's text) is made again only for the blocks that changed.
    static constexpr std::size_t slotsPerBlock = 512;
    std::size_t blockCount() const { return blockStamps.size(); }
    std::uint64_t blockStamp(std::size_t block) const { return blockStamps[block]; }

    // Slot positions, for the field indexes: stable while `mutationCount` is unchanged.
    std::size_t slotCount() const { return entries.size(); }
    const Record* atSlot(std::size_t slot) const {
        return slot < entries.size() && entries[slot] ? &*entries[slot] : nullptr;
    }
    // The mutation count of the record's last put: a record whose stamp is unchanged has the same values.
    std::uint64_t stampAtSlot(std::size_t slot) const { return slot < stamps.size() ? stamps[slot] : 0; }
    // The mutation count of the last compaction, 0 before any: while it is unchanged no record has left its slot,
    // so a slot whose stamp is unchanged holds the very record it held.
    std::uint64_t slotsMovedAt() const { return movedAt; }

private:
    void compact();
    void touch(std::size_t slot);
    std::optional<std::size_t> slotOf(const QString& id, SlotIndex::Hash hash) const {
        return indexById.find(id, hash, [this](std::size_t slot) -> const QString& { return entries[slot]->id; });
    }

    std::vector<std::optional<Record>> entries; // removed records leave an empty slot until compaction
    std::vector<std::uint64_t> stamps;          // by slot, beside entries
    SlotIndex indexById;
    std::size_t count = 0;
    std::uint64_t mutations = 0;
    std::uint64_t movedAt = 0;
    std::vector<std::uint64_t> blockStamps;
};

// The settings, counters and change names of the store's documents.
inline const QString settingsDocumentName = QStringLiteral("_settings");
inline const QString countersDocumentName = QStringLiteral("_counters");

// Keeps the order in which names were first added.
class ChangedSet {
public:
    void add(const QString& name);
    bool contains(const QString& name) const { return names.contains(name); }
    bool empty() const { return names.isEmpty(); }
    // The names in order, and the set cleared.
    QStringList take();
    // Puts names back ahead of those added since, keeping their order; for a save that did not write them.
    void restore(const QStringList& unwritten);
    const QStringList& list() const { return names; }

private:
    QStringList names;
};

class RecordDatabase {
public:
    RecordDatabase();
    ~RecordDatabase();
    RecordDatabase(RecordDatabase&&) noexcept;
    RecordDatabase& operator=(RecordDatabase&&) noexcept;

    // The table's map, created empty (and kept) when the table has none yet; marks nothing changed.
    TableMap& table(const QString& tableKey);
    std::vector<Record> recordsOf(const QString& tableKey);
    void putRecord(const Record& record);
    void removeRecord(const Record& record);
    // Allots the table's next number: prefix and the counter zero-filled to four digits (BK-0001). The number
    // follows both the counter and the highest number of the table (a counter lost with a damaged document must
    // not hand out BK-0001 beside the BK-0001 already stored).
    QString nextNumber(const QString& tableKey, const QString& prefix);
    // The number nextNumber would allot now, without allotting it.
    std::int64_t peekNextNumber(const QString& tableKey, const QString& prefix);
    // The platform clock's microseconds since the epoch in base 36, then the running sequence in base 36.
    QString newRecordId();
    // The same with the time given, for tests and for callers with their own clock.
    QString newRecordIdAt(std::int64_t microsSinceEpoch);

    // The records of a table whose value under `fieldKey` equals `value`, in table order. Backed by a per-table
    // field index that is rebuilt lazily when the table changed since it was built.
    std::vector<Record> recordsWhere(const QString& tableKey, const QString& fieldKey, const Value& value);

    // Table key to map, in insertion order.
    // A deque, so references from table() stay valid when a table is added.
    std::deque<std::pair<QString, TableMap>> tables;
    Json settings = Json::object();
    std::vector<std::pair<QString, std::int64_t>> counters; // insertion order kept
    std::int64_t idSequence = 0;
    ChangedSet changed;

    std::optional<std::int64_t> counter(const QString& tableKey) const;
    // Sets the counter without marking "_counters" changed; the caller marks it.
    void setCounter(const QString& tableKey, std::int64_t value);

private:
    struct FieldIndexes;
    std::unique_ptr<FieldIndexes> indexes;
};

// A record number: the prefix and the number zero-filled to four digits.
QString recordNumberText(const QString& prefix, std::int64_t number);
// Refuses, with an error for the user, any number past the largest one a counter can hold.
[[noreturn]] void refuseNumbersPastTheLargest(const QString& prefix);

// Year, month and day zero-filled: 2024-03-05; year 900 gives 0900-...
QString isoDateText(const QDate& date);

// Base-36 text of a non-negative number, lower-case digits.
QString toBase36(std::uint64_t value);

} // namespace morvane
