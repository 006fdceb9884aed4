// The sales business in the real window: what the settings screen stores reaches its printed documents and its
// dashboard, and each of its reports opens, prints and exports.
#include <QAbstractButton>
#include <QLabel>
#include <QToolButton>

#include "brackwell/definition.h"
#include "brackwell/documents.h"
#include "brackwell/sales_fields.h"
#include "morvane_core/ui/floating_label_field.h"
#include "morvane_core/ui/settings_screen.h"
#include "morvane_core/ui/window_fixture.h"
#include "morvane_records/backup.h"
#include "morvane_records/print/print_document.h"
#include "morvane_records/ui/dashboard_screen.h"
#include "morvane_records/ui/report_screen.h"
#include "morvane_records/ui/reports_screen.h"
#include "support/fake_file_dialogs.h"
#include "support/pdf_readback.h"
#include "support/recording_services.h"

namespace morvane::testing {
namespace {

class SalesScreensTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        installSettingsScreen({runBackupAction, runRestoreAction});
        // The definition, the print service and the dialogs are all set before the window opens,
        // so nothing in it starts out with the defaults from the base fixture.
        definition = brackwell::appDefinition();
        printer = std::make_shared<RecordingPrintService>();
        platform().printService = printer;
        dialogs = installFakeFileDialogs();
        open(1280, 900);
        // Waits for the sample records, since the tests need at least one payment to print and
        // figures to show.
        runTask(controller->addSampleData());
        settle();
    }

    // Counts from the end, so screens added earlier in the navigation do not matter: with 6
    // destinations, 1 selects index 5 (the settings) and 2 selects index 4 (the reports). The
    // value must be at least 1.
    void select(int fromTheEnd) {
        shell()->selectDestination(int(shell()->navigationDestinations().size()) - fromTheEnd);
        settle();
    }
    QString messageBar() const {
        QString text;
        // Labels of hidden bars can still be children of the window, so only visible ones count.
        // If several are visible the last found wins; with none the result is empty.
        for (auto* label : window->findChildren<QLabel*>(QStringLiteral("messageBarText")))
            if (label->isVisible()) text = label->text();
        return text;
    }
    void pressSave() {
        QTest::mouseClick(find<QAbstractButton>(QStringLiteral("saveSettingsButton")), Qt::LeftButton);
        // Waits up to 3 seconds for the confirmation while events keep running, so the settings
        // are stored before the test goes on to use them.
        EXPECT_TRUE(QTest::qWaitFor([this] { return messageBar() == QLatin1String("Saved."); }, 3000));
    }

    std::shared_ptr<RecordingPrintService> printer;
    std::shared_ptr<FakeFileDialogs> dialogs;
};

TEST_F(SalesScreensTest, SavedDetailsHeadAPrintedReceiptAndDecimalsShowOnTheDashboard) {
    select(1);
    find<FloatingLabelField>(QStringLiteral("field_business"))->setText(QStringLiteral("Harbour View Estates"));
    find<FloatingLabelField>(QStringLiteral("field_phone"))->setText(QStringLiteral("+92 300 7654321"));
    // One click flips the switch, so this relies on decimals being off to begin with.
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("decimalsSwitch")), Qt::LeftButton);
    pressSave();

    const auto& payments = controller->database.table(brackwell::tables::payments);
    ASSERT_FALSE(payments.empty());
    // Copied out of the list, so the voucher is built from a record that stays valid whatever
    // happens to that list.
    const Record receipt = payments.records().front();
    runTask(printDocument(*controller, brackwell::buildReceiptVoucher(receipt, controller->database)));
    ASSERT_EQ(printer->jobs.size(), 1u);
    const QString printed = readPdf(printer->lastPdf()).allText();
    // Case is ignored because a heading may be printed in capitals; the phone number below has to
    // match exactly.
    EXPECT_TRUE(printed.contains(QStringLiteral("Harbour View Estates"), Qt::CaseInsensitive))
        << printed.left(300).toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("+92 300 7654321")));

    shell()->selectDestination(0);
    settle();
    QStringList values;
    for (auto* tile : window->findChildren<DashboardTileView*>())
        values << tile->tile().value;
    // One tile showing a whole amount with decimals is enough. The bar between values keeps the
    // end of one and the start of the next from forming a false match.
    EXPECT_TRUE(values.join(u'|').contains(QStringLiteral(".00"))) << values.join(u'|').toStdString();
}

TEST_F(SalesScreensTest, EachReportOpensPrintsUnderItsTitleAndExportsItsHeader) {
    for (const ReportDefinition& report : definition.reports) {
        SCOPED_TRACE(report.title.toStdString());
        // Each round starts again from the reports screen and looks its card up by title, so the
        // order of the cards is free to differ from the definition's.
        select(2);
        auto* reports = qobject_cast<ReportsScreen*>(shell()->currentScreen());
        ASSERT_NE(reports, nullptr);
        auto card = std::find_if(reports->cards().begin(), reports->cards().end(),
                                 [&](ReportCard* shown) { return shown->report.title == report.title; });
        ASSERT_NE(card, reports->cards().end());
        QTest::mouseClick(*card, Qt::LeftButton);
        settle();
        auto* screen = qobject_cast<ReportScreen*>(root->topPage());
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(), report.title);

        // Cleared so that the wait below ends on this report's job. With the last round's job left
        // in, the wait would end at once and the list of names would hold two titles.
        printer->jobs.clear();
        QTest::mouseClick(screen->findChild<QToolButton*>(QStringLiteral("printReportButton")), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !printer->jobs.empty(); }, 10000));
        EXPECT_EQ(printer->jobNames(), QStringList{report.title});
        const PdfReadback pdf = readPdf(printer->lastPdf());
        EXPECT_TRUE(pdf.loaded);
        EXPECT_TRUE(pdf.allText().contains(screen->shownTable().header.front(), Qt::CaseInsensitive));

        // Emptied for the same reason: a value left from the report before would pass for this
        // export.
        dialogs->savedBytes.reset();
        QTest::mouseClick(screen->findChild<QToolButton*>(QStringLiteral("exportReportButton")), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([this] { return dialogs->savedBytes.has_value(); }, 3000));
        // The wait above only records a failure and carries on, so this stops the test before the
        // missing bytes are dereferenced.
        ASSERT_TRUE(dialogs->savedBytes);
        EXPECT_TRUE(dialogs->savedName.value_or(QString()).endsWith(QLatin1String(".csv")));
        // The file must open with the three-byte UTF-8 byte order mark, by which spreadsheet
        // programs recognise the encoding, followed directly by the first column's header without
        // a quote before it.
        EXPECT_TRUE(dialogs->savedBytes->startsWith("\xEF\xBB\xBF" + screen->shownTable().header.front().toUtf8()))
            << dialogs->savedBytes->left(80).toStdString();
        // Closes the report page so the next round finds the reports screen uncovered and its own
        // report as the top page.
        root->closePage(screen);
        settle();
    }
}

} // namespace
} // namespace morvane::testing
