/*
 * Shifts and comments blocks of lines passed by value, returning the changed copies. Both
 * transforms leave blank lines alone, and the comment toggle also ignores them when it decides
 * what to do.
 */
#include "editor/Editor.hpp"

#include <algorithm>

namespace quarnel {

namespace {

bool isBlank(std::u16string_view line) {
  return std::all_of(line.begin(), line.end(), [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\f' || c == u'\v'; });
}

}  // namespace

std::vector<std::u16string> Editor::shiftLines(std::vector<std::u16string> lines, bool right, const IndentPolicy& policy) {
  for (auto& line : lines) {
    if (isBlank(line)) continue;
    const auto leading = IndentPolicy::leadingWhitespace(line);
    const int width = policy.indentColumn(leading);
    // Works in columns rather than characters, so tabs and spaces mix freely: with an indent width
    // of 4, column 6 becomes 10 or 2, and column 3 shifted left stops at 0.
    const int shifted = right ? width + policy.indentWidth : std::max(0, width - policy.indentWidth);
    line = policy.indentString(shifted) + line.substr(leading.size());
  }
  return lines;
}

std::vector<std::u16string> Editor::commentToggle(std::vector<std::u16string> lines, std::u16string_view prefix) {
  if (prefix.empty()) return lines;
  bool anyText = false, allCommented = true;
  std::size_t least = std::u16string::npos;
  for (const auto& line : lines) {
    if (isBlank(line)) continue;
    anyText = true;
    const auto leading = IndentPolicy::leadingWhitespace(line).size();
    least = std::min(least, leading);
    if (!std::u16string_view(line).substr(leading).starts_with(prefix)) allCommented = false;
  }
  if (!anyText) return lines;
  for (auto& line : lines) {
    if (isBlank(line)) continue;
    if (allCommented) {
      const auto at = IndentPolicy::leadingWhitespace(line).size();
      // Only one space goes with the prefix; further spaces belong to the commented text and stay.
      const bool space = at + prefix.size() < line.size() && line[at + prefix.size()] == u' ';
      line.erase(at, prefix.size() + (space ? 1 : 0));
    } else {
      // One common position keeps the markers aligned: with "//", lines indented by 2 and 4 spaces
      // both get it after 2.
      line.insert(std::min(least, line.size()), std::u16string(prefix) + u" ");
    }
  }
  return lines;
}

}  // namespace quarnel
