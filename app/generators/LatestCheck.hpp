#pragma once
// The check a generator sheet shows: the answer for the request it last
// asked about, with that request. An answer to an earlier request, or one
// that comes after the sheet closed, is dropped.

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace quarnel {

template <class Request, class Check>
class LatestCheck {
 public:
  /// A check of `request` runs from now on; the returned function takes
  /// its answer, keeps it when it is still the latest and `owner` is
  /// still there, then calls `shown`.
  std::function<void(Check)> begin(QObject* owner, Request request, std::function<void()> shown) {
    const auto generation = ++generation_;
    checking_ = true;
    return [this, owner = QPointer(owner), generation, request = std::move(request),
            shown = std::move(shown)](Check check) {
      if (!owner || generation != generation_) return;
      check_ = std::move(check);
      checked_ = request;
      checking_ = false;
      ++answers_;
      shown();
    };
  }
  /// The request changed: the answer of a check still running is dropped.
  void drop() { ++generation_; }

  bool isChecking() const { return checking_; }
  const std::optional<Check>& check() const { return check_; }
  const std::optional<Request>& checked() const { return checked_; }
  /// How many answers were kept: what the sheet shows changes with it.
  std::uint64_t keptCount() const { return answers_; }
  /// An answer is kept and no check runs. Create goes by that answer also
  /// while an edit waits for its own check: the write checks the request
  /// it is given, as the agent's tools do.
  bool isSettled() const { return check_ && !checking_; }
  /// Whether the answer kept is of `request`, with no check running.
  bool isAnswerTo(const Request& request) const { return check_ && !checking_ && checked_ == request; }

 private:
  std::uint64_t generation_ = 0;
  std::uint64_t answers_ = 0;
  bool checking_ = false;
  std::optional<Check> check_;
  std::optional<Request> checked_;
};

}  // namespace quarnel
