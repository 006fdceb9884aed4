/*
 * Follows a picked file through the reading stages of an import: picking with its size check, the
 * choice between workbook and delimited text, decoding, the delimiter guess, parsing into rows,
 * and the table with cleaned header keys. Several stages are also called on their own, so a
 * failure points at one of them. Failures travel as ImportError, whose message is what the tests
 * compare. The limits on bytes and rows are tested at the last accepted value and at the first
 * refused one.
 */
#include <gtest/gtest.h>

#include "support/qt_printers.h"

#include "morvane_records/import/delimited_text.h"
#include "morvane_records/import/import_error.h"
#include "morvane_records/import/import_file.h"
#include "support/fake_file_dialogs.h"
#include "support/run_task.h"
#include "support/zip_builder.h"

using namespace morvane;
using morvane::testing::runTask;

namespace {

// Gives the message of the ImportError, or the word read when there was none, so that success and
// refusal fit in one column of expected outcomes. Other exceptions are not caught here and fail
// the test.
std::string errorOf(const QByteArray& bytes, const QString& name) {
    try {
        ImportFileReader(bytes, name);
    } catch (const ImportError& error) {
        return error.message.toStdString();
    }
    return "read";
}

// Every row as "key=value" texts of its non-empty cells, for compact comparisons.
std::vector<QStringList> cellsOf(const ImportTable& table) {
    std::vector<QStringList> rows;
    for (const ImportRow& row : table.rows) {
        QStringList cells;
        // Goes by the header keys, so a row gives one text per column, empty cells included, and
        // the lists can be compared by position.
        for (const QString& key : table.headerKeys)
            cells.append(table.cell(row, key));
        rows.push_back(cells);
    }
    return rows;
}

std::vector<QStringList> parse(const QString& text) { return DelimitedTextParser(text); }

const QByteArray tinyXlsx = morvane::testing::simpleXlsx("<row><c t=\"inlineStr\"><is><t>Name</t></is></c></row>"
                                                         "<row><c t=\"inlineStr\"><is><t>Ann</t></is></c></row>");

} // namespace

TEST(ImportFileReader, RefusesEmptyAndOversizedFiles) {
    EXPECT_EQ(errorOf(QByteArray(), "a.csv"), "The file is empty.");
    QByteArray exact = "Name\nAnn\n";
    // Spaces fill the 9 bytes of text up to the limit. They make one blank row that is dropped, so
    // the size alone decides between the two results.
    exact.append(QByteArray(maxPickedFileBytes - exact.size(), ' '));
    EXPECT_EQ(errorOf(exact, "a.csv"), "read");
    EXPECT_EQ(errorOf(exact + ' ', "a.csv"), "The file is larger than 15 MB.");
}

TEST(ImportFileReader, RoutesByNameAndFirstBytes) {
    struct Case {
        QString name;
        QByteArray bytes;
        std::string outcome;
    };
    // Content that starts like a ZIP file is read as a workbook even under the name list.csv. For
    // plain text the name matters: .xls and .xlsx are refused with their own messages, while the
    // other names here take the delimited route.
    const std::vector<Case> cases = {
        {"Report.XLSX", tinyXlsx, "read"},
        {"book.xlsm", tinyXlsx, "read"},
        {"data.xls", tinyXlsx, "read"},
        {"list.csv", tinyXlsx, "read"},
        {"data.xls", "Name\nAnn\n", "Old .xls files are not supported. Save the file as .xlsx or .csv."},
        {"Report.xlsx", "Name\nAnn\n", "This XLSX file is not a valid ZIP-based workbook."},
        // Fewer than 5 bytes beginning PK take the delimited route.
        {"list.csv", "PK\na", "read"},
        {"list.csv", "PK\nab", "This XLSX file is not a valid ZIP-based workbook."},
        {"list.txt", "a;b\n1;2\n", "read"},
        {"noext", "a\tb\n1\t2\n", "read"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.bytes, c.name), c.outcome) << c.name.toStdString();

    const ImportTable semicolons = ImportFileReader("Name;Phone\nAnn;123\n", "list.txt");
    EXPECT_EQ(semicolons.headerKeys, (QStringList{"name", "phone"}));
    EXPECT_EQ(cellsOf(semicolons)[0], (QStringList{"Ann", "123"}));
}

TEST(ImportFileReader, NeedsAHeaderAndADataRow) {
    for (const QByteArray& text : {QByteArray("Name,Phone\n"), QByteArray("Name\n\n  \n,,\n"), QByteArray("\n\n")})
        EXPECT_EQ(errorOf(text, "a.csv"), "The file needs a header row and at least one data row.");
    const ImportTable table = ImportFileReader("\n\n  \nName\n\nAnn\n", "a.csv");
    EXPECT_EQ(table.headerKeys, QStringList{"name"});
    ASSERT_EQ(table.rows.size(), 1u);
    // An XLSX sheet with only a header row too.
    EXPECT_EQ(errorOf(morvane::testing::simpleXlsx("<row><c><v>1</v></c></row>"), "a.xlsx"),
              "The file needs a header row and at least one data row.");
}

