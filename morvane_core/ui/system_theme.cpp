#include "morvane_core/ui/system_theme.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

#include "morvane_core/platform.h"

#if defined(Q_OS_WIN)
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QSettings>
#include <qt_windows.h>
#endif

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

#if defined(Q_OS_WIN)
// The user's choice of light or dark apps; the platform's answer when Windows has no such setting.
bool windowsAppsUseDark() {
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    // Only a DWORD counts, as for the runner's title bar; QSettings gives it as an int.
    const QVariant appsUseLightTheme = personalize.value(QStringLiteral("AppsUseLightTheme"));
    if (appsUseLightTheme.metaType() == QMetaType::fromType<int>()) return appsUseLightTheme.toInt() == 0;
    const auto& query = platform().systemDarkMode;
    return query ? query() : false;
}

// Windows announces a new light or dark choice with a settings change named "ImmersiveColorSet"; the runner
// passes the top-level window's broadcasts on to Qt's window, where this filter sees them.
class WindowsThemeFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "windows_generic_MSG") return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_SETTINGCHANGE && msg->lParam &&
            QString::fromWCharArray(reinterpret_cast<const wchar_t*>(msg->lParam)) ==
                QLatin1String("ImmersiveColorSet"))
            SystemTheme::instance().setDark(windowsAppsUseDark());
        return false;
    }
};
#endif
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
#elif defined(Q_OS_WIN)
    setDark(windowsAppsUseDark());
    static WindowsThemeFilter filter;
    QCoreApplication::instance()->installNativeEventFilter(&filter);
#else
    const auto& query = platform().systemDarkMode;
    setDark(query ? query() : false);
#endif
}

} // namespace morvane
