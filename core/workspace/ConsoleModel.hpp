#pragma once
// The window's console: the tool output shown in the bottom panel, one for
// the window's lifetime.

#include "tools/ConsoleBuffer.hpp"

#include <cstdint>

namespace quarnel {

struct ConsoleModel {
  ConsoleBuffer buffer;
  /// Advanced whenever the buffer changes, so a view knows to redraw.
  std::uint64_t generation = 0;
};

}  // namespace quarnel
