/*
 * Checks how XlsxWorkbookReader turns the bytes of an XLSX workbook into rows of text, which
 * faults it refuses and with what message, and how much memory a small but dense workbook may
 * cost. The tests pack sheet XML or whole parts into a ZIP with the support builders, then compare
 * the cells through rowsOf or the message through errorOf. readInChild runs errorOf in a forked
 * process, so that the memory peak of one workbook is measured apart from the others. The
 * constants are small sound parts, which the fault tables pair with a broken or missing one.
 */
#include <QFile>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/qt_printers.h"

#include "morvane_records/import/import_error.h"
#include "morvane_records/import/xlsx_workbook.h"
#include "support/zip_builder.h"

using namespace morvane;
using morvane::testing::buildXlsx;
using morvane::testing::simpleXlsx;

namespace {

// Takes the dense form of each row, where a column without a cell shows as an empty string, so
// that a test can compare with a plain QStringList. An ImportError is not caught here and fails
// the calling test.
std::vector<QStringList> rowsOf(const QByteArray& workbook) {
    std::vector<QStringList> rows;
    // The range-based for keeps the temporary on its right alive until the loop ends, so the rows
    // can be taken by reference.
    for (const SheetRow& row : XlsxWorkbookReader(workbook))
        rows.push_back(row.dense());
    return rows;
}

// Gives the message of an ImportError, or "read" when none is thrown, so that one table can hold
// sound and faulty workbooks side by side. Exceptions of other types pass through.
std::string errorOf(const QByteArray& workbook) {
    try {
        XlsxWorkbookReader(workbook);
    } catch (const ImportError& error) {
        return error.message.toStdString();
    }
    return "read";
}

// A figure of this process's /proc status, in MiB.
double statusMiB(const char* field) {
    // A line looks like "VmRSS:   51200 kB". The label is cut off, the padding trimmed and the
    // number before the unit divided by 1024, which gives 50.
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toDouble() / 1024;
    // A field that is not listed counts as 0, as does a status file that cannot be opened.
    return 0;
}

// What the parent learns from the child: the text from errorOf, and the rise in MiB from the
// resident size at the start to the peak.
struct ChildRead {
    std::string outcome;
    double costMiB = 0;
};

// Reads the workbook in a child process, which reports the outcome and how far its resident memory rose above
// what it held when it began.
ChildRead readInChild(const QByteArray& workbook) {
    // ends[0] is for reading and stays with the parent, ends[1] is for writing and stays with the
    // child.
    int ends[2];
    if (pipe(ends) != 0) return {"no pipe", 0};
    // VmHWM is a peak that does not fall when memory is freed. Measured in the test process
    // itself, one costly workbook would hide the cost of those after it, so each read gets a
    // process of its own.
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        // The child starts out with the pages it shares with its parent. Their size is taken off
        // later, so that just the growth caused by the read is counted.
        const double before = statusMiB("VmRSS:");
        const std::string outcome = errorOf(workbook);
        // The peak is asked for after the read has ended. It still counts what the reader has
        // already freed, which a second look at VmRSS would miss.
        const QByteArray report =
            QByteArray::fromStdString(outcome) + '\n' + QByteArray::number(statusMiB("VmHWM:") - before);
        [[maybe_unused]] const ssize_t written = write(ends[1], report.constData(), std::size_t(report.size()));
        // _exit skips the exit handlers and the flushing of buffers that the child inherited from
        // the test process. With exit, output still buffered by the parent could appear twice.
        _exit(0);
    }
    // The parent has to close its own copy of the write end. While that copy is open, read would
    // wait for more data instead of reporting the end after the child is gone.
    close(ends[1]);
    QByteArray report;
    char chunk[256];
    // read gives 0 once the write end is closed and a negative value on failure, and both end the
    // loop. The chunk has no terminating NUL, so its length is passed along.
    for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;)
        report.append(chunk, qsizetype(n));
    close(ends[0]);
    // Collects the exit status, so that no finished child lingers as a zombie between the cases.
    waitpid(pid, nullptr, 0);
    // The figure follows the last newline, so the split is searched from the back: "read\n41.5"
    // gives the outcome "read" and a cost of 41.5.
    const qsizetype split = report.lastIndexOf('\n');
    return {report.left(split).toStdString(), report.mid(split + 1).toDouble()};
}

