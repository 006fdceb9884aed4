/*
 * Sends key presses to the record form, the detail page and a report, and checks which page is on
 * top or where the scroll bar stands afterwards. Keys travel by two routes, to the focused widget
 * and to the main window, because a press can arrive at either. The form tests share openForm,
 * which builds one dialog with several kinds of editor, and editor, which fetches one by field
 * key. Escape has to close the innermost thing first: a popup, then a dialog, then an unchanged
 * form. A changed form stays until its back control is clicked.
 */
#include <QCalendarWidget>
#include <QComboBox>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include "morvane_core/ui/date_picker.h"
#include "morvane_records/ui/form_editors.h"
#include "morvane_records/ui/record_screens_fixture.h"
#include "morvane_records/ui/reference_field.h"
#include "morvane_records/ui/report_screen.h"
#include "morvane_records/ui/reports_screen.h"

namespace morvane::testing {
namespace {

// The keyboard on the form, the detail page and a report, driven through real key events.
class ScreenKeysTest : public FieldDialogTest {
protected:
    // A field dialog with one editor of every kind that opens a popup or dialog of its own, or keeps a value.
    RecordFormScreen* openForm(Json initial = Json::object()) {
        // The initial values reach the form as given. Fields without one start empty, and a form
        // opened this way counts as unchanged until an editor is used.
        FieldDefinition status = field("status", "Status", FieldType::choice);
        status.choices = {QStringLiteral("Open"), QStringLiteral("Closed")};
        FieldDefinition item = field("item", "Item", FieldType::ref);
        item.referenceTable = QStringLiteral("items");
        return openDialog({field("name", "Name"), status, item, field("due", "Due", FieldType::date),
                           field("paid", "Paid", FieldType::toggle), field("amount", "Amount", FieldType::money)},
                          std::move(initial));
    }

    // Null when the field's editor is of another type, so T has to match the field: DateBox for a
    // date, ToggleSwitch for a toggle, QLineEdit for text and money.
    template <typename T> T* editor(RecordFormScreen* form, const char* key) {
        return qobject_cast<T*>(form->editorOf(QString::fromLatin1(key)));
    }
};

TEST_F(ScreenKeysTest, EscapeInAnOpenListOrMenuOfTheFormClosesOnlyThatOne) {
    open();
    putRecord(*controller, "items", {{"name", "Alpha"}});
    save();
    const struct {
        const char* kind;
        std::function<void(RecordFormScreen*)> show;
    } popups[] = {
        {"choice list",
         [this](RecordFormScreen* form) {
             editor<QComboBox>(form, "status")->setFocus(Qt::TabFocusReason);
             // F4 is the key with which a QComboBox opens its list.
             QTest::keyClick(editor<QComboBox>(form, "status"), Qt::Key_F4);
         }},
        {"reference suggestions",
         [this](RecordFormScreen* form) {
             auto* reference = editor<ReferenceField>(form, "item");
             reference->setFocus(Qt::TabFocusReason);
             QTest::keyClick(reference, Qt::Key_Down);
         }},
        {"text box menu",
         [this](RecordFormScreen* form) {
             auto* name = editor<QLineEdit>(form, "name");
             name->setFocus(Qt::TabFocusReason);
             // The event carries the keyboard as its reason, as the menu key would. The widget
             // needs the position in its own coordinates and the menu needs it on the screen,
             // hence the mapping.
             QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(4, 4), name->mapToGlobal(QPoint(4, 4)));
             QApplication::sendEvent(name, &menu);
         }},
    };
    // Two routes times three popups make six rounds. Each round needs a form of its own, because
    // the check ends with the form gone.
    for (const KeyRoute route : {KeyRoute::focused, KeyRoute::window}) {
        for (const auto& popup : popups) {
            const std::string what = std::string(popup.kind) + (route == KeyRoute::window ? " (at the window)" : "");
            RecordFormScreen* form = openForm();
            popup.show(form);
            settle();
            // Nothing was changed, so the second Escape leaves.
            expectEscapeClosesOnlyThePopup(route, form, what);
        }
    }
}

TEST_F(ScreenKeysTest, EscapeInTheDateDialogAndItsMonthMenuClosesOnlyThatOne) {
    // The fixture's scripted picker answers without a dialog. This test needs the real one, and it
    // has to be set before the date box asks for a date.
    platform().datePicker = std::make_shared<QtDatePicker>();
    open();
    // A wrongly handled Escape could delete the form. The guarded pointer turns that into a failed
    // assertion instead of a read of freed memory.
    QPointer<RecordFormScreen> form = openForm();
    auto* due = editor<DateBox>(form, "due");
    due->setFocus(Qt::TabFocusReason);
    QTest::keyClick(due, Qt::Key_Space);
    auto* dialog = waitForDialog<DateDialog>();
    ASSERT_NE(dialog, nullptr);
    const QPointer<DateDialog> shown(dialog);

    // The month menu runs its own loop while it is open.
    bool menuOpened = false;
    // Armed before the click, because the click does not return while the month menu is open. The
    // timer fires inside the menu's loop and its Escape ends that loop, which lets the test go on.
    QTimer::singleShot(50, [&] {
        menuOpened = QApplication::activePopupWidget() != nullptr;
        if (menuOpened) pressKey(KeyRoute::focused, Qt::Key_Escape);
    });
    // This is the object name Qt gives the button inside QCalendarWidget. It is not public API, so
    // the assertion catches a Qt that names it differently.
    auto* month = dialog->calendar()->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    QTest::mouseClick(month, Qt::LeftButton);
    settle();
    EXPECT_TRUE(menuOpened);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(dialog->isVisible());

    // A key that reaches the main window meanwhile (a window manager may keep the keyboard there rather than
    // give it to the dialog) is not the form's either.
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.get());
    pressKey(KeyRoute::window, Qt::Key_Escape);
    ASSERT_TRUE(form);
    EXPECT_EQ(root->topPage(), form.data());
    dialog->calendar()->setFocus(Qt::TabFocusReason);
    pressKey(KeyRoute::focused, Qt::Key_Escape);
    // The dialog may be hidden or already deleted by now, and the guarded pointer covers both.
    EXPECT_FALSE(shown && shown->isVisible());
    ASSERT_TRUE(form);
    EXPECT_EQ(root->topPage(), form.data());
    // Leaving the dialog with Escape picks no date, so the box stays empty and the form unchanged.
    // That is why the last Escape may leave it.
    EXPECT_EQ(due->text(), QString());
    window->activateWindow(); // as the platform gives the keyboard back once the dialog is gone
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    pressKey(KeyRoute::focused, Qt::Key_Escape);
    EXPECT_EQ(root->topPage(), shell());
}

