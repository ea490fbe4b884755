/*
 * Turns the elapsed time into the next step: 200 ms waits 300 more, 500 says busy and waits 4500,
 * 5000 stops.
 */
#include "support/HandOverWait.hpp"

#include <algorithm>
#include <utility>

namespace quarnel {

HandOverWait::Step HandOverWait::at(std::chrono::milliseconds elapsed) {
  elapsed = std::max(elapsed, std::chrono::milliseconds(0));
  if (elapsed < quietFor) return {quietFor - elapsed, false, false};
  // A first call as late as 5000 ms still says busy while it stops.
  const bool say = !std::exchange(said_, true);
  if (elapsed >= answerWithin) return {std::chrono::milliseconds(0), say, true};
  return {answerWithin - elapsed, say, false};
}

}  // namespace quarnel
