// Any bytes as a workbook, through the whole XLSX route to an import table.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "morvane_records/import/import_error.h"
#include "morvane_records/import/import_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        morvane::readXlsxRows(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const morvane::ImportError&) {
    }
    return 0;
}
