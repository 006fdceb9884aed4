/*
 * Holds the fast reading of workbook XML to the results of the slower route through a parsed
 * document. Each sample sheet is packed into a workbook and read twice, by throughTheReader and by
 * throughTheDocument, and the two texts must match, whether they hold rows or an error message.
 * Shared strings get the same treatment, with the expected list gathered from the document tree. A
 * new XML shape can therefore be covered by adding a sample, without working out its result by
 * hand.
 */
#include <gtest/gtest.h>

#include "support/qt_printers.h"

#include "morvane_records/import/import_error.h"
#include "morvane_records/import/xlsx_workbook.h"
#include "support/zip_builder.h"

using namespace morvane;
using morvane::testing::buildXlsx;

namespace {

const QByteArray workbookXml = "<workbook xmlns:r=\"r\"><sheets><sheet name=\"A\" r:id=\"rId1\"/></sheets></workbook>";

// Cells are joined with bars and rows with line breaks, so a shifted column or a missing row
// changes the text.
QString outcomeText(const std::vector<SheetRow>& rows) {
    QStringList lines;
    for (const SheetRow& row : rows)
        lines.append(row.dense().join(u'|'));
    return lines.join(u'\n');
}

// The sheet read through its parsed document, the way every shape of sheet can be read.
QString throughTheDocument(const QByteArray& workbook, qsizetype maxRows) {
    // The steps run by hand here: shared strings, date styles, then the sheet itself. The whole
    // part is parsed and checked before a row is read, so a fault near its end wins over the rows
    // before it, whatever maxRows is.
    try {
        XlsxArchive archive = openXlsxArchive(workbook);
        const QStringList sharedStrings = readSharedStrings(archive);
        const QSet<int> dateStyles = dateStyleIndexes(archive);
        const auto part =
            checkXlsxXmlPart(archive.requireXlsxEntry("xl/worksheets/sheet1.xml"), QStringLiteral("first worksheet"));
        return outcomeText(readSheetRows(part->document, sharedStrings, dateStyles, false, maxRows));
    } catch (const ImportError& error) {
        return error.message;
    }
}

// An error message is returned in place of rows, so a sheet that only one route accepts makes the
// comparison fail.
QString throughTheReader(const QByteArray& workbook, qsizetype maxRows) {
    try {
        return outcomeText(XlsxWorkbookReader(workbook, maxRows));
    } catch (const ImportError& error) {
        return error.message;
    }
}

} // namespace

