/*
 * Opens detail pages of single records and checks their cells, header buttons, actions, child
 * tables, editing and deletion. The usual path is open(), putting records into the database,
 * save(), then openDetail() and a look at widgets found by object name. Records in memory,
 * documents on disk and the page can differ after a failed write, so the deletion tests check them
 * separately. Writes end on another thread, hence the waits for a message bar or a page change
 * before such checks.
 */
#include <QListView>
#include <QToolButton>
#include <qcoro/qcorotimer.h>

#include "morvane_records/ui/delete_confirmation.h"
#include "morvane_records/ui/empty_state_view.h"
#include "morvane_records/ui/record_list_screen.h"
#include "morvane_records/ui/record_rows_view.h"
#include "morvane_records/ui/record_screens_fixture.h"

namespace morvane::testing {
namespace {

class RecordDetailScreenTest : public RecordScreensTest {
protected:
    // label: value of every detail cell of a card, in order.
    QStringList cells(RecordDetailScreen* page, const QString& cardName) {
        QStringList texts;
        auto* card = page->findChild<QWidget*>(cardName);
        // A missing card gives an empty list, so the comparison fails with a readable difference
        // instead of a crash.
        if (!card) return texts;
        for (auto* cell : card->findChildren<QWidget*>(QStringLiteral("detailCell")))
            texts << cell->findChild<QLabel*>(QStringLiteral("cellLabel"))->text() + ": " +
                         cell->findChild<QLabel*>(QStringLiteral("cellValue"))->text();
        return texts;
    }

    // The detailButtons row has to exist even when no action is shown; it then gives an empty
    // list.
    QStringList buttons(RecordDetailScreen* page) {
        QStringList texts;
        for (auto* button : page->findChild<QWidget*>(QStringLiteral("detailButtons"))->findChildren<QPushButton*>())
            texts << button->text();
        return texts;
    }

    // Presses the first action button. Tests set actionRun beforehand to decide what it does.
    void pressAction(RecordDetailScreen* page) {
        page->findChild<QPushButton*>(QStringLiteral("action_0"))->click();
        settle();
    }

