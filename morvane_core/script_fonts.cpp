#include "morvane_core/script_fonts.h"

namespace morvane {

QStringList scriptFallbackFamilies(const QString& languageCode) {
    QStringList cjk = {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK JP"),
                       QStringLiteral("Noto Sans CJK KR")};
    if (languageCode == QLatin1String("ja")) cjk.move(1, 0);
    if (languageCode == QLatin1String("ko")) cjk.move(2, 0);
    QStringList families = {QStringLiteral("Noto Sans"), QStringLiteral("Noto Naskh Arabic"),
                            QStringLiteral("Noto Sans Devanagari"), QStringLiteral("Noto Sans Bengali")};
    return families + cjk;
}

} // namespace morvane
