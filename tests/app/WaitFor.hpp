#pragma once
// Waiting in window tests: events are processed while a condition is
// awaited, so that queued work and timers run.

#include <QTest>

#include <chrono>

namespace quarnel {

/// Processes events until `done()` holds or `limit` has passed; whether it
/// holds.
template <class Done>
bool waitFor(Done done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto steps = limit.count() / 10;
  for (long long i = 0; i < steps && !done(); ++i) QTest::qWait(10);
  return done();
}

}  // namespace quarnel
