#include "morvane_core/database_loader.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string_view>
#include <thread>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "morvane_core/document_reader.h"
#include "morvane_core/document_store.h"
#include "morvane_core/logging.h"
#include "morvane_core/worker_thread.h"

namespace morvane {

DocumentFile readDocumentFile(const QString& path, bool map) {
    DocumentFile found;
    auto opened = std::make_shared<QFile>(path);
    QFile& file = *opened;
    if (!file.exists()) return found;
    found.status = DocumentFile::Status::unreadable;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcStore) << path << "cannot be opened:" << file.errorString();
        return found;
    }
    if (const qint64 size = file.size(); map && size > 0 && size <= DocumentStore::maxDocumentBytes) {
        if (const uchar* bytes = file.map(0, size)) {
            found.status = DocumentFile::Status::read;
            found.mapped = std::string_view(reinterpret_cast<const char*>(bytes), std::size_t(size));
            found.mappedFile = std::move(opened);
            return found;
        }
    }
    // Read one byte past the limit, so a file that grew since any size check is still refused.
    QByteArray bytes = file.read(DocumentStore::maxDocumentBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > DocumentStore::maxDocumentBytes) {
        qCWarning(lcStore) << path << "not read:"
                           << (bytes.size() > DocumentStore::maxDocumentBytes ? "too large" : file.errorString());
        return found;
    }
    found.status = DocumentFile::Status::read;
    found.bytes = std::move(bytes);
    return found;
}

void shareHeapArenas() {
#if defined(__GLIBC__)
    // By default each of the load's threads takes a heap of its own (up to eight per core): what they free stays
    // apart in many heaps, and every heap grows a page at a time under the process's memory lock. A few shared
    // heaps hold less at the peak and grow with fewer waits.
    mallopt(M_ARENA_MAX, 4);
#endif
}

void releaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

std::optional<std::int64_t> wholeCounter(const Json& value) {
    constexpr auto maximum = std::numeric_limits<std::int64_t>::max();
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(maximum)) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double number = std::ceil(value.get<double>());
        // 2^63 itself is out of range; every double below it converts exactly.
        if (!std::isfinite(number) || number >= 9223372036854775808.0 || number < -9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

namespace {

bool isEmptyText(std::string_view bytes) { return bytes.empty() || bytes == "\xEF\xBB\xBF"; }

} // namespace

LoadedDatabase loadDatabase(const DatabaseFiles& files) {
    LoadedDatabase result;
    RecordDatabase& loading = result.database;
    // Nothing for an absent document; an unreadable one, or one of the wrong kind, is named for moving aside.
    const auto readJson = [&](const std::optional<QString>& path, const QString& name,
                              bool object) -> std::optional<Json> {
        if (!path) return std::nullopt;
        const DocumentFile file = readDocumentFile(*path);
        if (file.status == DocumentFile::Status::missing) return std::nullopt;
        if (file.status == DocumentFile::Status::read && isEmptyText(file.text())) return std::nullopt;
        if (file.status == DocumentFile::Status::read) {
            std::optional<Json> value = parseDocumentText(file.text());
            if (value && (object ? value->is_object() : value->is_array())) return value;
            qCWarning(lcStore) << *path << "does not hold its JSON document";
        }
        result.unreadable.append(name);
        return std::nullopt;
    };
    if (auto settings = readJson(files.settings, settingsDocumentName, true)) loading.settings = std::move(*settings);
    if (auto counters = readJson(files.counters, countersDocumentName, true)) {
        for (const auto& [key, value] : counters->items())
            if (const auto number = wholeCounter(value)) loading.setCounter(fromUtf8(key), *number);
    }
    // Each table is read, parsed and put in a map of its own on a thread of its own, each part of its rows put
    // while later ones are still being parsed. A row without an id waits, with every row after it, for the id
    // made for it: those are handed out in table order, as the running sequence demands.
    struct TableLoad {
        bool read = false;
        TableMap map;
        std::vector<std::vector<Record>> waiting; // from the first row without an id on
    };
    std::vector<TableLoad> loads(files.tables.size());
    std::vector<char> unreadableTable(files.tables.size(), 0);
    const auto readTable = [&](std::size_t t) {
        const auto& [tableKey, path] = files.tables[t];
        if (!path) return;
        const DocumentFile file = readDocumentFile(*path, true);
        if (file.status == DocumentFile::Status::missing) return;
        if (file.status == DocumentFile::Status::read && isEmptyText(file.text())) return;
        TableLoad& load = loads[t];
        if (file.status == DocumentFile::Status::read) {
            RecordSink sink;
            sink.expect = [&](std::size_t rows) { load.map.reserve(rows); };
            sink.take = [&](std::vector<Record>& part) {
                if (!load.waiting.empty()) {
                    load.waiting.push_back(std::move(part));
                    return;
                }
                const auto withoutId =
                    std::find_if(part.begin(), part.end(), [](const Record& record) { return record.id.isEmpty(); });
                if (withoutId != part.end()) {
                    load.waiting.emplace_back(std::make_move_iterator(withoutId), std::make_move_iterator(part.end()));
                    part.erase(withoutId, part.end());
                }
                load.map.putAll(std::move(part));
            };
            sink.restart = [&] { load = TableLoad(); };
            load.read = readTableRows(file.text(), tableKey, sink);
        }
        if (!load.read) {
            load = TableLoad();
            unreadableTable[t] = 1;
        }
    };
    runSideBySide(files.tables.size(), readTable);
    std::vector<TableMap*> maps(files.tables.size(), nullptr);
    for (std::size_t t = 0; t < files.tables.size(); ++t) {
        const QString& tableKey = files.tables[t].first;
        if (unreadableTable[t]) {
            qCWarning(lcStore) << *files.tables[t].second << "does not hold its JSON document";
            result.unreadable.append(tableKey);
        }
        if (!loads[t].read) continue;
        for (std::vector<Record>& part : loads[t].waiting) {
            for (Record& record : part) {
                if (!record.id.isEmpty()) continue;
                record.id = loading.newRecordIdAt(files.nowMicros);
                loading.changed.add(tableKey);
            }
        }
        maps[t] = &loading.table(tableKey);
    }
    runSideBySide(files.tables.size(), [&](std::size_t t) {
        if (!maps[t]) return;
        if (!loads[t].waiting.empty()) loads[t].map.putAll(std::move(loads[t].waiting));
        *maps[t] = std::move(loads[t].map);
    });
    return result;
}

} // namespace morvane
