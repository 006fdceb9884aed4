#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "morvane_core/json.h"
#include "morvane_core/record.h"

namespace morvane {

// Fast reading of stored documents. A document is parsed with a SIMD parser and turned into the same values the
// JSON library gives for it: member order kept, a repeated member's last value at its first place, whole numbers
// unsigned when not negative. Whatever that parser refuses is handed to the JSON library, which has the last
// word on what is valid, so a document reads exactly as it always has, only faster.
// Nothing for an empty text or one that is not JSON. A leading byte-order mark is skipped.
std::optional<Json> parseDocumentText(std::string_view bytes);

// The rows of a table document as records of the table: the "id" member taken out as the record's id (a number
// as its JSON text), the other members as the values; a row without a usable id gets an empty id, for the caller
// to give it one in its place. Rows that are not objects are left out. Nothing when the document is not a JSON
// array. Large documents are turned into records on several threads.
std::optional<std::vector<Record>> tableRecords(std::string_view bytes, const QString& tableKey);
// The same records in consecutive parts, as they were read side by side, for a caller that puts them in a table
// without joining them first.
std::optional<std::vector<std::vector<Record>>> tableRecordParts(std::string_view bytes, const QString& tableKey);

// Where the rows of a table go as they are read.
struct RecordSink {
    std::function<void(std::size_t rows)> expect;        // a guess of how many rows follow, before the first
    std::function<void(std::vector<Record>& part)> take; // the next rows, in document order; they may be moved
    std::function<void()> restart; // what was taken does not count: the rows are handed on again from the first
};
// The same records handed to `sink` in consecutive parts on the calling thread, each as soon as it is read, while
// later ones still are. False when the document is not a JSON array (what was taken then was taken back).
bool readTableRows(std::string_view bytes, const QString& tableKey, const RecordSink& sink);

} // namespace morvane
