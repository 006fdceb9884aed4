/*
 * Drives the language code against a fake platform, from looking up one text to choosing a
 * language at startup and keeping that choice. The language state and the platform are shared by
 * the whole process, so the fixture resets both around its tests and points table loading at test
 * data. A test typically loads a language, then checks the text or the current code that results.
 * Coroutines are run to their end before the next expectation, so the order of the statements is
 * the order of events. The last test works without the fixture and checks the tables compiled in
 * as resources.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "morvane_core/platform.h"
#include "morvane_core/translation.h"
#include "morvane_records/schema.h"
#include "support/fake_platform.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

using namespace morvane;
using morvane::testing::fakeSecureStore;
using morvane::testing::runTask;

namespace {

// Must equal the key the language code uses, because tests plant a stored choice under it and read
// the kept one back.
const QString languageKey = QStringLiteral("qk.lang.v1");

class Translation : public ::testing::Test {
protected:
    // The folder is set after the install and the reset. Tests that reset again midway also set it
    // again before loading anything.
    void SetUp() override {
        morvane::testing::installFakePlatform();
        resetLanguageStateForTesting();
        platform().translationFolder = QStringLiteral(LARKMOOR_TEST_DATA_DIR "/l10n");
    }
    // Later tests in the same process may not use this fixture, so neither a loaded language nor a
    // changed platform may remain.
    void TearDown() override {
        resetLanguageStateForTesting();
        morvane::testing::installFakePlatform();
    }
    // The list is captured by value because the platform keeps the function after this call has
    // returned.
    static void useLocales(QStringList locales) {
        platform().preferredLocales = [locales] { return locales; };
    }
};

// With no language loaded the English text is its own template. The rows fix how values are
// written: 3.0 becomes 3, 2.5 stays 2.5, null becomes nothing, and a placeholder without a
// parameter stays as it is. In {{a}} only the inner {a} is replaced, which leaves {x}.
TEST_F(Translation, fillsParametersIntoTheEnglishTextWithoutATable) {
    struct Case {
        QString text;
        TranslationParams params;
        QString expected;
    };
    const Case cases[] = {
        {"New {what}", {{"what", "unit"}}, "New unit"},
        {"{n} of {n}", {{"n", 3}}, "3 of 3"},
        {"{a}/{b}", {{"a", 2.5}, {"b", 3.0}}, "2.5/3"},
        {"{a} {b}", {{"a", true}, {"b", nullptr}}, "true "},
        {"{missing} stays", {{"other", "x"}}, "{missing} stays"},
        // A value is not filled in again, whatever it holds.
        {"{a} and {b}", {{"a", "{b}"}, {"b", "two"}}, "{b} and two"},
        {"{{a}}", {{"a", "x"}}, "{x}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(translateText(c.text, c.params), c.expected) << c.text.toStdString();
        EXPECT_EQ(translate(c.text, c.params), c.expected) << c.text.toStdString();
    }
    EXPECT_EQ(translateFunction()("New {what}", {{"what", "unit"}}), "New unit");
}

// A text without an entry of its own can still match through its number. 12 days late finds a
// German entry that shows the number twice, and 1,250.50 counts as one number, separators
// included. When that fails too, as for No entry 12, the text comes back unchanged.
TEST_F(Translation, looksTextsUpInTheLoadedTableAndByTheirNumberForm) {
    QCoro::waitFor(loadLanguage("de"));
    EXPECT_EQ(CurrentLanguage::instance().code(), "de");
    struct Case {
        QString text;
        TranslationParams params;
        QString expected;
    };
    const Case cases[] = {
        {"Yes", {}, "Ja"},
        {"New {what}", {{"what", "Einheit"}}, "Neu: Einheit"},
        {"12 days late", {}, "12 Tage überfällig (12)"},
        {"1,250.50 days late", {}, "1,250.50 Tage überfällig (1,250.50)"},
        {"90+ days", {}, "über 90 Tage"},
        // With parameters the number form is skipped.
        {"12 days late", {{"x", 1}}, "12 days late"},
        {"No entry 12", {}, "No entry 12"},
        // Empty texts and values that are not texts leave the English text in use.
        {"Empty entry", {}, "Empty entry"},
        {"Number entry", {}, "Number entry"},
        {"List entry", {}, "List entry"},
        {"Null entry", {}, "Null entry"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(translateText(c.text, c.params), c.expected) << c.text.toStdString();

    // The number form serves only a loaded language.
    QCoro::waitFor(loadLanguage("en"));
    EXPECT_EQ(translateText("12 days late"), "12 days late");
}

// The title takes the place of {what}. The text with the title already in it is looked up first,
// and only then the template and the title separately.
TEST_F(Translation, aTitledTextTakesTheLanguagesWholeEntryBeforeTheTemplate) {
    struct Case {
        QString text;
        QString title;
        TranslationParams params;
        QString expected;
    };
    const Case english[] = {
        {"New {what}", "Unit", {}, "New unit"},
        {"Imported {n} {what}.", "Units", {{"n", 3}}, "Imported 3 units."},
    };
    for (const auto& c : english)
        EXPECT_EQ(translateWithTitle(c.text, c.title, c.params), c.expected) << c.text.toStdString();
    // Only {what} is filled, with the lower-cased title. {n} stays open, so one whole entry can
    // serve every count, as the German row with 3 units shows.
    EXPECT_EQ(composedText("Imported {n} {what}.", "Units"), "Imported {n} units.");

    QCoro::waitFor(loadLanguage("de"));
    const Case german[] = {
        // Held whole: the noun keeps its capital and the adjective its ending.
        {"New {what}", "Unit", {}, "Neue Einheit"},
        {"Imported {n} {what}.", "Units", {{"n", 3}}, "3 Einheiten importiert."},
        // Not held whole: the template with the translated, lower-cased title.
        {"New {what}", "Booking", {}, "Neu: buchung"},
        // Neither the whole text nor the title has an entry.
        {"Imported {n} {what}.", "Plots", {{"n", 2}}, "2 plots importiert."},
    };
    for (const auto& c : german)
        EXPECT_EQ(translateWithTitle(c.text, c.title, c.params), c.expected) << c.title.toStdString();

    // Lower-cased the language's way: Turkish İ becomes i, without a combining dot.
    QCoro::waitFor(loadLanguage("tr"));
    EXPECT_EQ(translateWithTitle("Search {what}", "Listings"), QString::fromUtf8("ilanlar içinde ara"));
}

// The chosen code is kept although its table gives no texts, so the code alone does not tell
// whether translations are in use.
TEST_F(Translation, aMissingMalformedOrWronglyShapedTableShowsEnglishUnderTheChosenCode) {
    for (const QString code : {"ja", "fr", "es"}) {
        // German is loaded before each code so that a table left over from it would show up as Ja
        // instead of Yes.
        QCoro::waitFor(loadLanguage("de"));
        QCoro::waitFor(loadLanguage(code));
        EXPECT_EQ(CurrentLanguage::instance().code(), code);
        EXPECT_EQ(translateText("Yes"), "Yes") << code.toStdString();
    }
}

TEST_F(Translation, anUnknownCodeFallsBackOnEnglish) {
    EXPECT_EQ(languageByCode("xx").code, "en");
    EXPECT_EQ(languageByCode("").code, "en");
    EXPECT_EQ(languageByCode("ur").nativeName, "اردو");
    EXPECT_TRUE(languageByCode("ar").rightToLeft);
    EXPECT_FALSE(languageByCode("de").rightToLeft);

    QCoro::waitFor(loadLanguage("de"));
    // An unsupported code is itself replaced by en, unlike a supported language whose table cannot
    // be used.
    QCoro::waitFor(loadLanguage("xx"));
    EXPECT_EQ(CurrentLanguage::instance().code(), "en");
    EXPECT_EQ(translateText("Yes"), "Yes");
}

TEST_F(Translation, theHolderSignalsOnlyWhenTheLanguageChanges) {
    QSignalSpy spy(&CurrentLanguage::instance(), &CurrentLanguage::changed);
    QCoro::waitFor(loadLanguage("de"));
    QCoro::waitFor(loadLanguage("de"));
    QCoro::waitFor(loadLanguage("en"));
    // Three loads give two signals, because the second de changes nothing. This is an ASSERT since
    // the lines below index into the recorded signals.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), "de");
    EXPECT_EQ(spy.at(1).at(0).toString(), "en");
}

// Locales are tried in order and only their language part counts: nb-NO is passed over for fr-FR,
// and zh-Hant-TW gives zh. Case and the underscore form do not matter, and the old code in is read
// as id. An empty list, or one without a supported language, gives English.
TEST_F(Translation, deviceLanguageTakesTheFirstSupportedPlatformLocale) {
    struct Case {
        QStringList locales;
        QString expected;
    };
    const Case cases[] = {
        {{"de-AT", "fr-FR"}, "de"},
        {{"nb-NO", "fr-FR"}, "fr"},
        {{"sv-SE", "nl"}, "en"},
        {{}, "en"},
        {{"pt-BR"}, "pt"},
        {{"zh-Hant-TW"}, "zh"},
        {{"ja_JP.UTF-8"}, "ja"},
        {{"TR"}, "tr"},
        {{"in-ID"}, "id"},
        {{"iw-IL", "mo", "es"}, "es"}, // replaced, but not supported
        {{"C"}, "en"},
    };
    for (const auto& c : cases) {
        useLocales(c.locales);
        EXPECT_EQ(deviceLanguage(), c.expected) << c.locales.join(",").toStdString();
    }
    // A platform function that throws counts as having no locales, so the exception does not reach
    // the caller.
    platform().preferredLocales = []() -> QStringList { throw std::runtime_error("no locales"); };
    EXPECT_EQ(deviceLanguage(), "en");
}

// A stored but unknown code resolves to English and does not fall through to the device's de. A
// store that fails counts as holding no choice, so there the locales decide.
TEST_F(Translation, startupTakesTheStoredChoiceBeforeThePlatformLocales) {
    struct Case {
        std::optional<QString> stored;
        bool storeFails;
        QString expected;
    };
    const Case cases[] = {
        {"fr", false, "fr"},
        {std::nullopt, false, "de"},
        {"xx", false, "en"},
        {"fr", true, "de"},
    };
    for (const auto& c : cases) {
        // Each row is a fresh start. Without the reset, languageReady would still be true from the
        // row before.
        resetLanguageStateForTesting();
        platform().translationFolder = QStringLiteral(LARKMOOR_TEST_DATA_DIR "/l10n");
        // Cleared so that the row without a stored choice does not find the fr of the first row.
        fakeSecureStore()->values.clear();
        if (c.stored) fakeSecureStore()->values.insert(languageKey, *c.stored);
        fakeSecureStore()->failing = c.storeFails;
        useLocales({"de-DE", "fr-FR"});
        EXPECT_FALSE(CurrentLanguage::instance().languageReady);

        QCoro::waitFor(chooseStartupLanguage());
        EXPECT_TRUE(CurrentLanguage::instance().languageReady);
        EXPECT_EQ(CurrentLanguage::instance().code(), c.expected) << c.stored.value_or("none").toStdString();
    }
}

TEST_F(Translation, setLanguageStoresTheResolvedChoiceOnceStartupHasBegun) {
    // Before startup has run, the language changes but nothing is written to the store.
    QCoro::waitFor(setLanguage("de"));
    EXPECT_EQ(CurrentLanguage::instance().code(), "de");
    EXPECT_FALSE(fakeSecureStore()->values.contains(languageKey));

    QCoro::waitFor(chooseStartupLanguage());
    QCoro::waitFor(setLanguage("fr"));
    EXPECT_EQ(fakeSecureStore()->values.value(languageKey), "fr");
    QCoro::waitFor(setLanguage("xx"));
    // The resolved code is stored, not the one asked for, so xx is kept as en.
    EXPECT_EQ(fakeSecureStore()->values.value(languageKey), "en");

    // Without a preferences folder nothing can keep the choice when the secure store fails: it is said, and the
    // language is in use all the same.
    fakeSecureStore()->failing = true;
    EXPECT_THROW(runTask(setLanguage("de")), UserError);
    EXPECT_EQ(CurrentLanguage::instance().code(), "de");
}

TEST_F(Translation, aChoiceTheSecureStoreCannotKeepGoesToThePreferencesFileAndBack) {
    const QString preferences = morvane::testing::fakeSupportFolder() + "/larkmoor/preferences.json.json";
    // Imitates a restart: the state in memory is dropped, while the fake store's values and the
    // preferences file remain.
    const auto restartWith = [](bool storeFails) {
        resetLanguageStateForTesting();
        platform().translationFolder = QStringLiteral(LARKMOOR_TEST_DATA_DIR "/l10n");
        fakeSecureStore()->failing = storeFails;
        runTask(chooseStartupLanguage("larkmoor"));
        return CurrentLanguage::instance().code();
    };
    useLocales({"de-DE"});
    // An older choice that cannot be read while the store fails. It is still there once the store
    // works again, where it must lose to the newer fr in the file.
    fakeSecureStore()->values.insert(languageKey, "es");

    // A keyring that keeps nothing: the choice lives in the file and wins at the next start.
    EXPECT_EQ(restartWith(true), "de");
    runTask(setLanguage("fr"));
    QFile file(preferences);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), R"({"lang":"fr"})");
    file.close();
    EXPECT_EQ(restartWith(true), "fr");
    EXPECT_EQ(restartWith(false), "fr"); // newer than what the secure store still holds

    // Once the secure store keeps a choice again, the file's is removed.
    runTask(setLanguage("ar"));
    EXPECT_EQ(fakeSecureStore()->values.value(languageKey), "ar");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Only the entry is removed; the file stays behind as an empty object.
    EXPECT_EQ(file.readAll(), "{}");
    file.close();
    EXPECT_EQ(restartWith(false), "ar");
}

TEST_F(Translation, secureValuesNeverFailTheirCaller) {
    QCoro::waitFor(writeSecureValue("k", "v"));
    EXPECT_EQ(QCoro::waitFor(readSecureValue("k")), std::optional<QString>("v"));
    EXPECT_EQ(QCoro::waitFor(readSecureValue("absent")), std::nullopt);
    QCoro::waitFor(deleteSecureValue("k"));
    EXPECT_EQ(QCoro::waitFor(readSecureValue("k")), std::nullopt);

    // The value is really present, so the empty result below comes from the failure and not from a
    // missing key.
    fakeSecureStore()->values.insert("k", "v");
    fakeSecureStore()->failing = true;
    EXPECT_EQ(QCoro::waitFor(readSecureValue("k")), std::nullopt);
    EXPECT_NO_THROW(QCoro::waitFor(writeSecureValue("k", "w")));
    EXPECT_NO_THROW(QCoro::waitFor(deleteSecureValue("k")));

    // Having no secure store at all behaves like a failing one: reads give nothing and writes pass
    // quietly.
    platform().secureStore = nullptr;
    EXPECT_EQ(QCoro::waitFor(readSecureValue("k")), std::nullopt);
    EXPECT_NO_THROW(QCoro::waitFor(writeSecureValue("k", "w")));
}

// The tables compiled into the program: one per language but English, each an object of non-empty texts that
// keep the placeholders of their English text, so no parameter is lost or invented by a translation.
TEST(ShippedTables, coverEveryLanguageAndKeepThePlaceholders) {
    resetLanguageStateForTesting();
    // Static, so the lambda below can use it without a capture.
    static const QRegularExpression placeholder(QStringLiteral(R"(\{[a-z]+\})"));
    auto placeholders = [](const QString& text) {
        QStringList names;
        for (auto it = placeholder.globalMatch(text); it.hasNext();)
            names << it.next().captured();
        // Sorted and without duplicates, because a translation may reorder or repeat placeholders
        // but not add or drop one.
        names.sort();
        names.removeDuplicates();
        return names;
    };
    for (const LanguageEntry& language : supportedLanguages()) {
        QFile file(QStringLiteral(":/assets/l10n/") + language.code + QStringLiteral(".json"));
        // English needs no table, since the English texts are the keys of the others.
        if (language.code == "en") {
            EXPECT_FALSE(file.exists());
            continue;
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << language.code.toStdString();
        const QByteArray bytes = file.readAll();
        // With exceptions turned off, malformed JSON gives a discarded value, which is not an
        // object and so fails the next check with the language named.
        const Json table = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
        ASSERT_TRUE(table.is_object()) << language.code.toStdString();
        EXPECT_GT(table.size(), 200u) << language.code.toStdString();
        for (const auto& [name, value] : table.items()) {
            ASSERT_TRUE(value.is_string()) << language.code.toStdString() << " " << name;
            const QString key = fromUtf8(name);
            const QString text = fromUtf8(value.get<std::string>());
            EXPECT_FALSE(text.isEmpty()) << language.code.toStdString() << " " << name;
            EXPECT_EQ(placeholders(key), placeholders(text)) << language.code.toStdString() << " " << name;
        }
    }

    QCoro::waitFor(loadLanguage("de"));
    EXPECT_EQ(translateText("Yes"), "Ja");
    // The test data renders this text differently, so this wording shows that the compiled-in
    // table was loaded.
    EXPECT_EQ(translateText("12 days late"), "12 Tage im Verzug");
    EXPECT_EQ(translateText("New {what}", {{"what", "Buchung"}}), "Neu: Buchung");
    QCoro::waitFor(loadLanguage("ar"));
    EXPECT_EQ(translateText("Yes"), "نعم");
    resetLanguageStateForTesting();
}

} // namespace
