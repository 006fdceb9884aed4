#include "morvane_records/ui/record_list_filter.h"

#include <QHash>

#include "morvane_core/app_controller.h"
#include "morvane_core/translation.h"
#include "morvane_records/record_values.h"

namespace morvane {

namespace {
// Joins the searched texts of one record; no typed search can contain it, so a match never spans two texts.
const QChar separator(0x1F);
} // namespace

RecordListFilter::RecordListFilter(AppController& appController, const TableDefinition& listed)
    : controller(appController), table(listed) {
    for (const FieldDefinition& field : table.fields) {
        if (field.type == FieldType::choice) {
            filterBy = &field;
            break;
        }
    }
}

std::size_t RecordListFilter::tableSize() { return controller.database.table(table.key).size(); }

void RecordListFilter::revalidate() {
    // Display texts reach into other tables (references), the settings (money) and the language.
    std::vector<std::uint64_t> now;
    now.reserve(controller.database.tables.size() + 3);
    for (const auto& [key, map] : controller.database.tables)
        now.push_back(map.mutationCount());
    now.push_back(qHash(fromUtf8(controller.database.settings.dump())));
    now.push_back(qHash(CurrentLanguage::instance().code()));
    now.push_back(reinterpret_cast<std::uintptr_t>(&controller.database.table(table.key)));
    const std::size_t slotTotal = controller.database.table(table.key).slotCount();
    if (now == signature && texts.size() == slotTotal) return;
    signature = std::move(now);
    texts.assign(slotTotal, QString());
    gathered.assign(slotTotal, false);
    gatherCursor = 0;
}

const QString& RecordListFilter::searchTexts(std::size_t slot, const Record& record) {
    if (!gathered[slot]) {
        QString joined = recordTitle(controller, &record).toLower();
        for (const FieldDefinition& field : table.fields) {
            joined += separator;
            joined += fieldDisplayText(controller, record, field.key).toLower();
        }
        texts[slot] = std::move(joined);
        gathered[slot] = true;
    }
    return texts[slot];
}

bool RecordListFilter::gatherSome(int budget) {
    revalidate();
    const TableMap& map = controller.database.table(table.key);
    for (; gatherCursor < texts.size() && budget > 0; ++gatherCursor) {
        if (const Record* record = map.atSlot(gatherCursor); record && !gathered[gatherCursor]) {
            searchTexts(gatherCursor, *record);
            --budget;
        }
    }
    return gatherCursor >= texts.size();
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
