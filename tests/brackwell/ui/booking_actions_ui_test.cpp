#include <QDir>

#include "brackwell/ui/sales_window.h"
#include "morvane_records/record_changes.h"
#include "support/run_task.h"

namespace brackwell::testing {
namespace {

using morvane::testing::runTask;

// A booking of 1,000 in two monthly installments from today, by Ayesha, whom Bilal may take it over from; its
// detail page open.
class BookingActionsPageTest : public SalesWindowTest {
protected:
    void SetUp() override {
        SalesWindowTest::SetUp();
        ASSERT_TRUE(start());
        RecordDatabase& db = data();
        const Record project = insertRecord(db, tables::projects, {{"name", "Green Valley Housing"}});
        const Record unit = insertRecord(db, tables::units, {{"project", toUtf8(project.id)}, {"number", "101"}});
        ayesha = insertRecord(db, tables::clients, {{"name", "Ayesha Malik"}});
        insertRecord(db, tables::clients, {{"name", "Bilal Ahmed"}});
        booking = insertRecord(db, tables::bookings,
                               {{"unit", toUtf8(unit.id)},
                                {"client", toUtf8(ayesha.id)},
                                {"date", toUtf8(isoDateText(today()))},
                                {"price", 1000},
                                {"count", 2},
                                {"frequency", "Monthly"},
                                {"status", "Active"}},
                               QStringLiteral("BK-"));
        runTask(controller()->saveChangedDocuments());
        ASSERT_TRUE(openFirst(tables::bookings));
        page = qobject_cast<RecordDetailScreen*>(top());
    }

    QString dataFolder() const { return morvane::testing::fakeSupportFolder() + QStringLiteral("/larkmoor"); }
    void blockWrite(const QString& table, bool blocked) const {
        const QString path = dataFolder() + "/" + table + ".json.json.tmp";
        ASSERT_TRUE(blocked ? QDir().mkpath(path) : QDir(path).removeRecursively());
    }
    QStringList actionTexts() const {
        QStringList texts;
        for (auto* button : page->findChildren<QPushButton*>())
            if (button->objectName().startsWith("action_")) texts << button->text();
        return texts;
    }
    const Record& stored() const { return *findRecord(data(), tables::bookings, booking.id); }

    Record ayesha, booking;
    QPointer<RecordDetailScreen> page;
};

TEST_F(BookingActionsPageTest, LeavingEitherDialogChangesNothing) {
    const int receipts = int(data().table(tables::payments).size());
    for (const char* action : {"action_0", "action_1"}) {
        ASSERT_TRUE(press(action));
        ASSERT_NE(qobject_cast<RecordFormScreen*>(top()), nullptr) << action;
        QTest::keyClick(top(), Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return top() == page; }, "the dialog to close")) << action;
    }
    EXPECT_EQ(int(data().table(tables::payments).size()), receipts);
    EXPECT_TRUE(data().table(tables::transfers).empty());
    EXPECT_TRUE(data().changed.empty());
    EXPECT_TRUE(printer->jobs.empty());
}

TEST_F(BookingActionsPageTest, TheDialogsAskWithTheirOwnTitlesAndProposals) {
    ASSERT_TRUE(press("action_0"));
    auto* payment = qobject_cast<RecordFormScreen*>(top());
    ASSERT_NE(payment, nullptr);
    EXPECT_EQ(payment->findChild<QLabel*>("pageTitle")->text(), "Receive payment");
    EXPECT_EQ(payment->submitButton()->text(), "Save payment");
    EXPECT_EQ(qobject_cast<QLineEdit*>(payment->editorOf("amount"))->text(), "500");
    EXPECT_EQ(qobject_cast<QComboBox*>(payment->editorOf("method"))->currentData().toString(), "Bank transfer");
    EXPECT_TRUE(qobject_cast<QLineEdit*>(payment->editorOf("ref"))->text().isEmpty());
    EXPECT_EQ(payment->state().formValues["date"], toUtf8(isoDateText(today())));
    QTest::keyClick(top(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return top() == page; }, "the dialog to close"));

    ASSERT_TRUE(press("action_1"));
    auto* transfer = qobject_cast<RecordFormScreen*>(top());
    ASSERT_NE(transfer, nullptr);
    EXPECT_EQ(transfer->findChild<QLabel*>("pageTitle")->text(), "Transfer ownership");
    EXPECT_EQ(transfer->submitButton()->text(), "Transfer");
    EXPECT_TRUE(qobject_cast<ReferenceField*>(transfer->editorOf("to"))->chosenId().isEmpty());
    EXPECT_EQ(transfer->state().formValues["date"], toUtf8(isoDateText(today())));
}

