#pragma once
// A planned clock in the project: "src/clocks/<name>.v" holding the PLL
// module for synthesis and a behavioural stand-in for simulation, its
// entry in the project file, the instance text and its insertion into the
// top module, and the constraints of outputs nextpnr doesn't derive.

#include "design/DesignHierarchy.hpp"
#include "generators/ClockRequest.hpp"
#include "generation/clocks/PLLPlanner.hpp"
#include "project/ProjectFile.hpp"

#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct ClockGenerator {
  struct AddFailure {
    struct InvalidName {
      std::string name;
      std::string message() const;
      friend bool operator==(const InvalidName&, const InvalidName&) = default;
    };
    struct Write {
      std::string description;
      std::string message() const { return "The clock couldn't be written: " + description; }
      friend bool operator==(const Write&, const Write&) = default;
    };
    /// The request feeds the PLL from a wire its own instance drives.
    struct OwnInput {
      std::string name;
      std::string signal;
      std::string message() const;
      friend bool operator==(const OwnInput&, const OwnInput&) = default;
    };
    std::variant<InvalidName, Write, OwnInput> value;
    std::string message() const { return messageOf(value); }
    friend bool operator==(const AddFailure&, const AddFailure&) = default;
  };

  static constexpr std::string_view folder = "clocks";

  /// Writes the clock file and stores the request with the plan's achieved
  /// frequencies; `modules` are the design's module names, which a new
  /// clock may not take. A request fed from its own output is refused.
  static std::expected<ProjectFile, AddFailure> add(const ClockRequest& request, const PLLPlanner::Result& plan,
                                                    const ProjectFile& project, const std::set<std::string>& modules);
  /// Deletes the file and every entry of the name; a name the project
  /// doesn't hold changes nothing.
  static std::expected<ProjectFile, AddFailure> remove(std::string_view name, const ProjectFile& project);

  static std::string moduleText(const ClockRequest& stored, const PLLPlanner::Result& plan);
  /// The behavioural stand-in: outputs that follow the input at the
  /// planned ratios, `locked` at the input's `lockedAfterRises`th rising edge.
  static std::string simulationModel(const ClockRequest& stored);
  static constexpr int lockedAfterRises = 4;
  static std::string outputLabel(std::size_t index, const ClockRequest::Output& output);

  /// The wire an instance of the clock drives from output i: <name>_clk,
  /// then <name>_clk1 and on.
  static std::string outputWire(const ClockRequest& request, std::size_t i);
  /// Whether `signal` is a wire an instance of the clock `name` drives
  /// (<name>_clk, <name>_clk1 and on, <name>_locked), whatever outputs it
  /// has now: a PLL fed from one of them would run from itself.
  static bool drivesWire(std::string_view name, std::string_view signal);
  /// The outputs asked for: all but the one that hands the input on.
  static std::vector<std::size_t> askedOutputs(const ClockRequest& request);
  /// Which wire carries each frequency asked for: "pll_clk carries the
  /// 48 MHz asked for".
  static std::string carriedText(const ClockRequest& request);
  /// Wires for the outputs and the lock, and the instance with `clock_in`
  /// driven by `signal`; nothing when the signal is no identifier (a plain
  /// one, or an escaped one, which is written back with its closing space).
  static std::optional<std::string> instanceText(const ClockRequest& request, std::string_view signal);
  /// The source with the instance put before the top module's endmodule,
  /// indented like its body, and its leading `wire` line after the module's
  /// header, so the wires are declared before the top's logic uses them;
  /// every line ending is kept. Nothing when the module or its end is not
  /// found.
  static std::optional<std::string> insertingInstance(std::string_view instance, std::string_view top,
                                                      std::string_view source);

  /// Whether the top module uses the clock's input signal beyond its port
  /// declarations and the clock's instance.
  static bool usesInputElsewhere(std::string_view source, std::string_view top, const ClockRequest& request);
  /// The source with the top module's other users of the clock's input
  /// moved onto output `output`, which hands the input on (a PLL on its own
  /// pad is that pad's only load): every use in the module's body but its
  /// port declarations and the clock's instance, which gets that output's
  /// connection and wire when it lacks one. Nothing when the module or the
  /// clock's instance isn't found.
  static std::optional<std::string> passingInputOn(std::string_view source, std::string_view top,
                                                   const ClockRequest& request, std::size_t output);

  /// Outputs that need a create_clock line: all of Gowin's, GateMate's
  /// fabric-divided ones.
  static std::vector<std::size_t> constrainedOutputs(const ClockRequest& request, std::string_view family);
  static bool needsConstraints(const std::vector<ClockRequest>& requests, std::string_view family);
  /// Adds the path from the top (instance names joined by ".") of every
  /// instance of `module` below the node.
  static void instancePaths(const DesignHierarchy::Node& node, std::vector<std::string> path, std::string_view module,
                            std::vector<std::string>& found);
  /// The constraint file's text, or nothing when no line results.
  static std::optional<std::string> constraints(const std::vector<ClockRequest>& requests, std::string_view family,
                                                const DesignHierarchy& hierarchy);
};

}  // namespace quarnel