// One sheet that asks for the relationship rId1. Without a relationships part the reader falls
// back to worksheets/sheet1.xml.
const QByteArray workbookXml = "<workbook xmlns:r=\"r\"><sheets><sheet name=\"A\" r:id=\"rId1\"/></sheets></workbook>";
// Leads rId1 away from sheet1, so that following the relationship and falling back to the default
// give different results.
const QByteArray relsToSheet2 =
    "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet2.xml\"/></Relationships>";
// The text is inline, so this sheet needs no shared strings part to be read.
const QByteArray oneCellSheet = "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>x</t></is></c></row>"
                                "</sheetData></worksheet>";

} // namespace

// Pins the text each kind of value turns into: a shared string is looked up by index, a boolean
// becomes TRUE or FALSE, an error becomes empty, and a formula gives its stored value, not its
// expression.
TEST(XlsxWorkbookReader, ReadsCellsOfEveryType) {
    // The indices run from 0 to 4. Index 2 joins three runs into "Rich text", where the middle run
    // is a lone space that must survive; index 3 is an empty string.
    const QByteArray sst =
        "<si><t>Name</t></si><si><t xml:space=\"preserve\">Acme </t></si>"
        "<si><r><t>Rich</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\"> </t></r><r><t>text</t></r></si>"
        "<si><t/></si><si><t>five</t></si>";
    // In the second row, index 5 is one past the last shared string and gives an empty cell
    // instead of an error. The index " 4 " still finds "five" in spite of the blanks around it.
    const QByteArray sheet =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
        "<c r=\"C1\" t=\"s\"><v>2</v></c></row>"
        "<row r=\"2\"><c t=\"s\"><v>5</v></c><c t=\"b\"><v>1</v></c><c t=\"b\"><v>0</v></c>"
        "<c t=\"e\"><v>#DIV/0!</v></c><c t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c>"
        "<c><v>12.5</v></c><c t=\"str\"><f>A1</f><v>calc</v></c><c t=\"s\"><v> 4 </v></c></row>";
    const auto rows = rowsOf(simpleXlsx(sheet, sst));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (QStringList{"Name", "Acme ", "Rich text"}));
    EXPECT_EQ(rows[1], (QStringList{"", "TRUE", "FALSE", "", "inline", "12.5", "calc", "five"}));
}

