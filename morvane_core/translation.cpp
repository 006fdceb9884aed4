/*
 * Shows the application's English texts in the chosen language. A text is looked up, by its
 * English wording, in a table read from the language's JSON file, and its "{name}" places are then
 * filled from the parameters; a text without an entry stays English. At start
 * chooseStartupLanguage finds the code and hands it to loadLanguage, which installs the translator
 * and the table and then announces the code; setLanguage takes the same path and afterwards keeps
 * the choice. Translator, table and the place for the choice are one state shared by the whole
 * process, read and changed without a lock, so callers must stay on one thread.
 */
#include "morvane_core/translation.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>

#include "morvane_core/document_store.h"
#include "morvane_core/logging.h"
#include "morvane_core/platform.h"
#include "morvane_records/schema.h"

namespace morvane {

namespace {

const QString languageKey = QStringLiteral("qk.lang.v1");

const QString preferencesDocument = QStringLiteral("preferences.json");
const char* const languagePreference = "lang";

// While both `store` and `preferencesFolder` are empty, setLanguage changes the language for this
// run but keeps nothing.
struct LanguageState {
    QHash<QString, QString> table; // empty for English
    Translator translator = defaultTranslator;
    std::shared_ptr<SecureStore> store; // remembered once the start-up choice has begun
    QString preferencesFolder;          // the data folder's name, when the choice may fall back to a file
};

LanguageState& state() {
    static LanguageState instance;
    return instance;
}

// Shortest digits that read back as the same double, written the way scripting languages print numbers:
// fixed notation from 1e-6 up to below 1e21, exponent form outside.
QString shortestNumberText(double value) {
    // NaN, the infinities and zero go first, because the steps below need a significant digit and
    // an exponent. Negative zero equals 0 too and gives "0" without a sign.
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    if (value == 0) return QStringLiteral("0");
    // Ample room: the shortest scientific form of a double has at most 17 digits, a point and an
    // exponent such as "e-308", so the result's error code needs no look.
    std::array<char, 64> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value), std::chars_format::scientific);
    const std::string scientific(buffer.data(), result.ptr);
    const auto ePos = scientific.find('e');
    // 1234.5 comes as "1.2345e+03": the digits become "12345" and the exponent 3, so k is 5, n is
    // 4 and the point belongs after the fourth digit.
    std::string digits = scientific.substr(0, ePos);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exponent = std::stoi(scientific.substr(ePos + 1));
    const int k = int(digits.size());
    const int n = exponent + 1; // position of the decimal point relative to the digits
    std::string text;
    // A whole number, filled up with zeros: 1500 has the digits "15" and n = 4, so two zeros
    // follow. 1e21 has n = 22 and takes the exponent form.
    if (k <= n && n <= 21) {
        text = digits + std::string(std::size_t(n - k), '0');
    } else if (0 < n && n <= 21) {
        text = digits.substr(0, std::size_t(n)) + "." + digits.substr(std::size_t(n));
    } else if (-6 < n && n <= 0) {
        // 0.00015 has the digits "15" and n = -3, so three zeros stand between the point and the
        // digits. 1e-6 (n = -5) is still written this way, 1e-7 (n = -6) no longer.
        text = "0." + std::string(std::size_t(-n), '0') + digits;
    } else {
        text = digits.substr(0, 1);
        // A single digit takes no point: 1e-7 gives "1e-7", while 1.5e-7 gives "1.5e-7".
        if (k > 1) text.append(1, '.').append(digits, 1);
        text.append(n - 1 < 0 ? "e-" : "e+").append(std::to_string(std::abs(n - 1)));
    }
    // The digits were made from the absolute value, so the sign is put back here for every form.
    if (value < 0) text.insert(text.begin(), '-');
    return QString::fromStdString(text);
}

// One pass over the text, so a value that itself holds "{name}" is shown as it is and not filled in again.
QString fillParameters(const QString& text, const TranslationParams& params) {
    if (params.empty()) return text;
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        // A brace without a closing one, or around a name that is no parameter, is copied as it
        // stands and the scan goes on with the next character. composedText relies on this to fill
        // "{what}" and leave the other places for later.
        if (text[i] == u'{') {
            const qsizetype close = text.indexOf(u'}', i + 1);
            if (close > i) {
                const QStringView name = QStringView(text).mid(i + 1, close - i - 1);
                // The first parameter of a name wins, which translateWithTitle uses to put its own
                // "what" ahead of the caller's.
                const auto param =
                    std::find_if(params.begin(), params.end(), [&](const auto& p) { return p.first == name; });
                if (param != params.end()) {
                    result += textForm(param->second);
                    i = close + 1;
                    continue;
                }
            }
        }
        result += text[i];
        ++i;
    }
    return result;
}

