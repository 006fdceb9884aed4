/*
 * Renders print documents to PDF, reads text, page size and font names back, and compares them
 * with what went in. A test builds a PrintDocument, by hand or with longStatement, turns it into
 * bytes with pdfOf and looks at the text page by page; the font tests also search the raw bytes or
 * ask the pdffonts tool. The font assets, the current language and the print service belong to the
 * whole process, so a test that changes one of them resets it before it ends.
 */
#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTextLayout>
#include <algorithm>

#include "morvane_core/app_controller.h"
#include "morvane_core/platform.h"
#include "morvane_core/translation.h"
#include "morvane_records/print/document_fonts.h"
#include "morvane_records/print/document_layout.h"
#include "morvane_records/print/print_document.h"
#include "support/pdf_readback.h"
#include "support/qt_printers.h"
#include "support/recording_services.h"
#include "support/run_task.h"

using namespace morvane;
using morvane::testing::runTask;

namespace {

// Runs the asynchronous build to its end. The default header fills all four fields, so a test can
// look for each of them; an empty DocumentHeader shows what happens without them.
QByteArray pdfOf(const PrintDocument& document,
                 const DocumentHeader& header = {QStringLiteral("Harrow Estates"),
                                                 QStringLiteral("12 Mill Road, Lahore"), QStringLiteral("0300 1234567"),
                                                 QStringLiteral("Thank you")}) {
    return runTask(buildPdfBytes(document, header));
}

// Builds a statement whose length is set by the number of table rows, for the tests of page
// breaks. Zero rows leave a table with its header and totals.
PrintDocument longStatement(int rows) {
    PrintDocument document;
    document.title = QStringLiteral("Statement of account");
    document.subtitle = QStringLiteral("BK-0007");
    document.dateText = QStringLiteral("05 Mar 2024");
    document.infoRows = {{QStringLiteral("Client"), QStringLiteral("Ayesha Khan")}};
    PrintTable plan;
    plan.title = QStringLiteral("Payment plan");
    plan.header = {QStringLiteral("#"), QStringLiteral("Due date"), QStringLiteral("Amount")};
    // The numbers are padded to three digits, because a search for "Row1" would also hit "Row10",
    // while "Row001" is found once.
    for (int i = 1; i <= rows; ++i)
        plan.rows.append({QStringLiteral("Row%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("05 Mar 2024"),
                          QStringLiteral("25,000")});
    // This amount differs from the one in the rows, so finding it proves that the totals line was
    // printed.
    plan.totals = QStringList{QStringLiteral("Total"), QString(), QStringLiteral("999,999")};
    // Columns count from 0, so this is the amount.
    plan.rightAligned = {2};
    document.tables = {plan};
    return document;
}

int occurrences(const QString& text, const QString& what) { return int(text.count(what)); }

TEST(PrintDocumentPdf, headerShowsLetterheadTitleInCapitalsAndOnlyTheLinesThatHaveText) {
    PrintDocument voucher;
    voucher.title = QStringLiteral("Receipt voucher");
    voucher.subtitle = QStringLiteral("RV-0042");
    voucher.dateText = QStringLiteral("05 Mar 2024");

    const PdfReadback full = readPdf(pdfOf(voucher));
    ASSERT_TRUE(full.loaded);
    EXPECT_EQ(full.pageCount(), 1);
    // A4 in points: 210 mm / 25.4 * 72 = 595.28 wide and 297 mm / 25.4 * 72 = 841.89 high.
    EXPECT_NEAR(full.firstPageSize.width(), 595.28, 0.5);
    EXPECT_NEAR(full.firstPageSize.height(), 841.89, 0.5);
    for (const char* expected : {"Harrow Estates", "12 Mill Road, Lahore", "0300 1234567", "RECEIPT VOUCHER", "RV-0042",
                                 "05 Mar 2024", "Thank you", "Page 1 of 1"})
        EXPECT_TRUE(full.allText().contains(QString::fromUtf8(expected))) << expected;
    // The search is case-sensitive, so this shows that the title appears in capitals and not a
    // second time as it was typed.
    EXPECT_FALSE(full.allText().contains(QStringLiteral("Receipt voucher")));

    const PdfReadback bare = readPdf(pdfOf(voucher, DocumentHeader{}));
    // Without a business name a placeholder takes its place, whereas an empty address leaves
    // nothing behind.
    EXPECT_TRUE(bare.allText().contains(QStringLiteral("Your business name")));
    EXPECT_FALSE(bare.allText().contains(QStringLiteral("Lahore")));
    // An empty footer note still leaves the page count.
    EXPECT_TRUE(bare.allText().contains(QStringLiteral("Page 1 of 1")));
}

TEST(PrintDocumentPdf, longTableBreaksBetweenRowsAndRepeatsItsHeaderOnEveryPage) {
    const PdfReadback pdf = readPdf(pdfOf(longStatement(45)));
    ASSERT_TRUE(pdf.loaded);
    ASSERT_EQ(pdf.pageCount(), 2);
    for (int page = 0; page < 2; ++page) {
        const QString& text = pdf.pageTexts[page];
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of 2").arg(page + 1))) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("Harrow Estates"))) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("STATEMENT OF ACCOUNT"))) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("Due date"))) << page;
    }
    // The table title is printed once; every row once, none lost or doubled at the break.
    EXPECT_EQ(occurrences(pdf.allText(), QStringLiteral("Payment plan")), 1);
    for (int i = 1; i <= 45; ++i)
        EXPECT_EQ(occurrences(pdf.allText(), QStringLiteral("Row%1").arg(i, 3, 10, QLatin1Char('0'))), 1) << i;
    // The totals follow the last row and so stand on the last page.
    EXPECT_TRUE(pdf.pageTexts[1].contains(QStringLiteral("999,999")));
}

TEST(PrintDocumentPdf, aTableTitleNeverStaysAtTheFootOfAPageWithoutItsTable) {
    // Wherever the first table ends, the second table's title, header row and first row share a page.
    for (int rows = 24; rows <= 40; ++rows) {
        // The seventeen lengths move the end of the first table down one row at a time, so the
        // second title is tried at many distances from the foot of the page.
        PrintDocument document = longStatement(rows);
        PrintTable second;
        second.title = QStringLiteral("Second table");
        second.header = {QStringLiteral("ColumnX"), QStringLiteral("ColumnY")};
        second.rows = {{QStringLiteral("first-row"), QStringLiteral("1")},
                       {QStringLiteral("second-row"), QStringLiteral("2")}};
        document.tables.push_back(second);
        const PdfReadback pdf = readPdf(pdfOf(document));
        for (const QString& page : pdf.pageTexts) {
            if (!page.contains(QStringLiteral("Second table"))) continue;
            EXPECT_TRUE(page.contains(QStringLiteral("ColumnX")) && page.contains(QStringLiteral("first-row"))) << rows;
        }
        // The loop above passes over pages without the title, so a title that was lost altogether
        // would go unnoticed without this count.
        EXPECT_EQ(occurrences(pdf.allText(), QStringLiteral("Second table")), 1) << rows;
    }
}

TEST(PrintDocumentPdf, pagesFollowTheLengthOfTheBody) {
    // Zero rows still take one page, for the letterhead and the totals. 400 rows on 12 pages come
    // to about 33 a page.
    const struct {
        int rows;
        int pages;
    } cases[] = {{0, 1}, {5, 1}, {45, 2}, {400, 12}};
    for (const auto& c : cases) {
        const PdfReadback pdf = readPdf(pdfOf(longStatement(c.rows)));
        ASSERT_TRUE(pdf.loaded);
        EXPECT_EQ(pdf.pageCount(), c.pages) << c.rows;
        const int count = pdf.pageCount();
        // arg replaces both places marked %1 with the same number, so twelve pages give "Page 12
        // of 12".
        EXPECT_TRUE(pdf.pageTexts.last().contains(QStringLiteral("Page %1 of %1").arg(count))) << c.rows;
        if (c.rows == 0) {
            EXPECT_TRUE(pdf.allText().contains(QStringLiteral("999,999"))); // the totals line alone
        }
    }
}

TEST(PrintDocumentPdf, aTableWiderThanThePageWrapsItsTextColumnsAndKeepsAmountsWhole) {
    PrintDocument report;
    report.title = QStringLiteral("Overdue by age");
    PrintTable table;
    table.header = {QStringLiteral("Booking"), QStringLiteral("Client"), QStringLiteral("Unit"),
                    QStringLiteral("Overdue"), QStringLiteral("Balance")};
    // The unit text is too long for one line of its column, while the amounts must not be broken
    // to make room for it.
    table.rows = {{QStringLiteral("BK-0001"), QStringLiteral("Ayesha Malik"),
                   QStringLiteral("Plot 101, Green Valley Housing, Ring Road, near the main gate and the park"),
                   QStringLiteral("Rs 262,500"), QStringLiteral("Rs 12,100,000")}};
    table.totals = QStringList{QStringLiteral("Total"), QString(), QString(), QStringLiteral("Rs 1,306,250"),
                               QStringLiteral("Rs 15,818,750")};
    // The two amount columns, counted from 0.
    table.rightAligned = {3, 4};
    report.tables = {table};
    const QString text = readPdf(pdfOf(report)).allText();
    for (const char* amount : {"Rs 262,500", "Rs 12,100,000", "Rs 1,306,250", "Rs 15,818,750"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(amount))) << amount << "\n" << text.toStdString();
    // The full text is no longer found in one piece because line breaks have gone into it. The
    // next check shows that it was wrapped and not dropped.
    EXPECT_FALSE(
        text.contains(QStringLiteral("Plot 101, Green Valley Housing, Ring Road, near the main gate and the park")));
    EXPECT_TRUE(text.contains(QStringLiteral("Plot 101")));
}

TEST(PrintDocumentPdf, absentTotalsNoteAndSignaturesLeaveNoBlocks) {
    PrintDocument plain;
    plain.title = QStringLiteral("Statement of account");
    plain.infoRows = {{QStringLiteral("Client"), QStringLiteral("Ayesha Khan")}};
    // The table has a title and one column but no rows, no totals and no right-aligned columns.
    plain.tables = {PrintTable{QStringLiteral("Receipts"), {QStringLiteral("Receipt")}, {}, std::nullopt, {}}};
    // The info rows and the table make one block each, and the parts left empty add none.
    EXPECT_EQ(documentBody(plain).size(), 2u);

    PrintDocument full = plain;
    full.totals = {{QStringLiteral("Balance"), QStringLiteral("Rs 5,000")}};
    full.note = QStringLiteral("Subject to the terms of the booking.");
    full.signatures = {QStringLiteral("Allottee"), QStringLiteral("Authorised signatory")};
    const PdfReadback pdf = readPdf(pdfOf(full));
    for (const char* expected : {"Balance", "Rs 5,000", "Subject to the terms", "Allottee", "Authorised signatory"})
        EXPECT_TRUE(pdf.allText().contains(QString::fromUtf8(expected))) << expected;
    // Three parts were added, so the body has to grow by at least three blocks.
    EXPECT_GT(documentBody(full).size(), documentBody(plain).size() + 2);
}

TEST(PrintDocumentPdf, embedsPublicSansAndNaskhForArabicScriptTextInLogicalOrder) {
    const QString urduName = QStringLiteral("محمد علی خان");
    const QString address = QStringLiteral("مکان نمبر سات گلبرگ تھری");
    PrintDocument letter;
    letter.title = QStringLiteral("Allotment letter");
    letter.subtitle = QStringLiteral("BK-0001");
    letter.infoRows = {{QStringLiteral("Allottee"), urduName}, {QStringLiteral("Address"), address}};

    const QByteArray bytes = pdfOf(letter);
    // The font names stand in the PDF as plain text, so a search of the bytes finds them.
    EXPECT_TRUE(bytes.contains("PublicSans"));
    EXPECT_TRUE(bytes.contains("NotoNaskhArabic"));
    const QString text = readPdf(bytes).allText();
    // Logical order is the order in which the letters are typed. Text read back in the order it is
    // drawn on the page would come out reversed and not match.
    EXPECT_TRUE(text.contains(urduName)) << text.toStdString();
    EXPECT_TRUE(text.contains(address)) << text.toStdString();

    // The same letter with a Latin name shows that the Arabic face is embedded only when the text
    // needs it.
    PrintDocument latin = letter;
    latin.infoRows = {{QStringLiteral("Allottee"), QStringLiteral("Ayesha Khan")}};
    const QByteArray latinBytes = pdfOf(latin);
    EXPECT_TRUE(latinBytes.contains("PublicSans"));
    EXPECT_FALSE(latinBytes.contains("NotoNaskhArabic"));
}

TEST(PrintDocumentPdf, namesInEveryScriptOfTheLanguagesPrintInEmbeddedFonts) {
    struct Name {
        QString text;
        const char* font; // the PostScript name's start, as pdffonts lists it
    };
    // The font entries are prefixes. The hyphen in "NotoSans-" matters, since without it the entry
    // would also match NotoSansCJK and the other families that start the same way.
    const Name names[] = {
        {QStringLiteral("राजेश कुमार शर्मा"), "NotoSansDevanagari"},
        {QStringLiteral("রহিম উদ্দিন"), "NotoSansBengali"},
        {QStringLiteral("王小明"), "NotoSansCJK"},
        {QStringLiteral("山田 さくら"), "NotoSansCJK"},
        {QStringLiteral("김민준"), "NotoSansCJK"},
        {QStringLiteral("Иван Петров"), "NotoSans-"},
        {QStringLiteral("محمد علی"), "NotoNaskhArabic"},
        {QStringLiteral("Nguyễn Văn Đức"), "PublicSans"},
    };
    PrintDocument letter;
    letter.title = QStringLiteral("Allotment letter");
    letter.subtitle = QStringLiteral("BK-0001");
    for (const Name& name : names)
        letter.infoRows.push_back({QStringLiteral("Allottee"), name.text});
    const QByteArray bytes = pdfOf(letter);

    // Every character has a glyph in the document's fonts: nothing prints as a box.
    QFont font;
    // Takes the same family list that the document theme uses, so Qt chooses among the fonts the
    // print would use.
    font.setFamilies(documentTheme(runTask(documentFonts())).regularFamilies);
    for (const Name& name : names) {
        QTextLayout layout(name.text, font);
        layout.beginLayout();
        // The line is wide enough to hold a whole name, so one line covers its glyphs and nothing
        // is left unlaid.
        layout.createLine().setLineWidth(1e6);
        layout.endLayout();
        // Glyph index 0 is the box a font shows for a character it lacks. A run stays within one
        // font, so the message can name the font that failed.
        for (const QGlyphRun& run : layout.glyphRuns())
            for (const quint32 glyph : run.glyphIndexes())
                EXPECT_NE(glyph, 0u) << name.text.toStdString() << " in " << run.rawFont().familyName().toStdString();
    }
    // Read back where the PDF's text layer maps shaped glyphs one to one (not Indic conjuncts, not the CJK
    // ideographs that the font also draws as radicals).
    const QString text = readPdf(bytes).allText();
    // These are the Cyrillic, Arabic-script, Vietnamese and Korean names, by their index in the
    // list above.
    for (const QString& readable : {names[5].text, names[6].text, names[7].text, names[4].text})
        EXPECT_TRUE(text.contains(readable)) << readable.toStdString() << " in " << text.toStdString();

    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(bytes);
    // pdffonts opens the file by its name, so bytes still in the buffer would be missing from what
    // it reads.
    file.flush();
    QProcess pdffonts;
    pdffonts.start(QStringLiteral("pdffonts"), {file.fileName()});
    ASSERT_TRUE(pdffonts.waitForFinished(30000)) << "pdffonts (poppler-utils, installed by tools/setup)";
    // The output starts with a line of column titles and a dashed rule; after those comes one row
    // per font.
    const QStringList rows = QString::fromUtf8(pdffonts.readAllStandardOutput()).split(u'\n').mid(2);
    for (const Name& name : names) {
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const QString& r) { return r.startsWith(QLatin1String(name.font)); });
        ASSERT_NE(row, rows.end()) << name.font << " for " << name.text.toStdString();
    }
    for (const QString& row : rows) {
        if (row.trimmed().isEmpty()) continue;
        // name, type, encoding, then "emb sub uni" as yes or no: every font is embedded.
        const QStringList columns = row.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        ASSERT_GE(columns.size(), 7) << row.toStdString();
        // Counted from the end, because the type can contain a space, as in "CID TrueType". The
        // last five columns are emb, sub, uni and the two numbers of the object, so emb is the
        // fifth from the end.
        EXPECT_EQ(columns[columns.size() - 5], QStringLiteral("yes")) << row.toStdString();
    }
}

