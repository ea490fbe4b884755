#include "shell/DesktopNotification.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quarnel {

namespace {

// Without an address nor the user's bus socket, libdbus would start a bus
// of its own through X11 (dbus-launch), slow and of no use to a desktop.
bool sessionBusReachable() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  return runtime && *runtime && std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", error);
}

}  // namespace

DesktopNotification::DesktopNotification(const QString& body) {
  if (!sessionBusReachable()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                     "org.freedesktop.Notifications", "Notify");
  // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
  call << QString("Quarnel") << 0u << QString("quarnel") << QString("Quarnel") << body << QStringList()
       << QVariantMap{{"desktop-entry", QString("dev.quarnel.Quarnel")}} << -1;
  pending_ = bus.asyncCall(call, int(answerWithin.count()));
}

DesktopNotification::~DesktopNotification() {
  if (pending_) pending_->waitForFinished();
}

}  // namespace quarnel
