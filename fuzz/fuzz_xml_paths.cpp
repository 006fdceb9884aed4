// Any text as a worksheet and as a shared-strings part: read straight from the text, each must give what its parsed
// document gives (the same rows, strings or message), and a text the check takes for well-formed must parse.
#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <string>

#include "morvane_records/import/import_error.h"
#include "morvane_records/import/xlsx_workbook.h"
#include "morvane_records/import/xml_scan.h"
#include "support/zip_builder.h"

namespace {

// A stored archive, so that the text reaches the readers unchanged and quickly.
QByteArray storedZip(const std::vector<std::pair<QString, QByteArray>>& parts) {
    std::vector<morvane::testing::ZipEntry> entries;
    for (const auto& [name, data] : parts)
        entries.push_back({name, data, 0, 0, {}, {}});
    return morvane::testing::buildZip(entries);
}

// Flattens the rows to one string, cells joined by a bar and rows by a line break, so that two
// routes compare with a single string comparison.
QString rowsText(const std::vector<morvane::SheetRow>& rows) {
    QStringList lines;
    for (const morvane::SheetRow& row : rows)
        lines.append(row.dense().join(u'|'));
    return lines.join(u'\n');
}

// Turns a refusal into its message, so that a refused text is compared just like an accepted one:
// both routes must refuse with the same words. Only ImportError is caught; any other exception
// leaves the target and ends the run.
template <typename Read> QString outcome(Read read) {
    try {
        return read();
    } catch (const morvane::ImportError& error) {
        return error.message;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morvane;
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    // This holds in one direction only: a text the check rejects is not parsed here, but it still
    // goes on to both comparisons below.
    if (checkWellFormedXml(text.constData(), std::size_t(text.size()))) {
        XmlPart part;
        part.text = text;
        if (!parseXmlDocument(part)) __builtin_trap();
    }

    // The other parts stay fixed, so only the worksheet varies. Its cells can point at two shared
    // strings, the second with spaces around it, and at two styles with different number formats.
    const QByteArray workbookXml = "<workbook><sheets><sheet/></sheets></workbook>";
    const QByteArray strings = "<sst><si><t>zero</t></si><si><t> one </t></si></sst>";
    const QByteArray styles = "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    const QByteArray asSheet = storedZip({{"xl/workbook.xml", workbookXml},
                                          {"xl/sharedStrings.xml", strings},
                                          {"xl/styles.xml", styles},
                                          {"xl/worksheets/sheet1.xml", text}});
    // Both routes get the same limit, so a difference that shows only when the rows are limited is
    // caught too.
    for (const qsizetype maxRows : {qsizetype(-1), qsizetype(2)}) {
        const QString straight = outcome([&] { return rowsText(XlsxWorkbookReader(asSheet, maxRows)); });
        // The same reading done step by step over a parsed tree. Strings and date styles come
        // first because the row reader takes both.
        const QString throughTree = outcome([&] {
            XlsxArchive archive = openXlsxArchive(asSheet);
            const QStringList sharedStrings = readSharedStrings(archive);
            const QSet<int> dateStyles = dateStyleIndexes(archive);
            const auto sheet = checkXlsxXmlPart(archive.requireXlsxEntry("xl/worksheets/sheet1.xml"),
                                                QStringLiteral("first worksheet"));
            return rowsText(readSheetRows(sheet->document, sharedStrings, dateStyles, false, maxRows));
        });
        if (straight != throughTree) __builtin_trap();
    }

    const QByteArray asStrings = storedZip({{"xl/workbook.xml", workbookXml}, {"xl/sharedStrings.xml", text}});
    const QString straight = outcome([&] {
        XlsxArchive archive = openXlsxArchive(asStrings);
        return readSharedStrings(archive).join(u'\n');
    });
    const QString throughTree = outcome([&] {
        const auto part = checkXlsxXmlPart(text, QStringLiteral("shared strings"));
        QStringList list;
        // One string per item, its texts joined: two t elements holding "a" and "b" give "ab". An
        // item without any still adds an empty string, so the later ones keep their positions.
        for (const pugi::xml_node& item : elementsNamed(part->document, "si")) {
            QString joined;
            for (const pugi::xml_node& run : elementsNamed(item, "t"))
                joined += elementText(run);
            list.append(joined);
        }
        return list.join(u'\n');
    });
    if (straight != throughTree) __builtin_trap();
    return 0;
}
