/*
 * Builds small ZIP archives in memory, damages chosen bytes or declares false sizes, and checks
 * which message opening or reading then gives. openError covers the stage where the directory is
 * walked, and readError goes on to fetch one named entry. Splitting the two shows when a fault is
 * noticed: false declared sizes or a broken directory stop the opening, whereas a bad entry is
 * reported once its data is asked for. Limits are tested on both sides where the exact boundary
 * matters.
 */
#include <gtest/gtest.h>

#include "support/qt_printers.h"

#include "morvane_records/import/import_error.h"
#include "morvane_records/import/xlsx_archive.h"
#include "support/zip_builder.h"

using namespace morvane;
using morvane::testing::buildZip;
using morvane::testing::ZipEntry;

namespace {

// Returns "opened" on success, so one string comparison covers both outcomes. Exceptions other
// than ImportError pass through and fail the test.
std::string openError(const QByteArray& bytes) {
    try {
        openXlsxArchive(bytes);
    } catch (const ImportError& error) {
        return error.message.toStdString();
    }
    return "opened";
}

// The message may come from the opening as well as from the read, so a test that cares about the
// stage checks openError first.
std::string readError(const QByteArray& bytes, const QString& name) {
    try {
        XlsxArchive archive = openXlsxArchive(bytes);
        archive.requireXlsxEntry(name);
    } catch (const ImportError& error) {
        return error.message.toStdString();
    }
    return "read";
}

// Overwrites four bytes in place, low byte first as ZIP stores its numbers. The position must lie
// inside the array. Writing to a copy of an archive leaves the shared original as it was, because
// QByteArray detaches.
void set32(QByteArray& bytes, qsizetype at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

void set16(QByteArray& bytes, qsizetype at, std::uint16_t value) {
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
}

ZipEntry entry(const QString& name, const QByteArray& data, std::uint16_t method = 8) {
    ZipEntry e;
    e.name = name;
    e.data = data;
    e.method = method;
    return e;
}

} // namespace

TEST(XlsxArchive, FindsTheEndRecordOnlyInsideItsWindow) {
    // An end record takes 22 bytes, so 21 is the longest input that cannot hold one.
    EXPECT_EQ(openError(QByteArray(21, 'x')), "This XLSX file is not a valid ZIP-based workbook.");
    EXPECT_EQ(openError(QByteArray()), "This XLSX file is not a valid ZIP-based workbook.");

    // The comment length has 16 bits, so 65,535 is the longest comment. With the 22 bytes of the
    // record it exactly fills the 65,557-byte search window.
    const QByteArray withComment = buildZip({entry("a.xml", "<a/>")}, QByteArray(65535, 'c'));
    EXPECT_EQ(openError(withComment), "opened");

    // Trailing bytes the end record does not declare push it out of the last 65,557 bytes.
    const QByteArray pushedOut = buildZip({entry("a.xml", "<a/>")}) + QByteArray(65536, 'c');
    EXPECT_EQ(openError(pushedOut), "This XLSX file is not a valid ZIP-based workbook.");
}

TEST(XlsxArchive, LimitsTheEntryCountAndTheDeclaredSizes) {
    std::vector<ZipEntry> many;
    for (int i = 0; i < 4096; ++i)
        many.push_back(entry(QStringLiteral("e%1").arg(i), QByteArray(), 0));
    // 4,096 entries are still accepted; the one added next crosses the limit.
    EXPECT_EQ(openError(buildZip(many)), "opened");
    many.push_back(entry("last", QByteArray(), 0));
    EXPECT_EQ(openError(buildZip(many)), "This XLSX workbook contains too many archive entries.");

    // Each part really holds four bytes. Only the sizes declared in the archive grow, so the
    // limits must act on the declaration while opening, with nothing unpacked.
    auto declaring = [](std::vector<std::uint32_t> sizes) {
        std::vector<ZipEntry> entries;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            ZipEntry e = entry(QStringLiteral("part%1.xml").arg(i), "<a/>");
            e.declaredSize = sizes[i];
            entries.push_back(e);
        }
        return buildZip(entries);
    };
    EXPECT_EQ(openError(declaring({33554432})), "opened");
    EXPECT_EQ(openError(declaring({33554433})), "An XLSX archive entry expands beyond the safe limit.");
    // Two entries of 32 MiB declare 67,108,864 bytes and pass. The 75,000,000 of the next case
    // fail on the sum, since each of its entries alone is under the entry limit.
    EXPECT_EQ(openError(declaring({33554432, 33554432})), "opened");
    EXPECT_EQ(openError(declaring({25000000, 25000000, 25000000})),
              "This XLSX workbook expands beyond the safe limit.");
}

