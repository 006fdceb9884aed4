/*
 * Drives the two actions of a booking's detail page, payment and transfer, and the choice of a
 * unit on its edit form. The fixture starts the application, inserts and saves the records, and
 * opens the page. A test presses a button by its object name, works the form that comes on top,
 * and compares what is left on the page, in the database, at the fake printer or on disk. A
 * submitted form closes before the outcome of its action is known, so the tests wait for a message
 * or a print job before they check anything else.
 */
#include <QCompleter>
#include <QDir>
#include <QListView>
#include <QPainter>
#include <QScrollBar>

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
    // The base class puts the fakes in place before start(), and records can be inserted only once
    // start() has a loaded controller. Project, unit and client come before the booking because
    // each later record stores the id of an earlier one.
    void SetUp() override {
        SalesWindowTest::SetUp();
        ASSERT_TRUE(start());
        RecordDatabase& db = data();
        const Record project = insertRecord(db, tables::projects, {{"name", "Green Valley Housing"}});
        const Record unit = insertRecord(db, tables::units, {{"project", toUtf8(project.id)}, {"number", "101"}});
        ayesha = insertRecord(db, tables::clients, {{"name", "Ayesha Malik"}});
        insertRecord(db, tables::clients, {{"name", "Bilal Ahmed"}});
        // A price of 1000 over a count of 2 makes installments of 500, the amount that the payment
        // dialog is expected to propose.
        booking = insertRecord(db, tables::bookings,
                               {{"unit", toUtf8(unit.id)},
                                {"client", toUtf8(ayesha.id)},
                                {"date", toUtf8(isoDateText(today()))},
                                {"price", 1000},
                                {"count", 2},
                                {"frequency", "Monthly"},
                                {"status", "Active"}},
                               QStringLiteral("BK-"));
        // Saving here leaves the database with no pending changes, so a test can tell from
        // `changed` whether it altered anything itself.
        runTask(controller()->saveChangedDocuments());
        ASSERT_TRUE(openFirst(tables::bookings));
        page = qobject_cast<RecordDetailScreen*>(top());
    }

    QString dataFolder() const { return morvane::testing::fakeSupportFolder() + QStringLiteral("/larkmoor"); }
    // Makes saving a table fail by putting a directory where its temporary file belongs, since a
    // directory cannot be opened as a file. For payments that is payments.json.json.tmp beside
    // payments.json.json. Unblocking removes the directory, after which the same save can succeed.
    void blockWrite(const QString& table, bool blocked) const {
        const QString path = dataFolder() + "/" + table + ".json.json.tmp";
        ASSERT_TRUE(blocked ? QDir().mkpath(path) : QDir(path).removeRecursively());
    }
    // Gathers the buttons whose object names begin with "action_", in the order of the page's
    // children. Tests compare the whole list, so an added, missing or reordered action shows up.
    QStringList actionTexts() const {
        QStringList texts;
        for (auto* button : page->findChildren<QPushButton*>())
            if (button->objectName().startsWith("action_")) texts << button->text();
        return texts;
    }
    // Looks the booking up afresh at each call, because `booking` is a copy from SetUp() and keeps
    // its old values. The result is dereferenced, so the booking must still be in the table.
    const Record& stored() const { return *findRecord(data(), tables::bookings, booking.id); }

    Record ayesha, booking;
    // Becomes null if the page is destroyed, so waiting for `top() == page` also proves that the
    // same page is back and not a new one.
    QPointer<RecordDetailScreen> page;
};

TEST_F(BookingActionsPageTest, LeavingEitherDialogChangesNothing) {
    // Counted before any dialog opens, to compare with the count after both were left.
    const int receipts = int(data().table(tables::payments).size());
    for (const char* action : {"action_0", "action_1"}) {
        ASSERT_TRUE(press(action));
        ASSERT_NE(qobject_cast<RecordFormScreen*>(top()), nullptr) << action;
        QTest::keyClick(top(), Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return top() == page; }, "the dialog to close")) << action;
    }
    EXPECT_EQ(int(data().table(tables::payments).size()), receipts);
    EXPECT_TRUE(data().table(tables::transfers).empty());
    // Holds only because SetUp() saved its own records; any field written by a cancelled dialog
    // would appear here.
    EXPECT_TRUE(data().changed.empty());
    EXPECT_TRUE(printer->jobs.empty());
}