    // Presses "Delete" in the header and answers the confirmation.
    void deleteAnswering(RecordDetailScreen* page, bool yes) {
        page->findChild<QToolButton*>(QStringLiteral("deleteButton"))->click();
        auto* dialog = waitForDialog<DeleteConfirmation>();
        // ASSERT leaves this helper and not the test that called it, so the caller's own checks
        // still run and have to notice that nothing was deleted.
        ASSERT_NE(dialog, nullptr);
        (yes ? dialog->deleteButton() : dialog->cancelButton())->click();
        // After a "no" there is no event to wait for, so these rounds are all the time an unwanted
        // deletion gets to show itself.
        for (int i = 0; i < 5; ++i) {
            settle();
            QTest::qWait(5);
        }
        // A deletion's documents are written on the save thread: until the page closed or said why not.
        const QWidget* shown = page;
        // The page may be destroyed by now, so shown is compared as an address and not used. The
        // outcome of the wait is dropped because the caller checks what it expects: a closed page
        // or a message.
        if (yes)
            (void)QTest::qWaitFor([&] { return root->topPage() != shown || !visibleMessageBars().isEmpty(); }, 3000);
    }
};

TEST_F(RecordDetailScreenTest, CellsNumberFirstDashForEmptyAndColumnCard) {
    open();
    const Record item = putRecord(*controller, "items", {{"name", "Alpha plot"}, {"status", "Open"}});
    // No record has the id "gone", and no number is set here although the page is expected to show
    // OR-0001.
    const Record order = putRecord(*controller, "orders", {{"amount", 1500}, {"item", "gone"}});
    save();

    RecordDetailScreen* detail = openDetail(order);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(pageTitle(), QStringLiteral("Order \u00B7 OR-0001"));
    // A reference to a record that no longer exists shows as empty.
    EXPECT_EQ(cells(detail, "detailCard"),
              (QStringList{"Number: OR-0001", "Amount: Rs 1,500", QStringLiteral("Item: \u2014")}));
    EXPECT_EQ(cells(detail, "columnCard"), QStringList{"Total: Rs 1,500"});
    closePage(detail);
    settle();

    detail = openDetail(item);
    // Fields that were not set keep their cell and their place in the order, with a dash for the
    // value.
    EXPECT_EQ(cells(detail, "detailCard"),
              (QStringList{"Name: Alpha plot", "Status: Open", QStringLiteral("Kind: \u2014"),
                           QStringLiteral("Note: \u2014"), QStringLiteral("Phone: \u2014")}));
    // A table with nothing to put into the column card gets no card at all, rather than an empty
    // one.
    EXPECT_EQ(detail->findChild<QWidget*>(QStringLiteral("columnCard")), nullptr);
}

TEST_F(RecordDetailScreenTest, TurnsIntoDeletedWhenTheRecordGoes) {
    open();
    const Record item = putRecord(*controller, "items", {{"name", "Alpha plot"}});
    save();
    RecordDetailScreen* detail = openDetail(item);
    // Removed behind the back of the open page, as another screen could do it. The page has to
    // stay in place and change what it shows.
    controller->database.removeRecord(item);
    save();
    EXPECT_TRUE(detail->showsDeleted());
    EXPECT_EQ(pageTitle(), QString());
    // The header buttons are hidden, not destroyed, so they can still be found here.
    EXPECT_FALSE(detail->findChild<QToolButton*>(QStringLiteral("editButton"))->isVisible());
    EXPECT_FALSE(detail->findChild<QToolButton*>(QStringLiteral("deleteButton"))->isVisible());
    auto* empty = detail->findChild<EmptyStateView*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->findChild<QLabel*>(QStringLiteral("emptyTitle"))->text(), QStringLiteral("Deleted"));
}

TEST_F(RecordDetailScreenTest, ReminderButtonNeedsSevenDigits) {
    open();
    // What counts is the digits, not the length: "+1 (555) 12" has 1 + 3 + 2 = 6 and gets no
    // button, "+1 (555) 123" has 7 and gets one. Letters count for nothing, so "abc-defg-hij" is
    // treated like an empty phone.
    const struct {
        const char* phone;
        bool shown;
    } cases[] = {{"+1 (555) 12", false}, {"+1 (555) 123", true}, {"", false}, {"abc-defg-hij", false}};
    for (const auto& c : cases) {
        const Record item = putRecord(*controller, "items", {{"name", "A"}, {"phone", c.phone}});
        save();
        RecordDetailScreen* detail = openDetail(item);
        // Without enough digits the button is not created, so the test asks whether it exists and
        // not whether it is visible.
        EXPECT_EQ(detail->findChild<QPushButton*>(QStringLiteral("reminderButton")) != nullptr, c.shown) << c.phone;
        closePage(detail);
        settle();
    }
}

TEST_F(RecordDetailScreenTest, ActionsFollowTheirShownTestAtEveryRebuild) {
    open();
    Record item = putRecord(*controller, "items", {{"name", "A"}, {"status", "Open"}});
    save();
    RecordDetailScreen* detail = openDetail(item);
    EXPECT_EQ(buttons(detail), QStringList{"Close"});
    // item is the test's own copy; the stored record changes when the copy is put back under the
    // same id. The page stays open throughout, so the button has to go without reopening it.
    item.values["status"] = "Closed";
    controller->database.putRecord(item);
    save();
    EXPECT_TRUE(buttons(detail).isEmpty());
    // The row stays even when empty.
    EXPECT_NE(detail->findChild<QWidget*>(QStringLiteral("detailButtons")), nullptr);
}

TEST_F(RecordDetailScreenTest, ActionFailuresShowInTheMessageBarWhileThePageIsOpen) {
    open();
    const Record item = putRecord(*controller, "items", {{"name", "A"}, {"status", "Open"}});
    save();
    RecordDetailScreen* detail = openDetail(item);

    actionRun = [](ActionContext) -> QCoro::Task<void> {
        throw UserError(QStringLiteral("Nothing is due."));
        // Not reached, but its presence makes the lambda a coroutine: the exception then travels
        // inside the returned task instead of being thrown at the call.
        co_return;
    };
    pressAction(detail);
    EXPECT_EQ(visibleMessageBars(), QStringList{"Nothing is due."});

    // Any other failure shows its text too rather than vanishing.
    actionRun = [](ActionContext) -> QCoro::Task<void> {
        throw std::runtime_error("The disk is full.");
        co_return;
    };
    pressAction(detail);
    // The whole list is compared, so the new message has to replace the earlier one and not join
    // it.
    EXPECT_EQ(visibleMessageBars(), QStringList{"The disk is full."});

    // The action's change was made but could not be written: the page says so and shows the change.
    blockWrite(QStringLiteral("items"));
    actionRun = [this](ActionContext context) -> QCoro::Task<void> {
        // context is taken by value and so lives in the coroutine's frame, where its record can be
        // changed and is still valid after the co_await.
        context.record.values["name"] = "Renamed";
        controller->database.putRecord(context.record);
        co_await controller->saveChangedDocuments();
    };
    pressAction(detail);
    // The documents are written on the save thread: until its failure is back.
    (void)QTest::qWaitFor([&] { return visibleMessageBars().join(QString()).contains("cannot "); }, 3000);
    // The message from before holds no "cannot ", so it could not have ended the wait early. The
    // size is asserted first because front() needs an element.
    ASSERT_EQ(visibleMessageBars().size(), 1);
    EXPECT_TRUE(visibleMessageBars().front().contains("cannot ")) << visibleMessageBars().front().toStdString();
    EXPECT_EQ(pageTitle(), QStringLiteral("Item \u00B7 Renamed"));

    // A failure after the user has left shows nothing.
    std::shared_ptr<bool> release = std::make_shared<bool>(false);
    // Keeps the action running until the test sets the flag, so the page is certain to close while
    // the action is under way. The captured pointer lives in the lambda object and not in the
    // coroutine, so the lambda has to outlast the task.
    actionRun = [release](ActionContext) -> QCoro::Task<void> {
        while (!*release)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        throw UserError(QStringLiteral("Too late."));
    };
    pressAction(detail);
    closePage(detail);
    settle();
    *release = true;
    // Several polling rounds of 5 ms, so that the exception has been thrown by the time its text
    // is looked for. Checking at once would pass without proving anything.
    QTest::qWait(30);
    settle();
    EXPECT_FALSE(visibleMessageBars().contains(QStringLiteral("Too late.")));
}

TEST_F(RecordDetailScreenTest, ChildRecordsByNumberTextGreatestFirstAndOnlyRealChildren) {
    open();
    const Record item = putRecord(*controller, "items", {{"name", "A"}});
    const Record other = putRecord(*controller, "items", {{"name", "B"}});
    // Put in an order that matches the expected one neither forwards nor backwards. Sorted by
    // number text, greatest first, the parts of this item are RV-0010, RV-0009 and then the one
    // without a number. RV-0011 would come first, but it belongs to the other item.
    putPart(item, "RV-0009");
    putPart(item, nullptr);
    putPart(item, "RV-0010");
    putPart(other, "RV-0011");
    save();
    RecordDetailScreen* detail = openDetail(item);
    std::vector<const TableDefinition*> children = detail->childTables();
    ASSERT_EQ(children.size(), 1u); // tags' parent field is no reference to items
    EXPECT_EQ(children.front()->key, QStringLiteral("parts"));

    auto* rows = detail->findChild<RecordRowsView*>(QStringLiteral("rows_parts"));
    ASSERT_NE(rows, nullptr);
    QStringList numbers;
    for (const QString& id : rows->rows()->ids())
        numbers << recordText(*controller->database.table(QStringLiteral("parts")).find(id), "number");
    EXPECT_EQ(numbers, (QStringList{"RV-0010", "RV-0009", ""}));
    // The button uses the table's word for a single record, not its key "parts".
    EXPECT_EQ(detail->findChild<QPushButton*>(QStringLiteral("add_parts"))->text(), QStringLiteral("Add receipt"));

    closePage(detail);
    settle();
    detail = openDetail(putRecord(*controller, "items", {{"name", "C"}}));
    EXPECT_EQ(detail->findChild<QLabel*>(QStringLiteral("noneYet_parts"))->text(), QStringLiteral("None yet."));
}

TEST_F(RecordDetailScreenTest, AddChildOpensAFormWithItsParentSetAndLeavingStoresNothing) {
    open();
    const Record item = putRecord(*controller, "items", {{"name", "Alpha plot"}});
    save();
    RecordDetailScreen* detail = openDetail(item);
    detail->findChild<QPushButton*>(QStringLiteral("add_parts"))->click();
    settle();
    RecordFormScreen* form = topPage();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(pageTitle(), QStringLiteral("New receipt"));
    // A reference is held as the id of the record it points to, not as its title.
    EXPECT_EQ(form->state().formValues["item"], Json(toUtf8(item.id)));
    QTest::keyClick(form, Qt::Key_Escape);
    settle();
    EXPECT_EQ(root->topPage(), detail);
    // A new child lives in the form alone until it is saved, so leaving with Escape leaves no
    // half-made record behind.
    EXPECT_TRUE(controller->database.table(QStringLiteral("parts")).empty());

    detail->findChild<QPushButton*>(QStringLiteral("add_parts"))->click();
    settle();
    // Saved without typing anything: the parent set by the button is enough for a valid record.
    runTask(topPage()->saveRecordForm());
    settle();
    EXPECT_EQ(root->topPage(), detail);
    ASSERT_EQ(controller->database.table(QStringLiteral("parts")).size(), 1u);
    // The detail page is the same one as before the form was opened, so its rows have to follow
    // the save by themselves.
    EXPECT_EQ(detail->findChild<RecordRowsView*>(QStringLiteral("rows_parts"))->rows()->ids().size(), 1u);
}

TEST_F(RecordDetailScreenTest, EditChangesTheStoredRecordOnlyWhenSaved) {
    open();
    const Record item = putRecord(*controller, "items", {{"name", "Alpha plot"}});
    save();
    RecordDetailScreen* detail = openDetail(item);
    detail->findChild<QToolButton*>(QStringLiteral("editButton"))->click();
    settle();
    EXPECT_EQ(pageTitle(), QStringLiteral("Edit item"));
    auto* name = qobject_cast<QLineEdit*>(topPage()->editorOf("name"));
    name->setText(QStringLiteral("Changed"));
    // Leaves the form by its back control with the new name already typed in.
    topPage()->backControl()->click();
    settle();
    EXPECT_EQ(recordTitle(*controller, controller->database.table("items").find(item.id)), "Alpha plot");

    detail->findChild<QToolButton*>(QStringLiteral("editButton"))->click();
    settle();
    // Typed again because the second form starts from the stored record, not from the text given
    // up before.
    qobject_cast<QLineEdit*>(topPage()->editorOf("name"))->setText(QStringLiteral("Changed"));
    runTask(topPage()->saveRecordForm());
    settle();
    EXPECT_EQ(root->topPage(), detail);
    // The detail page beneath the form takes its title from the saved record without being
    // reopened.
    EXPECT_EQ(pageTitle(), QStringLiteral("Item \u00B7 Changed"));
}

TEST_F(RecordDetailScreenTest, DeletingARecordInUseIsRefusedWithTheBlockingMessage) {
    open();
    const Record item = putRecord(*controller, "items", {{"name", "Alpha plot"}});
    putRecord(*controller, "orders", {{"item", toUtf8(item.id)}});
    putRecord(*controller, "orders", {{"item", toUtf8(item.id)}});
    putPart(item, "RV-0001"); // owned: never blocks
    save();
    RecordDetailScreen* detail = openDetail(item);
    deleteAnswering(detail, true);
    EXPECT_EQ(root->topPage(), detail);
    // Both orders are counted and the first is named as an example. The part also refers to the
    // item, but is owned by it; counting it would give 3.
    EXPECT_EQ(visibleMessageBars(),
              QStringList{"This record is used by 2 other records (order OR-0001). Delete or change those first."});
    // The refusal comes before anything is removed, so the owned part is still there as well.
    EXPECT_EQ(controller->database.table("items").size(), 1u);
    EXPECT_EQ(controller->database.table("parts").size(), 1u);
}

TEST_F(RecordDetailScreenTest, DeletingRemovesOwnedChildrenSavesAndClosesThePage) {
    open();
    const Record item = putRecord(*controller, "items", {{"name", "Alpha plot"}});
    // A second item with a part of its own, to show that the deletion takes the children of one
    // record and not the whole table.
    const Record kept = putRecord(*controller, "items", {{"name", "Beta"}});
    putPart(item, "RV-0001");
    putPart(item, "RV-0002");
    putPart(kept, "RV-0003");
    save();
    RecordDetailScreen* detail = openDetail(item);

    // Answered with "no" first: the page and both items have to remain, and the same page can then
    // be asked again.
    deleteAnswering(detail, false);
    EXPECT_EQ(root->topPage(), detail);
    EXPECT_EQ(controller->database.table("items").size(), 2u);

    deleteAnswering(detail, true);
    EXPECT_EQ(root->topPage(), shell());
    EXPECT_EQ(controller->database.table("items").size(), 1u);
    ASSERT_EQ(controller->database.table("parts").size(), 1u);
    // The documents are read as well, since the sizes above tell only what is in memory.
    EXPECT_FALSE(documentHolds("parts", "RV-0001"));
    EXPECT_TRUE(documentHolds("parts", "RV-0003"));
    EXPECT_FALSE(documentHolds("items", "Alpha plot"));
}

TEST_F(RecordDetailScreenTest, AFailedWriteAfterDeletingIsShownOnThePage) {
    open();
    const Record item = putRecord(*controller, "items", {{"name", "Alpha plot"}});
    save();
    RecordDetailScreen* detail = openDetail(item);
    // Blocked after the first save, so the document on disk already holds the item and can be seen
    // to keep it when the later write fails.
    blockWrite(QStringLiteral("items"));
    deleteAnswering(detail, true);
    // Gone from memory but not from the disk: the page stays, shows "Deleted" and tells why.
    ASSERT_EQ(root->topPage(), detail);
    EXPECT_TRUE(detail->showsDeleted());
    ASSERT_EQ(visibleMessageBars().size(), 1);
    EXPECT_TRUE(visibleMessageBars().front().contains("cannot ")) << visibleMessageBars().front().toStdString();
    EXPECT_TRUE(documentHolds("items", "Alpha plot"));
}

TEST_F(RecordDetailScreenTest, EnterOnAFocusedListRowOpensItsDetail) {
    open();
    putRecord(*controller, "items", {{"name", "Alpha plot"}});
    putRecord(*controller, "items", {{"name", "Beta shop"}});
    save();
    shell()->selectDestination(1);
    settle();
    auto* list = shell()->currentScreen()->findChild<QListView*>(QStringLiteral("recordList"));
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Space)}) {
        list->setFocus(Qt::TabFocusReason);
        settle();
        // Beta shop is the last of the two rows, so Down ends on it in the second round as well,
        // whether the list starts from its first row or has kept its place.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, static_cast<Qt::Key>(key));
        settle();
        ASSERT_NE(qobject_cast<RecordDetailScreen*>(root->topPage()), nullptr) << key;
        EXPECT_EQ(pageTitle(), QStringLiteral("Item \u00B7 Beta shop"));
        // Back to the list, so that the second key starts from the same page as the first.
        QTest::keyClick(root->topPage(), Qt::Key_Escape);
        settle();
        EXPECT_EQ(root->topPage(), shell());
    }
}

} // namespace
} // namespace morvane::testing
