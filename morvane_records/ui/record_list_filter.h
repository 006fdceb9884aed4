#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "morvane_records/schema.h"

namespace morvane {

class AppController;

// The records a list shows for a search text and a filter value, in list order (newest first where the table
// asks for it). The lower-cased texts searched (title and every field's display text) are kept per record and
// gathered again when any table, the settings or the language changed, so each keystroke only scans them.
// Gathering can run ahead in slices while the user is idle (`gatherSome`).
class RecordListFilter {
public:
    RecordListFilter(AppController& controller, const TableDefinition& table);

    std::vector<QString> matching(const QString& searchText, const QString& filterValue);
    // The choice field that the drop-down filters by: the table's first choice field, if any.
    const FieldDefinition* filterField() const { return filterBy; }
    std::size_t tableSize();
    // Gathers the texts of up to `budget` more records; true once every record's texts are in hand.
    bool gatherSome(int budget);

private:
    const QString& searchTexts(std::size_t slot, const Record& record);
    void revalidate();

    AppController& controller;
    const TableDefinition& table;
    const FieldDefinition* filterBy = nullptr;
    std::vector<std::uint64_t> signature;
    // By slot of the table's map; slots are stable while the table's mutation count (in the signature) is.
    std::vector<QString> texts;
    std::vector<bool> gathered;
    std::size_t gatherCursor = 0;
};

} // namespace morvane
