#include "morvane_records/ui/record_list_filter.h"

#include <QHash>
#include <algorithm>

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

std::vector<std::uint64_t> RecordListFilter::currentSignature() {
    // Display texts reach into other tables (references), the settings (money) and the language.
    std::vector<std::uint64_t> sig;
    for (const auto& [key, map] : controller.database.tables)
        sig.push_back(map.mutationCount());
    sig.push_back(qHash(fromUtf8(controller.database.settings.dump())));
    sig.push_back(qHash(CurrentLanguage::instance().code()));
    sig.push_back(reinterpret_cast<std::uintptr_t>(&controller.database.table(table.key)));
    return sig;
}

QString RecordListFilter::searchTexts(const Record& record) {
    QString joined = recordTitle(controller, &record).toLower();
    for (const FieldDefinition& field : table.fields) {
        joined += separator;
        joined += fieldDisplayText(controller, record, field.key).toLower();
    }
    return joined;
}

std::vector<QString> RecordListFilter::matching(const QString& searchText, const QString& filterValue) {
    const TableMap& map = controller.database.table(table.key);
    std::vector<const Record*> records;
    records.reserve(map.size());
    map.forEach([&](const Record& record) { records.push_back(&record); });
    if (table.newestFirst) std::reverse(records.begin(), records.end());

    const bool filtering = !filterValue.isEmpty() && filterBy;
    const QString needle = searchText.toLower();
    if (!needle.isEmpty()) {
        std::vector<std::uint64_t> now = currentSignature();
        if (now != signature) {
            signature = std::move(now);
            texts.clear();
        }
    }
    std::vector<QString> ids;
    ids.reserve(records.size());
    for (const Record* record : records) {
        if (filtering && recordText(*record, filterBy->key) != filterValue) continue;
        if (!needle.isEmpty()) {
            auto it = texts.constFind(record->id);
            if (it == texts.constEnd()) it = texts.insert(record->id, searchTexts(*record));
            if (!it->contains(needle)) continue;
        }
        ids.push_back(record->id);
    }
    return ids;
}

} // namespace morvane
