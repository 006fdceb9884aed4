/*
 * Tests the form page in two uses: as a dialog that hands back a map of values, and as the editor
 * of a stored record. Dialog tests give openDialog() the fields, fill the editors found by key,
 * submit and read result. That value has two levels: it is empty while the dialog is open, holds
 * an empty value after the dialog is left, and holds the map after a submit. The record tests go
 * through saving too, where numbers are given and errors come back into the form's banner.
 */
#include <QComboBox>
#include <QCompleter>
#include <QListView>
#include <QPlainTextEdit>
#include <QToolButton>

#include "morvane_core/ui/notice_banner.h"
#include "morvane_records/record_changes.h"
#include "morvane_records/ui/field_dialog_hook.h"
#include "morvane_records/ui/form_editors.h"
#include "morvane_records/ui/record_screens_fixture.h"
#include "morvane_records/ui/reference_field.h"

namespace morvane::testing {
namespace {

class RecordFormScreenTest : public FieldDialogTest {
protected:
    // Runs the save to its end, then gives the event loop a few rounds so that the code awaiting
    // the form can go on and set its result before the test looks.
    void submit(RecordFormScreen* form) {
        runTask(form->saveRecordForm());
        for (int i = 0; i < 3; ++i) {
            settle();
            QTest::qWait(2);
        }
    }

    // Sets the whole text in one go, without key events. An editor is either a line or a
    // multi-line box, so at most one branch applies; any other kind of editor is left as it was.
    static void typeInto(RecordFormScreen* form, const char* key, const QString& text) {
        if (auto* line = qobject_cast<QLineEdit*>(form->editorOf(QString::fromLatin1(key)))) line->setText(text);
        if (auto* area = qobject_cast<QPlainTextEdit*>(form->editorOf(QString::fromLatin1(key))))
            area->setPlainText(text);
    }

    // Lists the entries on offer, not the ones left over after filtering by typed text.
    static QStringList entryTitles(ReferenceField* reference) {
        QStringList titles;
        for (const auto& entry : reference->entries()->entries())
            titles << entry.title;
        return titles;
    }

