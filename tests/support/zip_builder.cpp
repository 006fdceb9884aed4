/*
 * Assembles ZIP archives and small XLSX workbooks in memory, field by field, with zlib doing the
 * compression. simpleXlsx wraps its arguments in XML parts, buildXlsx turns parts into entries,
 * and buildZip packs the entries. buildZip goes over the entries once, writing local records to
 * the output while it collects the central directory in a second buffer, because a directory
 * record needs the offset at which its local record began. Sizes, flags and raw bytes set on an
 * entry are written as given, even where they contradict its data.
 */
#include "support/zip_builder.h"

#include <stdexcept>
#include <zlib.h>

namespace morvane::testing {

namespace {

// Little-endian, as ZIP requires. Higher bits are dropped, so 0x12345 goes out as 45 23.
void put16(QByteArray& out, std::uint32_t value) {
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

// Low half first: 0x04034B50 becomes the bytes 50 4B 03 04, which begin with "PK".
void put32(QByteArray& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

} // namespace

QByteArray zlibDeflateRaw(const QByteArray& data, int level, int windowBits, int strategy, int memLevel) {
    z_stream stream{};
    // A negative window size tells zlib to leave out its header and checksum, so the default 15 is
    // passed as -15.
    if (deflateInit2(&stream, level, Z_DEFLATED, -windowBits, memLevel, strategy) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    QByteArray out;
    // deflateBound needs the initialised stream, since its limit depends on the settings. With
    // that much room a single Z_FINISH call can complete, so there is no output loop.
    out.resize(qsizetype(deflateBound(&stream, uLong(data.size()))) + 64);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // Released before the result is checked, so the throw leaks nothing; total_out stays readable
    // afterwards.
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
    out.resize(qsizetype(stream.total_out));
    return out;
}

std::optional<QByteArray> zlibInflateRaw(const QByteArray& compressed) {
    z_stream stream{};
    // Raw DEFLATE again, with the largest window, which also decodes streams made with a smaller
    // one.
    if (inflateInit2(&stream, -15) != Z_OK) return std::nullopt;
    QByteArray out;
    char chunk[65536];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    int result = Z_OK;
    // Each pass empties the chunk: 100000 bytes of output come as 65536 and then 34464. Truncated
    // or empty input ends in Z_BUF_ERROR, as no progress is possible.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
        if (result == Z_BUF_ERROR && stream.avail_in == 0) break;
    }
    inflateEnd(&stream);
    // Output decoded before an error is thrown away, while bytes that follow a complete stream are
    // ignored.
    if (result != Z_STREAM_END) return std::nullopt;
    return out;
}

QByteArray buildZip(const std::vector<ZipEntry>& entries, const QByteArray& comment) {
    QByteArray out;
    QByteArray directory;
    for (const ZipEntry& entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        // Raw bytes win over the method; otherwise method 8 compresses and any other method stores
        // the data unchanged.
        const QByteArray data = entry.raw ? *entry.raw : (entry.method == 8 ? zlibDeflateRaw(entry.data) : entry.data);
        const std::uint32_t size = entry.declaredSize ? *entry.declaredSize : std::uint32_t(entry.data.size());
        // Computed from the uncompressed data even when raw bytes replace it, so raw bytes that
        // decode to something else give a checksum mismatch.
        const std::uint32_t crc =
            std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(entry.data.constData()), uInt(entry.data.size())));
        // Taken before the local record is written. After a first entry with a 5-byte name and 10
        // bytes of data, the second offset is 30 + 5 + 10 = 45.
        const std::uint32_t offset = std::uint32_t(out.size());

        put32(out, 0x04034B50);
        put16(out, 20);
        put16(out, entry.flags);
        put16(out, entry.method);
        put32(out, 0); // time and date
        put32(out, crc);
        put32(out, std::uint32_t(data.size()));
        put32(out, size);
        // Counts UTF-8 bytes, not characters.
        put16(out, std::uint32_t(name.size()));
        put16(out, 0);
        out.append(name);
        out.append(data);

        put32(directory, 0x02014B50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, entry.flags);
        put16(directory, entry.method);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, std::uint32_t(data.size()));
        put32(directory, size);
        put16(directory, std::uint32_t(name.size()));
        // No extra field, entry comment, disk number or internal attributes; the 32-bit zero after
        // them is the external attributes.
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory.append(name);
    }
    // Must be read before the directory is appended, or it would point past it.
    const std::uint32_t directoryOffset = std::uint32_t(out.size());
    out.append(directory);
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, std::uint32_t(entries.size()));
    put16(out, std::uint32_t(entries.size()));
    put32(out, std::uint32_t(directory.size()));
    put32(out, directoryOffset);
    put16(out, std::uint32_t(comment.size()));
    out.append(comment);
    return out;
}

QByteArray buildXlsx(const std::map<QString, QByteArray>& parts) {
    std::vector<ZipEntry> entries;
    const auto add = [&entries](const QString& name, const QByteArray& data) {
        ZipEntry& entry = entries.emplace_back();
        entry.name = name;
        entry.data = data;
    };
    // Added first when missing; a given one takes its place in the map's order.
    if (!parts.count(QStringLiteral("[Content_Types].xml")))
        add(QStringLiteral("[Content_Types].xml"),
            QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                              "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"));
    for (const auto& [name, text] : parts)
        add(name, text);
    return buildZip(entries);
}

// The arguments are inserted unescaped and must already be XML. The sheet is found through rId1,
// which has to be the same in the workbook and its relationships, and the target there is relative
// to xl/.
QByteArray simpleXlsx(const QByteArray& sheetData, const QByteArray& sharedStrings, const QByteArray& styles,
                      const QByteArray& workbookPr) {
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::map<QString, QByteArray> parts;
    parts[QStringLiteral("xl/workbook.xml")] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + main +
                                               "\" xmlns:r=\"" + rel + "\">" + workbookPr +
                                               "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                                               "</workbook>";
    parts[QStringLiteral("xl/_rels/workbook.xml.rels")] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
        rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    parts[QStringLiteral("xl/worksheets/sheet1.xml")] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + main + "\"><sheetData>" + sheetData +
        "</sheetData></worksheet>";
    // An empty argument leaves the part out altogether instead of writing an empty one.
    if (!sharedStrings.isEmpty())
        parts[QStringLiteral("xl/sharedStrings.xml")] =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"" + main + "\">" + sharedStrings + "</sst>";
    if (!styles.isEmpty())
        parts[QStringLiteral("xl/styles.xml")] =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"" + main + "\">" + styles + "</styleSheet>";
    return buildXlsx(parts);
}

} // namespace morvane::testing
