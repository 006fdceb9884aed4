/*
 * Turns the raw bytes of a delimited text file into rows of cells. The bytes are decoded first,
 * then one pass splits the text by a delimiter guessed from its opening lines; the splitter does
 * that guessing itself, so a caller hands it decoded text alone. Decoding takes any bytes, while
 * splitting stops with an error once too many rows are kept. Nothing is remembered between calls.
 */
#include "morvane_records/import/delimited_text.h"

#include <QStringDecoder>
#include <array>

#include "morvane_core/worker_thread.h"
#include "morvane_records/import/import_error.h"
#include "morvane_records/import/sparse_cells.h"

namespace morvane {

QString decodeImportText(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        // Code units as they are, without validation; an odd last byte is dropped.
        const qsizetype units = (size - 2) / 2;
        // A size of 7 gives (7 - 2) / 2 = 2 units, read from bytes 2 to 5. A file holding just the
        // mark gives an empty text.
        QString text(units, Qt::Uninitialized);
        QChar* out = text.data();
        for (qsizetype i = 0; i < units; ++i)
            out[i] = QChar(char16_t(data[2 + 2 * i] | (data[3 + 2 * i] << 8)));
        return text;
    }
    qsizetype start = 0;
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) start = 3;
    const QByteArrayView rest(bytes.constData() + start, size - start);
    // A byte-order mark after the first is text, so the decoder must not drop one.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = utf8(rest);
    if (!utf8.hasError()) return text;
    // Latin-1 has a character for every byte, so this route cannot fail. One malformed UTF-8
    // sequence sends the whole text here, not just the damaged part.
    return QString::fromLatin1(rest.data(), rest.size());
}

QChar guessDelimiter(const QString& text) {
    // The first 8 lines: everything before the 8th line feed.
    qsizetype end = 0;
    int lines = 0;
    while (end < text.size()) {
        if (text[end] == u'\n' && ++lines == 8) break;
        ++end;
    }
    std::array<int, 3> counts{};
    bool quoted = false;
    const QChar* data = text.constData();
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t c = data[i].unicode();
        if (c == u'"') {
            // A doubled quote leaves the state as it was, whether it is an escaped quote or an
            // empty quoted cell.
            if (i + 1 < end && data[i + 1] == u'"') {
                ++i;
                continue;
            }
            quoted = !quoted;
        } else if (!quoted) {
            if (c == u',')
                ++counts[0];
            else if (c == u';')
                ++counts[1];
            else if (c == u'\t')
                ++counts[2];
        }
    }
    static constexpr std::array<char16_t, 3> candidates = {u',', u';', u'\t'};
    std::size_t best = 0;
    // Strictly greater keeps the earlier candidate on a tie: counts of 2, 5 and 5 give the
    // semicolon, and a text with no delimiter gives the comma.
    for (std::size_t i = 1; i < counts.size(); ++i)
        if (counts[i] > counts[best]) best = i;
    return QChar(candidates[best]);
}

namespace {

bool hasNonBlank(const QStringList& row) {
    return std::any_of(row.begin(), row.end(), [](const QString& cell) { return !isBlankText(cell); });
}

} // namespace

std::vector<QStringList> DelimitedTextParser(const QString& text) {
    const char16_t delimiter = guessDelimiter(text).unicode();
    std::vector<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;

    auto endRow = [&] {
        // Rows are split at the line feed alone, so the carriage return of a CRLF ending is still
        // in the last cell.
        if (cell.endsWith(u'\r')) cell.chop(1);
        row.append(cell);
        cell.clear();
        if (hasNonBlank(row)) {
            if (qsizetype(rows.size()) >= maxDelimitedRows) throw tooManyRowsError();
            rows.push_back(std::move(row));
        }
        row = QStringList();
    };

    const QChar* data = text.constData();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        if (quoted) {
            // Up to the next quote everything is taken literally, delimiters and line breaks included.
            qsizetype next = i;
            while (next < size && data[next] != u'"')
                ++next;
            cell.append(data + i, next - i);
            if (next >= size) break;
            // In "a""b" the quotes at 2 and 3 add one quote and reading goes on at 4, still
            // quoted; the one at 5 closes.
            if (next + 1 < size && data[next + 1] == u'"') {
                cell += u'"';
                i = next + 2;
            } else {
                quoted = false;
                i = next + 1;
            }
            continue;
        }
        qsizetype next = i;
        while (next < size) {
            const char16_t c = data[next].unicode();
            if (c == u'"' || c == delimiter || c == u'\n') break;
            ++next;
        }
        cell.append(data + i, next - i);
        if (next >= size) break;
        const char16_t c = data[next].unicode();
        if (c == u'"') {
            quoted = true;
        } else if (c == delimiter) {
            row.append(cell);
            cell.clear();
        } else {
            endRow();
            if ((rows.size() & 1023) == 0) workCheckpoint(next, size);
        }
        i = next + 1;
    }
    // Ends a last row that has no line feed. After a final line feed this row is one empty cell
    // and is dropped as blank.
    endRow();
    return rows;
}

} // namespace morvane
