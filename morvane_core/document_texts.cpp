#include "morvane_core/document_texts.h"

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <stdexcept>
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

std::shared_ptr<const TextPiece> TextPiece::plain(std::string text) {
    const std::size_t size = text.size();
    return std::make_shared<const TextPiece>(TextPiece{std::move(text), size, false});
}

std::shared_ptr<const TextPiece> TextPiece::packed(const std::string& text) {
    // The fastest level: rows of a table repeat their member names, so even it keeps about a fifth of the text.
    const QByteArray packed = qCompress(reinterpret_cast<const uchar*>(text.data()), qsizetype(text.size()), 1);
    if (text.empty() || std::size_t(packed.size()) >= text.size()) return plain(text);
    return std::make_shared<const TextPiece>(
        TextPiece{std::string(packed.constData(), std::size_t(packed.size())), text.size(), true});
}

qint64 DocumentPieces::size() const {
    qint64 total = 0;
    for (const auto& piece : pieces)
        total += qint64(piece->size);
    return total;
}

QByteArray DocumentPieces::joined() const {
    QByteArray bytes(size(), Qt::Uninitialized);
    std::vector<std::size_t> offsets;
    offsets.reserve(pieces.size());
    std::size_t offset = 0, packedBytes = 0;
    for (const auto& piece : pieces) {
        offsets.push_back(offset);
        offset += piece->size;
        if (piece->compressed) packedBytes += piece->bytes.size();
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> damaged{false};
    const auto expand = [&](std::size_t) {
        for (std::size_t i = next++; i < pieces.size(); i = next++) {
            const TextPiece& piece = *pieces[i];
            char* into = bytes.data() + offsets[i];
            if (!piece.compressed) {
                std::copy(piece.bytes.begin(), piece.bytes.end(), into);
                continue;
            }
            const QByteArray text =
                qUncompress(reinterpret_cast<const uchar*>(piece.bytes.data()), qsizetype(piece.bytes.size()));
            if (std::size_t(text.size()) != piece.size) {
                damaged = true;
                continue;
            }
            std::copy(text.begin(), text.end(), into);
        }
    };
    // About a megabyte of compressed text per thread is worth a thread.
    constexpr std::size_t packedPerThread = std::size_t(1) << 20;
    const std::size_t threads = std::clamp<std::size_t>(packedBytes / packedPerThread, 1, sliceThreadLimit());
    runSideBySide(threads, expand);
    if (damaged) throw std::runtime_error("a kept document text does not expand to its size");
    return bytes;
}

DocumentTexts::Block DocumentTexts::makeBlock(const TableMap& table, std::size_t block) {
    // Written into a buffer kept by the thread and copied once at its final size, so that the kept text is one
    // allocation of its size, with no grown-and-dropped buffers of every size left between the kept ones.
    thread_local std::string text;
    text.clear();
    const std::size_t end = std::min(table.slotCount(), (block + 1) * TableMap::slotsPerBlock);
    for (std::size_t slot = block * TableMap::slotsPerBlock; slot < end; ++slot) {
        const Record* record = table.atSlot(slot);
        if (!record) continue;
        if (!text.empty()) text += ',';
        text += rowText(*record);
    }
    return Block{table.blockStamp(block), TextPiece::packed(text)};
}

std::vector<DocumentTexts::Block>& DocumentTexts::blocksOf(const QString& tableKey, const TableMap& table) {
    std::vector<Block>& blocks = tables[tableKey];
    blocks.resize(table.blockCount());
    return blocks;
}

bool DocumentTexts::prepare(const QString& tableKey, const TableMap& table, std::size_t maxBlocks) {
    std::vector<Block>& blocks = blocksOf(tableKey, table);
    std::vector<std::size_t> stale;
    bool left = false;
    for (std::size_t b = 0; b < blocks.size() && !left; ++b)
        if (!blocks[b].text || blocks[b].stamp != table.blockStamp(b)) {
            if (stale.size() == maxBlocks)
                left = true;
            else
                stale.push_back(b);
        }
    // The table is only read here, so blocks are written side by side.
    constexpr std::size_t blocksPerThread = 16;
    forEachSideBySide(stale.size(), blocksPerThread,
                      [&](std::size_t i) { blocks[stale[i]] = makeBlock(table, stale[i]); });
    return !left;
}

DocumentPieces DocumentTexts::tableDocument(const QString& tableKey, const TableMap& table) {
    static const auto open = TextPiece::plain("[");
    static const auto close = TextPiece::plain("]");
    static const auto comma = TextPiece::plain(",");
    std::vector<Block>& blocks = blocksOf(tableKey, table);
    DocumentPieces document;
    document.pieces.reserve(blocks.size() * 2 + 2);
    document.pieces.push_back(open);
    bool first = true;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        if (!blocks[b].text || blocks[b].stamp != table.blockStamp(b)) blocks[b] = makeBlock(table, b);
        if (blocks[b].text->size == 0) continue;
        if (!first) document.pieces.push_back(comma);
        document.pieces.push_back(blocks[b].text);
        first = false;
    }
    document.pieces.push_back(close);
    return document;
}

} // namespace morvane
