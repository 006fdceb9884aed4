#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "morvane_core/record_database.h"

namespace morvane {

// The compact JSON text the store writes for a value, invalid UTF-8 replaced.
std::string compactJson(const Json& value);
// A record's row in its table document: the compact text of toJson(record).
std::string rowText(const Record& record);

// A piece of a document's text, kept as it is or compressed: the kept texts of a large table would otherwise take
// as much memory as its document on disk.
struct TextPiece {
    std::string bytes;    // the text, or its compressed form
    std::size_t size = 0; // the length of the text
    bool compressed = false;

    static std::shared_ptr<const TextPiece> plain(std::string text);
    static std::shared_ptr<const TextPiece> packed(const std::string& text);
};

// Text pieces whose concatenation is a document; they are never changed once made, so a worker thread may join
// and write them while the records change.
struct DocumentPieces {
    std::vector<std::shared_ptr<const TextPiece>> pieces;
    qint64 size() const;
    // The whole text; compressed pieces are expanded side by side. Throws when one does not expand to its size.
    QByteArray joined() const;
};

// The text of each table document, kept per block of table slots (TableMap::slotsPerBlock), so that the text of a
// table after one change is made by writing the rows of one block again and joining the kept texts of the others.
// A block's text is made again when the block's stamp is not the one it was made at; stamps are never reused, so
// texts kept for a table that has since been replaced (a load, a restore) are simply made again.
class DocumentTexts {
public:
    // "[", the rows in table order joined by ",", "]".
    DocumentPieces tableDocument(const QString& tableKey, const TableMap& table);
    // Makes the text of every block that needs it, on several threads for a large table; of `maxBlocks` of them
    // at the most, when given. True when no block is left that needs it.
    bool prepare(const QString& tableKey, const TableMap& table,
                 std::size_t maxBlocks = std::numeric_limits<std::size_t>::max());

private:
    struct Block {
        std::uint64_t stamp = 0;
        std::shared_ptr<const TextPiece> text; // the block's rows joined by ","; empty when it has none
    };
    static Block makeBlock(const TableMap& table, std::size_t block);
    std::vector<Block>& blocksOf(const QString& tableKey, const TableMap& table);

    QHash<QString, std::vector<Block>> tables;
};

} // namespace morvane
