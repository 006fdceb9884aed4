/*
 * Prints the three documents that brackwell builds from one sample booking and reads their text
 * back from the PDF. The helper adds the letterhead from the sample's database, runs the
 * asynchronous build to its end and parses the bytes. The test then checks the page counts and
 * texts from the document body, the letterhead and the footer.
 */
#include <gtest/gtest.h>

#include "brackwell/documents.h"
#include "morvane_records/print/print_document.h"
#include "support/pdf_readback.h"
#include "support/print_samples.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

using namespace morvane;
using morvane::testing::runTask;

namespace {

PdfReadback printed(const PrintDocument& document, const RecordDatabase& database) {
    return readPdf(runTask(buildPdfBytes(document, documentHeader(database))));
}

// The three documents of the business, as they come out of the printer.
TEST(ApplicationDocuments, comeOutOnA4WithLetterheadFooterAndEveryLine) {
    // The two numbers come back below as "Installment 36" and "RV-0015", the last of each kind.
    morvane::testing::PrintSample sample = morvane::testing::makePrintSample(36, 15);
    RecordDatabase& db = sample.database;
    const QString clientName = QStringLiteral("محمد عارف قریشی");

    const PdfReadback voucher = printed(brackwell::buildReceiptVoucher(sample.lastReceipt, db), db);
    ASSERT_EQ(voucher.pageCount(), 1);
    for (const QString& expected :
         {QStringLiteral("Harrow & Sons Developers"), QStringLiteral("RECEIPT VOUCHER"), QStringLiteral("RV-0015"),
          clientName, QStringLiteral("Amount received"), QStringLiteral("Received by"), QStringLiteral("Page 1 of 1")})
        EXPECT_TRUE(voucher.allText().contains(expected)) << expected.toStdString();

    const PdfReadback statement = printed(brackwell::buildStatementOfAccount(sample.booking, db), db);
    ASSERT_EQ(statement.pageCount(), 2);
    for (int page = 0; page < 2; ++page) {
        // The statement's table runs over two pages, so its title, column header and page number
        // have to return on the second.
        EXPECT_TRUE(statement.pageTexts[page].contains(QStringLiteral("STATEMENT OF ACCOUNT")));
        EXPECT_TRUE(statement.pageTexts[page].contains(QStringLiteral("Page %1 of 2").arg(page + 1)));
        EXPECT_TRUE(statement.pageTexts[page].contains(QStringLiteral("Due date"))) << page;
    }
    // The last installment and the balance stand on the second page, which shows that the table
    // went on to its end after the break.
    EXPECT_TRUE(statement.pageTexts[1].contains(QStringLiteral("Installment 36")));
    EXPECT_TRUE(statement.pageTexts[1].contains(QStringLiteral("Balance")));

    const PdfReadback letter = printed(brackwell::buildAllotmentLetter(sample.booking, db), db);
    ASSERT_EQ(letter.pageCount(), 1);
    for (const QString& expected :
         {QStringLiteral("ALLOTMENT LETTER"), clientName, QStringLiteral("Authorised signatory"),
          QStringLiteral("Possession will be handed over")})
        EXPECT_TRUE(letter.allText().contains(expected)) << expected.toStdString();
}

} // namespace
