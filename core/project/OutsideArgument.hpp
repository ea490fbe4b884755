#pragma once
// A project's extra tool arguments may only name paths inside its folder:
// git carries them, so even a project the user trusts could otherwise have
// yosys or nextpnr read or overwrite any file the user can reach. This is
// the second wall behind ProjectTrust, checked where a build is planned.

#include "project/FlowSettings.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

/// An extra argument of synthesis or place and route that names a path
/// outside the project folder.
struct OutsideArgument {
  std::string tool;      ///< "yosys" or "nextpnr"
  std::string argument;  ///< the argument as the project holds it
  std::string message() const;
  friend bool operator==(const OutsideArgument&, const OutsideArgument&) = default;

  /// Whether a word would name a place outside the folder it is read in: an
  /// absolute path, one starting with "~", yosys's share folder "+/", or
  /// one with a ".." component, as the word itself, after an "=" or ",",
  /// or after any letter of a group of short options ("-ql/tmp/x" is
  /// "-q -l /tmp/x"). With a root, a path below it is also followed
  /// through its links, a link to nothing yet included (the tool would
  /// create the file it points to), so that a link the project carries
  /// can't lead out either.
  static bool namesOutside(std::string_view word, const std::filesystem::path* root = nullptr);
  /// The first of the flow's extra arguments that names a path outside,
  /// yosys's before nextpnr's; blanks separate words within one argument.
  static std::optional<OutsideArgument> find(const FlowSettings& flow, const std::filesystem::path* root = nullptr);
  /// The places in a word where a tool may start reading a path: the
  /// word, the rest after each letter of a group of short options, and
  /// the part after each "=" or ","; without leading quotes or "@".
  static std::vector<std::string_view> pathCandidates(std::string_view word);
  /// The blank-separated words of one argument, as the tools get them.
  static std::vector<std::string_view> words(std::string_view argument);
};

}  // namespace quarnel