// A cell goes to the column its reference names, and a cell without a reference goes to the column
// after the previous one. A row with nothing but blank text is left out of the result.
TEST(XlsxWorkbookReader, PlacesCellsByReferenceAndDropsBlankRows) {
    // Seven rows go in and five come out: the fifth holds just white space and an empty value, and
    // the sixth has no cells.
    const QByteArray sheet = "<row><c><v>1</v></c><c><v>2</v></c></row>"
                             "<row><c r=\"A2\"><v>a</v></c><c r=\"C2\"><v>c</v></c><c><v>d</v></c></row>"
                             "<row><c r=\"B3\"><v>x</v></c><c r=\"B3\"><v>y</v></c></row>"
                             "<row><c r=\"XFD4\"><v>last</v></c><c r=\"XFE4\"><v>gone</v></c></row>"
                             "<row><c r=\"A5\" t=\"inlineStr\"><is><t>  </t></is></c><c r=\"B5\"><v></v></c></row>"
                             "<row/>"
                             "<row><c r=\"ZZZZZZ7\"><v>far</v></c><c r=\"A7\"><v>near</v></c></row>";
    const std::vector<SheetRow> rows = XlsxWorkbookReader(simpleXlsx(sheet));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].dense(), (QStringList{"1", "2"}));
    // Nothing was given for column B, so it is filled with an empty string. The cell "d" has no
    // reference and follows C at index 3.
    EXPECT_EQ(rows[1].dense(), (QStringList{"a", "", "c", "d"}));
    // Two cells claim B3, and the later one wins.
    EXPECT_EQ(rows[2].dense(), (QStringList{"", "y"}));
    // XFD is the last column a sheet can have: 24 * 676 + 6 * 26 + 4 = 16384, so its index is
    // 16383. XFE lies one beyond and is dropped without widening the row.
    EXPECT_EQ(rows[3].width, 16384);
    EXPECT_EQ(rows[3].at(16383), "last");
    // The cell far out of range comes first in the row, yet it neither fails the read nor shifts
    // the cell after it.
    EXPECT_EQ(rows[4].dense(), (QStringList{"near"}));

    // The letters are digits in base 26 with A as 1, and the index is one less than their value:
    // AA is 26 + 1 - 1 = 26. Lower case counts the same.
    EXPECT_EQ(columnIndexOfCellRef("A1"), 0);
    EXPECT_EQ(columnIndexOfCellRef("z9"), 25);
    EXPECT_EQ(columnIndexOfCellRef("AA1"), 26);
    EXPECT_EQ(columnIndexOfCellRef("XFD1"), 16383);
    // A reference without letters names no column and gives -1.
    EXPECT_EQ(columnIndexOfCellRef("12"), -1);
    // Ten letters would far exceed an int, so the value is capped at 1048576, which is still well
    // outside the valid columns.
    EXPECT_EQ(columnIndexOfCellRef("ZZZZZZZZZZ1"), 1048576);
}

// Rows and cells are found at any depth, so a row inside a row, or a cell inside a cell, is read as well.
TEST(XlsxWorkbookReader, ReadsNestedRowsAndCellsInDocumentOrder) {
    // The outer row takes in the cell of the row inside it, giving "a" and "b", and the inner row
    // then follows as a row of its own. In the last row, the outer cell keeps its own value "1"
    // and the cell inside it comes next with "2".
    const QByteArray sheet = "<row><c><v>a</v></c><group><row><c><v>b</v></c></row></group></row>"
                             "<row><c><v>1</v><c><is><t>x</t></is><v>2</v></c></c><c t=\"inlineStr\"><is><t>p</t>"
                             "<r><t>q</t></r></is></c></row>";
    const auto rows = rowsOf(simpleXlsx(sheet));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (QStringList{"a", "b"}));
    EXPECT_EQ(rows[1], (QStringList{"b"}));
    EXPECT_EQ(rows[2], (QStringList{"1", "2", "pq"}));
}

