#pragma once
// Runs one testbench of a project: picks it, plans it, compiles it with
// iverilog, runs it with vvp, reads the verdict and stores the run.

#include "project/ProjectFile.hpp"
#include "simulation/SimulationCellModels.hpp"
#include "simulation/SimulationPlan.hpp"
#include "simulation/SimulationRun.hpp"
#include "support/UserFolders.hpp"
#include "tools/Runner.hpp"
#include "tools/ToolResolver.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct SimulationController {
  enum class Step { compile, run };

  struct Event {
    /// What the resolver could not honour for either tool, each note once.
    struct Notes {
      std::vector<ToolResolver::Note> notes;
      friend bool operator==(const Notes&, const Notes&) = default;
    };
    struct StepStarted {
      Step step = Step::compile;
      std::string commandLine;
      friend bool operator==(const StepStarted&, const StepStarted&) = default;
    };
    struct Output {
      Step step = Step::compile;
      Runner::Line line;
      friend bool operator==(const Output&, const Output&) = default;
    };
    std::variant<Notes, StepStarted, Output> value;
    friend bool operator==(const Event&, const Event&) = default;
  };
  /// Called from the operation and from the runner's reader threads.
  using EventHandler = std::function<void(const Event&)>;

  struct Failure {
    struct Files {
      std::string error;
      std::string message() const { return "The project files couldn't be read or written: " + error; }
      friend bool operator==(const Files&, const Files&) = default;
    };
    struct ChooseTestbench {
      std::vector<std::string> testbenches;
      std::string message() const;
      friend bool operator==(const ChooseTestbench&, const ChooseTestbench&) = default;
    };
    struct UnknownTestbench {
      std::string name;
      std::vector<std::string> available;
      std::string message() const;
      friend bool operator==(const UnknownTestbench&, const UnknownTestbench&) = default;
    };
    struct Plan {
      SimulationPlan::Failure failure;
      std::string message() const { return failure.message(); }
      friend bool operator==(const Plan&, const Plan&) = default;
    };
    using ToolNotFound = ToolResolver::NotFound;
    struct FileSystem {
      std::string error;
      std::string message() const { return "The project files couldn't be read or written: " + error; }
      friend bool operator==(const FileSystem&, const FileSystem&) = default;
    };
    /// A memory's init file could not be converted; `problem` is the
    /// generator's own sentence. `initFile` as the project names it.
    struct Memory {
      std::string name;
      std::optional<std::string> initFile;
      std::string problem;
      std::optional<std::int64_t> line;  ///< of the init file, from 1
      std::string message() const { return problem; }
      friend bool operator==(const Memory&, const Memory&) = default;
    };
    /// An image ROM could not be converted; `source` as the project names
    /// it, empty when no request has the name.
    struct Image {
      std::string name;
      std::string source;
      std::string problem;
      std::string message() const { return problem; }
      friend bool operator==(const Image&, const Image&) = default;
    };
    struct Font {
      std::string name;
      std::string source;
      std::string problem;
      std::string message() const { return problem; }
      friend bool operator==(const Font&, const Font&) = default;
    };
    struct NoTestbench {
      std::string message() const {
        return "The project has no testbench. Put one in sim/ (for example sim/top_tb.v).";
      }
      friend bool operator==(const NoTestbench&, const NoTestbench&) = default;
    };
    std::variant<Files, ChooseTestbench, UnknownTestbench, Plan, ToolNotFound, FileSystem, Memory, Image, Font, NoTestbench>
        value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// The generators that rewrite the ROM contents the design reads, each
  /// given the project and its folder; each returns the name of the first
  /// request that failed with the problem's sentence, nothing when all
  /// succeed. An empty one is skipped.
  struct ROMGenerators {
    struct Problem {
      std::string request;
      std::string problem;
      std::optional<std::int64_t> line;  ///< of the init file, from 1, when the problem is on one
    };
    using Writer = std::function<std::optional<Problem>(const Project&, const std::filesystem::path&)>;
    Writer memories;
    Writer images;
    Writer fonts;
    /// The generators of this system, reading init files inside the
    /// project only.
    static ROMGenerators standard();
  };

  ToolResolver resolver;
  ROMGenerators generators = ROMGenerators::standard();
  /// Whether the project lets its testbenches write in its folders and
  /// the user trusted it to (WriteWall::Trusted, RunTrust); the caller that
  /// judged the trust says. Else a testbench writes only its outputs.
  WriteWall::Trusted trusted = WriteWall::Trusted::no;
  /// The files of the build folder that the trust covers (a trusted
  /// script reads them): no testbench writes them (WriteWall::trustedInputs).
  std::vector<std::filesystem::path> trustedInputs;
  /// Quarnel's data folder, where the files earlier simulations made beside
  /// the build folder are recorded (SimulationOutputs).
  std::filesystem::path dataFolder = UserFolders::fromEnvironment().data;

  /// Runs the testbench named by `testbench` (a path, a file name or a file
  /// name without extension; empty: the only one) with `timeLimit` for each
  /// step. A stop request cancels the running step; the run is still stored.
  std::expected<SimulationRun, Failure> run(const ProjectFile& project, const std::optional<std::string>& testbench,
                                            std::chrono::milliseconds timeLimit, const EventHandler& onEvent,
                                            std::stop_token stop = {}) const;

  static std::expected<std::string, Failure> selectTestbench(const std::optional<std::string>& requested,
                                                             const std::vector<std::string>& testbenches);
  static std::vector<std::string> includeDirectories(const std::vector<std::string>& projectFolders,
                                                     const std::filesystem::path& testbench,
                                                     const std::filesystem::path& projectFolder);
  /// The dump file to record: one this run wrote (dated at most a second
  /// before its start), relative to the project folder.
  static std::optional<std::string> recordedDumpFile(const std::optional<std::string>& dumpFile,
                                                     const std::filesystem::path& projectFolder, Date started);

  /// The family's primitive models the simulated files need, from the
  /// share folder of the yosys the resolver finds.
  SimulationCellModels cellModels(const Project& project, std::vector<std::filesystem::path> simulated,
                                  const std::filesystem::path& testbench, const std::filesystem::path& folder) const;

  friend bool operator==(const SimulationController&, const SimulationController&) = delete;
};

/// The output lines of one step, kept for the log while each is passed on.
class SimulationOutputLog {
 public:
  SimulationOutputLog(SimulationController::Step step, const SimulationController::EventHandler& onEvent)
      : step_(step), onEvent_(onEvent) {}
  void append(const Runner::Line& line);
  /// Written into the log without an event.
  void appendQuietly(std::string text);
  /// The lines joined with line feeds after each; empty without lines.
  std::string text() const;

 private:
  SimulationController::Step step_;
  const SimulationController::EventHandler& onEvent_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

constexpr auto jsonNames(SimulationController::Step) {
  using S = SimulationController::Step;
  return std::array{std::pair{S::compile, std::string_view("compile")}, std::pair{S::run, std::string_view("run")}};
}

}  // namespace quarnel
