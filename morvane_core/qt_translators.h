#pragma once

#include <QHash>
#include <QString>
#include <QTranslator>

#include "morvane_core/app_host.h"

namespace morvane {

// Answers appTextContext (app_host.h) through translateText, so whoever shares the QApplication reaches the
// application's translation without linking it. Other contexts are left to Qt's other translators.
class AppTextTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};

// Qt's own standard texts (dialog buttons, context menus, the file and print dialogs) for a language that Qt ships
// no translation for, from the project's table "assets/l10n/qt/<code>.json": an object of Qt's contexts, each an
// object from Qt's English text to the translation.
class ToolkitTextTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    // False when the language has no such table (or it is unreadable).
    bool loadLanguage(const QString& code);
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return texts.isEmpty(); }
    QString languageCode() const { return code; }

private:
    QHash<QString, QHash<QString, QString>> texts;
    QString code;
};

// Where the tables of Qt's own texts are read from.
inline constexpr const char* toolkitTextFolder = ":/assets/l10n/qt";

} // namespace morvane