TEST_F(BookingActionsPageTest, TransferToThePresentClientIsRefusedOnThePage) {
    ASSERT_TRUE(press("action_1"));
    ASSERT_TRUE(fillAndSubmit({{"to", "Ayesha Malik"}}));
    ASSERT_TRUE(waitFor([&] { return !messageBars().isEmpty(); }, "the refusal"));
    EXPECT_EQ(messageBars(), QStringList{"Choose a different client as the new owner."});
    EXPECT_TRUE(data().table(tables::transfers).empty());
    EXPECT_EQ(recordText(stored(), fields::client), ayesha.id);
}

TEST_F(BookingActionsPageTest, PayingTheLastAmountCompletesTheBookingAndLeavesOnlyTheTransfer) {
    EXPECT_EQ(actionTexts(), (QStringList{"Receive payment", "Transfer to new owner"}));
    ASSERT_TRUE(press("action_0"));
    ASSERT_TRUE(fillAndSubmit({{"amount", "999.6"}}));
    QString voucher;
    ASSERT_TRUE(printed("Receipt voucher RV-0001", voucher));
    EXPECT_EQ(recordText(stored(), fields::status), "Completed");
    EXPECT_EQ(actionTexts(), QStringList{"Transfer to new owner"});
}

TEST_F(BookingActionsPageTest, AFailedWriteShowsOnThePagePrintsNoVoucherAndIsWrittenByTheNextSave) {
    blockWrite(tables::payments, true);
    ASSERT_TRUE(press("action_0"));
    ASSERT_TRUE(fillAndSubmit({}));
    ASSERT_TRUE(waitFor([&] { return !messageBars().isEmpty(); }, "the failure"));
    EXPECT_TRUE(messageBars().front().contains("cannot ")) << messageBars().front().toStdString();
    QTest::qWait(50);
    EXPECT_TRUE(printer->jobs.empty()) << "a voucher was printed for a receipt that is not on disk";
    // The receipt stays in memory and on the page, and the next save writes it.
    ASSERT_EQ(data().table(tables::payments).size(), 1u);
    EXPECT_EQ(page->childRecordIds(tableByKey(controller()->definition, tables::payments), stored()).size(), 1u);
    blockWrite(tables::payments, false);
    runTask(controller()->saveChangedDocuments());
    QFile document(dataFolder() + "/payments.json.json");
    ASSERT_TRUE(document.open(QIODevice::ReadOnly));
    EXPECT_TRUE(document.readAll().contains("RV-0001"));
}

TEST_F(BookingActionsPageTest, AFailedWriteAfterATransferShowsOnThePageWithoutTheDoneMessage) {
    blockWrite(tables::transfers, true);
    ASSERT_TRUE(press("action_1"));
    ASSERT_TRUE(fillAndSubmit({{"to", "Bilal Ahmed"}}));
    ASSERT_TRUE(waitFor([&] { return !messageBars().isEmpty(); }, "the failure"));
    ASSERT_EQ(messageBars().size(), 1);
    EXPECT_TRUE(messageBars().front().contains("cannot ")) << messageBars().front().toStdString();
    EXPECT_EQ(data().table(tables::transfers).size(), 1u);
    EXPECT_NE(recordText(stored(), fields::client), ayesha.id);
}

} // namespace
} // namespace brackwell::testing