// Plain sheets are read straight from their text; every sheet, plain or not, sound or not, gives the rows or the
// fault its parsed document gives.
TEST(XlsxWorkbookReader, ReadsEveryShapeOfSheetAsItsDocumentDoes) {
    // Index 0 is "zero" and index 1 is " one " with its spaces, which must be kept.
    const QByteArray sst = "<sst><si><t>zero</t></si><si><t> one </t></si></sst>";
    // A cell's s attribute is an index into this list, not a format number. Style 1 uses the
    // built-in date format 14, so cells with s="1" become dates.
    const QByteArray styles = "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    // The first row mixes cell types and leaves out column B as well as several references; a cell
    // without one takes the column after the previous cell. The second row is out of order, names
    // C2 twice and ends with a cell past XFD, the last column a sheet can have.
    const QByteArray cells = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"C1\" s=\"1\"><v>45356</v></c>"
                             "<c t=\"b\"><v>1</v></c><c t='e'><v>#N/A</v></c><c t=\"s\"><v> 0 </v></c>"
                             "<c t=\"s\"><v>9</v></c><c/><c t=\"b\"/><c><v></v></c><c s=\"1\" t=\"str\"><v>7</v></c>"
                             "</row><row><c r=\"C2\"><v>c</v></c><c r=\"A2\"><v>a</v></c><c r=\"C2\"><v></v></c>"
                             "<c r=\"XFD2\"><v>last</v></c><c><v>gone</v></c></row>";
    // Both plain and awkward shapes belong here. The faulty sheets must yield the same message by
    // either route, not just fail.
    const std::vector<QByteArray> sheets = {
        "<worksheet><sheetData>" + cells + "</sheetData></worksheet>",
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<worksheet xmlns=\"m\">\n <sheetData >\n  <row\tr = '1' spans=\"1:2\">"
        "<c r=\"B1\" t=\"s\" t=\"b\" r=\"D1\"><v>0</v></c> text <c r=\"A1\"><v>Ünï</v ></c></row>\n  <row/>\n"
        "  <row><c><v>\xff</v></c></row>\n </sheetData>\n</worksheet >\n",
        // Shapes left to the document: entities, line ends, blank values, character data, comments, processing
        // instructions, inline strings, nesting, prefixed rows, markup around values.
        "<worksheet><row><c><v>a&amp;b&#x41;</v></c><c><v>x\r\ny</v></c><c><v> </v></c></row></worksheet>",
        "<worksheet><row><c><v><![CDATA[<1>]]></v></c><!-- note --><?pi x?></row></worksheet>",
        "<worksheet><row><c t=\"inlineStr\"><is><t>in</t></is></c></row><row><c><v>1</v><c><v>2</v></c></c></row>"
        "<x:row><c><v>p</v></c></x:row><group><row><c> <v>q</v> </c><c><v a=\"1\">r</v></c></row></group>"
        "</worksheet>",
        "<worksheet><row><c r=\"A&#49;\"><v>1</v></c><c r=\"B1\n\"><v>2</v></c><c><x/></c><d/></row></worksheet>",
        // White space kept only as an element's sole content; references in attributes; text beside markup.
        "<worksheet><row><c r=\"&#67;1\" t=\"&#115;\"><v> 1 </v></c><c><v> <!-- c --></v></c><c><v><!-- c --> </v></c>"
        "<c><v> <b/> </v></c><c><v>a<b>b</b>c</v></c><c><v><![CDATA[ ]]></v></c><c><v>x<![CDATA[\r\n]]>y\r</v></c>"
        "<c t=\"inlineStr\"><is><t> </t><r><t>a</t><t> <i/></t></r></is></c></row></worksheet>",
        "<x:worksheet xmlns:x=\"m\"><x:sheetData><x:row><x:c t=\"inlineStr\"><x:is><x:t>p</x:t></x:is></x:c>"
        "<x:c s=\"1\"><x:v>45356</x:v></x:c></x:row></x:sheetData></x:worksheet>",
        "<worksheet><row><c t=\"inlineStr\"><is><t>a<t>b</t></t></is></c></row></worksheet>",
        // Styles and shared-string indexes in the plain form and in others; brackets and quotes that end nothing.
        "<worksheet><row><c s=\"0\"><v>45356</v></c><c s=\" 1\"><v>45356</v></c><c s=\"01\"><v>45356</v></c>"
        "<c s=\"x\"><v>45356</v></c><c t=\"s\"><v>01</v></c><c t=\"s\"><v>0000000001</v></c>"
        "<c t=\"s\"><v>99999999999</v></c><c t=\"s\"><v>+1</v></c><c r='B\"1'><v>a]]b]</v></c></row></worksheet>",
        // Faults.
        "<worksheet><row><c><v>&amp<;</v></c></row></worksheet>",
        "<worksheet><row><c r=\"&amp\">;<v>1</v></c></row></worksheet>",
        "<worksheet><row><c><v>1</c></row></worksheet>",
        "<worksheet><row><c><v>1</v></c></row>",
        "<worksheet><row><c r=A1><v>1</v></c></row></worksheet>",
        "<worksheet><row><c r=\"A1\"t=\"s\"><v>1</v></c></row></worksheet>",
        "<worksheet><row><c><v>1</v></c></row></worksheet>junk",
        "<worksheet/><worksheet/>",
        "<?xml version=\"1.0\"?>",
        "",
        "<worksheet><row><c><v>1</v></c></row><row><c><v>2</v></c></row><row></worksheet>",
    };
    for (const QByteArray& sheet : sheets) {
        const QByteArray workbook = buildXlsx({{"xl/workbook.xml", workbookXml},
                                               {"xl/sharedStrings.xml", sst},
                                               {"xl/styles.xml", styles},
                                               {"xl/worksheets/sheet1.xml", sheet}});
        // -1 sets no limit. A limit of 1 matters most for the last sheet, whose fault comes after
        // two good rows: the reader may not stop at the first row and miss it.
        for (const qsizetype maxRows : {qsizetype(-1), qsizetype(1)})
            EXPECT_EQ(throughTheReader(workbook, maxRows), throughTheDocument(workbook, maxRows))
                << sheet.toStdString() << " limit " << maxRows;
    }
    // The first sheet's rows are known.
    const QByteArray plain = buildXlsx({{"xl/workbook.xml", workbookXml},
                                        {"xl/sharedStrings.xml", sst},
                                        {"xl/styles.xml", styles},
                                        {"xl/worksheets/sheet1.xml", sheets[0]}});
    // Comparing two routes cannot show that both are right, so this sheet is checked against fixed
    // text. The error cell, the shared index 9 and the empty cells give empty strings, while a
    // boolean cell without a value gives FALSE. In row two the later, empty C2 replaces "c", the
    // cell past XFD is dropped, and 16,383 bars separate the 16,384 columns.
    EXPECT_EQ(throughTheReader(plain, -1),
              " one ||2024-03-05|TRUE||zero|||FALSE||1900-01-06\na" + QString(u'|').repeated(16383) + "last");
}

