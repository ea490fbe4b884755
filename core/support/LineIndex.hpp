#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

/// The line starts of a text in UTF-16 code units. CR LF is one line
/// terminator, a lone LF or CR one each; a text ending with a terminator has
/// a last, empty line.
struct LineIndex {
  std::vector<std::int64_t> lineStarts{0};
  std::int64_t length = 0;

  static LineIndex build(std::u16string_view text);
  /// The line holding an offset (clamped to 0 … length); −1 without lines.
  std::int64_t line(std::int64_t offset) const;
  std::int64_t lineCount() const { return std::int64_t(lineStarts.size()); }
  /// Start and content length (without terminator) of a line of `text`.
  std::pair<std::int64_t, std::int64_t> contentRange(std::int64_t line, std::u16string_view text) const;
  /// Brings the index up to date after [from, from + removed) of the old
  /// text became `added` units of `text`; only the starts near the edit are
  /// looked at again, the later ones move.
  void apply(std::int64_t from, std::int64_t removed, std::int64_t added, std::u16string_view text);

  friend bool operator==(const LineIndex&, const LineIndex&) = default;
};

}  // namespace quarnel
