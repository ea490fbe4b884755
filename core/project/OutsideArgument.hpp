#pragma once
// A project's extra tool arguments may only name paths inside its folder:
// git carries them, so a cloned project could otherwise have yosys or
// nextpnr read or overwrite any file the user can reach.

#include "project/FlowSettings.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

/// An extra argument of synthesis or place and route that names a path
/// outside the project folder.
struct OutsideArgument {
  std::string tool;      ///< "yosys" or "nextpnr"
  std::string argument;  ///< the argument as the project holds it
  std::string message() const;
  friend bool operator==(const OutsideArgument&, const OutsideArgument&) = default;

  /// Whether a word would name a place outside the folder it is read in: an
  /// absolute path, one starting with "~" or one with a ".." component, as
  /// the word itself, after an "=" or "," or after a short option's letter
  /// ("-l/tmp/x"). With a root, a path below it is also resolved through
  /// its links, so that a link the project carries can't lead out either.
  static bool namesOutside(std::string_view word, const std::filesystem::path* root = nullptr);
  /// The first of the flow's extra arguments that names a path outside,
  /// yosys's before nextpnr's; blanks separate words within one argument.
  static std::optional<OutsideArgument> find(const FlowSettings& flow, const std::filesystem::path* root = nullptr);
};

}  // namespace quarnel
