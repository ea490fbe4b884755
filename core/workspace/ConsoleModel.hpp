#pragma once
// The window's console: the tool output shown in the bottom panel, one for
// the window's lifetime. Views follow `changes` and render only what was
// appended since they last looked; `generation` moves only on a clear, the
// one event after which a view starts over.

#include "support/Observers.hpp"
#include "tools/ConsoleBuffer.hpp"

#include <cstdint>
#include <string_view>

namespace quarnel {

class ConsoleModel {
 public:
  const ConsoleBuffer& buffer() const { return buffer_; }
  /// How often the console was cleared.
  std::int64_t generation() const { return generation_; }
  /// Advanced by every append, flush and clear: a cheap "anything new?".
  std::uint64_t revision() const { return revision_; }

  void append(std::string_view text) {
    buffer_.append(text);
    changed();
  }
  /// One line or status rewrite of a tool's output, as the runner hands it on.
  void appendLine(std::string_view line) {
    buffer_.append(std::string(line) + "\n");
    changed();
  }
  /// Ends the output of a run: a carriage return left pending becomes a
  /// line break, and anything else held back is dropped.
  void flush() {
    buffer_.finishHeldCarriageReturn();
    buffer_.dropPending();
    changed();
  }
  void clear() {
    buffer_ = ConsoleBuffer();
    ++generation_;
    changed();
  }

  /// Told after every append, flush and clear.
  [[nodiscard]] Observers<>::Subscription observe(Observers<>::Observer observer) {
    return observers_.add(std::move(observer));
  }

 private:
  void changed() {
    ++revision_;
    observers_.notify();
  }

  ConsoleBuffer buffer_;
  std::int64_t generation_ = 0;
  std::uint64_t revision_ = 0;
  Observers<> observers_;
};

}  // namespace quarnel
