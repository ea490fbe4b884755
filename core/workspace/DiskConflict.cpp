/*
 * Merges the user's text with the version on disk and words the outcome for the user, from the
 * deletion flag, the overlaps and the count of changes taken.
 */
#include "workspace/DiskConflict.hpp"

#include "support/CountText.hpp"

namespace quarnel {

DiskConflict DiskConflict::of(std::string_view base, std::string_view mine, const std::optional<std::string>& theirs) {
  // With no file on disk there is nothing to merge: the result is the user's whole text, with no
  // overlaps and zero taken.
  if (!theirs) return {true, {std::string(mine), {}, 0}};
  return {false, ThreeWayMerge::merge(base, mine, *theirs)};
}

std::string DiskConflict::explanation() const {
  if (deleted) return "The other program deleted the file. Keep My Version writes your text to it again.";
  const auto taken = std::int64_t(merge.theirsTaken);
  if (merge.overlaps.empty()) {
    // Must come before the sentence below, which would otherwise announce zero merged changes.
    if (taken == 0) return "The other program made the same changes as you: Keep My Version loses nothing.";
    return "The other program's changes don't overlap yours: Keep My Version keeps both (" +
           countText(taken, "change", "changes") + " of theirs merged into your text).";
  }
  const auto overlapping = std::int64_t(merge.overlaps.size());
  // Each verb follows its own count: one overlap with two changes taken gives "overlaps" here and
  // "are" in the clause below.
  std::string text = countText(overlapping, "change", "changes") + " of the other program " +
                     (overlapping == 1 ? "overlaps" : "overlap") +
                     " yours. Keep My Version keeps your lines there and drops theirs, shown below";
  if (taken > 0)
    text += "; " + countText(taken, "other change", "other changes") + " of theirs " + (taken == 1 ? "is" : "are") +
            " merged in";
  return text + ".";
}

}  // namespace quarnel
