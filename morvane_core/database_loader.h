#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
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

// A document file's bytes, as the start reads them. Safe on any thread.
struct DocumentFile {
    enum class Status { missing, read, unreadable }; // unreadable: there, but too large or not readable
    Status status = Status::missing;
    QByteArray bytes;
    // Or the file mapped into memory, open for as long as this lives.
    std::shared_ptr<QFile> mappedFile;
    std::string_view mapped;

    std::string_view text() const {
        return mappedFile ? mapped : std::string_view(bytes.constData(), std::size_t(bytes.size()));
    }
};
// With `map`, the file is mapped rather than copied where the system allows it: a large table's pages then need
// not all be copied into fresh memory before its rows are read.
DocumentFile readDocumentFile(const QString& path, bool map = false);

// A new database from the documents, as the start loads it: the settings object, the counters that are whole
// numbers, and every table's rows (a row without a usable id is kept under a new id, and its table marked changed
// so that the id is stored). A document that is there but does not read as its kind of JSON (an object for the
// settings and counters, an array for a table) is loaded as absent and named in `unreadable` (settings and
// counters by their changed names), for the caller to move aside; an empty file is absent. Touches nothing
// shared, so it may run on a worker thread.
struct LoadedDatabase {
    RecordDatabase database;
    QStringList unreadable;
};
LoadedDatabase loadDatabase(const DatabaseFiles& files);

// Hands the memory freed by the load's threads back to the system: each thread's heap keeps what it freed
// (parsed documents, texts made and dropped), tens of megabytes after a large load. Where the C library has no
// such call, nothing is done.
void releaseFreedMemory();
// Lets the threads of the process share a few heaps; called before the load's threads start.
void shareHeapArenas();

// A counter as a whole number. A fraction is rounded up, so that no number already allotted is given again;
// anything that is not a number is dropped.
std::optional<std::int64_t> wholeCounter(const Json& value);

} // namespace morvane
