#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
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

} // namespace morvane
