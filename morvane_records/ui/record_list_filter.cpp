#include "morvane_records/ui/record_list_filter.h"

#include <QHash>
#include <algorithm>
#include <optional>

#include "morvane_core/app_controller.h"
#include "morvane_core/translation.h"
#include "morvane_records/record_values.h"

namespace morvane {

namespace {
// Joins the searched texts of one record; no typed search can contain it, so a match never spans two texts.
const QChar separator(0x1F);

// The key whose display text is a record's title (as recordTitle takes it).
std::optional<QString> titleKeyOf(const TableDefinition& table) {
    if (table.titleField) return *table.titleField;
    if (table.numberPrefix) return QStringLiteral("number");
    if (!table.fields.empty()) return table.fields.front().key;
    return std::nullopt;
}
} // namespace

RecordListFilter::RecordListFilter(AppController& appController, const TableDefinition& listed)
    : controller(appController), table(listed) {
    for (const FieldDefinition& field : table.fields) {
        if (field.type == FieldType::choice) {
            filterBy = &field;
            break;
        }
    }
    // A reference shows the referred record's title, which may itself be a reference, and so on.
    std::vector<QString> pending;
    for (const FieldDefinition& field : table.fields)
        if (field.type == FieldType::ref && field.referenceTable) pending.push_back(*field.referenceTable);
    while (!pending.empty()) {
        const QString key = pending.back();
        pending.pop_back();
        if (std::find(titleSources.begin(), titleSources.end(), key) != titleSources.end()) continue;
        titleSources.push_back(key);
        const auto& tables = controller.definition.tables;
        const auto it =
            std::find_if(tables.begin(), tables.end(), [&](const TableDefinition& t) { return t.key == key; });
        if (it == tables.end()) continue;
        const std::optional<QString> titleKey = titleKeyOf(*it);
        const FieldDefinition* titleField = titleKey ? fieldByKey(*it, *titleKey) : nullptr;
        if (titleField && titleField->type == FieldType::ref && titleField->referenceTable)
            pending.push_back(*titleField->referenceTable);
    }
}

std::size_t RecordListFilter::tableSize() { return controller.database.table(table.key).size(); }

std::vector<std::uint64_t> RecordListFilter::dependencySignature() {
    std::vector<std::uint64_t> sig;
    sig.reserve(titleSources.size() + 2);
    for (const QString& key : titleSources) {
        const TableMap& map = controller.database.table(key);
        // Mutation counts are never reused, so a replaced database shows as a change too.
        sig.push_back(map.mutationCount());
    }
    // Money follows the settings; choices, toggles and "(untitled)" follow the language.
    sig.push_back(qHash(fromUtf8(controller.database.settings.dump())));
    sig.push_back(qHash(CurrentLanguage::instance().code()));
    return sig;
}

void RecordListFilter::revalidate() {
    const TableMap& map = controller.database.table(table.key);
    std::vector<std::uint64_t> now = dependencySignature();
    const bool dependenciesChanged = now != dependencies;
    const bool listedChanged = map.mutationCount() != listedMutations || &map != listedMap;
    if (!dependenciesChanged && !listedChanged) return;
    if (dependenciesChanged) {
        dependencies = std::move(now);
        byId.clear();
    }
    listedMutations = map.mutationCount();
    listedMap = &map;

    // Keep the texts of records whose values are as they were when gathered; forget removed records.
    std::unordered_map<QString, Texts> kept;
    kept.reserve(map.size());
    bySlot.assign(map.slotCount(), nullptr);
    for (std::size_t slot = 0; slot < map.slotCount(); ++slot) {
        const Record* record = map.atSlot(slot);
        if (!record) continue;
        Texts& entry = kept[record->id];
        if (auto old = byId.find(record->id); old != byId.end()) {
            std::string values = record->values.dump();
            if (old->second.gathered && old->second.values == values) entry = std::move(old->second);
        }
        bySlot[slot] = &entry;
    }
    byId = std::move(kept);
    gatherCursor = 0;
}

const QString& RecordListFilter::searchTexts(std::size_t slot, const Record& record) {
    Texts& entry = *bySlot[slot];
    if (!entry.gathered) {
        QString joined = recordTitle(controller, &record).toLower();
        for (const FieldDefinition& field : table.fields) {
            joined += separator;
            joined += fieldDisplayText(controller, record, field.key).toLower();
        }
        entry.searched = std::move(joined);
        entry.values = record.values.dump();
        entry.gathered = true;
    }
    return entry.searched;
}

bool RecordListFilter::gatherSome(int budget) {
    revalidate();
    const TableMap& map = controller.database.table(table.key);
    for (; gatherCursor < bySlot.size() && budget > 0; ++gatherCursor) {
        const Record* record = map.atSlot(gatherCursor);
        if (record && !bySlot[gatherCursor]->gathered) {
            searchTexts(gatherCursor, *record);
            --budget;
        }
    }
    return gatherCursor >= bySlot.size();
}

std::vector<QString> RecordListFilter::matching(const QString& searchText, const QString& filterValue) {
    const TableMap& map = controller.database.table(table.key);
    const bool filtering = !filterValue.isEmpty() && filterBy;
    const QString needle = searchText.toLower();
    if (!needle.isEmpty()) revalidate();

    std::vector<QString> ids;
    ids.reserve(map.size());
    const std::size_t slotTotal = map.slotCount();
    for (std::size_t i = 0; i < slotTotal; ++i) {
        const std::size_t slot = table.newestFirst ? slotTotal - 1 - i : i;
        const Record* record = map.atSlot(slot);
        if (!record) continue;
        if (filtering && recordText(*record, filterBy->key) != filterValue) continue;
        if (!needle.isEmpty() && !searchTexts(slot, *record).contains(needle)) continue;
        ids.push_back(record->id);
    }
    return ids;
}

} // namespace morvane
