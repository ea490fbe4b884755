#pragma once
// Waiting in viewer tests: the application's events run until a condition
// holds, for loads that come back from worker threads.

#include <QApplication>

#include <chrono>
#include <functional>
#include <thread>

namespace quarnel::test {

/// Runs the application's events until `done` holds or `limit` passes.
inline bool settle(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace quarnel::test
