#pragma once
// The continuation of an operation that waits for the user's answer. It is
// resumed exactly once: by the answer, or, when it is dropped unanswered
// (a window closed, a second question replacing it), with the negative
// answer, so that no waiter can hang.

#include <functional>
#include <utility>

namespace quarnel {

template <class T>
class OneShot {
 public:
  OneShot() = default;
  OneShot(std::function<void(T)> resume, T negative) : resume_(std::move(resume)), negative_(std::move(negative)) {}
  OneShot(OneShot&& other) noexcept : resume_(std::exchange(other.resume_, {})), negative_(std::move(other.negative_)) {}
  OneShot& operator=(OneShot&& other) noexcept {
    if (this != &other) {
      decline();
      resume_ = std::exchange(other.resume_, {});
      negative_ = std::move(other.negative_);
    }
    return *this;
  }
  OneShot(const OneShot&) = delete;
  OneShot& operator=(const OneShot&) = delete;
  ~OneShot() { decline(); }

  /// Resumes the waiter with `value`; later calls do nothing.
  void resume(T value) {
    if (auto resume = std::exchange(resume_, {})) resume(std::move(value));
  }
  /// Resumes the waiter with the negative answer.
  void decline() { resume(negative_); }
  bool isPending() const { return static_cast<bool>(resume_); }

 private:
  std::function<void(T)> resume_;
  T negative_{};
};

}  // namespace quarnel
