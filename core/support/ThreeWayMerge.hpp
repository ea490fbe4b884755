#pragma once
// The merge of two texts that both changed from one base, line by line: a
// change of one side only is taken, the same change of both sides once, and
// changes of both sides to the same (or adjacent) lines keep "mine" and are
// listed, so that what the merge leaves out of "theirs" can be shown.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct ThreeWayMerge {
  /// Lines both sides changed differently; each list keeps its terminators.
  struct Overlap {
    std::size_t baseLine = 0;  ///< the first base line of the region, from 0
    std::vector<std::string> base;
    std::vector<std::string> mine;
    std::vector<std::string> theirs;
    friend bool operator==(const Overlap&, const Overlap&) = default;
  };

  struct Result {
    std::string text;                ///< mine with every change of theirs that didn't overlap
    std::vector<Overlap> overlaps;   ///< where mine was kept over theirs, in base order
    std::size_t theirsTaken = 0;     ///< changes of theirs only that the text took
    friend bool operator==(const Result&, const Result&) = default;
  };

  static Result merge(std::string_view base, std::string_view mine, std::string_view theirs);

  /// The overlaps as a diff of the base against theirs: "@@ line N" heads,
  /// "-" for the base's lines, "+" for theirs.
  static std::string theirsDiff(const std::vector<Overlap>& overlaps);
};

}  // namespace quarnel
