/*
 * Supplies the program's one Platform object, whose members answer questions about the system, and
 * the current day worked out from its clock. The object is filled with defaults on first use and
 * handed out by mutable reference, so a member replaced there affects later callers.
 */
#include "morvane_core/platform.h"

#include <QDateTime>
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
        // Without a GUI application there is no palette to ask, so the answer is light.
        if (!qGuiApp) return false;
        const QPalette palette = QGuiApplication::palette();
        // Lightness runs from 0 to 255, so a window background in the darker half counts as dark
        // mode.
        return palette.color(QPalette::Window).lightness() < 128;
    };
    p.clock = systemClockMicros;
    p.addresses = buildServiceAddresses();
    return p;
}
} // namespace

ServiceAddresses buildServiceAddresses() {
    ServiceAddresses addresses;
    addresses.syncService = QStringLiteral(LARKMOOR_SYNC_BASE_URL);
    addresses.downloadLocation = QStringLiteral(LARKMOOR_DOWNLOAD_BASE_URL);
    addresses.chatService = QStringLiteral(LARKMOOR_CHAT_BASE_URL);
    return addresses;
}

std::int64_t systemClockMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

QDate today() {
    // An empty clock falls back to the system's. For -1 microsecond the division below gives -1
    // millisecond, where plain division would give 0.
    const std::int64_t micros = platform().clock ? platform().clock() : systemClockMicros();
    // Floor division, so an instant before 1970 still falls on its own day.
    const std::int64_t millis = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
    // The date is taken in local time, so the day changes at the user's midnight.
    return QDateTime::fromMSecsSinceEpoch(millis).date();
}

Platform& platform() {
    static Platform instance = makeDefaultPlatform();
    return instance;
}

} // namespace morvane
