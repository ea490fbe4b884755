#pragma once
// A large immutable value that many hold at once: a model's field, the
// views that show it and the workers that read it share one copy. Handing
// it on copies a pointer, and the value is freed on a thread of its own
// once the last holder lets go, so replacing a tree of thousands of nodes
// costs the main thread neither a copy nor a free.
//
// It reads like std::optional: empty, or holding a value.

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace quarnel {

/// Runs `free` on the thread that frees shared values.
void freeInBackground(std::function<void()> free);

/// `value` held for sharing, freed by `freeInBackground` once the last
/// holder lets go.
template <class T>
std::shared_ptr<const T> shareFreedInBackground(T value) {
  return std::shared_ptr<const T>(new T(std::move(value)),
                                  [](const T* held) { freeInBackground([held] { delete held; }); });
}

template <class T>
class SharedValue {
 public:
  SharedValue() = default;
  SharedValue(std::nullopt_t) {}
  SharedValue(T value) : value_(shareFreedInBackground(std::move(value))) {}

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  /// Only on a value that holds one.
  const T& value() const { return *value_; }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_.get(); }

  /// Whether both hold the same copy (or are both empty): equal, and no
  /// need to compare the values.
  bool isSameAs(const SharedValue& other) const { return value_ == other.value_; }

  /// Equal values, whichever copies hold them.
  friend bool operator==(const SharedValue& a, const SharedValue& b) {
    if (a.isSameAs(b)) return true;
    return a && b && *a == *b;
  }

 private:
  std::shared_ptr<const T> value_;
};

/// `fresh` as a value to store over `shown`: `shown` itself when equal, so
/// that a worker compares and the main thread's store only sees the same
/// copy again.
template <class T>
SharedValue<T> sharedUnlessEqual(const SharedValue<T>& shown, T fresh) {
  if (shown && *shown == fresh) return shown;
  return SharedValue<T>(std::move(fresh));
}

}  // namespace quarnel
