#include "shell/SessionKeeper.hpp"

namespace quarnel {

SessionKeeper::SessionKeeper() {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (remember_ && !held_) remember_();
  });
}

SessionKeeper& SessionKeeper::shared() {
  static auto* keeper = new SessionKeeper;
  return *keeper;
}

void SessionKeeper::start(std::function<void()> remember, std::chrono::milliseconds delay) {
  remember_ = std::move(remember);
  held_ = false;
  timer_.setInterval(delay);
}

void SessionKeeper::stop() {
  timer_.stop();
  remember_ = nullptr;
  held_ = false;
}

// The first change starts the wait and later ones join it: steady typing
// stores once per delay rather than never.
void SessionKeeper::changed() {
  if (remember_ && !held_ && !timer_.isActive()) timer_.start();
}

void SessionKeeper::opened() {
  held_ = false;
  changed();
}

void SessionKeeper::hold() {
  held_ = true;
  timer_.stop();
}

}  // namespace quarnel