// Shared strings read straight from the text give what the parsed document gives, for every shape of part.
TEST(XlsxWorkbookReader, ReadsEveryShapeOfSharedStringsAsItsDocumentDoes) {
    // These cover the points where text is easily lost or gained: blank strings, rich text in
    // several runs, phonetic text, entities, line ends, character data, and white space next to
    // comments or other elements.
    const std::vector<QByteArray> parts = {
        "<sst><si><t>plain</t></si><si/><si><t/></si><si><t xml:space=\"preserve\"> </t></si></sst>",
        "<sst>\n  <si>\n    <r><rPr><b/></rPr><t>Rich</t></r>\n    <r><t xml:space=\"preserve\"> </t></r>\n"
        "    <r><t>text</t></r>\n    <rPh sb=\"0\" eb=\"1\"><t>ph</t></rPh>\n  </si>\n</sst>",
        "<sst><si><t>a&amp;b&#x41;&#66;&lt;</t></si><si><t>line\r\nend\r</t></si><si><t><![CDATA[<x>\r\n]]></t></si>"
        "<si><t> <!-- c --></t></si><si><t><!-- c --> </t></si><si><t> <b/> </t></si><si><t>a<b>b</b>c</t></si></sst>",
        "<x:sst xmlns:x=\"m\"><x:si><x:t>prefixed</x:t></x:si></x:sst>",
        // Left to the tree: nested items and runs.
        "<sst><si><t>outer</t><si><t>inner</t></si></si><si><t>last</t></si></sst>",
        "<sst><si><t>a<t>b</t>c</t></si></sst>",
    };
    for (const QByteArray& part : parts) {
        // No worksheet is packed, since only the shared strings are read here.
        const QByteArray workbook = buildXlsx({{"xl/workbook.xml", workbookXml}, {"xl/sharedStrings.xml", part}});
        XlsxArchive archive = openXlsxArchive(workbook);
        const QStringList read = readSharedStrings(archive);
        const auto document = checkXlsxXmlPart(part, QStringLiteral("shared strings"));
        QStringList expected;
        // An item may hold several t elements, one for each run of rich text, so their texts are
        // joined into a single string. An item without text still adds an empty one; leaving it
        // out would shift the index of every string after it.
        for (const pugi::xml_node& item : elementsNamed(document->document, "si")) {
            QString text;
            for (const pugi::xml_node& run : elementsNamed(item, "t"))
                text += elementText(run);
            expected.append(text);
        }
        EXPECT_EQ(read, expected) << part.toStdString();
    }
}
