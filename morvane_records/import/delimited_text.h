#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <vector>

// CSV, TSV and plain-text import files: their text, their delimiter and their rows of cells.
namespace morvane {

// The header and 200,000 data rows; blank lines do not count.
constexpr qsizetype maxDelimitedRows = 200001;

// UTF-16 little-endian with its byte-order mark, else strict UTF-8 (a leading byte-order mark skipped), else
// Latin-1. Never refuses a text.
QString decodeImportText(const QByteArray& bytes);

// Comma, semicolon or tab: the one met most often outside quotes in the first 8 lines; ties keep that order.
QChar guessDelimiter(const QString& text);

// The rows of cells, blank rows left out; raises ImportError past the row limit.
std::vector<QStringList> DelimitedTextParser(const QString& text);

} // namespace morvane
