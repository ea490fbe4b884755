#pragma once
// One Verilator lint run: its command line, the files written before it
// (the configuration and copies of unsaved sources) and the way back from
// those copies to the project's paths.

#include "simulation/VerilatorLogParser.hpp"
#include "support/Failure.hpp"
#include "support/Files.hpp"
#include "tools/Runner.hpp"
#include "tools/ToolResolver.hpp"

#include <chrono>
#include <compare>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct LintPlan {
  struct File {
    std::string path;  ///< relative to the project root
    std::string text;
    friend bool operator==(const File&, const File&) = default;
  };

  /// The vendor simulation models of a family, relative to yosys's share folder.
  struct CellLibraries {
    std::vector<std::string> files;
    std::vector<std::string> includeFolders;
    std::vector<std::string> defines;
    friend bool operator==(const CellLibraries&, const CellLibraries&) = default;
  };

  /// Verilator's release; older releases refuse warning codes they do not
  /// know, on the command line and in configuration files alike.
  struct Version {
    int major = 0;
    int minor = 0;
    /// From "Verilator 5.006 2023-01-22 rev ..."; none for other texts.
    static std::optional<Version> parse(std::string_view text);
    /// Whether this release knows the warning code.
    bool knows(std::string_view code) const;
    friend auto operator<=>(const Version&, const Version&) = default;
  };

  struct Failure {
    struct Unsafe {
      UnsafePath path;
      std::string message() const { return path.message(); }
      friend bool operator==(const Unsafe&, const Unsafe&) = default;
    };
    /// Verilator ended with an error but named nothing in the project, for
    /// example when a cell library did not parse.
    struct VerilatorFailed {
      std::int32_t status = -1;
      std::string detail;  ///< Verilator's first error, when it printed one
      std::string message() const;
      friend bool operator==(const VerilatorFailed&, const VerilatorFailed&) = default;
    };
    std::variant<FileError, Unsafe, Runner::Failure, VerilatorFailed> value;
    std::string message() const { return messageOf(value); }
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  std::vector<std::string> arguments;
  /// The configuration first, then the overlaid copies and the cell models
  /// rewritten into a form Verilator reads.
  std::vector<File> files;
  std::map<std::string, std::string> pathMap;    ///< lint copy to project path
  /// The inout ports of the family's cells, by cell: a pad's pin, which
  /// the build connects to a top port of any direction.
  std::map<std::string, std::set<std::string>> cellInouts;
  /// The names of the family's cells.
  std::set<std::string> cells;

  static constexpr std::string_view configurationPath = "build/.lint/quarnel.vlt";
  /// The sources, when there are too many for the command line.
  static constexpr std::string_view sourceListPath = "build/.lint/sources.f";

  /// The plan for the design (or, with `testbench`, for that testbench as
  /// top). `overlays` holds unsaved editor texts by project path. Without
  /// `version` every flag and code is named, as the newest releases take.
  static LintPlan make(const std::vector<std::string>& sources, const std::vector<std::string>& includeDirectories,
                       std::string_view top, std::string_view family, std::string_view device,
                       const std::map<std::string, std::string>& overlays,
                       const std::optional<std::string>& testbench, std::string_view testbenchModule,
                       const std::optional<std::filesystem::path>& shareDirectory, bool strict,
                       std::optional<Version> version = std::nullopt);

  static std::string configurationText(bool strict, std::optional<Version> version = std::nullopt);
  /// The family's models as the newest yosys lays them out.
  static CellLibraries cellLibraries(std::string_view family, std::string_view device);
  /// The family's models in the layout that the yosys at `shareDirectory`
  /// has (the folders and file names moved between releases); the newest
  /// layout when no known one is complete there.
  static CellLibraries cellLibraries(std::string_view family, std::string_view device,
                                     const std::filesystem::path& shareDirectory);
  /// The yosys share folder of the installation that holds `executable`.
  static std::optional<std::filesystem::path> yosysShareDirectory(const std::filesystem::path& executable);
  /// The cell libraries of the yosys that builds the project, which
  /// `resolver` finds; without one, those beside `verilator`.
  static std::optional<std::filesystem::path> cellLibraryFolder(const ToolResolver& resolver,
                                                                const std::filesystem::path& verilator);
  /// Verilator reads a pad's pin connected to an input as a write to the
  /// input (ASSIGNIN), where the build makes the pad of it: such findings
  /// go, and every other ASSIGNIN is the error it was. `texts` gives a
  /// finding's file by the path Verilator named it with.
  void judgeInputWrites(std::vector<VerilatorLogParser::Finding>& findings,
                        const std::function<std::optional<std::string>(const std::string&)>& texts) const;
  /// A vendor cell's pins that an instance leaves out take the cell's
  /// defaults, as synthesis reads them (an oscillator's trim pins): their
  /// PINMISSING findings go; those of the project's own modules stay.
  void leaveOutCellPins(std::vector<VerilatorLogParser::Finding>& findings,
                        const std::function<std::optional<std::string>(const std::string&)>& texts) const;
  /// Asks the executable for its release; none when it does not answer.
  static std::optional<Version> verilatorVersion(const std::filesystem::path& executable, std::stop_token stop = {});

  /// Writes the plan's files, runs Verilator and reads its findings; none
  /// when the run was cancelled or timed out. `trustedInputs`: the files of
  /// the build folder that a trusted script reads, which the lint can't
  /// write (WriteWall::trustedInputs).
  std::expected<std::optional<std::vector<VerilatorLogParser::Finding>>, Failure> run(
      const std::filesystem::path& executable, const std::filesystem::path& root, std::chrono::milliseconds timeLimit,
      std::stop_token stop = {}, const std::vector<std::filesystem::path>& trustedInputs = {}) const;

  friend bool operator==(const LintPlan&, const LintPlan&) = default;
};

}  // namespace quarnel