TEST(ImportTable, CleansAndNumbersHeaderKeys) {
    struct Case {
        QString header;
        QStringList keys;
    };
    // Keys are lowercased and stripped to a-z and 0-9, so the header a_2 gives a2 and leaves a_2
    // free for the second a. A header with nothing left is named by its position from 1, as
    // column3, and a reserved word likewise but with an underscore, as column_2. __proto__ loses
    // its underscores first and so is no longer reserved.
    const std::vector<Case> cases = {
        {"Name,name,NAME", {"name", "name_2", "name_3"}},
        {",Phone,", {"column1", "phone", "column3"}},
        {"Name,Prototype", {"name", "column_2"}},
        {"Constructor,__proto__", {"column_1", "proto"}},
        {QString::fromUtf8("Unit No.,E-mail,\u0627\u0644\u0627\u0633\u0645,Caf\u00e9"),
         {"unitno", "email", "column3", "caf"}},
        {"a,a_2,a", {"a", "a2", "a_2"}},
        // A reserved word's key is taken before a repeated header's suffix would give it.
        {"Column,Constructor,Column", {"column", "column_2", "column_3"}},
        {"Column,Constructor,Column,Column,Prototype", {"column", "column_2", "column_3", "column_4", "column_5"}},
    };
    for (const Case& c : cases) {
        const ImportTable table = buildImportTable(parse(c.header + "\nx\n"));
        EXPECT_EQ(table.headerKeys, c.keys) << c.header.toStdString();
    }
}

// Keys that collided used to send two columns' values to one of them.
TEST(ImportTable, KeepsEveryColumnsValuesUnderItsOwnKey) {
    const ImportTable table = buildImportTable(parse("Column,Constructor,Column\n1,2,3\n"));
    EXPECT_EQ(cellsOf(table)[0], (QStringList{"1", "2", "3"}));
}

TEST(ImportTable, KeepsTheHeaderWidthOfEachRow) {
    // Cells are trimmed, the first row's fourth and fifth cells are cut off, the short row is
    // filled up with empty cells, and the last row, which holds nothing but blanks, is dropped.
    const ImportTable table = buildImportTable(parse("A,B,C\n 1 , 2 ,3,4,5\nx\n  ,\"\",\n"));
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(cellsOf(table)[0], (QStringList{"1", "2", "3"}));
    EXPECT_EQ(cellsOf(table)[1], (QStringList{"x", "", ""}));
}

