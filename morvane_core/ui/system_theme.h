#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QVariant>

namespace morvane {

// Whether the operating system asks for dark applications, and a signal when that changes while running.
class SystemTheme : public QObject {
    Q_OBJECT
public:
    static SystemTheme& instance();

    bool isDark() const { return dark; }
    // Sets the value as read from the system (or by a test); signals only on a change.
    void setDark(bool value);

    // Starts following the desktop's setting. On Linux: the desktop portal's org.freedesktop.appearance
    // color-scheme, read once and then watched; without a portal, the platform's dark-mode query. On Windows: the
    // user's AppsUseLightTheme value, read again at every "ImmersiveColorSet" settings change. Elsewhere: the
    // platform's dark-mode query, read once.
    void watchDesktop();

    // The portal's color-scheme value (1 prefers dark, 2 prefers light, 0 no preference) as dark or not;
    // accepts the value wrapped in one or two D-Bus variants, as Read and ReadOne give it.
    static bool colorSchemeIsDark(const QVariant& value);

signals:
    void changed(bool dark);

private slots:
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    SystemTheme() = default;
    bool dark = false;
    bool watching = false;
};

} // namespace morvane
