#include "morvane_core/database_loader.h"

#include <QFile>
#include <cmath>
#include <limits>
#include <string_view>
#include <thread>

#include "morvane_core/document_reader.h"
#include "morvane_core/document_store.h"
#include "morvane_core/logging.h"

namespace morvane {

std::optional<QByteArray> readDocumentFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (file.exists()) qCWarning(lcStore) << path << "cannot be opened:" << file.errorString();
        return std::nullopt;
    }
    // Read one byte past the limit, so a file that grew since any size check is still refused.
    QByteArray bytes = file.read(DocumentStore::maxDocumentBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > DocumentStore::maxDocumentBytes) {
        qCWarning(lcStore) << path << "not read:"
                           << (bytes.size() > DocumentStore::maxDocumentBytes ? "too large" : file.errorString());
        return std::nullopt;
    }
    return bytes;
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

std::optional<Json> readJson(const std::optional<QString>& path) {
    if (!path) return std::nullopt;
    const std::optional<QByteArray> bytes = readDocumentFile(*path);
    if (!bytes) return std::nullopt;
    return parseDocumentText(viewOf(*bytes));
}

} // namespace

RecordDatabase loadDatabase(const DatabaseFiles& files) {
    RecordDatabase loading;
    if (auto settings = readJson(files.settings); settings && settings->is_object())
        loading.settings = std::move(*settings);
    if (auto counters = readJson(files.counters); counters && counters->is_object()) {
        for (const auto& [key, value] : counters->items())
            if (const auto number = wholeCounter(value)) loading.setCounter(fromUtf8(key), *number);
    }
    // Each table is read, parsed and put in its map on a thread of its own; only the ids made for rows without
    // one are handed out in table order, as the running sequence demands.
    std::vector<std::optional<std::vector<Record>>> read(files.tables.size());
    const auto readTable = [&](std::size_t t) {
        const auto& [tableKey, path] = files.tables[t];
        if (!path) return;
        const std::optional<QByteArray> bytes = readDocumentFile(*path);
        if (bytes) read[t] = tableRecords(viewOf(*bytes), tableKey);
    };
    const auto inParallel = [&](const auto& work) {
        std::vector<std::thread> threads;
        for (std::size_t t = 1; t < files.tables.size(); ++t)
            threads.emplace_back(work, t);
        if (!files.tables.empty()) work(0);
        for (std::thread& thread : threads)
            thread.join();
    };
    inParallel(readTable);
    std::vector<TableMap*> maps(files.tables.size(), nullptr);
    for (std::size_t t = 0; t < files.tables.size(); ++t) {
        if (!read[t]) continue;
        const QString& tableKey = files.tables[t].first;
        for (Record& record : *read[t]) {
            if (!record.id.isEmpty()) continue;
            record.id = loading.newRecordIdAt(files.nowMicros);
            loading.changed.add(tableKey);
        }
        maps[t] = &loading.table(tableKey);
    }
    inParallel([&](std::size_t t) {
        if (!maps[t]) return;
        for (Record& record : *read[t])
            maps[t]->put(std::move(record));
        read[t].reset();
    });
    return loading;
}

} // namespace morvane