// A missing, unreadable or malformed file gives an empty table, with which the texts simply stay
// English.
QHash<QString, QString> readTable(const QString& code) {
    QFile file(platform().translationFolder + u'/' + code + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    const Json document = parseJsonOrDiscarded(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (document.is_discarded() || !document.is_object()) return {};
    QHash<QString, QString> table;
    for (const auto& [name, value] : document.items()) {
        // An empty translation is left out, so that the English text is shown rather than nothing.
        if (value.is_string() && !value.get_ref<const std::string&>().empty())
            table.insert(fromUtf8(name), fromUtf8(value.get<std::string>()));
    }
    return table;
}

// A missing store and a failed read look like an absent key to the caller; only the log tells a
// failure apart. The parameters are taken by value because the coroutine still needs them after a
// wait, when the caller's own may be gone.
QCoro::Task<std::optional<QString>> readFrom(std::shared_ptr<SecureStore> store, QString key) {
    if (!store) co_return std::nullopt;
    try {
        co_return co_await store->read(key);
    } catch (const std::exception& error) {
        qCWarning(lcPlatform) << "secure store read of" << key << "failed:" << error.what();
        co_return std::nullopt;
    }
}

// A failure is only logged. keepLanguageChoice calls the store itself instead, as it has to know
// whether the write succeeded.
QCoro::Task<void> writeTo(std::shared_ptr<SecureStore> store, QString key, QString value) {
    if (!store) co_return;
    try {
        co_await store->write(key, value);
    } catch (const std::exception& error) {
        qCWarning(lcPlatform) << "secure store write of" << key << "failed:" << error.what();
    }
}

// The preferences file: the language choice when the secure store could not keep it. It is no secret.
QCoro::Task<Json> readPreferences(QString folderName) {
    // Gives an object in every case, so callers can look up and set members without checking: no
    // folder, no document, or a text that is not a JSON object all count as empty preferences.
    if (folderName.isEmpty()) co_return Json::object();
    DocumentStore preferences(folderName);
    const std::optional<QString> text = co_await preferences.readDocument(preferencesDocument);
    Json value = text ? parseJsonOrDiscarded(toUtf8(*text)) : Json::object();
    co_return value.is_object() ? value : Json::object();
}

QCoro::Task<void> writePreferences(QString folderName, Json preferences) {
    DocumentStore store(folderName);
    co_await store.writeDocument(preferencesDocument, fromUtf8(preferences.dump()));
}

// The code is not checked here; an unsupported one ends as English in loadLanguage.
QCoro::Task<std::optional<QString>> preferredLanguage(QString folderName) {
    const Json preferences = co_await readPreferences(folderName);
    const auto it = preferences.find(languagePreference);
    if (it == preferences.end() || !it->is_string()) co_return std::nullopt;
    co_return fromUtf8(it->get<std::string>());
}

// Keeps the choice in the secure store; when that fails, in the preferences file, which then wins at the next
// start over what the secure store held before. A choice the secure store kept removes the file's.
QCoro::Task<void> keepLanguageChoice(std::shared_ptr<SecureStore> store, QString folderName, QString code) {
    // Stays false both when there is no store and when its write throws; either way the file has
    // to take over.
    bool kept = false;
    try {
        if (store) {
            co_await store->write(languageKey, code);
            kept = true;
        }
    } catch (const std::exception& error) {
        qCWarning(lcPlatform) << "secure store write of" << languageKey << "failed:" << error.what();
    }
    // Without a folder there is no file to fall back to, so a choice the secure store did not keep
    // is reported to the user.
    if (folderName.isEmpty()) {
        if (!kept)
            throw UserError(translateText(QStringLiteral("The language choice could not be kept on this device.")));
        co_return;
    }
    // The whole object is read and written back, so that other members of the file survive.
    Json preferences = co_await readPreferences(folderName);
    // The usual case: the secure store has the choice and the file holds no older one, so nothing
    // is written.
    if (kept && !preferences.contains(languagePreference)) co_return;
    if (kept)
        preferences.erase(languagePreference);
    else
        preferences[languagePreference] = toUtf8(code);
    try {
        co_await writePreferences(folderName, std::move(preferences));
    } catch (const std::exception& error) {
        qCWarning(lcPlatform) << "preferences not written:" << error.what();
        // The error is raised only when neither place has the choice. Its text is already in the
        // new language, since setLanguage loads that before keeping it.
        if (!kept)
            throw UserError(translateText(QStringLiteral("The language choice could not be kept on this device.")));
    }
}

// The standard replacements of deprecated language subtags.
QString currentLanguageSubtag(const QString& subtag) {
    // Subtags must come in lower case; one that is not listed is given back unchanged. Of the
    // replacements only "id" is a supported language at present, so a device set to "in" gets
    // Indonesian and the others go on to the next locale.
    static const QHash<QString, QString> replacements = {
        {QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},
    };
    return replacements.value(subtag, subtag);
}

} // namespace

// English must stay first, because languageByCode falls back to the front entry. The flag is true
// for Arabic and Urdu, the two written from right to left. The list lives as long as the process,
// so references to its entries stay valid.
const std::vector<LanguageEntry>& supportedLanguages() {
    static const std::vector<LanguageEntry> languages = {
        {QStringLiteral("en"), QStringLiteral("English"), false},
        {QStringLiteral("ar"), QStringLiteral("العربية"), true},
        {QStringLiteral("bn"), QStringLiteral("বাংলা"), false},
        {QStringLiteral("de"), QStringLiteral("Deutsch"), false},
        {QStringLiteral("es"), QStringLiteral("Español"), false},
        {QStringLiteral("fr"), QStringLiteral("Français"), false},
        {QStringLiteral("hi"), QStringLiteral("हिन्दी"), false},
        {QStringLiteral("id"), QStringLiteral("Bahasa Indonesia"), false},
        {QStringLiteral("ja"), QStringLiteral("日本語"), false},
        {QStringLiteral("ko"), QStringLiteral("한국어"), false},
        {QStringLiteral("pt"), QStringLiteral("Português"), false},
        {QStringLiteral("ru"), QStringLiteral("Русский"), false},
        {QStringLiteral("sw"), QStringLiteral("Kiswahili"), false},
        {QStringLiteral("tr"), QStringLiteral("Türkçe"), false},
        {QStringLiteral("ur"), QStringLiteral("اردو"), true},
        {QStringLiteral("vi"), QStringLiteral("Tiếng Việt"), false},
        {QStringLiteral("zh"), QStringLiteral("中文"), false},
    };
    return languages;
}

// The form in which a parameter appears inside a text: strings without quotes, null as nothing,
// and a double such as 2.0 as "2".
QString textForm(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return {};
    case Json::value_t::string:
        return fromUtf8(value.get_ref<const std::string&>());
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(value.get<std::int64_t>());
    // Kept apart from the signed case, as values above the signed 64-bit maximum would otherwise
    // come out negative.
    case Json::value_t::number_unsigned:
        return QString::number(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return shortestNumberText(value.get<double>());
    default:
        return fromUtf8(value.dump());
    }
}

// An empty function may be installed as translator; the English text is then filled in as by the
// default one.
QString translateText(const QString& text, const TranslationParams& params) {
    const Translator& translator = state().translator;
    return translator ? translator(text, params) : defaultTranslator(text, params);
}

// Builds the English sentence used as a table key: "Add {what}" with the title "Invoice" gives
// "Add invoice". The lower-casing does not depend on the language, so the key is the same under
// each of them.
QString composedText(const QString& text, const QString& title) {
    return fillParameters(text, {{QStringLiteral("what"), toUtf8(title.toLower())}});
}

// A table entry for the whole sentence goes first, since many languages must inflect the noun or
// the words around it. Without one, the title is translated by itself, lower-cased and put into
// the translated pattern.
QString translateWithTitle(const QString& text, const QString& title, const TranslationParams& params) {
    const QHash<QString, QString>& table = state().table;
    if (const auto whole = table.constFind(composedText(text, title)); whole != table.constEnd())
        return fillParameters(*whole, params);
    // The language's own casing: a Turkish capital İ becomes i, not i with a combining dot.
    const QString word = QLocale(CurrentLanguage::instance().code()).toLower(translateText(title));
    TranslationParams all{{QStringLiteral("what"), toUtf8(word)}};
    all.insert(all.end(), params.begin(), params.end());
    return translateText(text, all);
}

// The function looks up the installed translator at each call, so it follows later changes. It
// must not itself be installed with setGlobalTranslator: translateText would then call itself
// without end.
Translator translateFunction() {
    return [](const QString& text, const TranslationParams& params) { return translateText(text, params); };
}

QString translate(const QString& text, const TranslationParams& params) {
    const QHash<QString, QString>& table = state().table;
    const auto entry = table.constFind(text);
    // Only a text without parameters is tried this way, and only against a loaded table; in
    // English there is nothing to find.
    if (entry == table.constEnd() && params.empty() && !table.isEmpty()) {
        // A text that arrives with its number written in ("90+ days") may have an entry with "{n}" in its place.
        static const QRegularExpression numberPattern(QStringLiteral(R"(\d[\d,.]*)"));
        // Only the first number is replaced, along with the commas and points that follow its
        // digits: "1,200 rows" is looked up as "{n} rows", and "1,200" goes back in exactly as it
        // was written.
        const QRegularExpressionMatch match = numberPattern.match(text);
        if (match.hasMatch()) {
            QString key = text;
            key.replace(match.capturedStart(), match.capturedLength(), QStringLiteral("{n}"));
            const auto numbered = table.constFind(key);
            if (numbered != table.constEnd())
                return QString(*numbered).replace(QStringLiteral("{n}"), match.captured());
        }
    }
    return fillParameters(entry != table.constEnd() ? *entry : text, params);
}

QString translateHook(const QString& text, const TranslationParams& params) { return translate(text, params); }

QString defaultTranslator(const QString& text, const TranslationParams& params) { return fillParameters(text, params); }

void setGlobalTranslator(Translator translator) { state().translator = std::move(translator); }

// The match is exact, so an unknown code, but also "pt-BR", gives English; deviceLanguage cuts
// locales down to the language first.
const LanguageEntry& languageByCode(const QString& code) {
    const auto& languages = supportedLanguages();
    for (const LanguageEntry& entry : languages)
        if (entry.code == code) return entry;
    return languages.front();
}

QCoro::Task<void> loadLanguage(QString code) {
    setGlobalTranslator(translate);
    const QString resolved = languageByCode(code).code;
    // English needs no table, as the texts are their own keys. The table must be in place before
    // setCode announces the language, or listeners that fetch their texts at once would get those
    // of the previous one.
    state().table = resolved == QStringLiteral("en") ? QHash<QString, QString>() : readTable(resolved);
    CurrentLanguage::instance().setCode(resolved);
    co_return;
}

QCoro::Task<void> setLanguage(QString code) {
    co_await loadLanguage(code);
    // Only once the start-up choice has begun is there a store to keep the choice in.
    if (!state().store && state().preferencesFolder.isEmpty()) co_return;
    // Keeps the code that was really loaded, not the argument: an unknown code is kept as "en".
    co_await keepLanguageChoice(state().store, state().preferencesFolder, CurrentLanguage::instance().code());
}

QCoro::Task<void> chooseStartupLanguage(QString preferencesFolder) {
    setGlobalTranslator(translate);
    CurrentLanguage::instance().languageReady = true;
    // From here on setLanguage has a place to keep a choice, as it checks these two members.
    state().store = platform().secureStore;
    state().preferencesFolder = preferencesFolder;
    // The file holds a choice only when the secure store could not keep it, so it is the newer one.
    std::optional<QString> stored = co_await preferredLanguage(preferencesFolder);
    if (!stored) stored = co_await readFrom(state().store, languageKey);
    // Kept out of the co_await expression: g++ 12 mishandles temporaries of a conditional there.
    QString code;
    if (stored)
        code = *stored;
    else
        code = deviceLanguage();
    co_await loadLanguage(code);
}

// The first locale with a supported language wins: "ca-ES" followed by "fr_CA" gives "fr". English
// is the answer when none fits or the platform fails to name its locales.
QString deviceLanguage() {
    QStringList locales;
    try {
        if (platform().preferredLocales) locales = platform().preferredLocales();
    } catch (const std::exception& error) {
        qCWarning(lcPlatform) << "preferred locales not known:" << error.what();
        return QStringLiteral("en");
    }
    // Covers the separators of both language tags and POSIX locale names: "pt-BR" and
    // "pt_BR.UTF-8" both give "pt".
    static const QRegularExpression subtagSeparator(QStringLiteral("[-_.@]"));
    for (const QString& locale : locales) {
        const QString language = currentLanguageSubtag(locale.section(subtagSeparator, 0, 0).toLower());
        for (const LanguageEntry& entry : supportedLanguages())
            if (entry.code == language) return entry.code;
    }
    return QStringLiteral("en");
}

QCoro::Task<std::optional<QString>> readSecureValue(QString key) {
    co_return co_await readFrom(platform().secureStore, key);
}

QCoro::Task<void> writeSecureValue(QString key, QString value) { co_await writeTo(platform().secureStore, key, value); }

QCoro::Task<void> deleteSecureValue(QString key) {
    // The coroutine holds its own share of the store, which therefore outlives the wait below.
    const std::shared_ptr<SecureStore> store = platform().secureStore;
    if (!store) co_return;
    try {
        co_await store->remove(key);
    } catch (const std::exception& error) {
        qCWarning(lcPlatform) << "secure store removal of" << key << "failed:" << error.what();
    }
}

CurrentLanguage& CurrentLanguage::instance() {
    static CurrentLanguage holder;
    return holder;
}

// Loading the same language again announces nothing. The code is stored before the signal, so that
// listeners reading it see the new one.
void CurrentLanguage::setCode(const QString& code) {
    if (code == current) return;
    current = code;
    emit changed(code);
}

// The table and the translator are reset before the code, so that listeners to the change already
// get English texts.
void resetLanguageStateForTesting() {
    LanguageState& s = state();
    s.table.clear();
    s.translator = defaultTranslator;
    s.store.reset();
    s.preferencesFolder.clear();
    CurrentLanguage::instance().languageReady = false;
    CurrentLanguage::instance().setCode(QStringLiteral("en"));
}

} // namespace morvane
