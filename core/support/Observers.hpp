#pragma once
// The observers of one model, told of each change of a field. Models that
// live on the main thread hold one; views subscribe and keep the returned
// token for as long as they want to hear of changes.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace quarnel {

template <class Event>
class Observers {
 public:
  using Observer = std::function<void(const Event&)>;

  /// Ends the observation when destroyed; safe to outlive the observers.
  class Token {
   public:
    Token() = default;
    Token(std::weak_ptr<std::map<std::uint64_t, Observer>> list, std::uint64_t id)
        : list_(std::move(list)), id_(id) {}
    Token(Token&& other) noexcept = default;
    Token& operator=(Token&& other) noexcept {
      reset();
      list_ = std::move(other.list_);
      id_ = other.id_;
      return *this;
    }
    ~Token() { reset(); }
    void reset() {
      if (auto list = list_.lock()) list->erase(id_);
      list_.reset();
    }

   private:
    std::weak_ptr<std::map<std::uint64_t, Observer>> list_;
    std::uint64_t id_ = 0;
  };

  [[nodiscard]] Token add(Observer observer) {
    const auto id = next_++;
    list_->emplace(id, std::move(observer));
    return Token(list_, id);
  }

  /// Tells every observer; an observer may add or end observations.
  void notify(const Event& event) const {
    auto snapshot = *list_;
    for (const auto& [id, observer] : snapshot)
      if (list_->contains(id)) observer(event);
  }

 private:
  std::shared_ptr<std::map<std::uint64_t, Observer>> list_ = std::make_shared<std::map<std::uint64_t, Observer>>();
  std::uint64_t next_ = 1;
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
