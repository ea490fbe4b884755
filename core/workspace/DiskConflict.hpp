#pragma once
// A file changed on disk while the editor held unsaved edits: the three
// texts merged (base: the text last read or saved; mine: the editor's;
// theirs: the disk's), and what "Keep My Version" does with them.

#include "support/ThreeWayMerge.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

struct DiskConflict {
  /// The other program deleted the file: there is nothing of theirs to keep.
  /// The conflict alert's text and its two choices.
  static constexpr std::string_view message =
      "Another program changed the file while it had unsaved edits in Quarnel.";
  static constexpr std::string_view keepMyVersionTitle = "Keep My Version";
  static constexpr std::string_view useDiskVersionTitle = "Use Disk Version";

  bool deleted = false;
  ThreeWayMerge::Result merge;

  /// `theirs` absent: the file is gone.
  static DiskConflict of(std::string_view base, std::string_view mine, const std::optional<std::string>& theirs);
  /// The text "Keep My Version" writes: mine with theirs merged in.
  const std::string& keptText() const { return merge.text; }
  /// What "Keep My Version" does, for the sheet.
  std::string explanation() const;

  friend bool operator==(const DiskConflict&, const DiskConflict&) = default;
};

}  // namespace quarnel
