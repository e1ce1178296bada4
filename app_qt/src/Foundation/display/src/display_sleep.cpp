// Keeping the display on: the session's screen saver is inhibited over D-Bus.

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

#include "foundation/monitor_brightness.h"
#include "lx/log.h"

namespace {

const char* const kService = "org.freedesktop.ScreenSaver";
const char* const kPath = "/org/freedesktop/ScreenSaver";
const char* const kInterface = "org.freedesktop.ScreenSaver";

// The cookie of the active inhibit request; 0 while there is none.
quint32 inhibitCookie = 0;

}  // namespace

void allowDisplaySleep(bool allowSleep)
{
    // no bus address: no session bus (and no autolaunched one)
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        lx::log::logf(lx::log::kDebug, "Display keep-on: no session bus");
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        lx::log::logf(lx::log::kDebug, "Display keep-on: no session bus");
        return;
    }
    QDBusInterface screenSaver(kService, kPath, kInterface, bus);
    if (!screenSaver.isValid()) {
        lx::log::logf(lx::log::kWarning, "Display keep-on: no screen saver service on the session bus");
        return;
    }
    if (!allowSleep && inhibitCookie == 0) {
        QDBusReply<quint32> reply = screenSaver.call("Inhibit", QString("calcuvia"), QString("benchmark running"));
        if (reply.isValid())
            inhibitCookie = reply.value();
        else
            lx::log::logf(lx::log::kWarning, "Display keep-on: Inhibit failed: %s", reply.error().message().toStdString());
    } else if (allowSleep && inhibitCookie != 0) {
        screenSaver.call("UnInhibit", inhibitCookie);
        inhibitCookie = 0;
    }
}
