/*
 * Answers Qt's text lookups from two sources, the application's own translation and a JSON table
 * held in memory by context and English text, with a null string wherever neither has an answer.
 */
#include "morvane_core/qt_translators.h"

#include <QFile>

#include "morvane_core/json.h"
#include "morvane_core/translation.h"

namespace morvane {

QString AppTextTranslator::translate(const char* context, const char* sourceText, const char*, int) const {
    // Qt takes a null string as no translation and asks the next installed translator.
    if (!context || !sourceText || qstrcmp(context, appTextContext) != 0) return {};
    return translateText(QString::fromUtf8(sourceText));
}

bool ToolkitTextTranslator::loadLanguage(const QString& languageCode) {
    // Cleared before the file is opened, so a failed load leaves nothing of the previous language.
    texts.clear();
    code.clear();
    QFile file(QString::fromLatin1(toolkitTextFolder) + u'/' + languageCode + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    const Json document = parseJsonOrDiscarded(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (document.is_discarded() || !document.is_object()) return false;
    for (const auto& [context, entries] : document.items()) {
        if (!entries.is_object()) continue;
        QHash<QString, QString>& table = texts[fromUtf8(context)];
        // An empty translation is left out, since a non-null empty string would count as found and
        // blank the text.
        for (const auto& [source, translated] : entries.items())
            if (translated.is_string() && !translated.get_ref<const std::string&>().empty())
                table.insert(fromUtf8(source), fromUtf8(translated.get<std::string>()));
    }
    code = languageCode;
    return !texts.isEmpty();
}

QString ToolkitTextTranslator::translate(const char* context, const char* sourceText, const char*, int) const {
    if (!context || !sourceText) return {};
    const auto table = texts.constFind(QString::fromUtf8(context));
    if (table == texts.constEnd()) return {};
    return table->value(QString::fromUtf8(sourceText));
}

} // namespace morvane
