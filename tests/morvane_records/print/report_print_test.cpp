/*
 * Checks the path a report takes to paper: a ReportTable becomes a PrintTable of formatted texts,
 * then a PrintDocument, then a PDF handed to the print service. The tests feed hand-built tables
 * to a controller and compare the texts, the right-aligned columns and the words read back from
 * the PDF. Settings live in the controller, but the translator, clock and print service are
 * global, so the fixture resets them after each test.
 */
#include <gtest/gtest.h>

#include "morvane_core/app_controller.h"
#include "morvane_core/platform.h"
#include "morvane_core/translation.h"
#include "morvane_records/report_print.h"
#include "support/fake_platform.h"
#include "support/pdf_readback.h"
#include "support/qt_printers.h"
#include "support/recording_services.h"
#include "support/run_task.h"

using namespace morvane;
using morvane::testing::runTask;

namespace {

class ReportPrint : public ::testing::Test {
protected:
    void SetUp() override {
        controller.database.settings = Json{{"currency", "Rs"}, {"decimals", 2}};
        // Cell texts follow the interface language; headings never do.
        setGlobalTranslator([](const QString& text, const TranslationParams&) {
            // "Status" is translated too, so a heading wrongly sent through the translator would
            // come out as "Pagado" and fail the comparisons.
            return text == QStringLiteral("Paid") || text == QStringLiteral("Status") ? QStringLiteral("Pagado") : text;
        });
    }
    void TearDown() override {
        setGlobalTranslator(nullptr);
        morvane::platform().clock = morvane::systemClockMicros;
        platform().printService = nullptr;
    }

    const AppDefinition definition = [] {
        AppDefinition d;
        d.slug = QStringLiteral("larkmoor");
        return d;
    }();
    // Must stay below definition: members are initialised in declaration order, and the controller
    // is built from it.
    AppController controller{definition};
};

TEST_F(ReportPrint, cellsAreTheScreensFormattedTextsCutOrPaddedToTheHeadings) {
    ReportTable table;
    table.header = {QStringLiteral("Status"), QStringLiteral("Due"), QStringLiteral("Amount"), QStringLiteral("Count")};
    // Columns count from 0, so only "Amount" is money: the same 1500.0 prints as "Rs 1,500.00"
    // there and as "1,500" under "Count".
    table.moneyColumns = {2};
    // With four headings, the first row loses its fifth cell and the second gains three empty
    // ones; a monostate cell prints as empty text.
    table.rows = {
        {QStringLiteral("Paid"), QDate(2024, 3, 5), 1500.0, 1500.0, QStringLiteral("beyond the headings")},
        {QStringLiteral("Due")},
        {QStringLiteral("Mixed"), QStringLiteral("text"), std::monostate{}, QStringLiteral("7")},
    };
    table.totals = std::vector<Cell>{QStringLiteral("Total"), std::monostate{}, 1500.5};

    const PrintTable printed = reportToPrintTable(controller, table);
    EXPECT_FALSE(printed.title.has_value());
    EXPECT_EQ(printed.header, table.header);
    // ASSERT ends the test here on a wrong count, before the rows are indexed.
    ASSERT_EQ(printed.rows.size(), 3);
    EXPECT_EQ(printed.rows[0], (QStringList{QStringLiteral("Pagado"), QStringLiteral("05 Mar 2024"),
                                            QStringLiteral("Rs 1,500.00"), QStringLiteral("1,500")}));
    EXPECT_EQ(printed.rows[1], (QStringList{QStringLiteral("Due"), QString(), QString(), QString()}));
    EXPECT_EQ(printed.rows[2],
              (QStringList{QStringLiteral("Mixed"), QStringLiteral("text"), QString(), QStringLiteral("7")}));
    ASSERT_TRUE(printed.totals.has_value());
    EXPECT_EQ(*printed.totals,
              (QStringList{QStringLiteral("Total"), QString(), QStringLiteral("Rs 1,500.50"), QString()}));
    // A number in one row makes a column numeric, whatever the other rows hold; the totals row does not count.
    EXPECT_EQ(printed.rightAligned, (QSet<int>{2, 3}));
}

TEST_F(ReportPrint, aReportWithoutRowsPrintsItsHeaderAndTotals) {
    ReportTable table;
    table.header = {QStringLiteral("Month"), QStringLiteral("Received")};
    // Column 1 is not a money column, so 0.0 prints as a plain "0".
    table.totals = std::vector<Cell>{QStringLiteral("Total"), 0.0};
    const PrintTable printed = reportToPrintTable(controller, table);
    EXPECT_TRUE(printed.rows.isEmpty());
    EXPECT_EQ(printed.totals, (QStringList{QStringLiteral("Total"), QStringLiteral("0")}));
    EXPECT_TRUE(printed.rightAligned.isEmpty());
    table.totals.reset();
    EXPECT_FALSE(reportToPrintTable(controller, table).totals.has_value());
}

TEST_F(ReportPrint, printsUnderItsEnglishTitleAloneDatedTodayWithoutANumberLine) {
    // Fixes today's date; the table holds no date, so "05 Mar 2024" in the PDF can only be the
    // print date.
    morvane::testing::setTestToday(QDate(2024, 3, 5));
    auto service = std::make_shared<morvane::testing::RecordingPrintService>();
    platform().printService = service;
    ReportDefinition report;
    report.title = QStringLiteral("Monthly receipts");
    ReportTable table;
    table.header = {QStringLiteral("Status"), QStringLiteral("Amount")};
    table.rows = {{QStringLiteral("Paid"), 10.0}};

    const PrintDocument document = reportDocument(controller, report, table);
    EXPECT_EQ(document.subtitle, QString());
    EXPECT_TRUE(document.infoRows.empty() && document.totals.empty() && document.signatures.isEmpty());
    EXPECT_EQ(document.note, QString());

    runTask(printReport(controller, report, table));
    // The print job keeps the title's own case, while the page shows it in capitals.
    EXPECT_EQ(service->lastName(), QStringLiteral("Monthly receipts"));
    const QString text = readPdf(service->lastPdf()).allText();
    EXPECT_TRUE(text.contains(QStringLiteral("MONTHLY RECEIPTS")));
    EXPECT_TRUE(text.contains(QStringLiteral("05 Mar 2024")));
    EXPECT_TRUE(text.contains(QStringLiteral("Status"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Pagado")));
}

} // namespace
