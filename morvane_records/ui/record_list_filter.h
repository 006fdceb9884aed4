#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "morvane_records/schema.h"

namespace morvane {

class AppController;

// The records a list shows for a search text and a filter value, in list order (newest first where the table
// asks for it). The lower-cased texts searched (title and every field's display text) are kept per record:
// - all of them are gathered again when the settings, the language or a table whose titles they show changed;
// - when only the listed table changed, a record keeps its texts while its values are the same.
// So each keystroke only scans them, and gathering can run ahead in slices while the user is idle.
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
    struct Texts {
        std::string values; // the record's values as gathered, to see whether it changed since
        QString searched;
        bool gathered = false;
    };
    const QString& searchTexts(std::size_t slot, const Record& record);
    void revalidate();
    std::vector<std::uint64_t> dependencySignature();

    AppController& controller;
    const TableDefinition& table;
    const FieldDefinition* filterBy = nullptr;
    // The tables whose record titles the listed table's display texts show, through references.
    std::vector<QString> titleSources;
    std::vector<std::uint64_t> dependencies;
    std::uint64_t listedMutations = 0;
    const void* listedMap = nullptr;
    std::unordered_map<QString, Texts> byId;
    // By slot of the listed table's map; valid while its mutation count is `listedMutations`.
    std::vector<Texts*> bySlot;
    std::size_t gatherCursor = 0;
};

} // namespace morvane