// A number becomes a date when the style index of its cell leads, through cellXfs, to a number
// format that shows dates. Serial 45356 is 5 March 2024.
TEST(XlsxWorkbookReader, TurnsDateStyledNumbersIntoDates) {
    // The s attribute of a cell counts the xf entries from 0, so s="2" means format 164 and s="8"
    // means the built-in 47. A letter in quotes, after a backslash or in a colour such as [Red]
    // does not make a format a date, whereas [h]:mm does. An xf without a format id leaves the
    // number alone, and the numFmt with the id "x" must not turn the plain cells of style 0 into
    // dates.
    const QByteArray styles =
        "<numFmts><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/><numFmt numFmtId=\"165\" "
        "formatCode=\"[Red]0.00\"/>"
        "<numFmt numFmtId=\"166\" formatCode=\"0.0&quot; days&quot;\"/><numFmt numFmtId=\"167\" formatCode=\"[h]:mm\"/>"
        "<numFmt numFmtId=\"168\" formatCode=\"\\d0\"/><numFmt numFmtId=\"x\" formatCode=\"yyyy\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
        "<xf numFmtId=\"166\"/><xf numFmtId=\"167\"/><xf numFmtId=\"168\"/><xf/><xf numFmtId=\"47\"/></cellXfs>";
    const QByteArray sheet =
        "<row><c s=\"0\"><v>45356</v></c><c s=\"1\"><v>45356</v></c><c s=\"2\"><v>45356.75</v></c>"
        "<c s=\"3\"><v>45356</v></c><c s=\"4\"><v>45356</v></c><c s=\"5\"><v>45356</v></c>"
        "<c s=\"6\"><v>45356</v></c><c s=\"7\"><v>45356</v></c><c s=\"8\"><v>61</v></c>"
        "<c s=\"1\"><v>60</v></c><c s=\"1\" t=\"str\"><v>soon</v></c><c s=\"1\"><v>3000000</v></c></row>";
    const auto rows = rowsOf(simpleXlsx(sheet, {}, styles));
    ASSERT_EQ(rows.size(), 1u);
    // The serial count includes a 29 February 1900 that never existed: 61 is 1 March, and 60, the
    // missing day, comes out as 28 February. The time of day in 45356.75 is cut off. Text under a
    // date style stays as it is, and so does 3000000, which lies past the last day of the year
    // 9999.
    EXPECT_EQ(rows[0], (QStringList{"45356", "2024-03-05", "2024-03-05", "45356", "45356", "2024-03-05", "45356",
                                    "45356", "1900-03-01", "1900-02-28", "soon", "3000000"}));

    // The 1904 date system starts 1462 days later, so 43894 + 1462 = 45356 gives the same day as
    // above. The flag is recognised in capitals too.
    const auto rows1904 =
        rowsOf(simpleXlsx("<row><c s=\"1\"><v>43894</v></c></row>", {}, styles, "<workbookPr date1904=\"TRUE\"/>"));
    EXPECT_EQ(rows1904[0], (QStringList{"2024-03-05"}));

    // Blanks around the number are ignored.
    EXPECT_EQ(serialDateText(" 45356.4 ", false), "2024-03-05");
    // Serial 0 is 1899-12-30, so a negative serial counts back from there.
    EXPECT_EQ(serialDateText("-1", false), "1899-12-29");
    // The last serial that still becomes a date.
    EXPECT_EQ(serialDateText("2958465", false), "9999-12-31");
    // Qt parses "nan" as a number, so a successful conversion alone is not enough to make a date.
    EXPECT_EQ(serialDateText("nan", false), "nan");
}

TEST(XlsxWorkbookReader, FindsTheFirstSheetThroughTheRelationships) {
    // The first listed sheet is read even when it is hidden and points at sheet2.
    std::map<QString, QByteArray> parts = {
        {"xl/workbook.xml", "<workbook xmlns:r=\"r\"><sheets><sheet name=\"Hidden\" state=\"hidden\" r:id=\"rId1\"/>"
                            "<sheet name=\"Shown\" r:id=\"rId2\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId2\" Target=\"worksheets/sheet1.xml\"/>"
                                       "<Relationship Id=\"rId1\" Target=\"worksheets/sheet2.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c><v>shown</v></c></row></sheetData></worksheet>"},
        {"xl/worksheets/sheet2.xml", "<worksheet><sheetData><row><c><v>hidden</v></c></row></sheetData></worksheet>"},
    };
    // The relationships list sheet2 last and the file names put sheet1 first, so "hidden" can come
    // only from following the id of the first listed sheet.
    EXPECT_EQ(rowsOf(buildXlsx(parts))[0], (QStringList{"hidden"}));

    // No relationships part: sheet1.
    auto withoutRels = parts;
    withoutRels.erase("xl/_rels/workbook.xml.rels");
    EXPECT_EQ(rowsOf(buildXlsx(withoutRels))[0], (QStringList{"shown"}));

    // An absolute target, and a target naming an absent part.
    auto absolute = parts;
    absolute["xl/_rels/workbook.xml.rels"] =
        "<Relationships><Relationship Id=\"rId1\" Target=\"/xl/worksheets/sheet2.xml\"/></Relationships>";
    EXPECT_EQ(rowsOf(buildXlsx(absolute))[0], (QStringList{"hidden"}));
    auto absent = parts;
    absent["xl/_rels/workbook.xml.rels"] =
        "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet9.xml\"/></Relationships>";
    // sheet1 is in the package, yet a relationship to an absent part is an error and does not fall
    // back to it.
    EXPECT_EQ(errorOf(buildXlsx(absent)), "The XLSX file is missing xl/worksheets/sheet9.xml.");

    // A relative target counts from xl/, where the workbook part lies. A leading slash starts at
    // the root of the package, and ".." climbs out of xl/.
    EXPECT_EQ(resolveSheetTarget("worksheets/sheet2.xml"), "xl/worksheets/sheet2.xml");
    EXPECT_EQ(resolveSheetTarget("/xl/worksheets/sheet3.xml"), "xl/worksheets/sheet3.xml");
    EXPECT_EQ(resolveSheetTarget("../sheet.xml"), "sheet.xml");
}

