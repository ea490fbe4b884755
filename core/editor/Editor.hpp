#pragma once
// The line transforms behind the editor's Shift Left/Right and Toggle
// Comment: pure functions of line contents without their endings.

#include "editor/IndentPolicy.hpp"

#include <string>
#include <vector>

namespace quarnel {

struct Editor {
  /// Each non-blank line one level further right or left (not below 0), its
  /// indentation rewritten in the policy's form; blank lines unchanged.
  static std::vector<std::u16string> shiftLines(std::vector<std::u16string> lines, bool right, const IndentPolicy& policy);
  /// Removes `prefix` (and one space after it) when every non-blank line
  /// starts with it, else inserts "prefix " at the least indentation.
  static std::vector<std::u16string> commentToggle(std::vector<std::u16string> lines, std::u16string_view prefix);
};

}  // namespace quarnel
