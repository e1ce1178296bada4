/*
 * Runs allowDisplaySleep against a fake screen saver on a private D-Bus daemon and checks which
 * calls arrive. The daemon's printed address goes into the environment before the first use of the
 * session bus, so both the fake and the tested code connect to that daemon. Repeated requests must
 * reach the service only once.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QStringList>

#include "foundation/monitor_brightness.h"

namespace {

// The session's screen saver as the desktop offers it on the bus.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QStringList calls;

public slots:
    Q_SCRIPTABLE uint Inhibit(const QString& application, const QString& reason)
    {
        calls << "Inhibit " + application + ": " + reason;
        // Any cookie but 0 will do, since 0 means that no inhibit request is active; the same
        // number must come back in UnInhibit.
        return 42;
    }
    Q_SCRIPTABLE void UnInhibit(uint cookie) { calls << "UnInhibit " + QString::number(cookie); }
};

}  // namespace

TEST(DisplaySleep, InhibitsTheScreenSaverOnceUntilAllowedAgain)
{
    // a private session bus of this test
    QProcess daemon;
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
    ASSERT_TRUE(daemon.waitForStarted()) << "dbus-daemon: " << daemon.errorString().toStdString();
    ASSERT_TRUE(daemon.waitForReadyRead(10000));
    const QByteArray address = daemon.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    // QCoreApplication keeps references to argc and argv, so they are locals that outlive it.
    int argc = 1;
    char name[] = "gui_display_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    FakeScreenSaver screenSaver;
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        ASSERT_TRUE(bus.isConnected());
        // Only slots marked Q_SCRIPTABLE are exported, under the interface name given by
        // Q_CLASSINFO.
        ASSERT_TRUE(bus.registerObject("/org/freedesktop/ScreenSaver", &screenSaver, QDBusConnection::ExportScriptableSlots));
        ASSERT_TRUE(bus.registerService("org.freedesktop.ScreenSaver"));

        allowDisplaySleep(false);
        allowDisplaySleep(false);  // already inhibited
        allowDisplaySleep(true);
        allowDisplaySleep(true);  // nothing left to lift
        EXPECT_EQ(screenSaver.calls,
                  (QStringList{"Inhibit calcuvia: benchmark running", "UnInhibit 42"}));
        bus.unregisterService("org.freedesktop.ScreenSaver");
        bus.unregisterObject("/org/freedesktop/ScreenSaver");
    }
    daemon.kill();
    daemon.waitForFinished();
}

#include "display_sleep_test.moc"
