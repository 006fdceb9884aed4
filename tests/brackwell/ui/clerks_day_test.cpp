// The program's acceptance test: one working day of a clerk, in the real window started through the real entry
// point, from an empty data folder. Only what lies outside the program is a fake: the print service, the URL
// launcher, the secure store and the file dialogs.
#include <QUrl>
#include <QUrlQuery>

#include "brackwell/ui/sales_window.h"

namespace brackwell::testing {
namespace {

using ClerksDay = SalesWindowTest;

TEST_F(ClerksDay, FromAnEmptyFolderToAReceiptATransferAndARestart) {
    ASSERT_TRUE(start());

    // Set up the business: a project, two units, two clients, a booking of twelve monthly installments.
    ASSERT_TRUE(addRecord(tables::projects, {{"name", "Green Valley Housing"}, {"location", "Ring Road"}}));
    ASSERT_TRUE(
        addRecord(tables::units, {{"project", "Green Valley Housing"}, {"number", "101"}, {"price", "120000"}}));
    ASSERT_TRUE(addRecord(tables::units, {{"project", "Green Valley Housing"}, {"number", "102"}, {"price", "90000"}}));
    ASSERT_TRUE(addRecord(tables::clients, {{"name", "Ayesha Malik"}, {"phone", "0300 111 2233"}}));
    ASSERT_TRUE(addRecord(tables::clients, {{"name", "Bilal Ahmed"}, {"phone", "+92 (321) 555-0199"}}));
    ASSERT_TRUE(addRecord(
        tables::bookings,
        {{"unit", "101"}, {"client", "Ayesha Malik"}, {"price", "120000"}, {"count", "12"}, {"frequency", "Monthly"}}));

    // Receive the proposed amount, the first installment, and read the voucher that went to the printer.
    ASSERT_TRUE(openFirst(tables::bookings));
    ASSERT_TRUE(press("action_0")) << "Receive payment";
    auto* dialog = qobject_cast<RecordFormScreen*>(top());
    ASSERT_NE(dialog, nullptr) << "the payment dialog did not open";
    EXPECT_EQ(qobject_cast<QLineEdit*>(dialog->editorOf("amount"))->text(), "10000") << "the proposed amount";
    ASSERT_TRUE(fillAndSubmit({}));
    QString voucher;
    ASSERT_TRUE(printed("Receipt voucher RV-0001", voucher));
    for (const char* expected : {"RV-0001", "Rs 10,000", "Ayesha Malik", "Rs 110,000"})
        EXPECT_TRUE(voucher.contains(expected)) << "the voucher lacks " << expected << ":\n" << voucher.toStdString();

    // The statement of account.
    ASSERT_TRUE(press("document_1")) << "Statement";
    QString statement;
    ASSERT_TRUE(printed("Statement of account BK-0001", statement));
    for (const char* expected : {"Ayesha Malik", "12 × monthly", "RV-0001", "Rs 110,000"})
        EXPECT_TRUE(statement.contains(expected)) << "the statement lacks " << expected;

    // Transfer to the other client; the allotment letter then names the new owner.
    ASSERT_TRUE(press("action_1")) << "Transfer to new owner";
    ASSERT_TRUE(fillAndSubmit({{"to", "Bilal Ahmed"}})) << "the transfer dialog";
    // The message comes once the transfer is on disk, written on the save thread.
    const QString transferred = "Transferred. Print a new allotment letter for the new owner.";
    ASSERT_TRUE(waitFor([&] { return messageBars().contains(transferred); }, "the transfer's message"));
    EXPECT_EQ(messageBars(), QStringList{transferred});
    ASSERT_TRUE(press("document_0")) << "Allotment letter";
    QString letter;
    ASSERT_TRUE(printed("Allotment letter BK-0001", letter));
    EXPECT_TRUE(letter.contains("Bilal Ahmed")) << "the letter does not name the new owner";
    EXPECT_FALSE(letter.contains("Ayesha Malik")) << "the letter still names the old owner";

    // The booking cannot be deleted: its transfer refers to it.
    auto* deleteButton = top()->findChild<QAbstractButton*>("deleteButton");
    ASSERT_NE(deleteButton, nullptr);
    deleteButton->click();
    DeleteConfirmation* confirmation = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (confirmation = openDialog<DeleteConfirmation>()) != nullptr; }, "the confirmation"));
    confirmation->deleteButton()->click();
    ASSERT_TRUE(waitFor([&] { return !messageBars().isEmpty(); }, "the refusal"));
    EXPECT_TRUE(messageBars().front().startsWith("This record is used by 1 other records (transfer "))
        << messageBars().front().toStdString();
    EXPECT_EQ(data().table(tables::bookings).size(), 1u) << "the booking was deleted";

    // The reminder goes to the new owner's phone, digits only.
    ASSERT_TRUE(press("reminderButton"));
    ASSERT_TRUE(waitFor([&] { return !launcher->urls.isEmpty(); }, "the reminder address"));
    const QUrl reminder(launcher->urls.back());
    EXPECT_EQ(reminder.path(), "/923215550199");
    EXPECT_TRUE(QUrlQuery(reminder).queryItemValue("text", QUrl::FullyDecoded).startsWith("Dear Bilal Ahmed, "));

    // Quit and start again from the same folder: everything is still there.
    stop();
    ASSERT_TRUE(start()) << "the restart";
    EXPECT_EQ(data().table(tables::projects).size(), 1u);
    EXPECT_EQ(data().table(tables::units).size(), 2u);
    EXPECT_EQ(data().table(tables::clients).size(), 2u);
    EXPECT_EQ(data().table(tables::transfers).size(), 1u);
    ASSERT_EQ(data().table(tables::payments).size(), 1u);
    const Record receipt = data().recordsOf(tables::payments).front();
    EXPECT_EQ(recordText(receipt, fields::number), "RV-0001");
    EXPECT_EQ(recordNumber(receipt, fields::amount), 10000);
    ASSERT_TRUE(openFirst(tables::bookings)) << "the booking after the restart";
    const Record* booking = findRecord(data(), tables::bookings, qobject_cast<RecordDetailScreen*>(top())->recordId);
    ASSERT_NE(booking, nullptr);
    EXPECT_EQ(clientName(bookingClient(*booking, data())), "Bilal Ahmed");
}

} // namespace
} // namespace brackwell::testing
