/*
 * Checks the two translators that supply texts to Qt: one answers Qt's own standard texts from
 * JSON tables for languages Qt has no translation for, the other answers the application's context
 * in the current language. The tables are compared with Qt's German translation, with each other
 * and with the list of supported languages. The results depend on the translations installed with
 * Qt.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>

#include <qcoro/qcorotask.h>

#include "morvane_core/json.h"
#include "morvane_core/qt_translators.h"
#include "morvane_core/translation.h"
#include "support/fake_platform.h"

using namespace morvane;

namespace {

// An unreadable file gives a null value and malformed JSON a discarded one; neither is an object,
// so the caller's is_object check catches both.
Json toolkitTable(const QString& code) {
    QFile file(QString::fromLatin1(toolkitTextFolder) + u'/' + code + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly)) return Json();
    const QByteArray bytes = file.readAll();
    return Json::parse(bytes.begin(), bytes.end(), nullptr, false);
}

bool qtShips(const QString& code) {
    QTranslator translator;
    return translator.load(QLocale(code), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

// Sorted so that a translation may reorder its arguments: "%2 / %1" matches "%1 of %2", but a
// dropped or repeated argument doesn't.
QStringList argumentsOf(const QString& text) {
    static const QRegularExpression argument(QStringLiteral("%\\d"));
    QStringList found;
    for (auto it = argument.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    found.sort();
    return found;
}

TEST(ToolkitTexts, everyLanguageHasQtsStandardTextsFromQtOrFromItsOwnTable) {
    // Qt's German translation knows every text Qt asks for, so it tells a mistyped source text from a real one.
    QTranslator qtGerman;
    ASSERT_TRUE(qtGerman.load(QLocale(QStringLiteral("de")), QStringLiteral("qtbase"), QStringLiteral("_"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    // The first table met becomes the reference for the later ones.
    std::optional<Json> first;
    QStringList own;
    for (const LanguageEntry& language : supportedLanguages()) {
        if (language.code == "en" || qtShips(language.code)) continue;
        own << language.code;
        const Json table = toolkitTable(language.code);
        ASSERT_TRUE(table.is_object()) << language.code.toStdString() << " has neither Qt's texts nor a table";
        ToolkitTextTranslator translator;
        ASSERT_TRUE(translator.loadLanguage(language.code));
        EXPECT_FALSE(translator.translate("QPlatformTheme", "Cancel").isEmpty()) << language.code.toStdString();
        for (const auto& [context, entries] : table.items()) {
            for (const auto& [source, translated] : entries.items()) {
                const std::string where = language.code.toStdString() + " " + context + ": " + source;
                // A translator answers an unknown context or source with an empty text, which is
                // how a mistyped key shows up here.
                EXPECT_FALSE(qtGerman.translate(context.c_str(), source.c_str()).isEmpty())
                    << where << " is no text of Qt's";
                ASSERT_TRUE(translated.is_string()) << where;
                EXPECT_FALSE(translated.get<std::string>().empty()) << where;
                EXPECT_EQ(argumentsOf(fromUtf8(translated.get<std::string>())), argumentsOf(fromUtf8(source))) << where;
                if (first) {
                    // The context is checked first because operator[] on a const Json must not be
                    // given a missing key.
                    EXPECT_TRUE(first->contains(context) && (*first)[context].contains(source)) << where;
                }
            }
        }
        // Every table holds the same texts.
        if (!first)
            first = table;
        else
            EXPECT_EQ(table.size(), first->size()) << language.code.toStdString();
    }
    // Follows the order of supportedLanguages(), and changes when a language is added that the
    // installed Qt doesn't translate.
    EXPECT_EQ(own, (QStringList{"bn", "hi", "id", "sw", "ur", "vi"}));
    // The two right-to-left languages say so to Qt, as Qt's own translations do.
    ToolkitTextTranslator urdu;
    ASSERT_TRUE(urdu.loadLanguage(QStringLiteral("ur")));
    EXPECT_EQ(urdu.translate("QGuiApplication", "QT_LAYOUT_DIRECTION"), QStringLiteral("RTL"));
    EXPECT_TRUE(urdu.translate("QPlatformTheme", "No such text").isEmpty());
    EXPECT_FALSE(ToolkitTextTranslator().loadLanguage(QStringLiteral("xx")));
}

// The current language is shared by the whole process, so it is reset at both ends to keep this
// test independent of the others.
TEST(AppTexts, theApplicationsContextIsAnsweredInTheCurrentLanguageAndNoOther) {
    morvane::testing::installFakePlatform();
    resetLanguageStateForTesting();
    AppTextTranslator translator;
    EXPECT_EQ(translator.translate(appTextContext, "Save as PDF"), QStringLiteral("Save as PDF"));
    QCoro::waitFor(loadLanguage(QStringLiteral("hi")));
    // Equality alone would also hold if both sides fell back to the English source; the next check
    // rules that out.
    EXPECT_EQ(translator.translate(appTextContext, "Save as PDF"), translateText(QStringLiteral("Save as PDF")));
    EXPECT_NE(translator.translate(appTextContext, "Save as PDF"), QStringLiteral("Save as PDF"));
    // An empty answer lets Qt go on to the next installed translator, so Qt's own texts aren't
    // blocked.
    EXPECT_TRUE(translator.translate("QPlatformTheme", "Cancel").isEmpty());
    resetLanguageStateForTesting();
}

} // namespace