TEST_F(BookingActionsPageTest, TheDialogsAskWithTheirOwnTitlesAndProposals) {
    ASSERT_TRUE(press("action_0"));
    auto* payment = qobject_cast<RecordFormScreen*>(top());
    ASSERT_NE(payment, nullptr);
    EXPECT_EQ(payment->findChild<QLabel*>("pageTitle")->text(), "Receive payment");
    EXPECT_EQ(payment->submitButton()->text(), "Save payment");
    // The first of two installments: 1000 / 2 = 500.
    EXPECT_EQ(qobject_cast<QLineEdit*>(payment->editorOf("amount"))->text(), "500");
    EXPECT_EQ(qobject_cast<QComboBox*>(payment->editorOf("method"))->currentData().toString(), "Bank transfer");
    EXPECT_TRUE(qobject_cast<QLineEdit*>(payment->editorOf("ref"))->text().isEmpty());
    // The date is compared as the form's stored ISO text, so the way the editor displays it does
    // not matter.
    EXPECT_EQ(payment->state().formValues["date"], toUtf8(isoDateText(today())));
    // The payment form has to close first, since press() searches only the page on top and
    // "action_1" is on the booking's page.
    QTest::keyClick(top(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return top() == page; }, "the dialog to close"));

    ASSERT_TRUE(press("action_1"));
    auto* transfer = qobject_cast<RecordFormScreen*>(top());
    ASSERT_NE(transfer, nullptr);
    EXPECT_EQ(transfer->findChild<QLabel*>("pageTitle")->text(), "Transfer ownership");
    EXPECT_EQ(transfer->submitButton()->text(), "Transfer");
    // The new owner starts empty: unlike the amount and the date, it has no proposal.
    EXPECT_TRUE(qobject_cast<ReferenceField*>(transfer->editorOf("to"))->chosenId().isEmpty());
    EXPECT_EQ(transfer->state().formValues["date"], toUtf8(isoDateText(today())));
}

TEST_F(BookingActionsPageTest, TransferToThePresentClientIsRefusedOnThePage) {
    ASSERT_TRUE(press("action_1"));
    // The form accepts the present client and closes; the rule is applied afterwards, so the
    // refusal arrives as a message on the booking's page and not beside the field.
    ASSERT_TRUE(fillAndSubmit({{"to", "Ayesha Malik"}}));
    ASSERT_TRUE(waitFor([&] { return !messageBars().isEmpty(); }, "the refusal"));
    EXPECT_EQ(messageBars(), QStringList{"Choose a different client as the new owner."});
    EXPECT_TRUE(data().table(tables::transfers).empty());
    EXPECT_EQ(recordText(stored(), fields::client), ayesha.id);
}

TEST_F(BookingActionsPageTest, PayingTheLastAmountCompletesTheBookingAndLeavesOnlyTheTransfer) {
    EXPECT_EQ(actionTexts(), (QStringList{"Receive payment", "Transfer to new owner"}));
    ASSERT_TRUE(press("action_0"));
    // Paying 999.6 of 1000 leaves 0.4, and the booking is expected to count as completed all the
    // same. The amount also replaces the proposed 500, so one receipt settles both installments.
    ASSERT_TRUE(fillAndSubmit({{"amount", "999.6"}}));
    QString voucher;
    ASSERT_TRUE(printed("Receipt voucher RV-0001", voucher));
    EXPECT_EQ(recordText(stored(), fields::status), "Completed");
    EXPECT_EQ(actionTexts(), QStringList{"Transfer to new owner"});
}

TEST_F(BookingActionsPageTest, AFailedWriteShowsOnThePagePrintsNoVoucherAndIsWrittenByTheNextSave) {
    // Blocked before the payment is submitted, so the first attempt to save the receipt already
    // fails.
    blockWrite(tables::payments, true);
    ASSERT_TRUE(press("action_0"));
    ASSERT_TRUE(fillAndSubmit({}));
    ASSERT_TRUE(waitFor([&] { return !messageBars().isEmpty(); }, "the failure"));
    EXPECT_TRUE(messageBars().front().contains("cannot ")) << messageBars().front().toStdString();
    // A job that must not come cannot be waited for, so a late one gets 50 ms to arrive before the
    // list is checked.
    QTest::qWait(50);
    EXPECT_TRUE(printer->jobs.empty()) << "a voucher was printed for a receipt that is not on disk";
    // The receipt stays in memory and on the page, and the next save writes it.
    ASSERT_EQ(data().table(tables::payments).size(), 1u);
    EXPECT_EQ(page->childRecordIds(tableByKey(controller()->definition, tables::payments), stored()).size(), 1u);
    // With the path free again, a plain save must pick up the receipt without it being entered a
    // second time, so the table has to have stayed marked as changed after the failure.
    blockWrite(tables::payments, false);
    runTask(controller()->saveChangedDocuments());
    // Read straight from disk, because the database in memory held the receipt all along and would
    // prove nothing.
    QFile document(dataFolder() + "/payments.json.json");
    ASSERT_TRUE(document.open(QIODevice::ReadOnly));
    EXPECT_TRUE(document.readAll().contains("RV-0001"));
}

