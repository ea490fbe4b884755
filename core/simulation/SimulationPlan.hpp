#pragma once
// How one testbench is compiled with iverilog and run with vvp, and how
// its text is read as the compiler reads it.

#include <expected>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct SimulationPlan {
  struct Step {
    std::string tool;  ///< resolved to an executable by the caller
    std::vector<std::string> arguments;
    friend bool operator==(const Step&, const Step&) = default;
  };

  struct Failure {
    struct UnsupportedSimulator {
      std::string name;
      std::string message() const;
      friend bool operator==(const UnsupportedSimulator&, const UnsupportedSimulator&) = default;
    };
    struct NoModule {
      std::string file;
      std::string message() const;
      friend bool operator==(const NoModule&, const NoModule&) = default;
    };
    struct AmbiguousModule {
      std::string file;
      std::vector<std::string> modules;
      std::string message() const;
      friend bool operator==(const AmbiguousModule&, const AmbiguousModule&) = default;
    };
    std::variant<UnsupportedSimulator, NoModule, AmbiguousModule> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  std::string testbench;  ///< relative to the project root where it lies below it
  std::string module;
  Step compile;
  Step run;
  /// The design's text as the compiler reads it, macros and includes
  /// expanded, on standard output.
  Step preprocess;
  std::string executable;  ///< "build/sim/<module>.vvp"

  static const std::set<std::string>& supportedSimulators();

  static std::expected<SimulationPlan, Failure> make(const std::filesystem::path& testbench, std::string_view source,
                                                     const std::vector<std::filesystem::path>& sources,
                                                     const std::filesystem::path& root,
                                                     const std::vector<std::string>& includeDirectories,
                                                     std::string_view simulator);

  /// What a testbench's simulation reads besides it: the design's sources,
  /// except those whose every module one of the simulation's own models
  /// declares (a stand-in such as dummy-pll.sv for the PLL the build
  /// reads), then the models.
  static std::vector<std::filesystem::path> simulatedFiles(const std::vector<std::filesystem::path>& sources,
                                                           const std::vector<std::filesystem::path>& models);

  /// The testbench's top module: the only module, the one named like the
  /// file, or the only one no other module instantiates.
  static std::expected<std::string, Failure> testbenchModule(std::string_view source, std::string_view testbench);

  /// The compiled simulation's path for a module. Escaped identifiers may
  /// hold "/" or "..", so every character outside letters, digits, "_" and
  /// "$" becomes "_".
  static std::string executablePath(std::string_view module);

  friend bool operator==(const SimulationPlan&, const SimulationPlan&) = default;
};

}  // namespace quarnel
