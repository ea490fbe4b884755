#pragma once
// How a second launch waits for the running Quarnel to take its paths: a
// first that is free answers at once, so a short silence already means it
// is busy, and the user is told then; the launch keeps waiting a while
// longer for the answer, which a first freed soon still gives.

#include <chrono>

namespace quarnel {

class HandOverWait {
 public:
  /// Silence for this long says the first is busy.
  static constexpr std::chrono::milliseconds quietFor{500};
  /// The launch stops waiting for the answer after this long.
  static constexpr std::chrono::milliseconds answerWithin{5000};

  struct Step {
    /// How long to wait for the answer before asking again.
    std::chrono::milliseconds waitFor{0};
    /// Tell the user now that the first is busy (once per hand-over).
    bool sayBusy = false;
    /// Stop waiting: the first keeps the paths and opens them when free.
    bool stop = false;
    friend bool operator==(const Step&, const Step&) = default;
  };

  /// What to do at `elapsed` since the paths were sent, no answer having come.
  Step at(std::chrono::milliseconds elapsed);

 private:
  bool said_ = false;
};

}  // namespace quarnel
