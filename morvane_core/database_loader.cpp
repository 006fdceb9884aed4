#include "morvane_core/database_loader.h"

#include <QFile>
#include <cmath>
#include <limits>
#include <string_view>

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
    for (const auto& [tableKey, path] : files.tables) {
        if (!path) continue;
        std::optional<QByteArray> bytes = readDocumentFile(*path);
        if (!bytes) continue;
        const auto newId = [&] { return loading.newRecordIdAt(files.nowMicros); };
        std::optional<TableRows> rows = readTableRows(viewOf(*bytes), tableKey, newId);
        bytes.reset();
        if (!rows) continue;
        if (rows->rowsWithoutId > 0) loading.changed.add(tableKey);
        TableMap& map = loading.table(tableKey);
        for (Record& record : rows->records)
            map.put(std::move(record));
    }
    return loading;
}

} // namespace morvane
