#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "morvane_records/record_values.h"
#include "morvane_records/schema.h"

namespace morvane {

class AppController;

// The records a list shows for a search text and a filter value, in list order (newest first where the table
// asks for it). The lower-cased texts searched (title and every field's display text) are kept per record:
// - all of them are gathered again when the settings, the language or a table whose titles they show changed;
// - when only the listed table changed, a record keeps its texts while its last put is the one they came from.
// A search runs in slices of bounded time, so that no keystroke holds the window up even while texts are still to
// be gathered; gathering also runs ahead in slices while the user is idle.
class RecordListFilter {
public:
    RecordListFilter(AppController& controller, const TableDefinition& table);

    // The whole search at once.
    std::vector<QString> matching(const QString& searchText, const QString& filterValue);
    // Starts a search; continueSearch() runs it.
    void startSearch(const QString& searchText, const QString& filterValue);
    // Runs the search for about `budget` (none: to its end); true once it is done. A change to the records
    // between two slices starts it again, with a new generation.
    bool continueSearch(std::optional<std::chrono::milliseconds> budget);
    // The matches found so far, in list order, and the generation they belong to.
    const std::vector<QString>& found() const { return hits; }
    std::uint64_t generation() const { return searchGeneration; }

    // The choice field that the drop-down filters by: the table's first choice field, if any.
    const FieldDefinition* filterField() const { return filterBy; }
    std::size_t tableSize();
    // Gathers texts for about `budget`; true once every record's texts are in hand.
    bool gatherSome(std::chrono::milliseconds budget);
    // From how many records without texts in a stretch of a search they are gathered on several threads.
    static constexpr std::size_t sideBySideGathering = 512;

private:
    struct Texts {
        std::uint64_t stamp = 0; // the record's put the texts were gathered from
        QString searched;
        bool gathered = false;
    };
    const QString& searchTexts(std::size_t slot, const Record& record, const DisplayTexts& texts);
    // Appends the lower-cased title and display texts of a record; reads the database only.
    void appendJoinedTexts(QString& out, const DisplayTexts& texts, const Record& record) const;
    // Gathers the texts of the records the search meets between two of its cursors on several threads, when at
    // least sideBySideGathering of them have none.
    void gatherSideBySide(std::size_t fromCursor, std::size_t untilCursor, const DisplayTexts& texts);
    // Forgets the texts of records put again since they were gathered, or all when what they show changed.
    void revalidate();
    void restartSearch();
    std::vector<std::uint64_t> dependencySignature();

    AppController& controller;
    const TableDefinition& table;
    const FieldDefinition* filterBy = nullptr;
    // The tables whose record titles the listed table's display texts show, through references.
    std::vector<QString> titleSources;
    std::vector<std::uint64_t> dependencies;
    std::uint64_t listedMutations = 0;
    const void* listedMap = nullptr;
    // By slot of the listed table's map.
    std::vector<Texts> bySlot;
    std::size_t gatherCursor = 0;
    // Where texts are made: one record's on this thread, a stretch's on each gathering thread.
    QString scratch;
    std::vector<QString> sideBySideBuffers;
    // Counts the revalidations that forgot texts.
    std::uint64_t textsEpoch = 0;

    QString needle;
    QString wanted;
    std::uint64_t searchedMutations = 0;
    const void* searchedMap = nullptr;
    std::uint64_t searchedEpoch = 0;
    std::size_t searchCursor = 0;
    std::vector<QString> hits;
    std::uint64_t searchGeneration = 0;
};

} // namespace morvane