// The message has to lead the user to the part that is absent or broken, so the cases keep the
// parts around the fault sound where the reader needs them.
TEST(XlsxWorkbookReader, ReportsFaultyPartsByName) {
    struct Case {
        const char* what;
        std::map<QString, QByteArray> parts;
        std::string message;
    };
    // The entity declaration stands outside a DOCTYPE, which is malformed XML as well; its message
    // shows that declarations are looked for before the sheet is parsed. The cut-off sheet ends in
    // "</works", after its one cell, and is still refused instead of giving what was read so far.
    // The last case carries relationships to sheet2, but its sheet element has no id, so sheet1 is
    // read.
    const std::vector<Case> cases = {
        {"no workbook", {{"xl/worksheets/sheet1.xml", oneCellSheet}}, "The XLSX file is missing xl/workbook.xml."},
        {"no sheet element",
         {{"xl/workbook.xml", "<workbook><sheets/></workbook>"}},
         "No worksheet was found in this XLSX file."},
        {"doctype in lower case",
         {{"xl/workbook.xml", "<!doctype workbook><workbook><sheets><sheet/></sheets></workbook>"}},
         "The XLSX file contains unsupported XML declarations."},
        {"entity in the sheet",
         {{"xl/workbook.xml", workbookXml},
          {"xl/worksheets/sheet1.xml", "<?xml version=\"1.0\"?><!ENTITY a \"b\"><worksheet/>"}},
         "The XLSX file contains unsupported XML declarations."},
        {"broken workbook",
         {{"xl/workbook.xml", "<workbook><sheets><sheet/></sheets>"}},
         "The XLSX file contains invalid workbook metadata."},
        {"broken relationships",
         {{"xl/workbook.xml", workbookXml}, {"xl/_rels/workbook.xml.rels", "<Relationships>"}},
         "The XLSX file contains invalid workbook relationships."},
        {"broken shared strings",
         {{"xl/workbook.xml", workbookXml},
          {"xl/sharedStrings.xml", "<sst><si></sst>"},
          {"xl/worksheets/sheet1.xml", oneCellSheet}},
         "The XLSX file contains invalid shared strings."},
        {"broken styles",
         {{"xl/workbook.xml", workbookXml},
          {"xl/styles.xml", "<styleSheet"},
          {"xl/worksheets/sheet1.xml", oneCellSheet}},
         "The XLSX file contains invalid styles."},
        {"cut-off sheet",
         {{"xl/workbook.xml", workbookXml}, {"xl/worksheets/sheet1.xml", oneCellSheet.left(oneCellSheet.size() - 5)}},
         "The XLSX file contains invalid first worksheet."},
        {"no sheet part", {{"xl/workbook.xml", workbookXml}}, "The XLSX file is missing xl/worksheets/sheet1.xml."},
        {"byte-order mark and no id",
         {{"xl/workbook.xml", "\xEF\xBB\xBF<workbook><sheets><sheet/></sheets></workbook>"},
          {"xl/_rels/workbook.xml.rels", relsToSheet2},
          {"xl/worksheets/sheet1.xml", oneCellSheet}},
         "read"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(buildXlsx(c.parts)), c.message) << c.what;
}

// Every part that is not well-formed XML is refused with its own message, the worksheet read straight from its
// text as well as one read through its document tree.
TEST(XlsxWorkbookReader, RefusesPartsThatAreNotWellFormed) {
    // A template for one part, and the words by which the error message calls that part.
    struct Part {
        QString name;
        QString description;
        // %A marks where the root element's attributes go, %T a place for text inside the root.
        QByteArray text;
    };
    const std::vector<Part> parts = {
        {"xl/workbook.xml", "workbook metadata",
         "<workbook xmlns:r=\"r\"%A><sheets><sheet name=\"A\" r:id=\"rId1\"/></sheets>%T</workbook>"},
        {"xl/_rels/workbook.xml.rels", "workbook relationships",
         "<Relationships%A><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>%T</Relationships>"},
        {"xl/sharedStrings.xml", "shared strings", "<sst%A><si><t>x%T</t></si></sst>"},
        {"xl/styles.xml", "styles", "<styleSheet%A><cellXfs><xf numFmtId=\"0\"/></cellXfs>%T</styleSheet>"},
        {"xl/worksheets/sheet1.xml", "first worksheet",
         "<worksheet%A><sheetData><row><c t=\"s\"><v>0</v></c><c><v>1%T</v></c></row></sheetData></worksheet>"},
        // Nested rows are read through the tree.
        {"xl/worksheets/sheet1.xml", "first worksheet",
         "<worksheet%A><row><c><v>1%T</v></c><row><c><v>2</v></c></row></row></worksheet>"},
    };
    // The pieces that go around a template and into its two marks. A fault fills just one of them,
    // and "sound" fills none, which proves that the template itself can be read.
    struct Fault {
        const char* what;
        QByteArray before, attributes, inside, after;
    };
    // With six templates these fifteen entries give 90 workbooks. The NUL byte is built with an
    // explicit length, because a "\0" literal would end up as an empty array.
    const std::vector<Fault> faults = {
        {"sound", "", "", "", ""},
        {"damaged declaration", "<?xml version=\"1.0\" encoding=UTF-8?>", "", "", ""},
        {"declaration without its end", "<?xml version=\"1.0\"", "", "", ""},
        {"declaration not first", "\n<?xml version=\"1.0\"?>", "", "", ""},
        {"two root elements", "", "", "", "<extra/>"},
        {"text before the root", "junk", "", "", ""},
        {"text after the root", "", "", "", "junk"},
        {"duplicate attributes", "", " d=\"1\" d=\"2\"", "", ""},
        {"attribute without quotes", "", " d=1", "", ""},
        {"unknown entity", "", "", "&nbsp;", ""},
        {"bare ampersand", "", "", "a & b", ""},
        {"invalid character reference", "", "", "&#0;", ""},
        {"end of character data in text", "", "", "]]>", ""},
        {"double hyphen in a comment", "", "", "<!-- a -- b -->", ""},
        {"NUL byte", "", "", QByteArray(1, '\0'), ""},
    };
    // A complete workbook in which one part at a time is swapped, so a refusal can come from that
    // part alone. The single shared string is there for index 0 in the sheet template.
    const std::map<QString, QByteArray> sound = {
        {"xl/workbook.xml", workbookXml},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/sharedStrings.xml", "<sst><si><t>x</t></si></sst>"},
        {"xl/styles.xml", "<styleSheet><cellXfs><xf numFmtId=\"0\"/></cellXfs></styleSheet>"},
        {"xl/worksheets/sheet1.xml", oneCellSheet},
    };
    for (const Part& part : parts) {
        for (const Fault& fault : faults) {
            QByteArray text = part.text;
            // The marks are filled in a copy, which leaves the template intact for the next fault:
            // "<sst%A>" becomes "<sst d=\"1\" d=\"2\">" for the duplicate attributes.
            text.replace("%A", fault.attributes).replace("%T", fault.inside);
            std::map<QString, QByteArray> workbook = sound;
            workbook[part.name] = fault.before + text + fault.after;
            // The label is a C string, so it is wrapped in std::string to compare its characters
            // and not its address.
            const std::string expected = std::string(fault.what) == "sound"
                                             ? "read"
                                             : "The XLSX file contains invalid " + part.description.toStdString() + ".";
            EXPECT_EQ(errorOf(buildXlsx(workbook)), expected) << part.name.toStdString() << ": " << fault.what;
        }
    }
    // What stays sound: a declaration with its encoding and standalone flag, comments, processing instructions and
    // white space around the root, character references and the predefined entities.
    const QByteArray decorated = "\xEF\xBB\xBF<?xml version='1.0' encoding=\"UTF-8\" standalone=\"yes\" ?>\n<!-- c -->"
                                 "<?app x?><worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&lt;&#65;&#x42;&amp;"
                                 "&quot;&apos;&gt;</t></is></c></row></sheetData></worksheet>\n<!-- d -->\n";
    // Decimal 65 is A and hexadecimal 42, or 66, is B.
    EXPECT_EQ(rowsOf(buildXlsx({{"xl/workbook.xml", workbookXml}, {"xl/worksheets/sheet1.xml", decorated}}))[0],
              (QStringList{"<AB&\"'>"}));
}

// Parts that each decode to nearly 32 MiB of tiny elements from a few kilobytes, their sizes declared as 1 byte:
// whatever the reader builds from them stays within its memory budget, accepted or refused.
TEST(XlsxWorkbookReader, BoundsTheMemoryOfWhatItBuildsFromTheParts) {
#if defined(__SANITIZE_ADDRESS__)
    // __has_feature gets an #if of its own below, because a preprocessor that does not know it
    // could not parse the call.
    GTEST_SKIP() << "the address sanitizer's own memory hides the reader's";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer's own memory hides the reader's";
#endif
#endif
    // Repeats the unit as often as it fits while the whole stays at least 64 bytes below 32 MiB.
    // The division rounds down, so no element is cut: the "<si/>" fill in "<sst>" comes to
    // 33554357 / 5 = 6710871 elements.
    auto filled = [](const QByteArray& head, const QByteArray& unit, const QByteArray& tail) {
        return head + unit.repeated((33554432 - 64 - head.size() - tail.size()) / unit.size()) + tail;
    };
    // The 1 is the declared size, so a limit that went by the declaration would not stop these
    // parts.
    auto entry = [](const char* name, const QByteArray& data) {
        return morvane::testing::ZipEntry{name, data, 8, 0, std::uint32_t(1), {}};
    };
    // One text serves as every part, as when all entries point at the same data.
    const QByteArray everything = filled("<w><sheet/>", "<si/>", "</w>");
    const QByteArray strings = filled("<sst>", "<si/>", "</sst>");
    const QByteArray styles = filled("<styleSheet><cellXfs>", "<xf numFmtId=\"14\"/>", "</cellXfs></styleSheet>");
    const QByteArray rows = filled("<worksheet><sheetData>", "<row><c><v>1</v></c></row>", "</sheetData></worksheet>");
    // About 2.2 million cells in a single row, far beyond the 16384 columns a row can have.
    const QByteArray cells = filled("<worksheet><sheetData><row>", "<c><v>1</v></c>", "</row></sheetData></worksheet>");
    struct Case {
        const char* what;
        std::vector<morvane::testing::ZipEntry> entries;
    };
    // Some cases have no worksheet part and cannot end in a successful read. The outcome is
    // therefore printed with a failure but not compared.
    const std::vector<Case> cases = {
        {"one text for every part",
         {entry("xl/workbook.xml", everything), entry("xl/sharedStrings.xml", everything),
          entry("xl/styles.xml", everything), entry("xl/worksheets/sheet1.xml", everything)}},
        {"empty shared strings", {entry("xl/workbook.xml", workbookXml), entry("xl/sharedStrings.xml", strings)}},
        {"cell formats", {entry("xl/workbook.xml", workbookXml), entry("xl/styles.xml", styles)}},
        {"rows", {entry("xl/workbook.xml", workbookXml), entry("xl/worksheets/sheet1.xml", rows)}},
        {"cells of one row", {entry("xl/workbook.xml", workbookXml), entry("xl/worksheets/sheet1.xml", cells)}},
    };
    for (const Case& c : cases) {
        const QByteArray workbook = morvane::testing::buildZip(c.entries);
        // Shows that the input really is small, so the cost measured next comes from decoding and
        // building.
        EXPECT_LT(workbook.size(), 200 * 1024) << c.what;
        const ChildRead read = readInChild(workbook);
        // The bound is eight times the decoded text of one large part.
        EXPECT_LT(read.costMiB, 256) << c.what << ": " << read.outcome;
    }
}

// A DEFLATE stream cut short decodes quietly; the XML reader then refuses the incomplete part.
TEST(XlsxWorkbookReader, RefusesAPartWhoseCompressedDataStopsEarly) {
    const QByteArray sheet =
        "<worksheet><sheetData>" + QByteArray("<row><c><v>1</v></c></row>").repeated(2000) + "</sheetData></worksheet>";
    morvane::testing::ZipEntry cut;
    cut.name = "xl/worksheets/sheet1.xml";
    cut.data = sheet;
    // The data field keeps the whole sheet of about 52000 bytes, while raw gets just the first
    // 3000 bytes of its compressed stream.
    cut.raw = morvane::testing::zlibDeflateRaw(sheet, 0).left(3000);
    const QByteArray withCut =
        morvane::testing::buildZip({morvane::testing::ZipEntry{"xl/workbook.xml", workbookXml, 8, 0, {}, {}}, cut});
    // The rows decoded before the cut must not pass for the whole sheet.
    EXPECT_EQ(errorOf(withCut), "The XLSX file contains invalid first worksheet.");
}

// Elements are matched by their local name, so x:row counts as row whatever the prefix. The sheet
// has no id here, which leads to sheet1.
TEST(XlsxWorkbookReader, MatchesPrefixedElementNames) {
    std::map<QString, QByteArray> parts = {
        {"xl/workbook.xml", "<x:workbook xmlns:x=\"m\"><x:sheets><x:sheet name=\"A\"/></x:sheets></x:workbook>"},
        {"xl/worksheets/sheet1.xml", "<x:worksheet xmlns:x=\"m\"><x:sheetData><x:row><x:c><x:v>7</x:v></x:c>"
                                     "</x:row></x:sheetData></x:worksheet>"},
    };
    EXPECT_EQ(rowsOf(buildXlsx(parts))[0], (QStringList{"7"}));
}

// The limit is inclusive: eleven rows pass a limit of 11, while a limit of 10 throws and does not
// quietly return the first ten.
TEST(XlsxWorkbookReader, StopsAtTheRowLimit) {
    const QByteArray sheet = QByteArray("<row><c><v>1</v></c></row>").repeated(11);
    EXPECT_EQ(XlsxWorkbookReader(simpleXlsx(sheet), 11).size(), 11u);
    EXPECT_THROW(XlsxWorkbookReader(simpleXlsx(sheet), 10), ImportError);
}
