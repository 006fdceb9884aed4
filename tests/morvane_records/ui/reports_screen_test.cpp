/*
 * Drives the reports list and a single report's page through the window fixture, with fakes that
 * record print jobs and saved files. SetUp installs two report definitions and the fakes, then
 * openReport opens the window and clicks through to one report. One test follows a report without
 * rows to its print job and its CSV bytes. The other changes the database while a report is open,
 * then makes the export fail and looks for the message. The definitions have to be in place before
 * the window opens, so tests go through openReport.
 */
#include <QLabel>
#include <QToolButton>

#include "morvane_core/ui/window_fixture.h"
#include "morvane_records/ui/report_screen.h"
#include "morvane_records/ui/reports_screen.h"
#include "support/fake_file_dialogs.h"
#include "support/qt_printers.h"
#include "support/recording_services.h"

namespace morvane::testing {
namespace {

class ReportsScreenTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // A report with no rows and a totals row, and one counting the items.
        ReportDefinition empty{QStringLiteral("Monthly receipts"), QStringLiteral("Money received per month."),
                               [](RecordDatabase&) {
                                   ReportTable table;
                                   table.header = {QStringLiteral("Month"), QStringLiteral("Received")};
                                   // The totals row is set while rows stays empty, which lets the
                                   // page say there is nothing to show and still gives printing
                                   // and export a header and a total.
                                   table.totals = std::vector<Cell>{QStringLiteral("Total"), 0.0};
                                   table.moneyColumns = {1};
                                   return table;
                               }};
        ReportDefinition counted{
            QStringLiteral("Items (all)"), QString(), [](RecordDatabase& database) {
                ReportTable table;
                table.header = {QStringLiteral("Items")};
                // The size is read on each run of the builder, so the cell goes from 0 to 1 once
                // an item is stored. The cast gives the cell the type the test compares with.
                table.rows = {{Cell(static_cast<long long>(database.table(QStringLiteral("items")).size()))}};
                return table;
            }};
        definition.reports = {empty, counted};
        printer = std::make_shared<RecordingPrintService>();
        platform().printService = printer;
        dialogs = installFakeFileDialogs();
    }

    ReportScreen* openReport(std::size_t index) {
        open();
        // The list is found by position, second from the end: with six destinations this selects
        // index 4. A destination added after it would shift that, and the cast below would then
        // give null.
        shell()->selectDestination(int(shell()->navigationDestinations().size()) - 2);
        settle();
        auto* reports = qobject_cast<ReportsScreen*>(shell()->currentScreen());
        EXPECT_NE(reports, nullptr);
        if (!reports) return nullptr;
        EXPECT_EQ(reports->cards().size(), 2u);
        QTest::mouseClick(reports->cards()[index], Qt::LeftButton);
        settle();
        // Null when the click did not lead to a report page, so callers assert on the result
        // before using it.
        return qobject_cast<ReportScreen*>(root->topPage());
    }

    std::shared_ptr<RecordingPrintService> printer;
    std::shared_ptr<FakeFileDialogs> dialogs;
};

TEST_F(ReportsScreenTest, AReportWithoutRowsShowsNothingYetAndPrintsAndExportsItsHeaderAndTotals) {
    ReportScreen* screen = openReport(0);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(), QStringLiteral("Monthly receipts"));
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("reportDescription"))->text(),
              QStringLiteral("Money received per month."));
    auto* nothing = screen->findChild<QLabel*>(QStringLiteral("reportNothing"));
    ASSERT_NE(nothing, nullptr);
    EXPECT_EQ(nothing->text(), QStringLiteral("Nothing to show yet."));

    auto* print = screen->findChild<QToolButton*>(QStringLiteral("printReportButton"));
    EXPECT_EQ(print->toolTip(), QStringLiteral("Print or save PDF"));
    QTest::mouseClick(print, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !printer->jobs.empty(); }, 10000));
    EXPECT_EQ(printer->jobNames(), QStringList{QStringLiteral("Monthly receipts")});
    EXPECT_TRUE(printer->lastPdf().startsWith("%PDF"));

    auto* exportButton = screen->findChild<QToolButton*>(QStringLiteral("exportReportButton"));
    EXPECT_EQ(exportButton->toolTip(), QStringLiteral("Export CSV"));
    QTest::mouseClick(exportButton, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([this] { return dialogs->savedBytes.has_value(); }, 3000));
    // Derived from the title "Monthly receipts": lower case, with a hyphen for the space.
    EXPECT_EQ(dialogs->savedName, QStringLiteral("monthly-receipts.csv"));
    EXPECT_EQ(dialogs->savedBytes->toStdString(), "\xEF\xBB\xBFMonth,Received\nTotal,0.0\n");
}

TEST_F(ReportsScreenTest, TheReportFollowsTheDataAndAFailedExportSaysSo) {
    ReportScreen* screen = openReport(1);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->shownTable().rows[0][0], Cell(0LL));
    putRecord(*controller, QStringLiteral("items"), {{"name", "Plot 7"}});
    save();
    // The page is not reopened here, so the new count shows that an open report rebuilds its table
    // when data is saved.
    EXPECT_EQ(screen->shownTable().rows[0][0], Cell(1LL));
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("reportNothing")), nullptr);

    // A file that cannot be written is not a saved export.
    class FailingDialogs : public FakeFileDialogs {
        QCoro::Task<std::optional<QString>> saveFile(QString, QByteArray) override {
            throw UserError(QStringLiteral("The file could not be saved."));
            // Never reached, but its presence makes this function a coroutine, so the exception is
            // kept in the task and surfaces where the task is awaited instead of at the call.
            co_return std::nullopt;
        }
    };
    platform().fileDialogs = std::make_shared<FailingDialogs>();
    screen->exportCsv();
    settle();
    QString shown;
    // Hidden labels of that name are skipped. With no visible one, shown stays empty and the
    // comparison fails.
    for (auto* label : window->findChildren<QLabel*>(QStringLiteral("messageBarText")))
        if (label->isVisible()) shown = label->text();
    EXPECT_EQ(shown, QStringLiteral("The file could not be saved."));
}

} // namespace
} // namespace morvane::testing