TEST_F(ScreenKeysTest, EscapeAndAltLeftKeepAChangedFormWhileTheBackControlLeavesIt) {
    open();
    const Record alpha = putRecord(*controller, "items", {{"name", "Alpha"}});
    save();
    // Each entry changes the form by another path: typing, a choice set from code, a key on the
    // switch, the picker, unmatched reference text, a chosen suggestion and an edit of a given
    // amount.
    const struct {
        const char* change;
        std::function<void(RecordFormScreen*)> make;
    } changes[] = {
        {"typed text", [this](RecordFormScreen* form) { QTest::keyClicks(editor<QLineEdit>(form, "name"), "A"); }},
        {"picked choice", [this](RecordFormScreen* form) { editor<QComboBox>(form, "status")->setCurrentIndex(0); }},
        {"switched",
         [this](RecordFormScreen* form) { QTest::keyClick(editor<ToggleSwitch>(form, "paid"), Qt::Key_Space); }},
        {"picked date",
         [this](RecordFormScreen* form) {
             // The answer is queued before the click, since the fake picker hands it out when the
             // click asks for a date.
             datePicker->answers.push_back(QDate(2024, 3, 5));
             editor<DateBox>(form, "due")->click();
         }},
        {"typing in the reference box",
         [this](RecordFormScreen* form) { QTest::keyClicks(editor<ReferenceField>(form, "item"), "zz"); }},
        {"chosen reference",
         [&, this](RecordFormScreen* form) {
             // Emitting the completer's signal with the second entry stands for picking a
             // suggestion, without opening the list.
             emit editor<ReferenceField>(form, "item")
                 ->completion()
                 ->activated(editor<ReferenceField>(form, "item")->entries()->index(1));
         }},
        {"amount retyped",
         [this](RecordFormScreen* form) { QTest::keyClicks(editor<QLineEdit>(form, "amount"), "9"); }},
    };
    for (const auto& change : changes) {
        // The form starts with an amount already filled in, so a change is measured against given
        // values and not against an empty form.
        QPointer<RecordFormScreen> form = openForm(Json{{"amount", 800000}});
        change.make(form);
        settle();
        // Four presses in all, Escape and Alt+Left by both routes. If any one of them left the
        // form, the checks below would find it deleted or no longer on top.
        for (const KeyRoute route : {KeyRoute::focused, KeyRoute::window}) {
            pressKey(route, Qt::Key_Escape);
            pressKey(route, Qt::Key_Left, Qt::AltModifier);
        }
        ASSERT_TRUE(form) << change.change;
        EXPECT_EQ(root->topPage(), form.data()) << change.change;
        form->backControl()->click();
        settle();
        EXPECT_EQ(root->topPage(), shell()) << change.change;
    }
    EXPECT_FALSE(alpha.id.isEmpty());

    // Untouched, with values given, Alt+Left leaves as Escape does.
    openForm(Json{{"amount", 800000}, {"status", "Open"}, {"item", toUtf8(alpha.id)}, {"due", "2024-03-05"}});
    // The values include a choice, a reference and a date, so this also shows that filling editors
    // from code does not count as a change.
    pressKey(KeyRoute::focused, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(root->topPage(), shell());
}

TEST_F(ScreenKeysTest, AValueTheProgramFilledInIsSelectedWhenItTakesTheKeyboard) {
    open();
    RecordFormScreen* form =
        openDialog({field("amount", "Amount", FieldType::money), field("note", "Note", FieldType::multiline)},
                   Json{{"amount", 800000}, {"note", "Second floor"}});
    // Nothing in the test sets the focus, so this relies on the dialog giving its first field the
    // keyboard when it opens.
    auto* amount = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_EQ(amount, form->editorOf("amount"));
    EXPECT_EQ(amount->selectedText(), QStringLiteral("800000"));
    // With the whole text selected, the typed 6 replaces 800000. Without the selection the box
    // would read 8000006 or similar.
    QTest::keyClicks(amount, QStringLiteral("6"));
    EXPECT_EQ(amount->text(), QStringLiteral("6"));
    // So is a multi-line box the program filled, reached with Tab.
    QTest::keyClick(amount, Qt::Key_Tab);
    auto* note = qobject_cast<QPlainTextEdit*>(form->editorOf("note"));
    ASSERT_EQ(QApplication::focusWidget(), note);
    QTest::keyClicks(note, QStringLiteral("Ground"));
    EXPECT_EQ(note->toPlainText(), QStringLiteral("Ground"));
}

TEST_F(ScreenKeysTest, PageKeysScrollTheDetailPageAndAReport) {
    // Replaced before the window opens. Eighty rows are far more than a window 480 pixels high can
    // show, so the report has to scroll.
    definition.reports[0].builder = [](RecordDatabase&) {
        ReportTable table;
        table.header = {QStringLiteral("Line")};
        for (long long i = 0; i < 80; ++i)
            table.rows.push_back({Cell(i)});
        return table;
    };
    open(1000, 480);
    const Record item = putRecord(*controller, "items", {{"name", "Alpha plot"}});
    // Forty parts linked to the item make its detail page long enough to scroll as well.
    for (int i = 0; i < 40; ++i)
        putPart(item, nullptr);
    save();
    // Returns null when a step fails, so the assertion in the loop can name the page concerned.
    const auto openReport = [this]() -> Page* {
        shell()->selectDestination(int(shell()->navigationDestinations().size()) - 2);
        settle();
        auto* reports = qobject_cast<ReportsScreen*>(shell()->currentScreen());
        if (!reports || reports->cards().empty()) return nullptr;
        QTest::mouseClick(reports->cards()[0], Qt::LeftButton);
        settle();
        return qobject_cast<ReportScreen*>(root->topPage());
    };
    const struct {
        const char* page;
        std::function<Page*()> open;
        const char* scroll;
    } pages[] = {
        {"detail", [&, this]() -> Page* { return openDetail(item); }, "detailScroll"},
        {"report", openReport, "reportScroll"},
    };
    for (const auto& shown : pages) {
        Page* page = shown.open();
        ASSERT_NE(page, nullptr) << shown.page;
        QScrollBar* bar = page->findChild<QScrollArea*>(QString::fromLatin1(shown.scroll))->verticalScrollBar();
        // With more than one page step to scroll, Page Down from the top cannot reach the end.
        // With a step of 300 and a maximum of 1000, it has to land above 150 and below 1000, and
        // Page Up from the end below 850 and above 0.
        ASSERT_GT(bar->maximum(), bar->pageStep()) << shown.page;
        // From the page itself and from a button on it, which leaves these keys alone.
        QWidget* button = page->findChild<QToolButton*>(QStringLiteral("backButton"));
        for (QWidget* focus : {static_cast<QWidget*>(page), button}) {
            focus->setFocus(Qt::TabFocusReason);
            // Back to the top, so the second focus widget starts from the same position as the
            // first.
            bar->setValue(0);
            pressKey(KeyRoute::focused, Qt::Key_PageDown);
            EXPECT_GT(bar->value(), bar->pageStep() / 2) << shown.page;
            EXPECT_LT(bar->value(), bar->maximum()) << shown.page;
            pressKey(KeyRoute::focused, Qt::Key_End);
            EXPECT_EQ(bar->value(), bar->maximum()) << shown.page;
            pressKey(KeyRoute::focused, Qt::Key_PageUp);
            EXPECT_LT(bar->value(), bar->maximum() - bar->pageStep() / 2) << shown.page;
            EXPECT_GT(bar->value(), 0) << shown.page;
            pressKey(KeyRoute::focused, Qt::Key_Home);
            EXPECT_EQ(bar->value(), 0) << shown.page;
        }
        // Leaves the page, so the next entry does not open on top of this one.
        page->findChild<QToolButton*>(QStringLiteral("backButton"))->click();
        settle();
    }
}

} // namespace
} // namespace morvane::testing
