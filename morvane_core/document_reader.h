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
// as its JSON text), the other members as the values. Rows that are not objects are left out. A row without a
// usable id is given one by `newId` in its place; `rowsWithoutId` counts them. Nothing when the document is not a
// JSON array. Large documents are turned into records on several threads.
struct TableRows {
    std::vector<Record> records;
    int rowsWithoutId = 0;
};
template <typename NewId>
std::optional<TableRows> readTableRows(std::string_view bytes, const QString& tableKey, NewId&& newId);

namespace detail {
// The rows with their ids, an empty id for a row that has none; nothing when the text is not an array.
std::optional<std::vector<Record>> tableRecords(std::string_view bytes, const QString& tableKey);
} // namespace detail

template <typename NewId>
std::optional<TableRows> readTableRows(std::string_view bytes, const QString& tableKey, NewId&& newId) {
    std::optional<std::vector<Record>> records = detail::tableRecords(bytes, tableKey);
    if (!records) return std::nullopt;
    TableRows rows{std::move(*records), 0};
    for (Record& record : rows.records) {
        if (!record.id.isEmpty()) continue;
        record.id = newId();
        ++rows.rowsWithoutId;
    }
    return rows;
}

} // namespace morvane
