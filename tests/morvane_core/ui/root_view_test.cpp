/*
 * Checks the window's root view: the loading page, the stack of pages over the shell, message
 * bars, and how language and theme reach widgets that are already open. Tests change a shared
 * state, such as the language, the system theme or the platform's folders, then call settle() so
 * the widgets can follow before they are looked at. These states outlive a single window, so
 * several tests put them back at their end. The tests of SystemTheme, Theme and AppColors work on
 * plain values and open no window.
 */
#include <QDBusVariant>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include "morvane_core/ui/busy_indicator.h"
#include "morvane_core/ui/message_bar.h"
#include "morvane_core/ui/notice_banner.h"
#include "morvane_core/ui/page.h"
#include "morvane_core/ui/theme.h"
#include "window_fixture.h"

namespace morvane::testing {
namespace {

using RootViewTest = WindowTest;

TEST_F(RootViewTest, ShowsOnlyTheBusyIndicatorUntilLoadedThenTheShell) {
    // The last argument leaves the documents unloaded, so the window stays on its loading page
    // until loadDocuments() runs below.
    open(1280, 720, false);
    ASSERT_TRUE(root->showsLoadingPage());
    QWidget* loading = find<QWidget>(QStringLiteral("loadingPage"));
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->isVisible());
    EXPECT_NE(loading->findChild<BusyIndicator*>(), nullptr);
    EXPECT_TRUE(loading->findChildren<QLabel*>().isEmpty());
    EXPECT_EQ(shell(), nullptr);

    runTask(controller->loadDocuments());
    settle();
    EXPECT_FALSE(root->showsLoadingPage());
    ASSERT_NE(shell(), nullptr);
    EXPECT_TRUE(shell()->isVisible());
    // The pointer found before loading is used again, so the loading page has to be hidden at this
    // point, not deleted.
    EXPECT_FALSE(loading->isVisible());
}

TEST_F(RootViewTest, NotificationsRefreshOpenPagesInPlace) {
    open();
    auto* pushed = new TitledPage(QStringLiteral("Detail"));
    pushPage(shell(), pushed);
    settle();
    EXPECT_EQ(root->topPage(), pushed);
    Page* body = shell()->currentScreen();

    save();
    // The shell and the pushed page. A refresh neither adds a page nor replaces one, which the
    // pointer checks below confirm.
    EXPECT_EQ(root->pageCount(), 2);
    EXPECT_EQ(root->topPage(), pushed);
    EXPECT_EQ(shell()->currentScreen(), body);

    // The back control closes the pushed page and the shell is on top again.
    QTest::mouseClick(pushed->findChild<QToolButton*>(QStringLiteral("backButton")), Qt::LeftButton);
    settle();
    EXPECT_EQ(root->pageCount(), 1);
    EXPECT_EQ(root->topPage(), shell());
}

TEST_F(RootViewTest, MessageBarBelongsToThePageThatAsked) {
    open();
    showMessageBar(shell()->currentScreen(), QStringLiteral("Saved on the shell"));
    auto* pushed = new TitledPage(QStringLiteral("Detail"));
    pushPage(shell(), pushed);
    showMessageBar(pushed, QStringLiteral("Shown on the detail"));
    settle();
    // Collects the texts of the bars on screen only. The bar of a covered page still exists but is
    // not visible, so it is skipped here and turns up again once the page above it closes.
    const auto visibleBars = [this] {
        QStringList texts;
        for (auto* label : window->findChildren<QLabel*>(QStringLiteral("messageBarText")))
            if (label->isVisible()) texts << label->text();
        return texts;
    };
    EXPECT_EQ(visibleBars(), QStringList{QStringLiteral("Shown on the detail")});
    closePage(pushed);
    settle();
    EXPECT_EQ(visibleBars(), QStringList{QStringLiteral("Saved on the shell")});
    // Gone after its 4 seconds.
    QTest::qWait(messageBarMilliseconds + 200);
    settle();
    EXPECT_TRUE(visibleBars().isEmpty());
}

TEST_F(RootViewTest, ArabicAndUrduTurnTheWholeWindowRightToLeftAtOnce) {
    open();
    const struct {
        const char* code;
        Qt::LayoutDirection direction;
    } cases[] = {{"ar", Qt::RightToLeft}, {"de", Qt::LeftToRight}, {"ur", Qt::RightToLeft}, {"en", Qt::LeftToRight}};
    for (const auto& c : cases) {
        runTask(loadLanguage(QString::fromLatin1(c.code)));
        settle();
        EXPECT_EQ(shell()->layoutDirection(), c.direction) << c.code;
        EXPECT_EQ(find<QWidget>(QStringLiteral("brandHeader"))->layoutDirection(), c.direction) << c.code;
    }
}

TEST_F(RootViewTest, TitleIsTheSameInEveryLanguage) {
    QTemporaryDir folder;
    QFile table(folder.filePath(QStringLiteral("de.json")));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    // Translates the app's name on purpose, which the title must ignore. The translated
    // "Dashboard" shows that the table was really read.
    table.write(R"({"Larkmoor": "Lerchenmoor", "Dashboard": "Übersicht"})");
    // Closing writes out what is still buffered, so the table is whole when the language is
    // loaded.
    table.close();
    platform().translationFolder = folder.path();
    open();
    EXPECT_EQ(root->titleText(), QStringLiteral("Larkmoor \u2013 morvane"));
    runTask(loadLanguage(QStringLiteral("de")));
    settle();
    EXPECT_EQ(root->titleText(), QStringLiteral("Larkmoor \u2013 morvane"));
    EXPECT_EQ(find<QWidget>(QStringLiteral("railEntry_dashboard"))->property("text").toString(),
              QStringLiteral("Übersicht"));
    // The temporary folder is deleted when the test ends, so the platform must point to the
    // built-in tables again.
    platform().translationFolder = QStringLiteral(":/assets/l10n");
}

TEST_F(RootViewTest, FollowsTheSystemLightOrDarkSettingWhileRunning) {
    open();
    EXPECT_FALSE(currentTheme().isDark());
    EXPECT_EQ(appColorsOf(shell()), AppColors::light());
    SystemTheme::instance().setDark(true);
    settle();
    EXPECT_TRUE(currentTheme().isDark());
    EXPECT_EQ(currentTheme().pageBackground, QColor(0x0B, 0x14, 0x18));
    EXPECT_EQ(appColorsOf(shell()), AppColors::dark());
    // The application's palette has to follow too, since it colours the widgets that do not ask
    // the theme themselves.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x0B, 0x14, 0x18));
    SystemTheme::instance().setDark(false);
    settle();
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0xF4, 0xF9, 0xFB));
}