TEST(XlsxArchive, RefusesDamagedAndTruncatedDirectories) {
    const QByteArray good = buildZip({entry("xl/workbook.xml", "<workbook/>")});
    const qsizetype endRecord = good.size() - 22;
    // The end record holds the directory's offset at byte 16. Its low two bytes are enough because
    // this archive is far smaller than 64 KiB.
    const qsizetype directory =
        qsizetype(std::uint8_t(good[endRecord + 16])) | (qsizetype(std::uint8_t(good[endRecord + 17])) << 8);

    QByteArray badSignature = good;
    set32(badSignature, directory, 0x12345678);
    EXPECT_EQ(openError(badSignature), "The XLSX archive directory is damaged.");

    QByteArray longName = good;
    // Byte 28 of a directory header holds the name length. The signature stays valid, so the walk
    // gets as far as the name and finds it running past the end.
    set16(longName, directory + 28, 60000);
    EXPECT_EQ(openError(longName), "The XLSX archive directory is truncated.");

    // A directory header whose fixed part reaches past the end of the file.
    QByteArray shortHeader;
    // append() returns the array itself, so the signature lands in shortHeader. Together with the
    // end record the file has 4 + 10 + 22 = 36 bytes, fewer than the 46 of a directory header's
    // fixed part.
    set32(shortHeader.append(QByteArray(4, '\0')), 0, 0x02014B50);
    shortHeader.append(QByteArray(10, '\0'));
    QByteArray end(22, '\0');
    set32(end, 0, 0x06054B50);
    set16(end, 10, 1);
    set32(end, 16, 0);
    EXPECT_EQ(openError(shortHeader + end), "The XLSX archive is truncated.");

    // More entries counted than the directory holds: the walk runs into the end record.
    QByteArray overCounted = good;
    set16(overCounted, endRecord + 10, 2);
    // Only a refusal is required here, not a particular message.
    EXPECT_NE(openError(overCounted), "opened");

    QByteArray farDirectory = good;
    // Adding the 46 header bytes to this offset in 32 bits would wrap round to 30, which lies
    // inside the file. The bounds check has to hold even so.
    set32(farDirectory, endRecord + 16, 0xFFFFFFF0u);
    EXPECT_EQ(openError(farDirectory), "The XLSX archive is truncated.");
}

TEST(XlsxArchive, ReadsStoredAndDeflatedEntriesUnderNormalisedNames) {
    const QByteArray archiveBytes =
        buildZip({entry("/xl/workbook.xml", "<w/>", 0), entry("xl//worksheets/./sheet1.xml", "<s/>"),
                  entry("xl\\styles.xml", "<st/>"), entry("dup.xml", "first"), entry("dup.xml", "second", 0)});
    XlsxArchive archive = openXlsxArchive(archiveBytes);
    EXPECT_EQ(archive.requireXlsxEntry("xl/workbook.xml"), QByteArray("<w/>"));
    EXPECT_EQ(archive.requireXlsxEntry("xl/worksheets/sheet1.xml"), QByteArray("<s/>"));
    // A backslash is not treated as a separator, so this entry cannot be found under the slashed
    // name. readXlsxEntry reports that as an empty result, where requireXlsxEntry throws.
    EXPECT_FALSE(archive.readXlsxEntry("xl/styles.xml").has_value());
    // Of two entries with one name the later one wins.
    EXPECT_EQ(archive.requireXlsxEntry("dup.xml"), QByteArray("second"));
    // The three successful reads gave 4, 4 and 6 bytes; the lookup that found nothing adds none.
    EXPECT_EQ(archive.bytesOut, 4 + 4 + 6);
    EXPECT_EQ(readError(archiveBytes, "xl/sharedStrings.xml"), "The XLSX file is missing xl/sharedStrings.xml.");

    const QByteArray backslashes = buildZip({entry("xl\\workbook.xml", "<w/>")});
    EXPECT_EQ(readError(backslashes, "xl/workbook.xml"), "The XLSX file is missing xl/workbook.xml.");
}