// The fonts pdffonts lists for a PDF: one PostScript name a line.
QStringList pdfFontNames(const QByteArray& bytes) {
    // Gives an empty list when the file or the tool fails. The caller expects exactly one CJK
    // font, so such a failure is reported there.
    QTemporaryFile file;
    if (!file.open()) return {};
    file.write(bytes);
    file.flush();
    QProcess pdffonts;
    pdffonts.start(QStringLiteral("pdffonts"), {file.fileName()});
    if (!pdffonts.waitForFinished(30000)) return {};
    QStringList names;
    // The name is the text up to the first space, after the two heading lines are skipped.
    for (const QString& row : QString::fromUtf8(pdffonts.readAllStandardOutput()).split(u'\n').mid(2))
        if (!row.trimmed().isEmpty()) names << row.section(u' ', 0, 0);
    return names;
}

// Chinese, Japanese and Korean share code points for Han characters but draw many of them
// differently, so the text alone cannot decide the face and the current language has to.
TEST(PrintDocumentPdf, hanCharactersPrintInTheFaceOfTheCurrentLanguage) {
    struct Case {
        const char* language;
        QString name;
        const char* face; // the start of the PostScript name pdffonts lists
    };
    // The Korean name mixes Han characters with Hangul, and one face has to serve both. English
    // says nothing about the script and gets the Simplified Chinese face.
    const Case cases[] = {
        {"zh", QStringLiteral("王小明"), "NotoSansCJKsc"},
        {"ja", QStringLiteral("山田 直樹"), "NotoSansCJKjp"},
        {"ko", QStringLiteral("金 民俊 김민준"), "NotoSansCJKkr"},
        {"en", QStringLiteral("王小明"), "NotoSansCJKsc"},
    };
    for (const Case& c : cases) {
        // Set before the build, which picks the CJK face by the language current at that time.
        CurrentLanguage::instance().setCode(QString::fromLatin1(c.language));
        PrintDocument letter;
        letter.title = QStringLiteral("Allotment letter");
        letter.infoRows = {{QStringLiteral("Allottee"), c.name}};
        const QStringList fonts = pdfFontNames(pdfOf(letter));
        QStringList cjk = fonts.filter(QStringLiteral("CJK"));
        // A second CJK face would mean that one name was drawn in two styles.
        EXPECT_EQ(cjk.size(), 1) << c.language << ": " << fonts.join(u' ').toStdString();
        // EXPECT_EQ lets the test go on after a failure, so front must be guarded against an empty
        // list.
        EXPECT_TRUE(!cjk.isEmpty() && cjk.front().startsWith(QLatin1String(c.face)))
            << c.language << ": " << fonts.join(u' ').toStdString();
    }
    // The language is shared by the process, and the tests after this one count on English.
    CurrentLanguage::instance().setCode(QStringLiteral("en"));
}

