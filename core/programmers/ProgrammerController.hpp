#pragma once
// One programming request carried out with the outside programmers: the
// commands for the bitstream and the flash data images, each run as a
// watched step, the log written to build/.reports/program/<run>/program.log
// and the outcome kept as the programming run's own record beside it.

#include "flow/BuildRun.hpp"
#include "programmers/Programmer.hpp"
#include "devices/FlashDataImage.hpp"
#include "project/ProjectFile.hpp"
#include "tools/Runner.hpp"
#include "tools/ToolResolver.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct ProgrammerController {
  /// Why a run was refused before anything ran or was written.
  struct Failure {
    struct Plan {
      Programmer::Failure failure;
      friend bool operator==(const Plan&, const Plan&) = default;
    };
    struct ToolNotFound {
      std::string tool;
      friend bool operator==(const ToolNotFound&, const ToolNotFound&) = default;
    };
    /// No regular file at the bitstream path inside the project folder.
    struct NoBitstream {
      std::string path;
      friend bool operator==(const NoBitstream&, const NoBitstream&) = default;
    };
    /// A flash data image that is no regular file inside the project folder.
    struct NoFlashData {
      std::string path;
      friend bool operator==(const NoFlashData&, const NoFlashData&) = default;
    };
    /// A tool other than the known programmers, whose line the user did
    /// not confirm.
    struct NotConfirmed {
      std::string commandLine;
      friend bool operator==(const NotConfirmed&, const NotConfirmed&) = default;
    };
    /// The route needs an openocd driver that the installed one lacks.
    struct UnsupportedDriver {
      std::string driver;
      friend bool operator==(const UnsupportedDriver&, const UnsupportedDriver&) = default;
    };
    std::variant<Plan, ToolNotFound, NoBitstream, NoFlashData, NotConfirmed, UnsupportedDriver> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// One finished command.
  struct Step {
    std::string log;  ///< "$ ", the command line, a newline, the output
    std::vector<BuildDiagnostic> diagnostics;
    BuildReport::Status status = BuildReport::Status::succeeded;
    std::chrono::steady_clock::duration duration{};
    std::optional<std::int32_t> exitStatus;  ///< absent when a signal ended the tool
    friend bool operator==(const Step&, const Step&) = default;
  };

  struct Request {
    const ProjectFile* project = nullptr;
    std::string bitstream;  ///< relative to the project folder
    std::optional<ProgrammingTarget> target;  ///< absent: the settings decide
    std::optional<USBDevice> device;
    std::optional<NetworkJTAGAdapter> adapter;
    std::vector<FlashDataImage> flashData;  ///< written after the bitstream, in order
    bool dataOnly = false;                  ///< the images only, not the bitstream
    std::optional<BuildRun> run;            ///< the build that is loaded, when known
    /// Asked with the command lines (one a line) right before the first
    /// command runs; false writes nothing and fails as not confirmed.
    std::function<bool(const std::string& commandLines)> recheck;
  };

  /// Asked once with the full command line before a tool other than
  /// openFPGALoader, openocd and icesprog runs; no answer means no.
  using Confirmation = std::function<bool(const std::string& commandLine)>;

  ToolResolver resolver;
  /// The time limits of a step: SRAM loads, and flash writes or data-only
  /// runs.
  std::chrono::milliseconds sramLimit = std::chrono::minutes(5);
  std::chrono::milliseconds flashLimit = std::chrono::minutes(30);

  /// The step time limit of a request: SRAM loads, and a request without
  /// a memory, get the short one.
  std::chrono::milliseconds timeLimit(const Request& request) const;

  /// Runs the request. `onLine` gets every output line on the runner's
  /// reader threads; a stop request ends the run as cancelled.
  std::expected<BuildRun, Failure> run(const Request& request, const Runner::LineHandler& onLine,
                                       std::stop_token stop = {}, const Confirmation& confirm = {}) const;

  /// The command lines the request would run, one a line, as a user
  /// confirms them; runs nothing.
  std::expected<std::string, Failure> commandLines(const Request& request) const;

  struct PlannedCommand;

  /// One command as a child process with its time limit, its output
  /// collected and diagnosed, stopped after 20 USB transfer failures.
  static Step runStep(const std::string& tool, const std::vector<std::string>& arguments,
                      const std::filesystem::path& executable, const std::filesystem::path& folder,
                      std::chrono::milliseconds timeLimit, const Runner::LineHandler& onLine,
                      std::stop_token stop = {});

  /// What the installed openFPGALoader and openocd accept, learnt once per
  /// executable from their help and version texts.
  static Programmer::Dialect dialectOf(const std::optional<std::filesystem::path>& openFPGALoader,
                                       const std::optional<std::filesystem::path>& openocd);

 private:
  std::expected<std::vector<PlannedCommand>, Failure> plan(const Request& request) const;
};

}  // namespace quarnel
