#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "morvane_core/json.h"

namespace morvane {

struct LanguageEntry {
    QString code;
    QString nativeName;
    bool rightToLeft = false;
};

// The 17 languages, English first (the fallback of every look-up).
const std::vector<LanguageEntry>& supportedLanguages();

// "{name}" parameters in map order; values that are not text show their usual text form.
using TranslationParams = std::vector<std::pair<QString, Json>>;
using Translator = std::function<QString(const QString&, const TranslationParams&)>;

QString translateText(const QString& text, const TranslationParams& params = {});
// A text composed of a template and a table's title ("New {what}" with "Unit"). Where a language's grammar will
// not take the title as a lower-cased word in the template (a noun that keeps its capital, an adjective that
// agrees with it), its table holds the whole composed English text ("New unit") as an entry of its own, which is
// used first; otherwise the template is translated with the title, translated and lower-cased the language's way,
// in place of "{what}". Further parameters fill in either form.
QString translateWithTitle(const QString& text, const QString& title, const TranslationParams& params = {});
// The English text that a language may hold whole: the template with the lower-cased title in place of "{what}",
// its other placeholders kept.
QString composedText(const QString& text, const QString& title);
Translator translateFunction();
QString translate(const QString& text, const TranslationParams& params = {});
QString translateHook(const QString& text, const TranslationParams& params);
QString defaultTranslator(const QString& text, const TranslationParams& params);
void setGlobalTranslator(Translator translator);
// The usual text form of a value: texts as they are, numbers as their shortest form (a whole number by its
// digits), booleans true/false, nothing as the empty text.
QString textForm(const Json& value);

const LanguageEntry& languageByCode(const QString& code);
QCoro::Task<void> loadLanguage(QString code);
// Loads the language, then keeps the choice: in the secure store, or, when it cannot keep it, in the preferences
// file of the data folder the start-up choice named. Fails with a UserError when neither could keep it (the
// language is loaded all the same).
QCoro::Task<void> setLanguage(QString code);
// The stored choice (the preferences file of `preferencesFolder`, then the secure store), else the platform's
// locales. Without a folder the choice is kept in the secure store only.
QCoro::Task<void> chooseStartupLanguage(QString preferencesFolder = {});
QString deviceLanguage();
QCoro::Task<std::optional<QString>> readSecureValue(QString key);
// Failures are ignored.
QCoro::Task<void> writeSecureValue(QString key, QString value);
QCoro::Task<void> deleteSecureValue(QString key);

// The current language: a value holder that signals when the code changes.
class CurrentLanguage : public QObject {
    Q_OBJECT
public:
    static CurrentLanguage& instance();
    QString code() const { return current; }
    void setCode(const QString& code);
    bool languageReady = false;

signals:
    void changed(const QString& code);

private:
    QString current = QStringLiteral("en");
};

// Resets the process-wide language state (English, empty table, default translator, no remembered secure
// store); for tests.
void resetLanguageStateForTesting();

} // namespace morvane
