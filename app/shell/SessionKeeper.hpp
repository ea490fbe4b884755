#pragma once
// What the next start opens again, kept while the application runs: a
// change to what a quit remembers of the windows (one opened or closed, a
// file shown, the caret moved, a panel shown) stores it a moment later,
// once for every change meanwhile, so that an end without a quit (an
// abort, a kill, a power cut) loses at most that moment. The end's own
// remembering stands: the windows going one by one after it change nothing.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace quarnel {

class SessionKeeper final : public QObject {
 public:
  /// The keeper of the application's windows; it keeps nothing until
  /// started, so that windows of tests change no settings.
  static SessionKeeper& shared();

  /// Keeps from now on: `remember` runs `delay` after the first change it
  /// has not stored yet.
  void start(std::function<void()> remember, std::chrono::milliseconds delay);
  /// Keeps nothing more; a change not stored yet is dropped.
  void stop();

  /// Something that `remember` stores changed.
  void changed();
  /// A window opened: after a hold, changes are kept again.
  void opened();
  /// What is stored now stands, as the application ends (a quit, its last
  /// window closed): a change not stored yet is dropped, and later ones are
  /// until a window opens.
  void hold();
  bool isHeld() const { return held_; }
  /// Whether a change waits to be stored.
  bool isPending() const { return timer_.isActive(); }

 private:
  SessionKeeper();

  QTimer timer_;
  std::function<void()> remember_;
  bool held_ = false;
};

}  // namespace quarnel
