// Any bytes as a ZIP archive: opening and reading every entry ends in data or an ImportError.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "morvane_records/import/import_error.h"
#include "morvane_records/import/xlsx_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        morvane::XlsxArchive archive =
            morvane::openXlsxArchive(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        const auto names = archive.entries.keys();
        for (const QString& name : names) {
            try {
                archive.readXlsxEntry(name);
            } catch (const morvane::ImportError&) {
            }
        }
    } catch (const morvane::ImportError&) {
    }
    return 0;
}
