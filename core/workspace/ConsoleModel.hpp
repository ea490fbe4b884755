#pragma once
// The window's console: the tool output shown in the bottom panel, one for
// the window's lifetime.

#include "tools/ConsoleBuffer.hpp"

#include <cstdint>
#include <string_view>

namespace quarnel {

struct ConsoleModel {
  ConsoleBuffer buffer;
  /// Advanced whenever the buffer changes, so a view knows to redraw.
  std::uint64_t generation = 0;

  void append(std::string_view text) {
    buffer.append(text);
    ++generation;
  }
  void clear() {
    buffer = ConsoleBuffer();
    ++generation;
  }
  /// A carriage return the last tool left pending becomes a line break.
  void endLine() {
    buffer.finishHeldCarriageReturn();
    ++generation;
  }
};

}  // namespace quarnel
