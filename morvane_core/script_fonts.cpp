#include "morvane_core/script_fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QLocale>
#include <exception>

#include "morvane_core/platform.h"

namespace morvane {

namespace {

// Chinese is read in traditional characters where the platform's first Chinese locale says so (zh-TW, zh-HK,
// zh-Hant), in simplified ones otherwise.
bool traditionalChinese() {
    QStringList names;
    try {
        if (platform().preferredLocales) names = platform().preferredLocales();
    } catch (const std::exception&) {
        return false; // the locales' failure is reported where the language is chosen
    }
    for (const QString& name : names) {
        const QLocale locale(name);
        if (locale.language() == QLocale::Chinese) return locale.script() == QLocale::TraditionalHanScript;
    }
    return false;
}

} // namespace

QStringList scriptFallbackFamilies(const QString& languageCode) {
    QStringList cjk = {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK JP"),
                       QStringLiteral("Noto Sans CJK KR"), QStringLiteral("Noto Sans CJK TC")};
    if (languageCode == QLatin1String("ja")) cjk.move(1, 0);
    if (languageCode == QLatin1String("ko")) cjk.move(2, 0);
    if (languageCode == QLatin1String("zh") && traditionalChinese()) cjk.move(3, 0);
    QStringList families = {QStringLiteral("Noto Sans"), QStringLiteral("Noto Naskh Arabic"),
                            QStringLiteral("Noto Sans Devanagari"), QStringLiteral("Noto Sans Bengali")};
    return families + cjk;
}

void useScriptFacesOf(const QString& languageCode) {
    static QStringList inUse;
    const QStringList families = scriptFallbackFamilies(languageCode);
    if (families == inUse) return;
    const bool first = inUse.isEmpty();
    inUse = families;
    // The first faces of the process are those Qt starts with: nothing is cached yet that would need dropping.
    if (first) return;
    // Adding and removing an application font is the public way to make Qt drop its font caches.
    QFile face(QStringLiteral(":/morvane_core/fonts/PublicSans-Regular.ttf"));
    if (!face.open(QIODevice::ReadOnly)) return;
    const int id = QFontDatabase::addApplicationFontFromData(face.readAll());
    if (id >= 0) QFontDatabase::removeApplicationFont(id);
}

} // namespace morvane
