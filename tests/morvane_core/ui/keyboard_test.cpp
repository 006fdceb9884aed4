/*
 * Sends key presses to the widgets of an open window and checks what Enter, Space and Escape do on
 * buttons, in a text box and in open lists or menus. KeyboardTest pushes a page holding these
 * controls over the shell and counts the presses of its two buttons in one shared counter. The
 * language menu is tested on the window's own header button instead, with a timer sending the keys
 * while the menu is open.
 */
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "morvane_core/ui/inputs.h"
#include "morvane_core/ui/language_picker_button.h"
#include "morvane_core/ui/page.h"
#include "window_fixture.h"

namespace morvane::testing {
namespace {

// A pushed page with a push button, a tool button, a multi-line box, a drop-down and a menu, counting presses.
class KeyboardTest : public WindowTest {
protected:
    TitledPage* pushTestPage() {
        auto* page = new TitledPage(QStringLiteral("Keys"));
        push = new QPushButton(QStringLiteral("Push"), page);
        tool = new QToolButton(page);
        box = new QPlainTextEdit(page);
        choices = new DropDown(page);
        choices->addItems({QStringLiteral("One"), QStringLiteral("Two")});
        menu = new QMenu(page);
        menu->addAction(QStringLiteral("Entry"));
        // The menu is left out: it is a popup, which takes no place in the page's layout, and
        // belongs to the page as its child.
        for (QWidget* w : std::initializer_list<QWidget*>{push, tool, box, choices})
            page->body()->addWidget(w);
        QObject::connect(push, &QPushButton::clicked, [this] { ++pushes; });
        QObject::connect(tool, &QToolButton::clicked, [this] { ++pushes; });
        pushPage(shell(), page);
        settle();
        return page;
    }

    // These point to the controls of the page pushed last and turn null by themselves when that
    // page is deleted.
    QPointer<QPushButton> push;
    QPointer<QToolButton> tool;
    QPointer<QPlainTextEdit> box;
    QPointer<DropDown> choices;
    QPointer<QMenu> menu;
    // Counts on through a test, so a check compares it with the value just before the key.
    int pushes = 0;
};

TEST_F(KeyboardTest, EnterPressesTheFocusedButtonAsSpaceDoesButWritesALineInAMultiLineBox) {
    open();
    pushTestPage();
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{push, tool}) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            button->setFocus(Qt::TabFocusReason);
            const int before = pushes;
            // Qt::Key_Enter is the key on the number pad, which sends the keypad modifier with it;
            // Key_Return is the main one.
            QTest::keyClick(button, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            settle();
            EXPECT_EQ(pushes, before + 1) << button->metaObject()->className() << " " << key;
        }
    }
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(box, QStringLiteral("a"));
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClicks(box, QStringLiteral("b"));
    EXPECT_EQ(box->toPlainText(), QStringLiteral("a\nb"));
    // Two buttons with three keys each make 6; the Return typed in the box added none.
    EXPECT_EQ(pushes, 6);
}

TEST_F(KeyboardTest, EscapeInAnOpenListOrMenuClosesOnlyThatOne) {
    open();
    for (const KeyRoute route : {KeyRoute::focused, KeyRoute::window}) {
        const struct {
            const char* kind;
            std::function<void()> show;
        } popups[] = {
            {"drop-down list",
             [this] {
                 choices->setFocus(Qt::TabFocusReason);
                 // F4 is Qt's key for opening the list of a combo box.
                 QTest::keyClick(choices, Qt::Key_F4);
             }},
            {"menu",
             [this] {
                 push->setFocus(Qt::TabFocusReason);
                 // popup() returns at once, unlike exec(), so the test can send Escape itself.
                 menu->popup(push->mapToGlobal(QPoint(0, push->height())));
             }},
        };
        for (const auto& popup : popups) {
            const std::string what = std::string(popup.kind) + (route == KeyRoute::window ? " (at the window)" : "");
            // A new page for each popup. The show functions read the members when called, so they
            // reach the controls of this page, not of an earlier one.
            TitledPage* page = pushTestPage();
            popup.show();
            settle();
            expectEscapeClosesOnlyThePopup(route, page, what);
        }
    }
}

TEST_F(KeyboardTest, TheLanguageMenuOpensOnTheLanguageInUse) {
    open();
    auto* button = find<LanguagePickerButton>(QStringLiteral("languageButton"));
    button->setFocus(Qt::TabFocusReason);
    QString opened, next;
    // The menu runs its own loop while it is open.
    QTimer::singleShot(50, [&] {
        QMenu* languages = button->menu();
        opened = languages->activeAction() ? languages->activeAction()->text() : QString();
        QTest::keyClick(languages, Qt::Key_Down);
        next = languages->activeAction() ? languages->activeAction()->text() : QString();
        // Closes the menu without choosing, so the language stays "en" although the entry below it
        // was active.
        QTest::keyClick(languages, Qt::Key_Escape);
    });
    // Returns only after the menu has closed, so the timer above must be set before this press.
    QTest::keyClick(button, Qt::Key_Return);
    settle();
    EXPECT_EQ(opened, QStringLiteral("English"));
    EXPECT_EQ(next, QStringLiteral("العربية"));
    EXPECT_EQ(CurrentLanguage::instance().code(), QStringLiteral("en"));
}

} // namespace
} // namespace morvane::testing
