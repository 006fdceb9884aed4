#include "morvane_core/document_texts.h"

#include <QByteArray>
#include <algorithm>
#include <thread>

#include "morvane_core/worker_thread.h"

namespace morvane {

std::string compactJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string rowText(const Record& record) {
    // The values' own text with the id put in front, which is what toJson(record) would give, without copying
    // the values; a record whose values hold a stray "id" goes the long way, as toJson drops that member.
    if (!record.values.is_object() || record.values.contains("id")) return compactJson(toJson(record));
    std::string text = "{\"id\":";
    text += compactJson(Json(toUtf8(record.id)));
    if (record.values.empty()) return text += '}';
    const std::string values = compactJson(record.values);
    text += ',';
    text.append(values, 1, std::string::npos);
    return text;
}

qint64 DocumentPieces::size() const {
    qint64 total = 0;
    for (const auto& piece : pieces)
        total += qint64(piece->size());
    return total;
}

QByteArray DocumentPieces::joined() const {
    QByteArray bytes;
    bytes.reserve(size());
    for (const auto& piece : pieces)
        bytes.append(piece->data(), qsizetype(piece->size()));
    return bytes;
}

DocumentTexts::Block DocumentTexts::makeBlock(const TableMap& table, std::size_t block) {
    std::string text;
    const std::size_t end = std::min(table.slotCount(), (block + 1) * TableMap::slotsPerBlock);
    for (std::size_t slot = block * TableMap::slotsPerBlock; slot < end; ++slot) {
        const Record* record = table.atSlot(slot);
        if (!record) continue;
        if (!text.empty()) text += ',';
        text += rowText(*record);
    }
    text.shrink_to_fit();
    return Block{table.blockStamp(block), std::make_shared<const std::string>(std::move(text))};
}

std::vector<DocumentTexts::Block>& DocumentTexts::blocksOf(const QString& tableKey, const TableMap& table) {
    std::vector<Block>& blocks = tables[tableKey];
    blocks.resize(table.blockCount());
    return blocks;
}

void DocumentTexts::prepare(const QString& tableKey, const TableMap& table) {
    std::vector<Block>& blocks = blocksOf(tableKey, table);
    std::vector<std::size_t> stale;
    for (std::size_t b = 0; b < blocks.size(); ++b)
        if (!blocks[b].text || blocks[b].stamp != table.blockStamp(b)) stale.push_back(b);
    // The table is only read here, so blocks are written side by side.
    constexpr std::size_t blocksPerThread = 16;
    const std::size_t threads = std::clamp<std::size_t>(stale.size() / blocksPerThread, 1, sliceThreadLimit());
    runSideBySide(threads, [&](std::size_t first) {
        for (std::size_t i = first; i < stale.size(); i += threads)
            blocks[stale[i]] = makeBlock(table, stale[i]);
    });
}

DocumentPieces DocumentTexts::tableDocument(const QString& tableKey, const TableMap& table) {
    static const auto open = std::make_shared<const std::string>("[");
    static const auto close = std::make_shared<const std::string>("]");
    static const auto comma = std::make_shared<const std::string>(",");
    std::vector<Block>& blocks = blocksOf(tableKey, table);
    DocumentPieces document;
    document.pieces.reserve(blocks.size() * 2 + 2);
    document.pieces.push_back(open);
    bool first = true;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        if (!blocks[b].text || blocks[b].stamp != table.blockStamp(b)) blocks[b] = makeBlock(table, b);
        if (blocks[b].text->empty()) continue;
        if (!first) document.pieces.push_back(comma);
        document.pieces.push_back(blocks[b].text);
        first = false;
    }
    document.pieces.push_back(close);
    return document;
}

} // namespace morvane
