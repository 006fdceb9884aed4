/*
 * Checks when the language and update buttons in the window's header are visible, what their menu
 * or dialog says, and what a press sets off. The hooks and services a button asks are replaced
 * before that button or the window is built, and settle() gives the pending tasks time to answer
 * before anything is checked.
 */
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "morvane_core/ui/language_picker_button.h"
#include "morvane_core/ui/update_button.h"
#include "support/recording_services.h"
#include "window_fixture.h"

namespace morvane::testing {
namespace {

using HeaderButtonsTest = WindowTest;

TEST_F(HeaderButtonsTest, LanguageButtonIsAbsentUntilTheLanguageChoiceBegan) {
    QWidget holder;
    // Built before open(), so no language choice has begun; the button stays hidden although its
    // parent is shown.
    auto* before = new LanguagePickerButton(&holder);
    holder.show();
    EXPECT_FALSE(before->isVisible());

    open();
    auto* button = find<LanguagePickerButton>(QStringLiteral("languageButton"));
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Language"));
    const QList<QAction*> actions = button->menu()->actions();
    ASSERT_EQ(actions.size(), 17);
    EXPECT_EQ(actions[1]->text(), QStringLiteral("العربية"));
    EXPECT_TRUE(actions[0]->isChecked());

    actions[3]->trigger(); // Deutsch
    settle();
    EXPECT_EQ(CurrentLanguage::instance().code(), QStringLiteral("de"));
    // The actions are fetched from the button again, so this holds even if the menu was rebuilt
    // for the new language.
    EXPECT_TRUE(button->menu()->actions()[3]->isChecked());
    EXPECT_FALSE(button->menu()->actions()[0]->isChecked());
    EXPECT_EQ(fakeSecureStore()->values.value(QStringLiteral("qk.lang.v1")), QStringLiteral("de"));
}

TEST_F(HeaderButtonsTest, UpdateButtonShowsOnlyForANewerVersionAndAsksOnce) {
    int asked = 0;
    screenHooks().latestVersion = [&](QString slug) -> QCoro::Task<std::optional<QString>> {
        // Counts the questions: the two saves below refresh the window but must not ask again.
        ++asked;
        EXPECT_EQ(slug, QStringLiteral("larkmoor"));
        co_return QStringLiteral("1.1.0");
    };
    open();
    auto* button = find<UpdateButton>(QStringLiteral("updateButton"));
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("Update"));
    save();
    save();
    EXPECT_EQ(asked, 1);
}

TEST_F(HeaderButtonsTest, UpdateButtonStaysHiddenWhenTheCheckGivesNothingOrFails) {
    for (bool fail : {false, true}) {
        screenHooks().latestVersion = [fail](QString) -> QCoro::Task<std::optional<QString>> {
            // The lambda is a coroutine because of its co_return, so the exception travels in the
            // task and reaches whoever awaits it, not the caller of the hook.
            if (fail) throw std::runtime_error("offline");
            co_return std::nullopt;
        };
        QWidget holder;
        auto* button = new UpdateButton(QStringLiteral("larkmoor"), &holder);
        holder.show();
        // Lets the check end first; otherwise the button would be hidden merely because no answer
        // had come yet.
        settle();
        EXPECT_FALSE(button->isVisible()) << fail;
    }
}

TEST_F(HeaderButtonsTest, UpdateDialogTellsTheVersionsAndDownloadOpensTheInstaller) {
    // Records the addresses instead of opening them, so the test can tell that "later" opens
    // nothing and "download" opens one.
    auto launcher = std::make_shared<RecordingUrlLauncher>();
    platform().urlLauncher = launcher;
    screenHooks().installerAddress = [](const QString& slug) {
        return QStringLiteral("https://example.test/downloads/") + slug + QStringLiteral("-setup.exe");
    };
    UpdateDialog dialog(QStringLiteral("1.1.0"), QStringLiteral("larkmoor"));
    const QString message = dialog.findChild<QLabel*>(QStringLiteral("updateMessage"))->text();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Version 1.1.0 is ready (you have 1.0.3).")));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Update available"));

    dialog.findChild<QPushButton*>(QStringLiteral("laterButton"))->click();
    EXPECT_TRUE(launcher->urls.isEmpty());
    dialog.findChild<QPushButton*>(QStringLiteral("downloadButton"))->click();
    settle();
    EXPECT_EQ(launcher->urls, QStringList{QStringLiteral("https://example.test/downloads/larkmoor-setup.exe")});
    // Neither button leaves an accepted result behind.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

} // namespace
} // namespace morvane::testing
