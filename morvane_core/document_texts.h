#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "morvane_core/record_database.h"

namespace morvane {

// The compact JSON text the store writes for a value, invalid UTF-8 replaced.
std::string compactJson(const Json& value);
// A record's row in its table document: the compact text of toJson(record).
std::string rowText(const Record& record);

// Text pieces whose concatenation is a document; they are never changed once made, so a worker thread may join
// and write them while the records change.
struct DocumentPieces {
    std::vector<std::shared_ptr<const std::string>> pieces;
    qint64 size() const;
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
    // Makes the text of every block that needs it, on several threads for a large table.
    void prepare(const QString& tableKey, const TableMap& table);

private:
    struct Block {
        std::uint64_t stamp = 0;
        std::shared_ptr<const std::string> text; // the block's rows joined by ","; empty when it has none
    };
    static Block makeBlock(const TableMap& table, std::size_t block);
    std::vector<Block>& blocksOf(const QString& tableKey, const TableMap& table);

    QHash<QString, std::vector<Block>> tables;
};

} // namespace morvane
