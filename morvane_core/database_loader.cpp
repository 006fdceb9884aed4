#include "morvane_core/database_loader.h"

#include <QFile>
#include <cmath>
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

DocumentFile readDocumentFile(const QString& path) {
    DocumentFile found;
    QFile file(path);
    if (!file.exists()) return found;
    found.status = DocumentFile::Status::unreadable;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcStore) << path << "cannot be opened:" << file.errorString();
        return found;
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

std::string_view viewOf(const QByteArray& bytes) { return {bytes.constData(), std::size_t(bytes.size())}; }

bool isEmptyText(const QByteArray& bytes) { return bytes.isEmpty() || bytes == "\xEF\xBB\xBF"; }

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
        if (file.status == DocumentFile::Status::read && isEmptyText(file.bytes)) return std::nullopt;
        if (file.status == DocumentFile::Status::read) {
            std::optional<Json> value = parseDocumentText(viewOf(file.bytes));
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
    // Each table is read, parsed and put in its map on a thread of its own; only the ids made for rows without
    // one are handed out in table order, as the running sequence demands.
    std::vector<std::optional<std::vector<std::vector<Record>>>> read(files.tables.size());
    std::vector<char> unreadableTable(files.tables.size(), 0);
    const auto readTable = [&](std::size_t t) {
        const auto& [tableKey, path] = files.tables[t];
        if (!path) return;
        const DocumentFile file = readDocumentFile(*path);
        if (file.status == DocumentFile::Status::missing) return;
        if (file.status == DocumentFile::Status::read && isEmptyText(file.bytes)) return;
        if (file.status == DocumentFile::Status::read) read[t] = tableRecordParts(viewOf(file.bytes), tableKey);
        if (!read[t]) unreadableTable[t] = 1;
    };
    const auto inParallel = [&](const auto& work) { sideBySide(files.tables.size(), work); };
    inParallel(readTable);
    for (std::size_t t = 0; t < files.tables.size(); ++t) {
        if (!unreadableTable[t]) continue;
        qCWarning(lcStore) << *files.tables[t].second << "does not hold its JSON document";
        result.unreadable.append(files.tables[t].first);
    }
    std::vector<TableMap*> maps(files.tables.size(), nullptr);
    for (std::size_t t = 0; t < files.tables.size(); ++t) {
        if (!read[t]) continue;
        const QString& tableKey = files.tables[t].first;
        for (std::vector<Record>& part : *read[t]) {
            for (Record& record : part) {
                if (!record.id.isEmpty()) continue;
                record.id = loading.newRecordIdAt(files.nowMicros);
                loading.changed.add(tableKey);
            }
        }
        maps[t] = &loading.table(tableKey);
    }
    inParallel([&](std::size_t t) {
        if (!maps[t]) return;
        maps[t]->putAll(std::move(*read[t]));
        read[t].reset();
    });
    return result;
}

} // namespace morvane
