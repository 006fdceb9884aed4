/*
 * Checks that the fonts at hand can draw what the application paints in each supported language.
 * The tests fill it with sample data, load one language after another and walk through its pages,
 * wide and narrow. For each page the painted texts are captured with their fonts and laid out
 * again, and a text fails if one of its visible characters gets no glyph. A first test proves that
 * the check itself can find such a character.
 */
#include <QLabel>
#include <QMenu>
#include <QTextLayout>

#include "brackwell/definition.h"
#include "morvane_core/ui/language_picker_button.h"
#include "morvane_core/ui/page.h"
#include "morvane_core/ui/window_fixture.h"
#include "morvane_records/ui/record_list_row.h"
#include "morvane_records/ui/record_list_screen.h"
#include "support/painted_texts.h"

namespace morvane::testing {
namespace {

// Whether some character of `text` gets the "missing" glyph 0 of the font that Qt picks for it from `font` and its
// fallbacks: what shows as a box.
bool showsABox(const QString& text, const QFont& font) {
    // Qt splits the laid out text into one glyph run per font used, fallbacks included, so the
    // runs show what the fallbacks could not supply either.
    QTextLayout layout(text, font);
    layout.beginLayout();
    // Only one line is created, so it must be wide enough for the whole text; whatever wrapped
    // would go unchecked.
    layout.createLine().setLineWidth(1e6);
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns())
        for (const quint32 glyph : run.glyphIndexes())
            if (glyph == 0) return true;
    return false;
}

// The characters of `text` that no font draws in `font` or its fallbacks.
QString missingCharacters(const QString& text, const QFont& font) {
    QString missing;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character beyond U+FFFF takes two code units: U+1F600 is D83D DE00, so the length is 2
        // and the index moves past both halves. Half a pair on its own would wrongly look missing.
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        i += length - 1;
        const QChar::Category category = QChar::category(character.toUcs4().value(0));
        // Controls, format characters and spaces draw nothing visible, so a font without them is
        // no defect.
        if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Space ||
            category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            continue;
        // Each character is laid out alone, and one that is missing several times is reported
        // once.
        if (showsABox(character, font) && !missing.contains(character)) missing += character;
    }
    return missing;
}

class ScreenGlyphs : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Set before any test calls open(), so that the window is built for this application.
        definition = brackwell::appDefinition();
    }

    // Paints `widget` (children included) and reports every text of it that shows a box.
    void expectEveryGlyph(QWidget* widget, const QString& where) {
        // The counters let a test prove afterwards that pages and texts were really examined.
        ++rendered;
        for (const PaintedText& drawn : paintedTexts(widget)) {
            ++texts;
            // The whole text is tried first, and only one with a box is taken apart. If the box
            // comes from a control or format character alone, nothing is reported.
            const QString missing =
                showsABox(drawn.text, drawn.font) ? missingCharacters(drawn.text, drawn.font) : QString();
            EXPECT_TRUE(missing.isEmpty()) << where.toStdString() << ": \"" << drawn.text.toStdString()
                                           << "\" has no font for \"" << missing.toStdString() << "\" (fonts "
                                           << drawn.font.families().join(QStringLiteral(", ")).toStdString() << ")";
        }
    }

    // Every destination of the shell, the first record's page of every list, and the language menu.
    void expectEveryPage(const QString& code) {
        const auto destinations = shell()->navigationDestinations();
        ASSERT_GE(destinations.size(), 3u);
        for (int i = 0; i < int(destinations.size()); ++i) {
            shell()->selectDestination(i);
            settle();
            const QString where = code + u' ' + destinations[std::size_t(i)].id;
            expectEveryGlyph(window.get(), where);
            // Null for a destination that is not a list; such a page has been checked above and
            // has no record to open.
            auto* list = qobject_cast<RecordListScreen*>(shell()->currentScreen());
            if (list && !list->shownIds().empty()) {
                openRecordDetail(list, *controller, list->table.key, list->shownIds().front());
                settle();
                expectEveryGlyph(window.get(), where + QStringLiteral(" record"));
                // The record's page is closed again, so that the next destination is painted and
                // not the page left on top of it.
                root->closePage(root->topPage());
                settle();
            }
        }
        auto* picker = window->findChild<LanguagePickerButton*>();
        ASSERT_NE(picker, nullptr);
        ASSERT_NE(picker->menu(), nullptr);
        // The menu is painted without ever being shown, so its style and size, normally settled on
        // showing, have to be settled by hand.
        picker->menu()->ensurePolished();
        picker->menu()->adjustSize();
        expectEveryGlyph(picker->menu(), code + QStringLiteral(" language menu"));
    }

    int rendered = 0;
    int texts = 0;
};

TEST_F(ScreenGlyphs, theCheckSeesPaintedTextsAndABoxWhereNoFontHasTheCharacter) {
    // U+E000 is a private use character, for which ordinary fonts have no glyph.
    QLabel label(QStringLiteral("Plot \uE000 12"));
    label.resize(200, 40);
    TextRecorder recorder(label.size());
    label.render(&recorder);
    ASSERT_FALSE(recorder.texts.empty());
    // One label may be painted in several pieces, for instance where the font changes, so they are
    // joined before the comparison.
    QString painted;
    for (const PaintedText& drawn : recorder.texts)
        painted += drawn.text;
    EXPECT_TRUE(painted.contains(QStringLiteral("Plot")));
    // Only U+E000 may be reported: the letters and digits have glyphs, and the spaces are skipped.
    EXPECT_EQ(missingCharacters(QStringLiteral("Plot \uE000 12"), label.font()), QStringLiteral("\uE000"));
    EXPECT_TRUE(missingCharacters(QStringLiteral("Plot 12"), label.font()).isEmpty());
}

TEST_F(ScreenGlyphs, everyLanguageDrawsEveryTextOfItsScreensWide) {
    open(1280, 800);
    // Without records the lists would be empty and no detail page would be opened.
    runTask(controller->addSampleData());
    settle();
    for (const LanguageEntry& language : supportedLanguages()) {
        runTask(loadLanguage(language.code));
        settle();
        expectEveryPage(language.code);
    }
    // The expectations inside the walk pass when nothing is painted, so the test also demands more
    // than 153 renderings and 1,700 texts.
    EXPECT_GT(rendered, 17 * 9);
    EXPECT_GT(texts, 17 * 100);
}

TEST_F(ScreenGlyphs, everyLanguageDrawsEveryTextOfItsScreensNarrowWithTheDrawerOpen) {
    open(360, 720);
    runTask(controller->addSampleData());
    settle();
    for (const LanguageEntry& language : supportedLanguages()) {
        runTask(loadLanguage(language.code));
        settle();
        // The navigation lies in a drawer at this width, so it is opened and painted separately.
        // It is closed again before the walk, where it would cover the pages.
        shell()->openDrawer();
        settle();
        expectEveryGlyph(window.get(), language.code + QStringLiteral(" drawer"));
        shell()->closeDrawer();
        settle();
        expectEveryPage(language.code);
    }
}

} // namespace
} // namespace morvane::testing
