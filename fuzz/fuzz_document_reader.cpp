// Any bytes as a stored document: the fast reader gives exactly what the JSON library gives, value for value and
// type for type, and refuses exactly what it refuses; the rows of a table read as the library's rows would.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "morvane_core/document_reader.h"
#include "morvane_core/json.h"

namespace {

using morvane::Json;

bool same(const Json& a, const Json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
            if (x.key() != y.key() || !same(*x, *y)) return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!same(a[i], b[i])) return false;
        }
        return true;
    }
    // The written text tells a signed zero and every digit of a number apart.
    return a.dump() == b.dump();
}

QString idText(const Json& id) {
    if (id.is_string()) return QString::fromStdString(id.get<std::string>());
    if (id.is_number()) return QString::fromStdString(id.dump());
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string_view text = bytes;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const Json strict = text.empty() ? Json(Json::value_t::discarded) : morvane::parseJsonOrDiscarded(text);

    const std::optional<Json> fast = morvane::parseDocumentText(bytes);
    if (fast.has_value() == strict.is_discarded()) __builtin_trap();
    if (fast && !same(*fast, strict)) __builtin_trap();

    const QString table = QStringLiteral("units");
    const auto records = morvane::tableRecords(bytes, table);
    if (records.has_value() != strict.is_array()) __builtin_trap();
    if (!records) return 0;
    std::size_t at = 0;
    for (const Json& row : strict) {
        if (!row.is_object()) continue;
        if (at >= records->size()) __builtin_trap();
        const morvane::Record& record = (*records)[at++];
        Json values = row;
        const auto id = values.find("id");
        const QString expectedId = id == values.end() ? QString() : idText(*id);
        values.erase("id");
        if (record.tableKey != table || record.id != expectedId || !same(record.values, values)) __builtin_trap();
    }
    if (at != records->size()) __builtin_trap();
    return 0;
}
