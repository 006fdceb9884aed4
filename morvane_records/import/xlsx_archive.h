#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>

// The ZIP container of a workbook chosen for import. Trusts nothing in the file: every read is bounded, and what
// the entries may expand to is capped, so a hostile file ends in an ImportError.
namespace morvane {

struct XlsxEntryInfo {
    std::uint32_t compressedSize = 0;
    std::uint16_t flags = 0; // bit 0: encrypted
    std::uint32_t localHeaderOffset = 0;
    std::uint16_t method = 0; // 0 stored, 8 deflated
    // Only a hint for reserving memory: what the data really expands to is capped on its own.
    std::uint32_t declaredSize = 0;
};

class XlsxArchive {
public:
    static constexpr qsizetype endRecordWindow = 65557;
    static constexpr int maxEntries = 4096;
    static constexpr std::uint32_t maxEntryBytes = 33554432;
    static constexpr qint64 maxTotalBytes = 67108864;

    QByteArray bytes;
    QHash<QString, XlsxEntryInfo> entries;
    qint64 bytesOut = 0;

    bool hasEntry(const QString& name) const { return entries.contains(name); }
    // The entry's bytes, or nothing when there is no entry of that (normalised) name.
    std::optional<QByteArray> readXlsxEntry(const QString& name);
    // Like readXlsxEntry; an absent entry raises "The XLSX file is missing <name>.".
    QByteArray requireXlsxEntry(const QString& name);
    std::uint16_t readUint16(qint64 offset) const;
    std::uint32_t readUint32(qint64 offset) const;
};

XlsxArchive openXlsxArchive(QByteArray bytes);
QString normaliseZipPath(const QString& path);

} // namespace morvane