TEST(DocumentFonts, missingAssetsGiveNoFontSetAndTheDocumentStillPrints) {
    // One path leads nowhere and the other two are the usual Public Sans files, so the test shows
    // that an incomplete set counts as none.
    setDocumentFontAssetsForTesting(QStringList{QStringLiteral(":/no/such/font.ttf"),
                                                QStringLiteral(":/morvane_core/fonts/PublicSans-Regular.ttf"),
                                                QStringLiteral(":/morvane_core/fonts/PublicSans-Bold.ttf")});
    EXPECT_FALSE(runTask(documentFonts()).has_value());
    const QByteArray bytes = pdfOf(longStatement(3));
    // The document is printed in some other font and keeps its text and page count.
    EXPECT_FALSE(bytes.contains("PublicSans"));
    const PdfReadback pdf = readPdf(bytes);
    EXPECT_EQ(pdf.pageCount(), 1);
    EXPECT_TRUE(pdf.allText().contains(QStringLiteral("STATEMENT OF ACCOUNT")));

    // Nothing was cached, so once the assets are back the next document gets its fonts.
    setDocumentFontAssetsForTesting(std::nullopt);
    const auto fonts = runTask(documentFonts());
    ASSERT_TRUE(fonts.has_value());
    EXPECT_EQ(fonts->fallbacks.size(), 1u);
    EXPECT_TRUE(pdfOf(longStatement(3)).contains("PublicSans"));
}