    static FieldDefinition itemReference(bool required) {
        FieldDefinition f = field("item", "Item", FieldType::ref);
        f.referenceTable = QStringLiteral("items");
        f.required = required;
        return f;
    }
};

TEST_F(RecordFormScreenTest, NumberBoxesAreReadAsTheImportReadsCells) {
    open();
    // Characters that are no part of a number are dropped: "12abc" gives 12, and "1e5" loses its e
    // and becomes 15, not 100000. Commas and the "Rs" prefix go the same way, brackets make the
    // number negative, so "(7)" is -7, and an empty box counts as 0.
    const struct {
        FieldType type;
        const char* typed;
        double stored;
    } cases[] = {
        {FieldType::money, "1,250.50", 1250.5}, {FieldType::money, "", 0},      {FieldType::number, " 42 ", 42},
        {FieldType::number, "12abc", 12},       {FieldType::number, "1e5", 15}, {FieldType::percent, "12%", 12},
        {FieldType::money, "-7", -7},           {FieldType::money, "(7)", -7},  {FieldType::money, "Rs 1,500", 1500},
    };
    for (const auto& c : cases) {
        RecordFormScreen* form = openDialog({field("value", "Value", c.type)});
        typeInto(form, "value", QString::fromUtf8(c.typed));
        submit(form);
        // Both levels are checked: the dialog has ended, and it ended with values.
        ASSERT_TRUE(result && *result) << c.typed;
        EXPECT_EQ((**result)["value"], Json(c.stored)) << c.typed;
    }

    // Refused with "Enter a number"; the page stays with what was typed.
    RecordFormScreen* form = openDialog({field("value", "Value", FieldType::money)});
    // No digit remains here once the letters are dropped. Unlike the empty box, this must not be
    // read as 0.
    typeInto(form, "value", QStringLiteral("abc"));
    submit(form);
    EXPECT_FALSE(result);
    EXPECT_EQ(root->topPage(), form);
    EXPECT_EQ(form->messageOf("value"), QStringLiteral("Enter a number"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(form->editorOf("value"))->text(), QStringLiteral("abc"));
    // The currency is a prefix beside the text, so the box's own text above is just what was
    // typed.
    EXPECT_EQ(qobject_cast<AffixLineEdit*>(form->editorOf("value"))->prefix(), QStringLiteral("Rs"));
}

TEST_F(RecordFormScreenTest, BoxesStartWithWholeNumbersAsDigitsAndTextsTrimmedOnSubmit) {
    open();
    FieldDefinition name = field("name", "Name");
    name.required = true;
    FieldDefinition note = field("note", "Note", FieldType::multiline);
    RecordFormScreen* form =
        openDialog({field("count", "Count", FieldType::number), field("rate", "Rate", FieldType::percent), name, note},
                   Json{{"count", 36.0}, {"rate", 0.25}, {"name", "  "}});
    // A whole number is shown without a decimal part although it is stored as the double 36.0; a
    // fraction such as 0.25 keeps its digits.
    EXPECT_EQ(qobject_cast<QLineEdit*>(form->editorOf("count"))->text(), QStringLiteral("36"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(form->editorOf("rate"))->text(), QStringLiteral("0.25"));
    EXPECT_EQ(form->findChild<QLabel*>("fieldLabel")->text(), QStringLiteral("Count"));
    submit(form);
    // The name began as two spaces, which trim to nothing and so do not satisfy a required field.
    EXPECT_EQ(form->messageOf("name"), QStringLiteral("Required"));
    typeInto(form, "name", QStringLiteral("  Alpha "));
    typeInto(form, "note", QStringLiteral("two\nlines "));
    submit(form);
    ASSERT_TRUE(result && *result);
    // Trimming takes the space at the end of the note but leaves the line break inside it. The two
    // numbers were not touched and come back unchanged from their text boxes.
    EXPECT_EQ(**result, (Json{{"count", 36.0}, {"rate", 0.25}, {"name", "Alpha"}, {"note", "two\nlines"}}));
}

TEST_F(RecordFormScreenTest, ReferenceEntriesNoneFirstThenTitlesInAnyCase) {
    open();
    const Record beta = putRecord(*controller, "items", {{"name", "beta"}});
    putRecord(*controller, "items", {{"name", "Alpha"}});
    putRecord(*controller, "items", {{"name", "gamma"}});
    save();
    RecordFormScreen* form = openDialog({itemReference(false)}, Json{{"item", toUtf8(beta.id)}});
    auto* reference = qobject_cast<ReferenceField*>(form->editorOf("item"));
    // "None" is offered because the field is optional; it stands before the sorted titles and is
    // not sorted among them.
    EXPECT_EQ(entryTitles(reference), (QStringList{"None", "Alpha", "beta", "gamma"}));
    EXPECT_EQ(reference->text(), QStringLiteral("beta"));

    // Typing filters by what the titles contain; Enter takes the first match.
    reference->clear();
    // Of the entries only "gamma" contains "am", and it does so in the middle and in another case,
    // so matching the start or the exact case would find nothing.
    QTest::keyClicks(reference, QStringLiteral("AM"));
    EXPECT_EQ(reference->completion()->completionCount(), 1);
    // Sent to the popup list, which is where the keyboard goes while the matches are showing.
    QTest::keyClick(reference->popupList(), Qt::Key_Return);
    EXPECT_EQ(reference->text(), QStringLiteral("gamma"));

    // "None" stores null; the dialog's map holds the key all the same.
    const QModelIndex none = reference->entries()->index(0);
    // Stands in for a click on the entry: the completer's signal is emitted by hand with the index
    // of row 0, "None".
    emit reference->completion()->activated(none);
    submit(form);
    ASSERT_TRUE(result && *result);
    EXPECT_TRUE((**result).contains("item"));
    EXPECT_TRUE((**result)["item"].is_null());
}

TEST_F(RecordFormScreenTest, RequiredReferenceAndChoiceWithNothingValidRefuseTheSubmit) {
    open();
    FieldDefinition status = field("status", "Status", FieldType::choice);
    status.choices = {QStringLiteral("Open"), QStringLiteral("Closed")};
    status.required = true;
    // Both starting values are invalid: no item has the id "gone", and "Sold" is not among the
    // choices.
    RecordFormScreen* form = openDialog({itemReference(true), status}, Json{{"item", "gone"}, {"status", "Sold"}});
    auto* reference = qobject_cast<ReferenceField*>(form->editorOf("item"));
    EXPECT_EQ(reference->placeholderText(), QStringLiteral("Add items first."));
    EXPECT_TRUE(entryTitles(reference).isEmpty());
    EXPECT_EQ(reference->text(), QString()); // a reference to a record that is gone
    // Nothing is selected, instead of falling back to the first choice, which would turn "Sold"
    // into "Open" without the user noticing.
    EXPECT_EQ(qobject_cast<QComboBox*>(form->editorOf("status"))->currentIndex(), -1);
    submit(form);
    EXPECT_FALSE(result);
    EXPECT_EQ(form->messageOf("item"), QStringLiteral("Required"));
    EXPECT_EQ(form->messageOf("status"), QStringLiteral("Required"));

    // Once a record of the table exists, the open form offers it.
    const Record item = putRecord(*controller, "items", {{"name", "Alpha"}});
    save();
    // The same editor as before, now with an entry; there is no "None" because the field is
    // required.
    EXPECT_EQ(entryTitles(reference), QStringList{"Alpha"});
    reference->setFocus();
    QTest::keyClicks(reference, QStringLiteral("alpha"));
    // Typed text is not yet a choice. This turns "alpha" into the entry "Alpha", whose id is then
    // what the submit stores.
    reference->commitTyping();
    qobject_cast<QComboBox*>(form->editorOf("status"))->setCurrentIndex(1);
    submit(form);
    ASSERT_TRUE(result && *result);
    EXPECT_EQ(**result, (Json{{"item", toUtf8(item.id)}, {"status", "Closed"}}));
}

TEST_F(RecordFormScreenTest, DatePickedIsStoredAsIsoTextAndShownFormatted) {
    open();
    FieldDefinition due = field("due", "Due", FieldType::date);
    due.required = true;
    RecordFormScreen* form = openDialog({due});
    auto* box = qobject_cast<DateBox*>(form->editorOf("due"));
    EXPECT_EQ(box->text(), QString());

    runTask(form->pickFormDate(QStringLiteral("due"))); // dismissed
    ASSERT_EQ(datePicker->asked.size(), 1u);
    EXPECT_EQ(datePicker->asked[0].first, QDate(1950, 1, 1));
    EXPECT_EQ(datePicker->asked[0].last, QDate(2100, 1, 1));
    // With no date in the field the picker starts at today.
    EXPECT_EQ(datePicker->asked[0].initial, today());
    submit(form);
    EXPECT_EQ(form->messageOf("due"), QStringLiteral("Required"));

    datePicker->answers.push_back(QDate(2024, 3, 5));
    // A click on the box leads to the same picker as the direct call above and takes the answer
    // just queued.
    box->click();
    settle();
    EXPECT_EQ(box->text(), QStringLiteral("05 Mar 2024"));
    // Picking a date clears the "Required" message at once, without waiting for another submit.
    EXPECT_EQ(form->messageOf("due"), QString());
    runTask(form->pickFormDate(QStringLiteral("due")));
    // Now that the field holds a date, the picker starts there and no longer at today.
    EXPECT_EQ(datePicker->asked.back().initial, QDate(2024, 3, 5));
    submit(form);
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((**result)["due"], Json("2024-03-05"));
}

TEST_F(RecordFormScreenTest, LeavingTheDialogGivesNothing) {
    open();
    // Wrapped in std::function because two lambdas have different types and could not share one
    // list otherwise.
    for (const auto& leave :
         {std::function<void(RecordFormScreen*)>([](RecordFormScreen* form) { form->backControl()->click(); }),
          std::function<void(RecordFormScreen*)>(
              [](RecordFormScreen* form) { QTest::keyClick(form, Qt::Key_Escape); })}) {
        RecordFormScreen* form = openDialog({field("name", "Name")});
        leave(form);
        for (int i = 0; i < 3; ++i) {
            settle();
            QTest::qWait(2);
        }
        // The outer level is set, so the caller is told that the dialog has ended; the inner one
        // is empty because nothing was submitted.
        ASSERT_TRUE(result);
        EXPECT_FALSE(*result);
        EXPECT_EQ(root->topPage(), shell());
    }
}

TEST_F(RecordFormScreenTest, EnterSubmitsButNotInTheMultiLineBox) {
    open();
    FieldDefinition name = field("name", "Name");
    RecordFormScreen* form = openDialog({field("note", "Note", FieldType::multiline), name});
    auto* note = qobject_cast<QPlainTextEdit*>(form->editorOf("note"));
    EXPECT_EQ(QApplication::focusWidget(), note); // the first field has the keyboard
    QTest::keyClicks(note, QStringLiteral("a"));
    // In the multi-line box Enter belongs to the text. Were it to submit, the "b" typed next would
    // be lost.
    QTest::keyClick(note, Qt::Key_Return);
    QTest::keyClicks(note, QStringLiteral("b"));
    settle();
    EXPECT_FALSE(result);
    EXPECT_EQ(note->toPlainText(), QStringLiteral("a\nb"));
    // Tab follows the field order.
    QTest::keyClick(note, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->editorOf("name"));
    QTest::keyClicks(form->editorOf("name"), QStringLiteral("Alpha"));
    // In a single-line box the same key submits the form. The test holds no task to run to its end
    // here, so the loop below gives the save time to finish.
    QTest::keyClick(form->editorOf("name"), Qt::Key_Return);
    for (int i = 0; i < 4; ++i) {
        settle();
        QTest::qWait(2);
    }
    ASSERT_TRUE(result && *result);
    EXPECT_EQ(**result, (Json{{"note", "a\nb"}, {"name", "Alpha"}}));
}

TEST_F(RecordFormScreenTest, SavingNumbersNewRecordsAndEditsKeepTheirNumber) {
    open();
    Record order = controller->newRecord(tableByKey(controller->definition, "orders"));
    runTask(saveRecord(*controller, order));
    // Read from the test's own record, so saving has to write the number into the record passed in
    // and not just into the stored one.
    EXPECT_EQ(recordText(order, "number"), QStringLiteral("OR-0001"));
    // Built with the same id and values, number included, so it counts as an edit. Drawing a new
    // number for it would give OR-0002.
    Record edited{order.tableKey, order.id, order.values};
    edited.values["amount"] = 20;
    runTask(saveRecord(*controller, edited));
    EXPECT_EQ(recordText(*controller->database.table("orders").find(order.id), "number"), QStringLiteral("OR-0001"));
}

TEST_F(RecordFormScreenTest, RequiredSwitchIsRefusedBySaveIntoTheBannerKeepingTheNumber) {
    FieldDefinition paid = field("paid", "Paid", FieldType::toggle);
    paid.required = true;
    // Added to the orders table before open(), so that the controller's definition includes it.
    definition.tables[1].fields.push_back(paid);
    open();
    Record order = controller->newRecord(tableByKey(controller->definition, "orders"));
    bool saved = false;
    // Kept in a named variable because the coroutine reaches its captures through the lambda
    // object. A temporary would be gone at the first suspension, while the form is still open.
    auto opened = [&]() -> QCoro::Task<void> { saved = co_await openRecordForm(shell(), *controller, order); };
    // Held but not awaited: it stays suspended until the form closes, and the form has to be
    // filled in meanwhile.
    QCoro::Task<void> running = opened();
    settle();
    RecordFormScreen* form = topPage();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(pageTitle(), QStringLiteral("New order"));
    typeInto(form, "amount", QStringLiteral("1,500"));
    submit(form);
    EXPECT_EQ(root->topPage(), form);
    // The form itself lets the switch pass, so the refusal comes from saving and goes into the
    // banner instead of a message at the field.
    EXPECT_TRUE(form->errorBanner()->isVisible());
    EXPECT_EQ(form->errorBanner()->message(), QStringLiteral("Paid is required."));
    EXPECT_TRUE(controller->database.table("orders").empty());
    // The counter was used; the next attempt keeps the number given.
    qobject_cast<QAbstractButton*>(form->editorOf("paid"))->click();
    submit(form);
    // Set once openRecordForm has returned, which shows that the caller is told of the save and
    // the form does not merely close.
    EXPECT_TRUE(saved);
    EXPECT_EQ(root->topPage(), shell());
    const Record* stored = controller->database.table("orders").find(order.id);
    ASSERT_NE(stored, nullptr);
    // One order was stored after two attempts; had the second drawn a number as well, this would
    // be OR-0002.
    EXPECT_EQ(recordText(*stored, "number"), QStringLiteral("OR-0001"));
    EXPECT_EQ(stored->values["amount"], Json(1500.0));
    EXPECT_EQ(stored->values["paid"], Json(true));
}

TEST_F(RecordFormScreenTest, AFailedWriteShowsInTheBannerAndKeepsEverythingEntered) {
    open();
    blockWrite(QStringLiteral("items"));
    Record item = controller->newRecord(tableByKey(controller->definition, "items"));
    startRecordForm(shell(), *controller, item);
    settle();
    RecordFormScreen* form = topPage();
    typeInto(form, "name", QStringLiteral("Alpha plot"));
    submit(form);
    ASSERT_EQ(root->topPage(), form);
    EXPECT_TRUE(form->errorBanner()->isVisible());
    EXPECT_TRUE(form->errorBanner()->message().contains("cannot ")) << form->errorBanner()->message().toStdString();
    // After the failure the text is still in its box, so nothing has to be typed again for the
    // next attempt.
    EXPECT_EQ(qobject_cast<QLineEdit*>(form->editorOf("name"))->text(), QStringLiteral("Alpha plot"));

    // Once the disk takes it, saving again writes it and closes the form.
    QDir(dataFolder() + "/items.json.json.tmp").removeRecursively();
    // The same form again, with nothing entered in between.
    submit(form);
    EXPECT_EQ(root->topPage(), shell());
    EXPECT_TRUE(documentHolds("items", "Alpha plot"));
}

TEST_F(RecordFormScreenTest, TheEntryPointsHookOpensTheSameDialog) {
    open();
    fieldDialogHook() = showFieldDialogHook();
    // This test fills result by itself and not through openDialog(), so it starts by emptying it.
    result.reset();
    // The task is kept in pending so that it stays alive while the test works on the open dialog;
    // its outcome goes into result.
    pending.emplace(keepResult(fieldDialogHook()(shell(), *controller, QStringLiteral("Receive payment"),
                                                 {field("reference", "Reference")}, QStringLiteral("Save payment"),
                                                 Json{{"reference", "CHQ-1"}}),
                               &result));
    settle();
    RecordFormScreen* form = topPage();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(pageTitle(), QStringLiteral("Receive payment"));
    EXPECT_EQ(form->submitButton()->text(), QStringLiteral("Save payment"));
    submit(form);
    ASSERT_TRUE(result && *result);
    // Nothing was typed, so the starting value given to the hook comes back as it was.
    EXPECT_EQ(**result, (Json{{"reference", "CHQ-1"}}));
    // The hook outlives this test, so it is emptied again for the ones that follow.
    fieldDialogHook() = nullptr;
}

} // namespace
} // namespace morvane::testing
