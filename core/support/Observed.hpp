#pragma once
// One observed field of a model: its value, the rule that decides when a
// write tells observers, and the observers of this field alone, so that a
// view follows exactly the fields it shows. Used on one thread (the main
// thread); observers run inside the write.

#include "support/Observers.hpp"

#include <cstdint>
#include <utility>

namespace quarnel {

/// When a write tells the observers.
enum class NotifyRule {
  onChange,  ///< only when the new value differs from the stored one
  always,    ///< on every write (types without a useful equality)
};

/// The observers of one field: told that it changed, not how.
using ObserverList = Observers<>;

template <class T, NotifyRule Rule = NotifyRule::onChange>
class Observed {
 public:
  using Subscription = ObserverList::Subscription;

  Observed() = default;
  explicit Observed(T initial) : value_(std::move(initial)) {}
  Observed(const Observed&) = delete;
  Observed& operator=(const Observed&) = delete;

  const T& get() const { return value_; }
  const T& operator*() const { return value_; }
  const T* operator->() const { return &value_; }

  /// The write rule: an equal value (under `onChange`) is stored silently;
  /// anything else is stored and then told. Returns whether it was told.
  bool set(T value) {
    if constexpr (Rule == NotifyRule::onChange) {
      if (value == value_) {
        value_ = std::move(value);
        return false;
      }
    }
    value_ = std::move(value);
    changed();
    return true;
  }

  /// Changes the stored value in place and tells the observers once, at
  /// the end, without comparing.
  template <class Mutate>
  void modify(Mutate&& mutate) {
    std::forward<Mutate>(mutate)(value_);
    changed();
  }

  /// Calls `observer` after every write that is told.
  [[nodiscard]] Subscription observe(ObserverList::Observer observer) {
    return observers_.add(std::move(observer));
  }

  /// Advanced by every told write: a cheap test of whether the field
  /// changed since a reader last looked.
  std::uint64_t generation() const { return generation_; }

 private:
  void changed() {
    ++generation_;
    observers_.notify();
  }

  T value_{};
  std::uint64_t generation_ = 0;
  ObserverList observers_;
};

}  // namespace quarnel
