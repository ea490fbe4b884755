#pragma once
// One observed field of a model: its value, the rule that decides when a
// write tells observers, and the observers of this field alone, so that a
// view follows exactly the fields it shows. Used on one thread (the main
// thread); observers run inside the write.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace quarnel {

/// When a write tells the observers.
enum class NotifyRule {
  onChange,  ///< only when the new value differs from the stored one
  always,    ///< on every write (types without a useful equality)
};

class ObserverList {
 public:
  using Observer = std::function<void()>;

  /// Ends one observation when destroyed; safe after the field is gone.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept : list_(std::move(other.list_)), id_(other.id_) {}
    Subscription& operator=(Subscription&& other) noexcept {
      if (this != &other) {
        reset();
        list_ = std::move(other.list_);
        id_ = other.id_;
      }
      return *this;
    }
    ~Subscription() { reset(); }
    void reset() {
      if (auto list = list_.lock()) list->remove(id_);
      list_.reset();
    }

   private:
    friend class ObserverList;
    Subscription(std::weak_ptr<ObserverList> list, std::uint64_t id) : list_(std::move(list)), id_(id) {}
    std::weak_ptr<ObserverList> list_;
    std::uint64_t id_ = 0;
  };

  static Subscription add(const std::shared_ptr<ObserverList>& list, Observer observer) {
    const std::uint64_t id = list->nextId_++;
    list->entries_.emplace(id, std::make_shared<Entry>(Entry{std::move(observer), true}));
    return Subscription(list, id);
  }

  /// Calls every observer present when the call began and still subscribed.
  void notify() const {
    std::vector<std::shared_ptr<Entry>> current;
    current.reserve(entries_.size());
    for (const auto& [id, entry] : entries_) current.push_back(entry);
    for (const auto& entry : current)
      if (entry->active) entry->observer();
  }

 private:
  struct Entry {
    Observer observer;
    bool active = true;
  };
  void remove(std::uint64_t id) {
    const auto found = entries_.find(id);
    if (found == entries_.end()) return;
    found->second->active = false;
    entries_.erase(found);
  }

  std::uint64_t nextId_ = 1;
  std::map<std::uint64_t, std::shared_ptr<Entry>> entries_;
};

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
    return ObserverList::add(observers_, std::move(observer));
  }

  /// Advanced by every told write: a cheap test of whether the field
  /// changed since a reader last looked.
  std::uint64_t generation() const { return generation_; }

 private:
  void changed() {
    ++generation_;
    observers_->notify();
  }

  T value_{};
  std::uint64_t generation_ = 0;
  std::shared_ptr<ObserverList> observers_ = std::make_shared<ObserverList>();
};

}  // namespace quarnel
