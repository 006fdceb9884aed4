#include "morvane_core/platform.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPalette>
#include <QStandardPaths>
#include <QStyleHints>

namespace morvane {

namespace {
Platform makeDefaultPlatform() {
    Platform p;
    p.applicationSupportFolder = []() -> std::optional<QString> {
        // On Linux the XDG data home; on Windows the roaming application data folder.
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (folder.isEmpty()) return std::nullopt;
        return folder;
    };
    p.preferredLocales = [] { return QLocale::system().uiLanguages(); };
    p.systemDarkMode = [] {
        if (!qGuiApp) return false;
        const QPalette palette = QGuiApplication::palette();
        return palette.color(QPalette::Window).lightness() < 128;
    };
    return p;
}
} // namespace

Platform& platform() {
    static Platform instance = makeDefaultPlatform();
    return instance;
}

} // namespace morvane