TEST(SystemThemeTest, ReadsThePortalColorSchemeInEveryWrapping) {
    // The value can arrive bare or inside one or two D-Bus variants, and the wrapping must not
    // change the answer. Only 1 counts as dark; 2, 0 and an empty variant do not.
    const auto wrapped = [](QVariant v) { return QVariant::fromValue(QDBusVariant(v)); };
    EXPECT_TRUE(SystemTheme::colorSchemeIsDark(QVariant(1u)));
    EXPECT_FALSE(SystemTheme::colorSchemeIsDark(QVariant(2u)));
    EXPECT_FALSE(SystemTheme::colorSchemeIsDark(QVariant(0u)));
    EXPECT_FALSE(SystemTheme::colorSchemeIsDark(QVariant()));
    EXPECT_TRUE(SystemTheme::colorSchemeIsDark(wrapped(1u)));
    EXPECT_TRUE(SystemTheme::colorSchemeIsDark(wrapped(wrapped(1u))));
    EXPECT_FALSE(SystemTheme::colorSchemeIsDark(wrapped(wrapped(2u))));
}

TEST(ThemeTest, ThemesCarryTheGivenColours) {
    const Theme light = lightTheme();
    const Theme dark = darkTheme();
    EXPECT_EQ(light.scheme.primary, QColor(0x06, 0x81, 0xAE));
    EXPECT_EQ(dark.scheme.primary, QColor(0x09, 0x9F, 0xD5));
    EXPECT_EQ(light.scheme.error, QColor(0xB4, 0x38, 0x2A));
    EXPECT_EQ(dark.scheme.error, QColor(0xE5, 0x80, 0x6F));
    EXPECT_EQ(light.pageBackground, QColor(0xF4, 0xF9, 0xFB));
    EXPECT_EQ(light.appColors, AppColors::light());
    EXPECT_EQ(dark.appColors, AppColors::dark());
    const QString sheet = light.styleSheet();
    EXPECT_TRUE(sheet.contains(QStringLiteral("border-radius: 14px")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("min-height: 48px")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("border-radius: 10px")));
}

