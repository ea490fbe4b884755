#pragma once
// Which generator made a project file: the six kinds of generated blocks,
// the one rule that recognises a block's file by its exact path, and the
// words the window shows for a block.

#include "project/Project.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quarnel {

/// In the order of the project's request lists, which is also the order
/// files are matched in.
enum class GeneratedBlockKind { clock, memory, fifo, filter, imageROM, fontROM };

/// One block: the request's name (also its module's) and its kind.
struct GeneratedBlockReference {
  std::string name;
  GeneratedBlockKind kind = GeneratedBlockKind::clock;
  friend bool operator==(const GeneratedBlockReference&, const GeneratedBlockReference&) = default;
};

struct GeneratedBlockFiles {
  /// The block whose identifying file is at `relative` (project-relative,
  /// "/" separated), compared exactly; a look-alike elsewhere, a test
  /// vector or a file whose request is gone is none.
  static std::optional<GeneratedBlockReference> match(const Project& project, std::string_view relative);
  /// "Edit Clock…", "Edit FIFO…" and the like.
  static std::string editTitle(GeneratedBlockKind kind);
  /// The sentence above a generated file saying edits are overwritten.
  static std::string notice(std::string_view name, GeneratedBlockKind kind);
  /// The base, else base_2, base_3, … : the first that no taken name is.
  static std::string uniqueName(std::string_view base, const std::set<std::string>& taken);
};

}  // namespace quarnel
