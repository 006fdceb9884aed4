#include "morvane_core/ui/system_theme.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

#include "morvane_core/platform.h"

namespace morvane {

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

QVariant unwrap(QVariant value) {
    // Read gives the setting as a variant inside a variant; ReadOne and SettingChanged as one variant.
    for (int depth = 0; depth < 3; ++depth) {
        if (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>()) {
            value = qvariant_cast<QDBusVariant>(value).variant();
        } else if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
            const auto argument = qvariant_cast<QDBusArgument>(value);
            if (argument.currentType() != QDBusArgument::VariantType) break;
            QDBusVariant inner;
            argument >> inner;
            value = inner.variant();
        } else {
            break;
        }
    }
    return value;
}
} // namespace

SystemTheme& SystemTheme::instance() {
    static SystemTheme theme;
    return theme;
}

void SystemTheme::setDark(bool value) {
    if (value == dark) return;
    dark = value;
    emit changed(dark);
}

bool SystemTheme::colorSchemeIsDark(const QVariant& value) {
    const QVariant plain = unwrap(value);
    bool ok = false;
    const uint scheme = plain.toUInt(&ok);
    return ok && scheme == 1;
}

void SystemTheme::portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group == appearanceGroup && key == colorSchemeKey) setDark(colorSchemeIsDark(value.variant()));
}

void SystemTheme::watchDesktop() {
    if (watching) return;
    watching = true;
#if defined(Q_OS_LINUX)
    // Without a portal the platform's own answer stands (its palette, read before ours is applied).
    const auto platformAnswer = [] {
        const auto& query = platform().systemDarkMode;
        return query ? query() : false;
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        setDark(platformAnswer());
        return;
    }
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    // Newer portals have ReadOne; older ones only Read, which wraps the value once more.
    for (const QString& method : {QStringLiteral("ReadOne"), QStringLiteral("Read")}) {
        QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, method);
        call << appearanceGroup << colorSchemeKey;
        const QDBusMessage reply = bus.call(call, QDBus::Block, 1500);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            setDark(colorSchemeIsDark(reply.arguments().first()));
            return;
        }
    }
    setDark(platformAnswer());
#else
    const auto& query = platform().systemDarkMode;
    setDark(query ? query() : false);
#endif
}

} // namespace morvane
