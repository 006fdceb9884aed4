/*
 * Checks which Noto CJK face draws Han characters, as the same character has different forms in
 * Chinese, Japanese and Korean. One test lays out real text and reads the face Qt used; the other
 * looks only at the order of the fallback families for a language and the platform's locales.
 */
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include "morvane_core/platform.h"
#include "morvane_core/script_fonts.h"
#include "morvane_core/ui/window_fixture.h"

namespace morvane::testing {
namespace {

// The CJK family that draws `text` in the application's font, as Qt picks it among the fallbacks.
QString faceDrawing(const QString& text) {
    QTextLayout layout(text, QApplication::font());
    layout.beginLayout();
    // Only one line is created, so it is made wide enough to hold the whole text.
    layout.createLine().setLineWidth(1e6);
    layout.endLayout();
    // Qt splits the text into runs by the font that draws them. The space may come from another
    // font, so the first run with a CJK family decides.
    for (const QGlyphRun& run : layout.glyphRuns())
        if (run.rawFont().familyName().contains(QLatin1String("CJK"))) return run.rawFont().familyName();
    return {};
}

class ScriptFaces : public WindowTest {};

TEST_F(ScriptFaces, hanCharactersTakeTheFormsOfTheLanguageChosenWhileTheApplicationRuns) {
    open();
    struct Step {
        const char* language;
        const char* face;
    };
    // Chosen one after another in one process: Qt must not keep the faces of the first language it drew.
    for (const Step& step : {Step{"zh", "Noto Sans CJK SC"}, Step{"ja", "Noto Sans CJK JP"},
                             Step{"ko", "Noto Sans CJK KR"}, Step{"en", "Noto Sans CJK SC"}}) {
        runTask(loadLanguage(QString::fromLatin1(step.language)));
        settle();
        EXPECT_EQ(faceDrawing(QStringLiteral("山田 直樹")), QLatin1String(step.face)) << step.language;
    }
}

TEST(ScriptFallbackFamilies, chineseWrittenInTraditionalCharactersOnThePlatformTakesTheTraditionalFace) {
    installFakePlatform();
    // Traditional locales matter for "zh" alone, wherever they stand in the list: en-GB followed
    // by zh-Hant-HK gives TC first, while zh-TW with "en" still gives SC.
    const struct {
        QStringList locales;
        const char* language;
        const char* first;
    } cases[] = {
        {{QStringLiteral("zh-TW")}, "zh", "Noto Sans CJK TC"},
        {{QStringLiteral("en-GB"), QStringLiteral("zh-Hant-HK")}, "zh", "Noto Sans CJK TC"},
        {{QStringLiteral("zh-CN")}, "zh", "Noto Sans CJK SC"},
        {{QStringLiteral("en-US")}, "zh", "Noto Sans CJK SC"},
        {{QStringLiteral("zh-TW")}, "ja", "Noto Sans CJK JP"},
        {{QStringLiteral("zh-TW")}, "ko", "Noto Sans CJK KR"},
        {{QStringLiteral("zh-TW")}, "en", "Noto Sans CJK SC"},
    };
    for (const auto& c : cases) {
        // The list is copied into the function, which stays installed after this round of the
        // loop.
        platform().preferredLocales = [locales = c.locales] { return locales; };
        const QStringList families = scriptFallbackFamilies(QString::fromLatin1(c.language));
        const QStringList cjk = families.filter(QStringLiteral("CJK"));
        // The four CJK faces are there in each case; only the first place changes.
        ASSERT_EQ(cjk.size(), 4) << families.join(u',').toStdString();
        EXPECT_EQ(cjk.front(), QLatin1String(c.first)) << c.locales.join(u',').toStdString() << ' ' << c.language;
    }
    // Drops the replaced locales again.
    installFakePlatform();
}

} // namespace
} // namespace morvane::testing