TEST(ThemeTest, LerpGoesChannelByChannelAndKeepsItselfWithoutAnOther) {
    const AppColors a = AppColors::light();
    // Without another set of colours the amount does not matter: even at 0.7 the colours stay as
    // they are.
    EXPECT_EQ(a.lerp(std::nullopt, 0.7), a);
    EXPECT_EQ(a.lerp(AppColors::dark(), 0.0), a);
    EXPECT_EQ(a.lerp(AppColors::dark(), 1.0), AppColors::dark());
    // Halves are rounded up. Red goes from 15 to 74, midway 44.5, so 45 (0x2D); green from 122 to
    // 222 gives 172 (0xAC); blue from 77 to 154 gives 115.5, so 116 (0x74).
    AppColors half = a.lerp(AppColors::dark(), 0.5);
    // success #0F7A4D to #4ADE9A
    EXPECT_EQ(half.success, QColor(0x2D, 0xAC, 0x74));
    QColor seeThrough = a.info;
    seeThrough.setAlpha(0);
    AppColors faded = a;
    faded.info = seeThrough;
    // Alpha is mixed like the other channels: from 255 to 0, midway 127.5, rounded to 128.
    EXPECT_EQ(a.lerp(faded, 0.5).info.alpha(), 128);
}

TEST_F(RootViewTest, NoticeBannerUsesDangerForErrorsWarningOtherwiseAndLightWithoutExtension) {
    open();
    NoticeBanner error(QStringLiteral("Broken"), true);
    NoticeBanner notice(QStringLiteral("Heads up"), false);
    EXPECT_EQ(error.colour(), AppColors::light().danger);
    EXPECT_EQ(notice.colour(), AppColors::light().warning);
    SystemTheme::instance().setDark(true);
    settle();
    // The same banner object gives another colour now, so it looks the colour up in the current
    // theme instead of keeping the one it was built with.
    EXPECT_EQ(error.colour(), AppColors::dark().danger);

    Theme bare = darkTheme();
    // A theme can come without the app's own colours. The banner then takes the light ones, even
    // though the rest of this theme is dark.
    bare.appColors.reset();
    applyTheme(bare);
    EXPECT_EQ(error.colour(), AppColors::light().danger);
    EXPECT_EQ(error.findChild<QLabel*>(QStringLiteral("noticeMessage"))->text(), QStringLiteral("Broken"));
    SystemTheme::instance().setDark(false);
    // The bare theme was applied by hand, so the full light theme is put back the same way for the
    // tests that follow.
    applyTheme(lightTheme());
}

TEST_F(RootViewTest, QtsOwnTextsFollowTheLanguageFromQtOrFromTheProjectsTables) {
    open();
    const auto cancelText = [] {
        // A new box for each call, so its button takes the text of the language loaded at that
        // moment.
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        return box.button(QDialogButtonBox::Cancel)->text();
    };
    EXPECT_EQ(cancelText(), QStringLiteral("Cancel"));
    runTask(loadLanguage(QStringLiteral("de"))); // Qt ships German
    settle();
    EXPECT_EQ(cancelText(), QStringLiteral("Abbrechen"));
    runTask(loadLanguage(QStringLiteral("hi"))); // Qt ships no Hindi
    settle();
    // For Hindi the text has to come from the project's own tables, as the button would otherwise
    // keep a text in another language.
    EXPECT_EQ(cancelText(), QString::fromUtf8("रद्द करें"));
    runTask(loadLanguage(QStringLiteral("ur")));
    settle();
    EXPECT_EQ(cancelText(), QString::fromUtf8("منسوخ کریں"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    // Urdu turned the whole application right-to-left; loading English restores both the texts and
    // the direction.
    runTask(loadLanguage(QStringLiteral("en")));
    settle();
    EXPECT_EQ(cancelText(), QStringLiteral("Cancel"));
}

} // namespace
} // namespace morvane::testing
