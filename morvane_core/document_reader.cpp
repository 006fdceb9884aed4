#include "morvane_core/document_reader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <simdjson.h>
#include <thread>
#include <unordered_set>

#include "morvane_core/worker_thread.h"

namespace morvane {

namespace {

namespace dom = simdjson::dom;

std::string_view withoutByteOrderMark(std::string_view bytes) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return bytes;
}

Json valueOf(dom::element element);

// Members in document order; a member named again takes the new value in the first one's place, as the JSON
// library does.
template <typename Skip> Json objectOf(dom::object object, Skip&& skip) {
    Json result = Json::object();
    auto& members = result.get_ref<Json::object_t&>();
    members.reserve(object.size());
    // Small objects are searched for repeats directly; large ones through a set of the names seen.
    constexpr std::size_t directSearchLimit = 16;
    std::unordered_set<std::string_view> seen;
    const bool large = object.size() > directSearchLimit;
    for (const dom::key_value_pair member : object) {
        if (skip(member.key)) continue;
        bool repeated = false;
        if (large) {
            repeated = !seen.insert(member.key).second;
        } else {
            repeated = std::any_of(members.begin(), members.end(),
                                   [&](const auto& existing) { return existing.first == member.key; });
        }
        if (repeated)
            members[std::string(member.key)] = valueOf(member.value);
        else
            members.emplace_back(std::string(member.key), valueOf(member.value));
    }
    return result;
}

Json valueOf(dom::element element) {
    switch (element.type()) {
    case dom::element_type::ARRAY: {
        const dom::array array = element.get_array().value_unsafe();
        Json result = Json::array();
        auto& items = result.get_ref<Json::array_t&>();
        items.reserve(array.size());
        for (const dom::element item : array)
            items.push_back(valueOf(item));
        return result;
    }
    case dom::element_type::OBJECT:
        return objectOf(element.get_object().value_unsafe(), [](std::string_view) { return false; });
    case dom::element_type::INT64: {
        const std::int64_t number = element.get_int64().value_unsafe();
        // The JSON library keeps every whole number that is not negative as unsigned.
        if (number >= 0) return Json(static_cast<std::uint64_t>(number));
        return Json(number);
    }
    case dom::element_type::UINT64:
        return Json(element.get_uint64().value_unsafe());
    case dom::element_type::DOUBLE:
        return Json(element.get_double().value_unsafe());
    case dom::element_type::STRING:
        return Json(std::string(element.get_string().value_unsafe()));
    case dom::element_type::BOOL:
        return Json(element.get_bool().value_unsafe());
    case dom::element_type::NULL_VALUE:
        break;
    }
    return Json();
}

// The SIMD parser reads "-0" as the whole number 0, where the JSON library keeps a signed zero; such a text is
// left to the JSON library. The SIMD parser is as strict as the library about everything else: what it refuses
// (numbers past 64 bits among them) goes to the library too.
bool hasNegativeZero(std::string_view text) {
    for (std::size_t at = text.find("-0"); at != std::string_view::npos; at = text.find("-0", at + 2)) {
        // A number starts after a bracket, a comma, a colon or blank space; inside a text "-0" is just text.
        const char before = at == 0 ? ' ' : text[at - 1];
        if (before != '[' && before != ',' && before != ':' && before != ' ' && before != '\t' && before != '\n' &&
            before != '\r')
            continue;
        const std::size_t next = at + 2;
        if (next == text.size() || (text[next] != '.' && text[next] != 'e' && text[next] != 'E')) return true;
    }
    return false;
}

struct Parsed {
    dom::parser parser;
    dom::element root;
};

// Nothing when the SIMD parser refuses the text; the caller then asks the JSON library.
std::unique_ptr<Parsed> parseFast(std::string_view text) {
    if (hasNegativeZero(text)) return nullptr;
    auto parsed = std::make_unique<Parsed>();
    // Deeper documents go to the JSON library, which refuses them as every reading does.
    if (parsed->parser.allocate(text.size(), maxJsonDepth) != simdjson::SUCCESS) return nullptr;
    const simdjson::padded_string padded(text);
    // The parser keeps its own copy of the document on its tape, so the padded text may go.
    if (parsed->parser.parse(padded).get(parsed->root) != simdjson::SUCCESS) return nullptr;
    return parsed;
}

std::optional<Json> parseSlow(std::string_view text) {
    // A number too large for a double ("1e400") is an exception of its own in the JSON library, even where
    // parse errors are not: such a document does not read, like any other that is not JSON.
    try {
        Json value = parseJsonOrDiscarded(text);
        if (value.is_discarded()) return std::nullopt;
        return value;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

QString idText(const Json& id) {
    if (id.is_string()) return fromUtf8(id.get_ref<const std::string&>());
    if (id.is_number()) return fromUtf8(id.dump());
    return {};
}

Record recordOf(dom::object row, const QString& tableKey) {
    // The last "id" counts, as a repeated member's last value does.
    dom::element id;
    bool hasId = false;
    for (const dom::key_value_pair member : row) {
        if (member.key != "id") continue;
        id = member.value;
        hasId = true;
    }
    Record record{tableKey, hasId ? idText(valueOf(id)) : QString(),
                  objectOf(row, [](std::string_view key) { return key == "id"; })};
    return record;
}

constexpr std::size_t rowsPerThread = 8000;

// A large table document is read in pieces of about this size, each on its own, so that the parser's buffers
// are made once per thread and stay in the cache, and the pieces are read side by side.
constexpr std::size_t pieceBytes = std::size_t(1) << 19;

// The rows of a large array in pieces: ranges of the text between its brackets, cut where one object ends and
// the next begins ("},{", the comma left out). Whether a cut really lies between two rows is not decided here:
// when every piece read inside brackets of its own is an array, the whole text is the array of all their
// elements in order, as the grammar of JSON allows no other reading; when one is not, the caller reads the
// document whole. Empty for a small text or one not of that shape.
std::vector<std::pair<std::size_t, std::size_t>> arrayPieces(std::string_view text) {
    constexpr std::string_view blank = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blank), last = text.find_last_not_of(blank);
    if (first == std::string_view::npos || text[first] != '[' || text[last] != ']' || last - first < 2 * pieceBytes)
        return {};
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    std::size_t begin = first + 1;
    while (true) {
        const std::size_t cut =
            begin + pieceBytes < last ? text.find("},{", begin + pieceBytes) : std::string_view::npos;
        if (cut == std::string_view::npos || cut >= last) {
            pieces.emplace_back(begin, last);
            break;
        }
        pieces.emplace_back(begin, cut + 1);
        begin = cut + 2;
    }
    if (pieces.size() < 2) return {};
    return pieces;
}

// Reads pieces of one table document on one thread, the parser and its buffer made once and reused.
class PieceReader {
public:
    // False when the piece in brackets is not an array the SIMD parser reads as the JSON library would.
    bool read(std::string_view piece, const QString& tableKey, std::vector<Record>& into) {
        const std::size_t size = piece.size() + 2;
        if (buffer.size() < size + simdjson::SIMDJSON_PADDING) buffer.resize(size + simdjson::SIMDJSON_PADDING);
        buffer[0] = '[';
        std::copy(piece.begin(), piece.end(), buffer.begin() + 1);
        buffer[size - 1] = ']';
        const std::string_view text(buffer.data(), size);
        if (hasNegativeZero(text)) return false;
        if (parser.capacity() < size && parser.allocate(size, maxJsonDepth) != simdjson::SUCCESS) return false;
        dom::element root;
        if (parser.parse(buffer.data(), size, false).get(root) != simdjson::SUCCESS) return false;
        dom::array rows;
        if (root.get_array().get(rows) != simdjson::SUCCESS) return false;
        into.reserve(rows.size());
        for (const dom::element row : rows)
            if (row.is_object()) into.push_back(recordOf(row.get_object().value_unsafe(), tableKey));
        return true;
    }

private:
    dom::parser parser;
    std::vector<char> buffer;
};

// A guess of the rows of a table document as this system writes it: each row begins with its "id".
std::size_t expectedRows(std::string_view text) {
    constexpr std::string_view rowStart = "{\"id\":";
    std::size_t rows = 0;
    for (std::size_t at = text.find(rowStart); at != std::string_view::npos; at = text.find(rowStart, at + 1))
        ++rows;
    return rows;
}

// False when a piece does not read (nothing more is handed on then, and what was is taken back through the
// sink's restart) or the text is not to be read in pieces; the caller then reads the document whole. The
// pieces are read by worker threads while this thread hands each part on as soon as it and those before it
// are read.
bool recordsInPieces(std::string_view text, const QString& tableKey, const RecordSink& sink) {
    const auto pieces = arrayPieces(text);
    if (pieces.empty()) return false;
    std::vector<std::vector<Record>> parts(pieces.size());
    const auto ready = std::make_unique<std::atomic<bool>[]>(pieces.size());
    std::mutex mutex;
    std::condition_variable progressed;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&](std::size_t) {
        PieceReader reader;
        for (std::size_t i = next++; i < pieces.size() && !failed.load(std::memory_order_relaxed); i = next++) {
            const auto [begin, end] = pieces[i];
            const bool read = reader.read(text.substr(begin, end - begin), tableKey, parts[i]);
            {
                const std::lock_guard lock(mutex);
                (read ? ready[i] : failed) = true;
            }
            progressed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    const std::size_t threads = std::min(pieces.size(), sliceThreadLimit());
    for (std::size_t t = 0; t < threads; ++t)
        workers.emplace_back(work, t);
    if (sink.expect) sink.expect(expectedRows(text));
    bool taken = false;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        {
            std::unique_lock lock(mutex);
            progressed.wait(lock, [&] { return ready[i].load() || failed.load(); });
        }
        if (!ready[i]) break;
        sink.take(parts[i]);
        std::vector<Record>().swap(parts[i]);
        taken = true;
    }
    for (std::thread& worker : workers)
        worker.join();
    if (!failed) return true;
    if (taken && sink.restart) sink.restart();
    return false;
}

// The rows of a document read whole, in parts converted side by side.
std::optional<std::vector<std::vector<Record>>> wholeDocumentParts(std::string_view text, const QString& tableKey) {
    std::vector<std::vector<Record>> parts(1);
    std::vector<Record>& records = parts.front();
    const auto parsed = parseFast(text);
    if (!parsed) {
        std::optional<Json> rows = parseSlow(text);
        if (!rows || !rows->is_array()) return std::nullopt;
        for (Json& row : *rows) {
            if (!row.is_object()) continue;
            const auto id = row.find("id");
            QString idValue = id == row.end() ? QString() : idText(*id);
            row.erase("id");
            records.push_back(Record{tableKey, std::move(idValue), std::move(row)});
        }
        return parts;
    }
    if (!parsed->root.is_array()) return std::nullopt;
    std::vector<dom::object> rows;
    const dom::array array = parsed->root.get_array().value_unsafe();
    rows.reserve(array.size());
    for (const dom::element row : array)
        if (row.is_object()) rows.push_back(row.get_object().value_unsafe());

    // The parsed document is only read from here on, so slices of it are turned into records side by side, each
    // slice into a part of its own.
    const std::size_t threads = std::clamp<std::size_t>(rows.size() / rowsPerThread, 1, sliceThreadLimit());
    const std::size_t slice = (rows.size() + threads - 1) / threads;
    parts.resize(threads);
    const auto convert = [&](std::size_t t) {
        const std::size_t begin = std::min(rows.size(), t * slice), end = std::min(rows.size(), (t + 1) * slice);
        parts[t].reserve(end - begin);
        for (std::size_t i = begin; i < end; ++i)
            parts[t].push_back(recordOf(rows[i], tableKey));
    };
    runSideBySide(threads, convert);
    return parts;
}

} // namespace

std::optional<Json> parseDocumentText(std::string_view bytes) {
    const std::string_view text = withoutByteOrderMark(bytes);
    if (text.empty()) return std::nullopt;
    if (const auto parsed = parseFast(text)) return valueOf(parsed->root);
    return parseSlow(text);
}

bool readTableRows(std::string_view bytes, const QString& tableKey, const RecordSink& sink) {
    const std::string_view text = withoutByteOrderMark(bytes);
    if (text.empty()) return false;
    if (recordsInPieces(text, tableKey, sink)) return true;
    std::optional<std::vector<std::vector<Record>>> parts = wholeDocumentParts(text, tableKey);
    if (!parts) return false;
    for (std::vector<Record>& part : *parts)
        sink.take(part);
    return true;
}

std::optional<std::vector<std::vector<Record>>> tableRecordParts(std::string_view bytes, const QString& tableKey) {
    std::vector<std::vector<Record>> parts;
    RecordSink sink;
    sink.take = [&](std::vector<Record>& part) { parts.push_back(std::move(part)); };
    sink.restart = [&] { parts.clear(); };
    if (!readTableRows(bytes, tableKey, sink)) return std::nullopt;
    return parts;
}

std::optional<std::vector<Record>> tableRecords(std::string_view bytes, const QString& tableKey) {
    std::optional<std::vector<std::vector<Record>>> parts = tableRecordParts(bytes, tableKey);
    if (!parts) return std::nullopt;
    if (parts->size() == 1) return std::move(parts->front());
    std::vector<Record> records;
    for (std::vector<Record>& part : *parts)
        std::move(part.begin(), part.end(), std::back_inserter(records));
    return records;
}

} // namespace morvane
