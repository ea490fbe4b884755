#pragma once
// A Makefile read as text, never run: the variables that plain assignments
// outside any conditional give (a value that depends on the branch taken
// stays unknown), and its rules with their recipes, variables expanded
// where they are known.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct MakefileText {
  struct Rule {
    std::vector<std::string> targets;  ///< expanded; a pattern rule's hold "%"
    std::vector<std::string> recipe;   ///< expanded lines, "$@" the first target
    friend bool operator==(const Rule&, const Rule&) = default;
  };

  std::map<std::string, std::string> variables;  ///< as written, unexpanded
  std::vector<Rule> rules;
  friend bool operator==(const MakefileText&, const MakefileText&) = default;

  static MakefileText parse(std::string_view text);

  /// The text with every known variable replaced by its value (nested ones
  /// too); an unknown one, a function call or an automatic variable
  /// other than those `automatic` gives stays as written.
  std::string expanded(std::string_view text, const std::map<std::string, std::string>& automatic = {}) const;
  /// A variable's value expanded; none when the Makefile gives it no plain value.
  std::optional<std::string> value(const std::string& name) const;
};

}  // namespace quarnel
