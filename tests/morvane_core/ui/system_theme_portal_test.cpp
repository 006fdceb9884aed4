/*
 * Checks that the theme reads the desktop's colour scheme when watching begins and follows later
 * changes, over a real but private D-Bus session bus. The fake portal lives in its own thread and
 * answers there, while the theme runs in the test's thread. The bus address must be set before the
 * session bus is first used, and the portal must be registered before watching starts.
 */
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include "morvane_core/ui/system_theme.h"
#include <QDBusMessage>

namespace morvane::testing {

// The part of the desktop portal's Settings interface that the theme reads: ReadOne and SettingChanged.
class FakeAppearancePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // In this test 1 makes the theme dark and 2 makes it light.
    uint scheme = 0;

    void announce(uint value) {
        // Stored before the signal goes out, so a read prompted by the signal gives the new value.
        scheme = value;
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        // The value is wrapped as a D-Bus variant; a bare number would give the signal another
        // signature.
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant(value)));
        QDBusConnection(QStringLiteral("portal")).send(signal);
    }

public slots:
    QDBusVariant ReadOne(const QString& group, const QString& key) {
        if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            return QDBusVariant(QVariant(scheme));
        return QDBusVariant(QVariant(0u));
    }
};

namespace {

// A private session bus with a stand-in desktop portal in its own thread (so that the blocking read is
// answered), then the real watching code.
TEST(SystemThemePortalTest, ReadsTheColorSchemeAtStartAndFollowsItsChanges) {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) GTEST_SKIP() << "no dbus-daemon on this machine";
    QProcess bus;
    // Without forking, the daemon stays the child process that kill() ends below, and its address
    // arrives on standard output.
    bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    ASSERT_TRUE(bus.waitForStarted());
    ASSERT_TRUE(bus.waitForReadyRead(5000));
    const QByteArray address = bus.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    QThread portalThread;
    auto* portal = new FakeAppearancePortal;
    portal->scheme = 1;
    QDBusConnection portalBus = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("portal"));
    ASSERT_TRUE(portalBus.isConnected());
    // From here on its slots run in the other thread, so a blocking read from this one can be
    // answered.
    portal->moveToThread(&portalThread);
    portalThread.start();
    ASSERT_TRUE(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal,
                                         QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    SystemTheme& theme = SystemTheme::instance();
    theme.setDark(false);
    theme.watchDesktop();
    // No events are processed before this check, so the value comes from the initial read.
    EXPECT_TRUE(theme.isDark());

    QMetaObject::invokeMethod(
        portal, [portal] { portal->announce(2); }, Qt::BlockingQueuedConnection);
    // Polls for at most 200 × 5 ms, about a second, and processes events so that the signal is
    // delivered.
    for (int i = 0; i < 200 && theme.isDark(); ++i)
        QThread::msleep(5), QCoreApplication::processEvents();
    EXPECT_FALSE(theme.isDark());
    QMetaObject::invokeMethod(
        portal, [portal] { portal->announce(1); }, Qt::BlockingQueuedConnection);
    for (int i = 0; i < 200 && !theme.isDark(); ++i)
        QThread::msleep(5), QCoreApplication::processEvents();
    EXPECT_TRUE(theme.isDark());

    portalBus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    QMetaObject::invokeMethod(portal, &QObject::deleteLater);
    portalThread.quit();
    portalThread.wait();
    QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    bus.kill();
    bus.waitForFinished();
    // The theme is a single shared instance, so it goes back to light for later tests.
    theme.setDark(false);
}

} // namespace
} // namespace morvane::testing

#include "system_theme_portal_test.moc"
