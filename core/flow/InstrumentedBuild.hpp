#pragma once

#include "flow/BuildReport.hpp"
#include "design/ModuleIndex.hpp"
#include "support/Json.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

/// A build of the user's design with the logic analyzer, the virtual
/// inputs or both built around it: the new top, the files to write before
/// the tools run, the yosys commands that splice the instruments in, and
/// the layouts of what was built in.
struct InstrumentedBuild {
  /// What the virtual-input build gives a build.
  struct VirtualInputParts {
    Json layout;  ///< carries the chosen "clock"
    std::string core;
    std::vector<std::string> beforeProc;
    std::vector<std::string> afterProc;
    friend bool operator==(const VirtualInputParts&, const VirtualInputParts&) = default;
  };
  /// What the logic analyzer build gives a build.
  struct AnalyzerParts {
    std::string top;
    std::map<std::string, std::string> files;
    std::vector<std::string> script;
    std::optional<std::string> constraints;
    Json layout;
    std::optional<Json> virtualInputs;
    friend bool operator==(const AnalyzerParts&, const AnalyzerParts&) = default;
  };

  /// A sub-build's failure, carried unchanged for the caller to word.
  struct Failure {
    struct LogicAnalyzer {
      std::string reason;  ///< the analyzer build's own sentence
      std::string message() const { return reason; }
      friend bool operator==(const LogicAnalyzer&, const LogicAnalyzer&) = default;
    };
    struct VirtualInputs {
      struct Build {
        std::string reason;
        friend bool operator==(const Build&, const Build&) = default;
      };
      struct NoTop {
        std::string top;
        friend bool operator==(const NoTop&, const NoTop&) = default;
      };
      struct Wrapper {
        std::string reason;  ///< the wrapper generator's sentence
        friend bool operator==(const Wrapper&, const Wrapper&) = default;
      };
      std::variant<Build, NoTop, Wrapper> value;
      std::string message() const;
      friend bool operator==(const VirtualInputs&, const VirtualInputs&) = default;
    };
    std::variant<LogicAnalyzer, VirtualInputs> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// The instrument builds, bound by the caller to the project, board,
  /// device database and line reader they need. Each gives nothing when
  /// its settings are absent or off.
  struct Instruments {
    std::function<std::expected<std::optional<VirtualInputParts>, Failure::VirtualInputs>()> virtualInputs;
    std::function<std::expected<std::optional<AnalyzerParts>, Failure::LogicAnalyzer>(
        const std::optional<VirtualInputParts>&)>
        analyzer;
    /// The text of the wrapper "quarnel_la_top" around the user's top with
    /// the virtual-input core only, or the generator's failure sentence.
    std::function<std::expected<std::string, std::string>(const ModuleIndex::Declaration& top, const std::string& clock,
                                                          const Json& layout)>
        virtualInputWrapper;
  };

  static constexpr std::string_view wrapperModule = "quarnel_la_top";
  static constexpr std::string_view coreFile = "build/la/quarnel_vin.v";
  static constexpr std::string_view wrapperFile = "build/la/quarnel_la_top.v";
  /// The instance name of the user's top inside the wrapper.
  static constexpr std::string_view wrappedTopInstance = "u_top";

  std::string top;
  std::map<std::string, std::string> files;  ///< project-relative path -> text
  std::vector<std::string> script;           ///< from the design as read
  std::optional<std::string> constraints;
  std::optional<Json> analyzer;       ///< the analyzer's layout
  std::optional<Json> virtualInputs;  ///< the virtual inputs' layout

  /// The instrumented build of a design whose top module is `topName`, or
  /// nothing when no instrument is wanted and enabled. Virtual inputs are
  /// built first so that an analyzer wrapper can carry them too.
  static std::expected<std::optional<InstrumentedBuild>, Failure> make(const std::string& topName,
                                                                      const ModuleIndex& index, bool wantAnalyzer,
                                                                      bool wantVirtualInputs,
                                                                      const Instruments& instruments);

  /// Line `line` (from 1) of a UTF-8 text file without its break; nothing
  /// when the file cannot be read or is shorter. Read anew at every call.
  static std::optional<std::string> sourceLine(const std::filesystem::path& file, std::int64_t line);

  // Names read back from the tools' failure messages, for explanations.
  /// The pin a placer or fitter could not find.
  static std::optional<std::string> explainFailure(std::string_view message);
  struct ChipIDs {
    std::string bitstream;
    std::string hardware;
    friend bool operator==(const ChipIDs&, const ChipIDs&) = default;
  };
  static std::optional<ChipIDs> chipIDs(std::string_view message);
  static std::optional<std::string> quartusPinName(std::string_view message);
  static std::optional<std::string> unconstrainedPortName(std::string_view message);
  /// Every port a list of them names ("Ports without a pin location: a, b."), else the one.
  static std::vector<std::string> unconstrainedPortNames(std::string_view message);
  struct MissingPort {
    std::string module;
    std::string cell;
    std::string port;
    friend bool operator==(const MissingPort&, const MissingPort&) = default;
  };
  static std::optional<MissingPort> missingPort(std::string_view message);
  /// The resources used beyond their capacity, the most over-used first.
  static std::vector<BuildReport::Resource> overusedResources(const std::vector<BuildReport::Resource>& resources);

  friend bool operator==(const InstrumentedBuild&, const InstrumentedBuild&) = default;
};

}  // namespace quarnel
