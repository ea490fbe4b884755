#pragma once
// The texts Quarnel writes for the agent: the system prompt of every
// session, and the messages sent for the user when they ask the agent to
// fix build or simulation problems, to write a testbench, or to follow up
// a KiCad schematic's import or change.

#include "flow/BuildDiagnostic.hpp"
#include "library/SchematicImport.hpp"
#include "schematic/NetlistDiff.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct AgentPrompts {
  /// Reads a project-relative file as UTF-8; none when it can't.
  using FileReader = std::function<std::optional<std::string>(const std::string& path)>;

  static const std::string& systemPrompt();
  /// "- error (yosys) src/top.v:12: message".
  static std::string problemLine(const BuildDiagnostic& problem);
  /// The numbered lines around `line`, that one marked with ">"; none for a
  /// line outside the text.
  static std::optional<std::string> sourceExcerpt(std::string_view text, std::int64_t line);
  /// At most five problems, excerpts of the first three with a place.
  static std::string fixProblems(const std::vector<BuildDiagnostic>& problems, const FileReader& read);
  /// `file` relative to the project (absolute outside it); `patterns` the
  /// project's testbench patterns.
  static std::string writeTestbench(const std::string& module, const std::string& file,
                                    const std::vector<std::string>& patterns, const std::string& simulator);
  /// After an import: what became of the schematic and what to do next.
  static std::string kicadImported(const SchematicImport::Plan& plan, const std::string& schematic);
  /// After a linked schematic changed and its module was written again.
  static std::string kicadChanged(const NetlistDiff& diff, const std::string& module, const std::string& file,
                                  const std::string& schematic, const std::vector<std::string>& notes);
};

}  // namespace quarnel