TEST(DelimitedText, GuessesTheDelimiterFromTheFirstEightLines) {
    struct Case {
        QString text;
        QChar delimiter;
    };
    // The delimiter counts decide, with those inside quotes left out: the quoted x,y,z adds no
    // commas, so its two semicolons win. A tie, as in a,b;c, and a text without delimiters both
    // give the comma.
    const std::vector<Case> cases = {
        {"a;b;c\n1;2;3", u';'},
        {"a,b;c", u','},
        {"\"x,y,z\";b;c\n", u';'},
        {"a\tb\tc\n1,2\t3", u'\t'},
        {"plain", u','},
        {"a\"\",b;c;d", u';'},
        // Lines past the eighth are not looked at.
        {QString("a;b\n").repeated(8) + QString("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17\n"), u';'},
        // A lone carriage return does not end a line.
        {QString("a;b\r").repeated(9) + QString("1,2\n"), u';'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(guessDelimiter(c.text), c.delimiter) << c.text.toStdString();
    // More tabs than commas wins also for a name ending .csv.
    const ImportTable tabs = ImportFileReader("Name\tPrice\tArea\nPlot 1, Block A\t1,250\t5\n", "units.csv");
    EXPECT_EQ(cellsOf(tabs)[0], (QStringList{"Plot 1, Block A", "1,250", "5"}));
}

TEST(DelimitedText, ParsesQuotesAndLineEnds) {
    struct Case {
        const char* what;
        QString text;
        std::vector<QStringList> rows;
    };
    // Quotes open and close in the middle of a cell too, so the comma between c and d in the third
    // case is text. A carriage return inside a line stays in the cell, while one at the end of the
    // text is dropped. A row of quoted empty cells counts as blank.
    const std::vector<Case> cases = {
        {"doubled quote", "\"say \"\"hi\"\"\",b", {{"say \"hi\"", "b"}}},
        {"delimiters and breaks in quotes", "\"a,b\nc\",d\ne,f", {{"a,b\nc", "d"}, {"e", "f"}}},
        {"quote inside a cell", "ab\"c,d\"e,f", {{"abc,de", "f"}}},
        {"empty quoted cell", "\"\",x", {{"", "x"}}},
        {"CR LF", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"lone CR", "a,b\rc,d\r", {{"a", "b\rc", "d"}}},
        {"blank rows", "a\n \n\"\",\"\"\n\t\nb", {{"a"}, {"b"}}},
        {"open quote to the end", "a,\"b\nc,d", {{"a", "b\nc,d"}}},
        {"last line without break", "a,b\nc", {{"a", "b"}, {"c"}}},
        {"trailing delimiter", "a,\n1,", {{"a", ""}, {"1", ""}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse(c.text), c.rows) << c.what;
}

TEST(DelimitedText, DecodesEveryKnownEncoding) {
    const QString expected = QString::fromUtf8("Caf\u00e9,\u20ac");
    const QByteArray utf8 = expected.toUtf8();
    EXPECT_EQ(decodeImportText(utf8), expected);
    EXPECT_EQ(decodeImportText("\xEF\xBB\xBF" + utf8), expected);
    QByteArray utf16("\xFF\xFE", 2);
    // Low byte first, as the mark FF FE announces: the euro sign U+20AC is written as AC 20.
    for (QChar c : expected) {
        utf16.append(char(c.unicode() & 0xFF));
        utf16.append(char(c.unicode() >> 8));
    }
    EXPECT_EQ(decodeImportText(utf16), expected);
    EXPECT_EQ(decodeImportText(utf16 + 'x'), expected); // odd last byte dropped
    // E9 alone is not valid UTF-8, so the bytes are read as Latin-1, where it is the same letter.
    EXPECT_EQ(decodeImportText("Caf\xE9"), QString::fromUtf8("Caf\u00e9"));
    // Windows-1252 curly quotes are read as the Latin-1 code points of their bytes.
    EXPECT_EQ(decodeImportText("\x93x\x94").size(), 3);
    // Big-endian UTF-16 is not recognised.
    EXPECT_EQ(decodeImportText(QByteArray("\xFE\xFF\0a", 4)), QString::fromLatin1("\xFE\xFF\0a", 4));
}

TEST(DelimitedText, LimitsTheNumberOfRows) {
    QString text = "Name\n";
    text.reserve(200000 * 4 + 100);
    for (int i = 0; i < 200000; ++i)
        text += "a\n\n";
    // The parser's limit leaves out the header and the blank lines: 200001 rows with text pass
    // here, and the b added below is one too many.
    EXPECT_EQ(buildImportTable(parse(text)).rows.size(), 200000u);
    try {
        parse(text + "b\n");
        FAIL() << "parsed";
    } catch (const ImportError& error) {
        EXPECT_EQ(error.message, "The file has more than 200000 rows.");
    }
}

TEST(ImportFileReader, LimitsTheRowsOfASheet) {
    const QByteArray row = "<row><c t=\"inlineStr\"><is><t>a</t></is></c></row>";
    const QByteArray header = "<row><c t=\"inlineStr\"><is><t>Name</t></is></c></row>";
    // A sheet's limit counts the header, so 199999 data rows are the most it can hold, one fewer
    // than delimited text.
    EXPECT_EQ(ImportFileReader(morvane::testing::simpleXlsx(header + row.repeated(199999)), "a.xlsx").rows.size(),
              199999u);
    EXPECT_EQ(errorOf(morvane::testing::simpleXlsx(header + row.repeated(200000)), "a.xlsx"),
              "The file has more than 200000 rows.");
}

TEST(PickImportFile, OffersTheImportExtensionsAndChecksTheSize) {
    auto dialogs = morvane::testing::installFakeFileDialogs();
    EXPECT_FALSE(runTask(pickImportFile()).has_value());
    EXPECT_EQ(*dialogs->openedWith, (QStringList{"csv", "tsv", "txt", "xlsx"}));

    dialogs->pick("units.csv", "a\n1\n");
    const auto picked = runTask(pickImportFile());
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->name, "units.csv");
    EXPECT_EQ(picked->bytes, QByteArray("a\n1\n"));

    // The fake reports this size for the small file, so the limit is tested without 15 MB of data.
    dialogs->reportedSize = maxPickedFileBytes;
    EXPECT_TRUE(runTask(pickImportFile()).has_value());
    dialogs->reportedSize = maxPickedFileBytes + 1;
    const int readsBefore = dialogs->readCount;
    try {
        runTask(pickImportFile());
        FAIL() << "picked";
    } catch (const ImportError& error) {
        EXPECT_EQ(error.message, "The file is larger than 15 MB.");
    }
    EXPECT_EQ(dialogs->readCount, readsBefore); // refused before reading

    // A size that cannot be asked for skips the check.
    dialogs->sizeKnown = false;
    // The reported size is still one byte over the limit here, so a pass shows that it was not
    // used.
    EXPECT_TRUE(runTask(pickImportFile()).has_value());
}
