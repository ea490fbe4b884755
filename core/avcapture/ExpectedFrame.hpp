#pragma once
// The frames a design sends over HDMI, by simulation: a testbench of our
// own drives the top module's clock, decodes the TMDS lanes the way a
// monitor does and writes two consecutive frames as PPM files; an
// unchanged design reuses the frames of its last run, recognised by a
// SHA-256 key over everything the simulation reads.

#include "avcapture/CapturedFrame.hpp"
#include "design/VerilogStructure.hpp"
#include "project/ProjectFile.hpp"
#include "simulation/SimulationController.hpp"
#include "support/Failure.hpp"
#include "tools/Runner.hpp"
#include "tools/ToolResolver.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct ExpectedFrame {
  static constexpr std::string_view testbenchPath = "build/hdmi/quarnel_frame_tb.v";
  static constexpr std::string_view keyPath = "build/hdmi/expected.sha256";
  static constexpr std::string_view framePrefix = "build/hdmi/expected";
  static constexpr std::string_view testbenchModule = "quarnel_frame_tb";
  /// The testbench's prefix register holds this many characters.
  static constexpr std::size_t prefixCapacity = 512;

  struct Failure {
    struct NoHDMIPorts {
      std::string top;
      friend bool operator==(const NoHDMIPorts&, const NoHDMIPorts&) = default;
    };
    struct Files {
      std::string text;
      friend bool operator==(const Files&, const Files&) = default;
    };
    struct ToolNotFound {
      std::string tool;
      friend bool operator==(const ToolNotFound&, const ToolNotFound&) = default;
    };
    struct Compile {
      std::string output;
      friend bool operator==(const Compile&, const Compile&) = default;
    };
    struct NoFrame {
      std::string text;
      friend bool operator==(const NoFrame&, const NoFrame&) = default;
    };
    struct Contents {
      std::string text;
      friend bool operator==(const Contents&, const Contents&) = default;
    };
    struct TimedOut {
      friend bool operator==(const TimedOut&, const TimedOut&) = default;
    };
    std::variant<NoHDMIPorts, Files, ToolNotFound, Compile, NoFrame, Contents, TimedOut, Cancelled> value;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  struct Result {
    std::vector<CapturedFrame> frames;  ///< frame 0, then frame 1
    bool reused = false;
    double seconds = 0;  ///< whole seconds of a fresh run; 0 when reused
    friend bool operator==(const Result&, const Result&) = default;
  };

  /// The testbench for the top module; fails when it lacks hdmi_clk_p or hdmi_d_p.
  static std::expected<std::string, Failure> testbenchText(const std::string& top,
                                                           const std::vector<VerilogStructure::Port>& ports,
                                                           double clockHz);
  static std::string clockLine(const std::string& clock, double halfPeriodNanoseconds);
  /// "build/hdmi/expected-<n>.ppm"
  static std::string framePath(int n);
  /// The plusarg that names the frames' prefix, relative to the project;
  /// none for a prefix the testbench can't hold or that isn't plain text.
  static std::optional<std::string> prefixArgument(std::string_view prefix);

  /// SHA-256 over the files (sorted by path, each path then its bytes) and the testbench text.
  static std::string cacheKey(std::vector<std::filesystem::path> files, std::string_view testbench);

  struct Collected {
    bool succeeded = false;
    bool cancelled = false;
    bool timedOut = false;
    std::vector<std::string> lines;
  };
  /// Runs a child and keeps every line of both streams; a child that
  /// can't start is a run that didn't succeed, its reason the last line.
  static Collected runCollecting(const Runner::Request& request, std::stop_token stop);

  struct Inputs {
    ProjectFile project;
    std::vector<VerilogStructure::Port> ports;
    ToolResolver resolver;
    std::chrono::milliseconds timeLimit{900'000};
    double clockHz = 27'000'000;
    SimulationController::ROMGenerators generators = SimulationController::ROMGenerators::standard();
    /// The files of the build folder that the trust covers (a trusted
    /// script reads them): the design's simulation writes none of them.
    std::vector<std::filesystem::path> trustedInputs;
  };
  /// Brings the ROM data up to date, then reuses the last frames or
  /// simulates; runs on a worker, a stop request cancels the child.
  static std::expected<Result, Failure> generate(const Inputs& inputs, std::stop_token stop);
};

}  // namespace quarnel
