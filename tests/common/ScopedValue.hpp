#pragma once
// A shared variable (a hook a view calls, a process-wide setting) given a
// value for a scope and put back at its end, however the test ends.

#include <utility>

namespace quarnel::test {

template <typename T>
class ScopedValue {
 public:
  ScopedValue(T& variable, T value) : variable_(variable), saved_(std::exchange(variable, std::move(value))) {}
  ~ScopedValue() { variable_ = std::move(saved_); }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;

 private:
  T& variable_;
  T saved_;
};

}  // namespace quarnel::test
