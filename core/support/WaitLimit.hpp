#pragma once
// One bounded wait spent by several waits in turn: each is given what is
// left of it, so that together they take no longer than the one limit.

#include <algorithm>
#include <chrono>

namespace quarnel {

class WaitLimit {
 public:
  explicit WaitLimit(std::chrono::milliseconds limit) : end_(std::chrono::steady_clock::now() + limit) {}
  /// What is left of the limit now; none once it has passed.
  std::chrono::milliseconds left() const {
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
    return std::max(std::chrono::milliseconds(0), rest);
  }

 private:
  std::chrono::steady_clock::time_point end_;
};

}  // namespace quarnel
