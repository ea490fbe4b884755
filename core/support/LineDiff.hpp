#pragma once
// The line hunks that turn one text into another, for merging a file that
// changed on disk into the open text so that unchanged lines keep their place.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct LineDiff {
  /// A range of the old text (UTF-16 units) and what replaces it.
  struct Edit {
    std::int64_t location = 0;
    std::int64_t length = 0;
    std::u16string replacement;
    friend bool operator==(const Edit&, const Edit&) = default;
  };
  struct Range {
    std::int64_t location = 0;
    std::int64_t length = 0;
    friend bool operator==(const Range&, const Range&) = default;
  };

  /// A changed block: old lines [oldFrom, oldTo) became new lines [newFrom, newTo).
  struct Hunk {
    std::size_t oldFrom = 0;
    std::size_t oldTo = 0;
    std::size_t newFrom = 0;
    std::size_t newTo = 0;
    friend bool operator==(const Hunk&, const Hunk&) = default;
  };

  /// The lines of a text, each with its terminator ("\n", "\r\n" or "\r").
  static std::vector<std::string_view> lines(std::string_view text);
  /// The changed blocks between two line lists, ascending; lines compare
  /// with their terminators. Beyond `limit` steps the whole changed middle
  /// becomes one hunk.
  static std::vector<Hunk> hunks(const std::vector<std::string_view>& oldLines,
                                 const std::vector<std::string_view>& newLines, int limit = 1000);
  /// One edit per hunk of whole lines (terminators kept), ascending, empty
  /// for equal texts. Beyond `limit` steps of the search the whole changed
  /// middle becomes one hunk.
  static std::vector<Edit> edits(std::u16string_view oldText, std::u16string_view newText, int limit = 1000);
  /// Where an offset of the old text lands in the new one; inside a
  /// replaced range it is clamped into the replacement.
  static std::int64_t mapOffset(std::int64_t offset, const std::vector<Edit>& edits);
  /// The ranges the replacements occupy in the new text.
  static std::vector<Range> changedRanges(const std::vector<Edit>& edits);
};

}  // namespace quarnel
