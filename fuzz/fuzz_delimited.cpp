// Any bytes as a CSV, TSV or text file: decoding, the delimiter guess, parsing and the import table.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "morvane_records/import/import_error.h"
#include "morvane_records/import/import_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const morvane::ImportTable table =
            morvane::ImportFileReader(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), "rows.csv");
        for (const morvane::ImportRow& row : table.rows)
            for (const QString& key : table.headerKeys)
                table.cell(row, key);
    } catch (const morvane::ImportError&) {
    }
    return 0;
}
