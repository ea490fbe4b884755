#pragma once
// A desktop notification through the freedesktop notification service on
// the session bus, for what a Quarnel started from a file manager or a
// menu must say without a window: it has no terminal to say it on.

#include <QDBusPendingCall>
#include <QString>

#include <chrono>
#include <optional>

namespace quarnel {

class DesktopNotification {
 public:
  /// The service answers within this or the notification is let go.
  static constexpr std::chrono::milliseconds answerWithin{1000};

  /// Sends `body` under Quarnel's name and icon, without waiting. Nothing
  /// is sent without a session bus; a missing service only fails the call.
  explicit DesktopNotification(const QString& body);
  DesktopNotification(const DesktopNotification&) = delete;
  DesktopNotification& operator=(const DesktopNotification&) = delete;
  /// Before the process ends: waits, at most `answerWithin`, until the
  /// service has it.
  ~DesktopNotification();

  /// Whether the call left this process.
  bool sent() const { return pending_.has_value(); }

 private:
  std::optional<QDBusPendingCall> pending_;
};

}  // namespace quarnel
