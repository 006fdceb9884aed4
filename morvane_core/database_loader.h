#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "morvane_core/record_database.h"

namespace morvane {

// Where the documents of a database lie; a document without a path (no data folder, a bad name) is absent.
struct DatabaseFiles {
    std::optional<QString> settings;
    std::optional<QString> counters;
    std::vector<std::pair<QString, std::optional<QString>>> tables; // table key and document path, in table order
    // Ids made for rows without one use this time, read once where the clock may be read.
    std::int64_t nowMicros = 0;
};

// The whole file's bytes; nothing when it is missing, larger than one document may be, or unreadable. Safe on
// any thread.
std::optional<QByteArray> readDocumentFile(const QString& path);

// A new database from the documents, as the start loads it: the settings object, the counters that are whole
// numbers, and every table's rows (a row without a usable id is kept under a new id, and its table marked changed
// so that the id is stored). Touches nothing shared, so it may run on a worker thread.
RecordDatabase loadDatabase(const DatabaseFiles& files);

// A counter as a whole number. A fraction is rounded up, so that no number already allotted is given again;
// anything that is not a number is dropped.
std::optional<std::int64_t> wholeCounter(const Json& value);

} // namespace morvane
