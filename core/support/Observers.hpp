#pragma once
// The observers of one model, told of each change of a field. Models that
// live on the main thread hold one; views subscribe and keep the returned
// token for as long as they want to hear of changes.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace quarnel {

template <class Event>
struct ObserverOf {
  using type = std::function<void(const Event&)>;
};
template <>
struct ObserverOf<void> {
  using type = std::function<void()>;
};

/// `Event` is what a change tells; `void` tells nothing but that it came.
template <class Event = void>
class Observers {
 public:
  using Observer = typename ObserverOf<Event>::type;

 private:
  struct Entry {
    Observer observer;
    bool active = true;
  };
  struct List {
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::shared_ptr<Entry>> entries;
  };

 public:
  /// Ends the observation when destroyed; safe to outlive the observers.
  class Token {
   public:
    Token() = default;
    Token(Token&& other) noexcept : list_(std::move(other.list_)), id_(other.id_) {}
    Token& operator=(Token&& other) noexcept {
      if (this != &other) {
        reset();
        list_ = std::move(other.list_);
        id_ = other.id_;
      }
      return *this;
    }
    ~Token() { reset(); }
    void reset() {
      if (auto list = list_.lock()) {
        if (const auto found = list->entries.find(id_); found != list->entries.end()) {
          found->second->active = false;
          list->entries.erase(found);
        }
      }
      list_.reset();
    }

   private:
    friend class Observers;
    Token(std::weak_ptr<List> list, std::uint64_t id) : list_(std::move(list)), id_(id) {}
    std::weak_ptr<List> list_;
    std::uint64_t id_ = 0;
  };
  using Subscription = Token;

  [[nodiscard]] Token add(Observer observer) {
    const auto id = list_->nextId++;
    list_->entries.emplace(id, std::make_shared<Entry>(Entry{std::move(observer), true}));
    return Token(list_, id);
  }

  /// Tells every observer present when the call began and still observing;
  /// an observer may add or end observations.
  template <class... E>
  void notify(const E&... event) const {
    std::vector<std::shared_ptr<Entry>> current;
    current.reserve(list_->entries.size());
    for (const auto& [id, entry] : list_->entries) current.push_back(entry);
    for (const auto& entry : current)
      if (entry->active) entry->observer(event...);
  }

 private:
  std::shared_ptr<List> list_ = std::make_shared<List>();
};

/// Stores `value` into `field` and reports whether it changed, for the
/// comparing setters of observable models.
template <class T, class U>
bool assignIfChanged(T& field, U&& value) {
  if (field == value) return false;
  field = std::forward<U>(value);
  return true;
}

}  // namespace quarnel
