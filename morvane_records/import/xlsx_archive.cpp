/*
 * Opens a ZIP container held in memory and hands out its entries unpacked. `openXlsxArchive` finds
 * the end record, follows it to the central directory and indexes each entry by its normalised
 * path, without unpacking anything. `readXlsxEntry` later goes from that index to the entry's
 * local header and copies or inflates the data behind it. Sizes are limited twice, first as
 * declared in the directory and then as really produced, with `bytesOut` adding up over all reads
 * of one archive.
 */
#include "morvane_records/import/xlsx_archive.h"

#include <QStringList>
#include <algorithm>

#include "morvane_records/import/import_error.h"
#include "morvane_records/import/inflate.h"

namespace morvane {

namespace {

// Signatures as little-endian numbers: the file bytes 50 4B 05 06 read as 0x06054B50.
constexpr std::uint32_t endRecordSignature = 0x06054B50;
constexpr std::uint32_t directorySignature = 0x02014B50;
constexpr std::uint32_t localSignature = 0x04034B50;
// Sizes of the fixed parts only; names, extra fields and comments follow them.
constexpr qint64 endRecordSize = 22;
constexpr qint64 directoryHeaderSize = 46;
constexpr qint64 localHeaderSize = 30;

[[noreturn]] void fail(const char* message) { throw ImportError(QString::fromLatin1(message)); }

// Checks no bounds: the caller must know that four bytes are there. Going through unsigned char
// keeps bytes from 0x80 up from being sign-extended.
std::uint32_t rawUint32(const QByteArray& bytes, qint64 offset) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + offset;
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

} // namespace

std::uint16_t XlsxArchive::readUint16(qint64 offset) const {
    if (offset < 0 || offset + 2 > bytes.size()) fail("The XLSX archive is truncated.");
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + offset;
    return std::uint16_t(p[0] | (p[1] << 8));
}

std::uint32_t XlsxArchive::readUint32(qint64 offset) const {
    if (offset < 0 || offset + 4 > bytes.size()) fail("The XLSX archive is truncated.");
    return rawUint32(bytes, offset);
}

XlsxArchive openXlsxArchive(QByteArray bytes) {
    XlsxArchive archive;
    archive.bytes = std::move(bytes);
    const qint64 length = archive.bytes.size();

    qint64 endRecord = -1;
    // Searches backwards because a comment of up to 65535 bytes may follow the 22-byte record,
    // which gives the window of 65557. In a file shorter than 22 bytes the loop never runs, and
    // the file is refused below.
    for (qint64 at = length - endRecordSize; at >= std::max<qint64>(0, length - XlsxArchive::endRecordWindow); --at) {
        if (rawUint32(archive.bytes, at) == endRecordSignature) {
            endRecord = at;
            break;
        }
    }
    if (endRecord < 0) fail("This XLSX file is not a valid ZIP-based workbook.");

    // A ZIP64 archive stores 0xFFFF here and is refused with the others.
    const int count = archive.readUint16(endRecord + 10);
    if (count > XlsxArchive::maxEntries) fail("This XLSX workbook contains too many archive entries.");
    // Held in 64 bits, so that adding header and field lengths to a 32-bit offset cannot wrap past
    // the bounds checks.
    qint64 position = archive.readUint32(endRecord + 16);

    qint64 declaredTotal = 0;
    for (int i = 0; i < count; ++i) {
        // Only the signature's four bytes are needed at first, so an offset that leads to other
        // data is reported as damage even near the end of the file.
        if (position + 4 > length) fail("The XLSX archive is truncated.");
        if (rawUint32(archive.bytes, position) != directorySignature) fail("The XLSX archive directory is damaged.");
        if (position + directoryHeaderSize > length) fail("The XLSX archive is truncated.");
        XlsxEntryInfo info;
        info.flags = archive.readUint16(position + 8);
        info.method = archive.readUint16(position + 10);
        info.compressedSize = archive.readUint32(position + 20);
        const std::uint32_t uncompressed = archive.readUint32(position + 24);
        const qint64 nameLength = archive.readUint16(position + 28);
        const qint64 extraLength = archive.readUint16(position + 30);
        const qint64 commentLength = archive.readUint16(position + 32);
        info.localHeaderOffset = archive.readUint32(position + 42);

        info.declaredSize = uncompressed;
        if (uncompressed > XlsxArchive::maxEntryBytes) fail("An XLSX archive entry expands beyond the safe limit.");
        // Two entries of 33554432 bytes reach the total of 67108864 exactly and pass; one more
        // declared byte is refused.
        declaredTotal += uncompressed;
        if (declaredTotal > XlsxArchive::maxTotalBytes) fail("This XLSX workbook expands beyond the safe limit.");

        // Checked before the name is decoded, since the name lies inside this range. A 15-byte
        // name without extra field or comment puts the next header 61 bytes on.
        const qint64 next = position + directoryHeaderSize + nameLength + extraLength + commentLength;
        if (next > length) fail("The XLSX archive directory is truncated.");
        const QString name = QString::fromUtf8(archive.bytes.constData() + position + directoryHeaderSize, nameLength);
        // When two names normalise to the same path, the later entry replaces the earlier, though
        // both count towards the declared total.
        archive.entries.insert(normaliseZipPath(name), info);
        position = next;
    }
    return archive;
}

// Looks the name up as given, so it must already be in the form `normaliseZipPath` produces.
std::optional<QByteArray> XlsxArchive::readXlsxEntry(const QString& name) {
    const auto found = entries.constFind(name);
    if (found == entries.constEnd()) return std::nullopt;
    const XlsxEntryInfo info = *found;
    if (info.flags & 1) fail("Password-protected XLSX files are not supported.");
    const qint64 local = info.localHeaderOffset;
    if (readUint32(local) != localSignature) fail("The XLSX archive contains a damaged file entry.");
    // The local header has its own name and extra lengths, which may differ from the directory's,
    // so the data's start comes from here while its size comes from the directory.
    const qint64 start = local + localHeaderSize + readUint16(local + 26) + readUint16(local + 28);
    const qint64 end = start + qint64(info.compressedSize);
    if (end > bytes.size()) fail("The XLSX archive entry is truncated.");

    QByteArray result;
    if (info.method == 0) {
        result = bytes.mid(start, end - start);
    } else if (info.method == 8) {
        CappedByteSink sink(XlsxArchive::maxEntryBytes);
        sink.reserve(info.declaredSize);
        // ExpansionLimitError is itself a std::exception, so it has to be caught first to keep its
        // own message.
        try {
            InflateDecoder decoder(bytes.constData() + start, std::size_t(end - start), sink);
            decoder.inflateAll();
        } catch (const ExpansionLimitError&) {
            fail("An XLSX archive entry expands beyond the safe limit.");
        } catch (const std::exception&) {
            // A faulty code table, or anything else that stops the decoding with an error.
            fail("The XLSX file contains a damaged part.");
        }
        result = sink.takeBytes();
    } else {
        fail("This XLSX file uses an unsupported ZIP compression method.");
    }

    // Reading the same entry again counts again. Once the total is passed, it stays passed, and
    // later reads of this archive fail too.
    bytesOut += result.size();
    if (bytesOut > XlsxArchive::maxTotalBytes) fail("This XLSX file is too large to open safely.");
    return result;
}

// An entry that is present but empty is not missing: it gives an empty array.
QByteArray XlsxArchive::requireXlsxEntry(const QString& name) {
    auto entry = readXlsxEntry(name);
    if (!entry) throw ImportError(QStringLiteral("The XLSX file is missing ") + name + QStringLiteral("."));
    return std::move(*entry);
}

// Directory names and sheet targets both pass through here, so their spellings meet:
// "/xl/./a/../b.xml" becomes "xl/b.xml". Letter case is kept.
QString normaliseZipPath(const QString& path) {
    qsizetype start = 0;
    while (start < path.size() && path[start] == u'/')
        ++start;
    QStringList kept;
    for (const QString& segment : path.mid(start).split(u'/')) {
        if (segment.isEmpty() || segment == QStringLiteral(".")) continue;
        if (segment == QStringLiteral("..")) {
            // At the root there is nothing to remove, so "../a" becomes "a".
            if (!kept.isEmpty()) kept.removeLast();
            continue;
        }
        kept.append(segment);
    }
    return kept.join(u'/');
}

} // namespace morvane