TEST(PrintDocument, printsUnderTitleAndNumberWithTheLetterheadFromTheSettingsInA4ForAnyPaper) {
    // The lambda fills in the one field needed and lets the definition itself stay const.
    const AppDefinition definition = [] {
        AppDefinition d;
        d.slug = QStringLiteral("larkmoor");
        return d;
    }();
    AppController controller(definition);
    // The phone is a number and the footer is null, so the letterhead has to write out the one and
    // leave the other blank instead of printing "null".
    controller.database.settings = Json{{"business", "Harrow Estates"}, {"phone", 3001234567}, {"footer", nullptr}};
    auto service = std::make_shared<morvane::testing::RecordingPrintService>();
    // The recording service keeps the jobs it is given, so the test can examine the PDF without a
    // printer. It must be in place before printDocument runs.
    platform().printService = service;

    // The job name joins title and subtitle with a space, and an empty subtitle must not leave
    // that space at the end.
    const struct {
        const char* subtitle;
        const char* jobName;
    } cases[] = {{"RV-0042", "Receipt voucher RV-0042"}, {"", "Receipt voucher"}};
    for (const auto& c : cases) {
        PrintDocument document;
        document.title = QStringLiteral("Receipt voucher");
        document.subtitle = QString::fromUtf8(c.subtitle);
        runTask(printDocument(controller, document));
        EXPECT_EQ(service->lastName(), QString::fromUtf8(c.jobName));
        // The PDF offered for letter paper is the same, byte for byte, as the A4 one.
        EXPECT_EQ(service->jobs.back().letterPdf, service->lastPdf());
        const PdfReadback pdf = readPdf(service->jobs.back().letterPdf);
        EXPECT_NEAR(pdf.firstPageSize.width(), 595.28, 0.5);
        EXPECT_TRUE(pdf.allText().contains(QStringLiteral("Harrow Estates")));
        EXPECT_TRUE(pdf.allText().contains(QStringLiteral("3001234567")));
        EXPECT_FALSE(pdf.allText().contains(QStringLiteral("null")));
    }
    // Releases the recorder, so that later tests do not print into it.
    platform().printService = nullptr;
}

TEST(DocumentHeader, takesTheFourSettingsAsTextAndMissingOnesAsEmpty) {
    RecordDatabase database;
    // The phone is missing and the address is an empty string, and both give empty text. The
    // footer is a boolean and is written out as "true".
    database.settings = Json{{"business", "Harrow"}, {"address", ""}, {"footer", true}};
    const DocumentHeader header = documentHeader(database);
    EXPECT_EQ(header.businessName, QStringLiteral("Harrow"));
    // Qt treats a null and an empty QString as equal, so either result passes here.
    EXPECT_EQ(header.address, QString());
    EXPECT_EQ(header.phone, QString());
    EXPECT_EQ(header.footerNote, QStringLiteral("true"));
}

} // namespace
