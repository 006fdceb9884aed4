#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// Builds ZIP archives and XLSX packages for tests, fuzz seeds and benchmarks; compression by zlib, which is the
// reference here and never part of the application.
namespace morvane::testing {

// Raw DEFLATE (no zlib or gzip wrapping) by zlib.
QByteArray zlibDeflateRaw(const QByteArray& data, int level = 6, int windowBits = 15, int strategy = 0,
                          int memLevel = 8);
// Raw DEFLATE decoded by zlib; nothing when zlib refuses the data.
std::optional<QByteArray> zlibInflateRaw(const QByteArray& compressed);

struct ZipEntry {
    QString name;
    QByteArray data;
    std::uint16_t method = 8;
    std::uint16_t flags = 0;
    // What the directory declares; the real size when not set.
    std::optional<std::uint32_t> declaredSize;
    // Used as the entry's data in place of compressing `data`.
    std::optional<QByteArray> raw;
};

QByteArray buildZip(const std::vector<ZipEntry>& entries, const QByteArray& comment = {});

// A workbook of the given parts (name to XML text), deflated, with a bare content-types part unless one is given.
QByteArray buildXlsx(const std::map<QString, QByteArray>& parts);
// A workbook with one sheet of the given sheetData content, plus the optional shared strings and styles.
QByteArray simpleXlsx(const QByteArray& sheetData, const QByteArray& sharedStrings = {}, const QByteArray& styles = {},
                      const QByteArray& workbookPr = {});

} // namespace morvane::testing
