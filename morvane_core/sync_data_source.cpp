#include <QSet>
#include <chrono>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <qcoro/qcorotimer.h>
#include <unordered_map>

#include "morvane_core/app_controller.h"
#include "morvane_core/sync_engine.h"
#include "morvane_core/worker_thread.h"

namespace morvane {

namespace {

QString compactText(const Json& value) { return fromUtf8(value.dump(-1, ' ', false, Json::error_handler_t::replace)); }

// The name before the first "/" of a sync key and the id after it; nothing when there is no "/" or it leads.
std::optional<std::pair<QString, QString>> splitSyncKey(const QString& key) {
    const qsizetype slash = key.indexOf(u'/');
    if (slash <= 0) return std::nullopt;
    return std::pair{key.left(slash), key.mid(slash + 1)};
}

bool hasTable(const AppDefinition& definition, const QString& name) {
    return std::any_of(definition.tables.begin(), definition.tables.end(),
                       [&](const TableDefinition& table) { return table.key == name; });
}

// The whole part of an incoming counter, the fraction dropped toward zero; nothing when out of range.
std::optional<std::int64_t> truncatedCounter(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return std::int64_t(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    const double number = std::trunc(value.get<double>());
    if (!std::isfinite(number) || number >= 9223372036854775808.0 || number < -9223372036854775808.0)
        return std::nullopt;
    return std::int64_t(number);
}

QString countersText(const RecordDatabase& database) {
    // By name: devices that numbered their first records in another order hold the same counters in another
    // order, and their texts must still agree, or every pass would push them again.
    std::vector<std::pair<QString, std::int64_t>> counters = database.counters;
    std::sort(counters.begin(), counters.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json countersObject = Json::object();
    for (const auto& [name, value] : counters)
        countersObject[toUtf8(name)] = value;
    return compactText(countersObject);
}

// Entries compared with the shadow: how many there were, how many the shadow holds, and the keys and texts of
// those whose digest it does not hold.
struct EntryLook {
    std::size_t records = 0;
    std::size_t inShadow = 0;
    std::vector<std::pair<QString, QString>> changed;
};

EntryLook lookAtEntry(const QString& key, QString text, const ShadowMap& shadow) {
    EntryLook look;
    look.records = 1;
    const Json* known = shadow.find(key);
    if (known) look.inShadow = 1;
    if (!ShadowMap::matches(known, SyncEngine::contentDigest(text))) look.changed.emplace_back(key, std::move(text));
    return look;
}

EntryLook lookAtBlock(const TableMap& table, std::size_t block, const QString& prefix, const ShadowMap& shadow) {
    EntryLook look;
    const std::size_t end = std::min(table.slotCount(), (block + 1) * TableMap::slotsPerBlock);
    for (std::size_t slot = block * TableMap::slotsPerBlock; slot < end; ++slot) {
        const Record* record = table.atSlot(slot);
        if (!record) continue;
        EntryLook one = lookAtEntry(prefix + record->id, compactText(record->values), shadow);
        look.records += one.records;
        look.inShadow += one.inShadow;
        for (auto& entry : one.changed)
            look.changed.push_back(std::move(entry));
    }
    return look;
}

} // namespace

bool isWellFormedEntry(const QString& key, const std::optional<QString>& jsonText) {
    if (!jsonText) return true;
    const Json value = parseJsonOrDiscarded(toUtf8(*jsonText));
    if (!value.is_object()) return false;
    const auto parts = splitSyncKey(key);
    if (parts && parts->first == countersDocumentName)
        for (const auto& [name, counter] : value.items())
            if (!counter.is_number()) return false;
    return true;
}

bool SyncDataSource::canHold(const QString& key) const {
    const auto parts = splitSyncKey(key);
    if (!parts) return false;
    const QString& name = parts->first;
    return name == settingsDocumentName || name == countersDocumentName || hasTable(controller.definition, name);
}

SyncEntries SyncDataSource::currentEntries() {
    SyncEntries entries;
    RecordDatabase& database = controller.database;
    for (const TableDefinition& table : controller.definition.tables) {
        const QString prefix = table.key + u'/';
        database.table(table.key).forEach(
            [&](const Record& record) { entries.add(prefix + record.id, compactText(record.values)); });
    }
    entries.add(settingsSyncKey, compactText(database.settings));
    entries.add(countersSyncKey, countersText(database));
    return entries;
}

// Looks at the blocks of the tables that the cache does not know to match, a few at a time, each look kept
// with the block's stamp when it was made. The event loop runs between two turns: a block changed meanwhile
// has another stamp by the end, and is looked at again then.
struct SyncDataSource::BlockLooks {
    struct Look {
        std::uint64_t stamp = 0;
        EntryLook look;
    };
    // By table key, then by block.
    QHash<QString, std::unordered_map<std::size_t, Look>> tables;
};

QCoro::Task<std::shared_ptr<SyncDataSource::BlockLooks>>
SyncDataSource::lookAtBlocksInTurns(const ShadowMap& shadow, const SyncChangeCache& cache) {
    using Clock = std::chrono::steady_clock;
    auto looks = std::make_shared<BlockLooks>();
    for (const TableDefinition& definition : controller.definition.tables) {
        if (looks->tables.contains(definition.key)) continue;
        auto& tableLooks = looks->tables[definition.key];
        std::size_t next = 0;
        auto started = Clock::now();
        while (true) {
            // Found again after every wait: a restore may have replaced the table, a new state the cache.
            const TableMap& table = controller.database.table(definition.key);
            const auto known = cache.tables.constFind(definition.key);
            std::vector<std::size_t> blocks;
            const std::size_t round = 2 * sliceThreadLimit();
            for (; next < table.blockCount() && blocks.size() < round; ++next) {
                const bool matches = known != cache.tables.constEnd() && next < known->size() &&
                                     (*known)[next].stamp != 0 && (*known)[next].stamp == table.blockStamp(next);
                if (!matches) blocks.push_back(next);
            }
            if (blocks.empty()) break;
            std::vector<EntryLook> found(blocks.size());
            const QString prefix = definition.key + u'/';
            forEachSideBySide(blocks.size(), 2,
                              [&](std::size_t i) { found[i] = lookAtBlock(table, blocks[i], prefix, shadow); });
            for (std::size_t i = 0; i < blocks.size(); ++i)
                tableLooks[blocks[i]] = {table.blockStamp(blocks[i]), std::move(found[i])};
            if (Clock::now() - started >= turnLength) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                started = Clock::now();
            }
        }
    }
    co_return looks;
}

QCoro::Task<SyncChanges> SyncDataSource::changedEntriesInTurns(const ShadowMap& shadow, SyncChangeCache& cache) {
    const std::shared_ptr<BlockLooks> looks = co_await lookAtBlocksInTurns(shadow, cache);
    co_return changedEntries(shadow, cache, looks.get());
}

SyncChanges SyncDataSource::changedEntries(const ShadowMap& shadow, SyncChangeCache& cache) {
    return changedEntries(shadow, cache, nullptr);
}

SyncChanges SyncDataSource::changedEntries(const ShadowMap& shadow, SyncChangeCache& cache, BlockLooks* looked) {
    SyncChanges changes;
    RecordDatabase& database = controller.database;
    // Entries whose key the shadow holds: when they are as many as the shadow's keys, no shadow key lacks its
    // entry and the shadow need not be walked for deletions.
    std::size_t entriesInShadow = 0;
    const auto take = [&](EntryLook look) {
        entriesInShadow += look.inShadow;
        for (auto& [key, text] : look.changed) {
            changes.keys.push_back(key);
            changes.texts.add(key, std::move(text));
        }
    };

    QSet<QString> tableKeys;
    for (const TableDefinition& definition : controller.definition.tables) {
        // A table listed twice gives its entries once.
        if (tableKeys.contains(definition.key)) continue;
        tableKeys.insert(definition.key);
        const TableMap& table = database.table(definition.key);
        std::vector<SyncChangeCache::Block>& known = cache.tables[definition.key];
        known.resize(table.blockCount());
        std::vector<std::size_t> unknown;
        for (std::size_t block = 0; block < table.blockCount(); ++block)
            if (known[block].stamp == 0 || known[block].stamp != table.blockStamp(block)) unknown.push_back(block);
        std::vector<EntryLook> looks(unknown.size());
        // Looks made earlier hold while their block kept its stamp.
        std::vector<std::size_t> toLook;
        const auto tableLooks = looked ? looked->tables.find(definition.key) : decltype(looked->tables)::iterator();
        for (std::size_t i = 0; i < unknown.size(); ++i) {
            if (looked && tableLooks != looked->tables.end()) {
                const auto earlier = tableLooks->find(unknown[i]);
                if (earlier != tableLooks->end() && earlier->second.stamp == table.blockStamp(unknown[i])) {
                    looks[i] = std::move(earlier->second.look);
                    continue;
                }
            }
            toLook.push_back(i);
        }
        // The table and the shadow are only read meanwhile: a first pass looks at the blocks side by side.
        const QString prefix = definition.key + u'/';
        constexpr std::size_t blocksPerThread = 8;
        forEachSideBySide(toLook.size(), blocksPerThread, [&](std::size_t j) {
            looks[toLook[j]] = lookAtBlock(table, unknown[toLook[j]], prefix, shadow);
        });
        std::size_t next = 0;
        for (std::size_t block = 0; block < table.blockCount(); ++block) {
            if (next < unknown.size() && unknown[next] == block) {
                EntryLook& look = looks[next++];
                known[block] = {look.changed.empty() ? table.blockStamp(block) : 0, look.records};
                take(std::move(look));
            } else {
                entriesInShadow += known[block].records;
            }
        }
    }
    take(lookAtEntry(settingsSyncKey, compactText(database.settings), shadow));
    take(lookAtEntry(countersSyncKey, countersText(database), shadow));

    if (entriesInShadow != shadow.size()) {
        const auto isEntry = [&](const QString& key) {
            if (key == settingsSyncKey || key == countersSyncKey) return true;
            const auto parts = splitSyncKey(key);
            return parts && tableKeys.contains(parts->first) && database.table(parts->first).contains(parts->second);
        };
        shadow.forEachKey([&](const QString& key) {
            if (!isEntry(key)) changes.keys.push_back(key);
        });
    }
    return changes;
}

QCoro::Task<void> SyncDataSource::persist() {
    if (controller.database.changed.empty()) co_return;
    co_await controller.saveSyncedDocuments();
}

void SyncDataSource::applyEntry(const QString& key, const std::optional<QString>& jsonText) {
    const auto parts = splitSyncKey(key);
    if (!parts) return;
    // Plain references rather than a structured binding, which a lambda below could not capture in C++20.
    const QString& name = parts->first;
    const QString& id = parts->second;
    RecordDatabase& database = controller.database;
    const Json value = jsonText ? parseJsonOrDiscarded(toUtf8(*jsonText)) : Json();
    // A text that is not an object is refused by isWellFormedEntry before it gets here; stay safe regardless.
    if (jsonText && !value.is_object()) return;

    if (name == settingsDocumentName) {
        if (jsonText) database.settings = value;
        database.changed.add(settingsDocumentName);
        return;
    }
    if (name == countersDocumentName) {
        if (jsonText) {
            for (const auto& [member, counter] : value.items()) {
                if (!counter.is_number()) continue;
                const auto incoming = truncatedCounter(counter);
                if (!incoming) continue;
                const QString table = fromUtf8(member);
                if (database.counter(table).value_or(0) < *incoming) database.setCounter(table, *incoming);
            }
        }
        database.changed.add(countersDocumentName);
        return;
    }
    if (!hasTable(controller.definition, name)) return;
    if (jsonText)
        database.table(name).put(Record{name, id, value});
    else
        database.table(name).remove(id);
    database.changed.add(name);
}

} // namespace morvane