TEST_F(BookingActionsPageTest, AFailedWriteAfterATransferShowsOnThePageWithoutTheDoneMessage) {
    blockWrite(tables::transfers, true);
    ASSERT_TRUE(press("action_1"));
    ASSERT_TRUE(fillAndSubmit({{"to", "Bilal Ahmed"}}));
    ASSERT_TRUE(waitFor([&] { return !messageBars().isEmpty(); }, "the failure"));
    // Exactly one message: the failure must not be joined by the one that reports a finished
    // transfer.
    ASSERT_EQ(messageBars().size(), 1);
    EXPECT_TRUE(messageBars().front().contains("cannot ")) << messageBars().front().toStdString();
    EXPECT_EQ(data().table(tables::transfers).size(), 1u);
    // The booking has changed hands in memory although the transfer did not reach the disk.
    EXPECT_NE(recordText(stored(), fields::client), ayesha.id);
}

TEST_F(BookingActionsPageTest, EnterOnTheActionOpensTheDialogWhoseProposedAmountTypingReplaces) {
    auto* receive = page->findChild<QPushButton*>("action_0");
    receive->setFocus(Qt::TabFocusReason);
    QTest::keyClick(receive, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return qobject_cast<RecordFormScreen*>(top()); }, "the payment dialog"));
    // Taken from the focus and not from the form, to show that the amount is ready for typing
    // without a click.
    auto* amount = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_EQ(amount, qobject_cast<RecordFormScreen*>(top())->editorOf("amount"));
    // The whole proposal must be selected: typing 6 then gives "6", where a mere cursor at the end
    // would give "5006".
    EXPECT_EQ(amount->selectedText(), "500");
    QTest::keyClicks(amount, "6");
    EXPECT_EQ(amount->text(), "6");
}

TEST_F(BookingActionsPageTest, UnitsOfTheSameNumberAreToldApartByTheirProject) {
    RecordDatabase& db = data();
    // The second project repeats number 101 and adds 102, so the list has one ambiguous title and
    // one unique title.
    const Record sky = insertRecord(db, tables::projects, {{"name", "Sky Towers"}});
    const Record skyUnit = insertRecord(db, tables::units, {{"project", toUtf8(sky.id)}, {"number", "101"}});
    insertRecord(db, tables::units, {{"project", toUtf8(sky.id)}, {"number", "102"}});
    runTask(controller()->saveChangedDocuments());
    ASSERT_TRUE(press("editButton"));
    auto* form = qobject_cast<RecordFormScreen*>(top());
    ASSERT_NE(form, nullptr);
    auto* unit = qobject_cast<ReferenceField*>(form->editorOf(fields::unit));
    QStringList shown;
    for (const auto& entry : unit->entries()->entries())
        shown << entry.title + " | " + entry.detail;
    // The detail is filled only for titles that occur more than once: both 101 entries name their
    // project, while 102 leaves it empty.
    EXPECT_EQ(shown, (QStringList{"101 | Green Valley Housing", "101 | Sky Towers", "102 | "}));
    EXPECT_EQ(unit->entries()->index(1).data(Qt::ToolTipRole).toString(), "101 \u00B7 Sky Towers");
    // The list paints the distinction at the far end of the entry; an entry of its own title has nothing there.
    const auto farEndInk = [&](int row) {
        // Paints one row with the popup's own delegate and counts the pixels that are not white in
        // the right half, x from 180 to 359. The image must be filled first, since a new QImage
        // has undefined content.
        QImage image(360, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // The delegate is called outside a view, so the rectangle, widget, font, palette and state
        // that a view would supply are set by hand.
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.widget = unit->popupList();
        option.font = unit->popupList()->font();
        option.palette = unit->popupList()->palette();
        option.state = QStyle::State_Enabled;
        unit->popupList()->itemDelegate()->paint(&painter, option, unit->entries()->index(row));
        painter.end();
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = image.width() / 2; x < image.width(); ++x)
                ink += image.pixel(x, y) != qRgb(255, 255, 255);
        return ink;
    };
    EXPECT_GT(farEndInk(1), 0);
    EXPECT_EQ(farEndInk(2), 0);

    // The choice is the record itself; its box shows its title.
    emit unit->completion()->activated(unit->completion()->completionModel()->index(1, 0));
    EXPECT_EQ(unit->chosenId(), skyUnit.id);
    EXPECT_EQ(unit->text(), "101");

    // A list of one suggestion fits it, without a scroll bar.
    unit->setFocus(Qt::TabFocusReason);
    // Drops the 101 chosen above, so that "102" is all the field holds and matches one of the
    // three entries.
    unit->clear();
    QTest::keyClicks(unit, "102");
    settle();
    ASSERT_TRUE(unit->popupList()->isVisible());
    EXPECT_EQ(unit->completion()->completionCount(), 1);
    EXPECT_FALSE(unit->popupList()->verticalScrollBar()->isVisible());
}

} // namespace
} // namespace brackwell::testing