TEST(XlsxArchive, HostileEntriesGiveTheirMessagesWhenRead) {
    struct Case {
        const char* what;
        ZipEntry entry;
        std::string message;
    };
    ZipEntry encrypted = entry("xl/workbook.xml", "<w/>");
    encrypted.flags = 1;
    ZipEntry method14 = entry("xl/workbook.xml", "<w/>", 14);
    method14.raw = QByteArray("abcd");
    // 40 MiB of zeros declared as 100 bytes.
    ZipEntry bomb = entry("xl/workbook.xml", QByteArray(40 * 1048576, '\0'));
    // The false size lets the archive open, so the limit has to be applied again to the bytes that
    // really come out.
    bomb.declaredSize = 100;
    // A dynamic block whose code-length code is incomplete.
    ZipEntry faulty = entry("xl/workbook.xml", "<w/>");
    faulty.raw = QByteArray("\x05\xE0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10);
    // A stream that stops early is no failure of the archive.
    ZipEntry cut = entry("xl/workbook.xml", QByteArray(1000, 'a'));
    cut.raw = morvane::testing::zlibDeflateRaw(QByteArray("<workbook>hello</workbook>")).left(5);
    const std::vector<Case> cases = {
        {"encrypted", encrypted, "Password-protected XLSX files are not supported."},
        {"method 14", method14, "This XLSX file uses an unsupported ZIP compression method."},
        {"bomb", bomb, "An XLSX archive entry expands beyond the safe limit."},
        {"faulty table", faulty, "The XLSX file contains a damaged part."},
        {"cut stream", cut, "read"},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = buildZip({c.entry});
        // These archives must open without complaint, which proves that the message checked next
        // belongs to the read.
        EXPECT_EQ(openError(bytes), "opened") << c.what;
        EXPECT_EQ(readError(bytes, "xl/workbook.xml"), c.message) << c.what;
    }
}

TEST(XlsxArchive, RefusesDamagedLocalHeadersAndTruncatedData) {
    const QByteArray good = buildZip({entry("xl/workbook.xml", "<workbook/>")});
    QByteArray badLocal = good;
    // The first entry's local header starts at byte 0. The directory is untouched, so the fault
    // shows only when the entry is read.
    set32(badLocal, 0, 0);
    EXPECT_EQ(readError(badLocal, "xl/workbook.xml"), "The XLSX archive contains a damaged file entry.");

    QByteArray longExtra = good;
    // Byte 28 of a local header is the length of its extra field, and 65,535 moves the start of
    // the data past the end of the file.
    set16(longExtra, 28, 65535);
    EXPECT_EQ(readError(longExtra, "xl/workbook.xml"), "The XLSX archive entry is truncated.");

    // A local header offset at the very end, so the signature itself does not fit.
    const qsizetype endRecord = good.size() - 22;
    const qsizetype directory =
        qsizetype(std::uint8_t(good[endRecord + 16])) | (qsizetype(std::uint8_t(good[endRecord + 17])) << 8);
    QByteArray offsetPastEnd = good;
    // Byte 42 of the directory header points to the local header. Two bytes remain there, while a
    // signature needs four.
    set32(offsetPastEnd, directory + 42, std::uint32_t(good.size() - 2));
    EXPECT_EQ(readError(offsetPastEnd, "xl/workbook.xml"), "The XLSX archive is truncated.");
}

// Every read counts, so reading a large part again and again cannot exceed the total.
TEST(XlsxArchive, CapsTheBytesHandedOutByOneArchive) {
    ZipEntry big = entry("big.xml", QByteArray(30 * 1048576, 'x'));
    big.declaredSize = 1;
    // All three reads must go through this one object, since it carries the running count. Each
    // read of 30 MiB passes the entry limit; 60 MiB in total is accepted and 90 is not.
    XlsxArchive archive = openXlsxArchive(buildZip({big}));
    EXPECT_EQ(archive.requireXlsxEntry("big.xml").size(), 30 * 1048576);
    EXPECT_EQ(archive.requireXlsxEntry("big.xml").size(), 30 * 1048576);
    try {
        archive.requireXlsxEntry("big.xml");
        FAIL() << "third read handed out";
    } catch (const ImportError& error) {
        EXPECT_EQ(error.message, "This XLSX file is too large to open safely.");
    }
}

TEST(XlsxArchive, NormalisesPaths) {
    // A ".." removes the segment before it and is dropped at the root, so a path cannot climb out
    // of the archive. Slashes alone leave an empty name.
    const std::vector<std::pair<QString, QString>> cases = {
        {"/xl/./worksheets/../styles.xml", "xl/styles.xml"},
        {"../../a.xml", "a.xml"},
        {"xl//workbook.xml", "xl/workbook.xml"},
        {"///", ""},
        {"a\\b.xml", "a\\b.xml"},
    };
    for (const auto& [path, normalised] : cases)
        EXPECT_EQ(normaliseZipPath(path), normalised) << path.toStdString();
}
