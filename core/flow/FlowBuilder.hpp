#pragma once
// Turns a project into the plan of its build. Planning is pure: it reads
// and writes no files, so a plan can be checked argument by argument.

#include "boards/BoardClock.hpp"
#include "flow/BuildDiagnostic.hpp"
#include "flow/BuildPlan.hpp"
#include "flow/InstrumentedBuild.hpp"
#include "design/VerilogStructure.hpp"
#include "devices/DeviceDatabase.hpp"
#include "project/OutsideArgument.hpp"
#include "project/Project.hpp"
#include "tools/OpenXC7Install.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct FlowBuilder {
  /// Why no plan can be made.
  struct Failure {
    struct InvalidTarget {
      std::vector<DeviceTarget::Issue> issues;
      std::string message() const;
      friend bool operator==(const InvalidTarget&, const InvalidTarget&) = default;
    };
    struct UnsupportedFamily {
      std::string family;
      std::string message() const;
      friend bool operator==(const UnsupportedFamily&, const UnsupportedFamily&) = default;
    };
    struct LogicAnalyzerUnavailable {
      std::string family;
      std::string message() const;
      friend bool operator==(const LogicAnalyzerUnavailable&, const LogicAnalyzerUnavailable&) = default;
    };
    struct VirtualInputsUnavailable {
      std::string family;
      std::string message() const;
      friend bool operator==(const VirtualInputsUnavailable&, const VirtualInputsUnavailable&) = default;
    };
    struct OpenXC7Unavailable {
      std::string part;
      std::string message() const;
      friend bool operator==(const OpenXC7Unavailable&, const OpenXC7Unavailable&) = default;
    };
    struct NoSources {
      std::string message() const;
      friend bool operator==(const NoSources&, const NoSources&) = default;
    };
    struct NoConstraints {
      std::string message() const;
      friend bool operator==(const NoConstraints&, const NoConstraints&) = default;
    };
    /// The top module's name would be pasted into the synthesis script, so
    /// only a plain Verilog identifier is taken.
    struct InvalidTopName {
      std::string name;
      std::string message() const;
      friend bool operator==(const InvalidTopName&, const InvalidTopName&) = default;
    };
    /// A path with a quote, semicolon or line break would change the
    /// synthesis script it is pasted into.
    struct UnsafePath {
      std::string path;
      std::string message() const;
      friend bool operator==(const UnsafePath&, const UnsafePath&) = default;
    };
    /// A synthesis argument with a semicolon or line break would add
    /// commands of its own to the synthesis script.
    struct UnsafeArgument {
      std::string argument;
      std::string message() const;
      friend bool operator==(const UnsafeArgument&, const UnsafeArgument&) = default;
    };
    std::variant<InvalidTarget, UnsupportedFamily, LogicAnalyzerUnavailable, VirtualInputsUnavailable,
                 OpenXC7Unavailable, NoSources, NoConstraints, InvalidTopName, UnsafePath, UnsafeArgument,
                 OutsideArgument>
        value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  struct Inputs {
    Project project;
    std::vector<std::string> sources;      ///< relative to the project folder, in reading order
    std::vector<std::string> constraints;  ///< relative to the project folder
    std::optional<InstrumentedBuild> instrumented;
    std::vector<std::string> includeDirectories;
    std::optional<std::string> clockConstraints;  ///< the board clocks' SDC file
    /// Lines that give the clock inputs their frequencies where the
    /// constraints give none; merged after the constraints.
    std::optional<std::string> clockInputFrequencies;
    std::optional<OpenXC7Install::PartLocation> partLocation;
    bool topMayHaveInout = true;
    bool constraintsMentionClock = false;
    /// Whether a board clock reaches the design: the constraints are then
    /// merged, so that the clocks the netlist makes of it can be timed
    /// after synthesis.
    bool boardClocks = false;
    /// Whether the yosys that runs the plan writes scope cells (see
    /// `yosysWritesScopeInfo`); the synthesis's scope commands depend on it.
    bool yosysWritesScopeInfo = true;
    friend bool operator==(const Inputs&, const Inputs&) = default;
  };

  static std::expected<BuildPlan, Failure> plan(const Inputs& inputs, const DeviceDatabase& database);
  /// The plan of an AMD 7-series part built with openXC7: yosys, then
  /// nextpnr-xilinx into FASM, then fasm2frames and xc7frames2bit. Its tools
  /// and arguments are the flow's own, not the device database's.
  static std::expected<BuildPlan, Failure> openXC7Plan(const Inputs& inputs, const DeviceDatabase& database,
                                                       const FamilyDescriptor& family);
  /// The capacity of each cell type nextpnr-xilinx reports, from the
  /// device's resources; none without a LUT count.
  static std::optional<std::vector<BuildPlan::ResourceLimit>> xilinxResourceLimits(
      const std::optional<DeviceResources>& resources);

  /// Asks a yosys executable whether its flatten command knows
  /// "-noscopeinfo", which comes with the scope cells of newer versions.
  static bool yosysWritesScopeInfo(const std::filesystem::path& yosys, std::stop_token stop = {});

  /// The yosys commands that read the sources with their include folders.
  static std::vector<std::string> readCommands(const std::vector<std::string>& sources,
                                               const std::vector<std::string>& includeDirectories);
  /// The same reads as a Tcl script for yosys's "tcl" command, which hands
  /// every path over as one argument: yosys 0.23 keeps the quotes of a
  /// quoted include folder in its scripts, so a folder with a blank can
  /// only reach it this way.
  static std::string readScriptTcl(const std::vector<std::string>& sources,
                                   const std::vector<std::string>& includeDirectories);
  /// The synthesis command, wrapped in the shield for `shieldFamily` unless
  /// that is empty.
  static std::vector<std::string> synthesisCommands(const std::string& command, std::string_view netlist,
                                                    std::string_view shieldFamily, std::string_view top);

  /// Whether the top module may have inout ports; without its ports it may.
  static bool topMayHaveInout(const std::optional<std::vector<VerilogStructure::Port>>& ports);
  /// A vendor pad primitive: its type and the port that is the pin.
  struct PadCell {
    std::string_view type;
    std::string_view pin;
  };
  /// The pad primitives of a shielded family, as its yosys cell library
  /// declares them (the cells with an inout port that is a package pin).
  static std::vector<PadCell> familyPadCells(std::string_view family);
  /// The command that makes a shielded family's cells known to yosys, as
  /// the family's own synthesis reads them; empty for other families.
  static std::string familyCellLibraryRead(std::string_view family);
  /// Bits that already reach one of the family's pad primitives are left
  /// out: the design places its own pad there.
  static std::vector<std::string> shieldPreparation(std::string_view top, std::string_view family);
  static std::vector<std::string> shieldFinish(std::string_view netlist);
  /// Where the shield keeps the netlist as synthesis left it, its pads not
  /// yet mapped back, for the pad check.
  static std::string padSnapshotPath(std::string_view netlist);
  /// The first top inout bit that reaches no pad or more than one in the
  /// shield's snapshot, as an error naming it; a pad primitive behind the
  /// shield's own pad counts as a second.
  static std::optional<BuildDiagnostic> inoutPadDiagnostic(std::string_view snapshot, std::string_view family,
                                                           std::string_view tool);
  /// The names of the top module's inout bits that synthesis tied to constants.
  static std::vector<std::string> constantInoutBits(std::string_view netlist);
  static std::optional<BuildDiagnostic> inoutConstantDiagnostic(std::string_view netlist, std::string_view tool);

  /// The clock constraints with each "[get_pins <port>_IBUF_I/O]" pointed
  /// at the input buffer that the synthesized netlist holds for the port;
  /// unchanged when the netlist cannot be read.
  static std::string renameClockPins(std::string_view constraints, std::string_view netlist);
  /// One "create_clock" line per top-module port that the CST texts give a
  /// frequency other than the project's own, for its first such assignment.
  static std::vector<std::string> boardClockConstraints(const std::vector<std::string>& texts,
                                                        const std::set<std::string>& ports,
                                                        std::optional<double> projectMHz);
  /// The "create_clock" line of a Gowin top port's input buffer.
  static std::string pinClockLine(std::string_view port, double frequencyMHz);
  /// The top-module ports that are clock inputs the constraint texts give
  /// no frequency, each with the frequency the build knows for it: a board
  /// clock's on the port its pin is assigned to (named as the design names
  /// it, whatever case the board uses) with the board's pin, then the
  /// input of each planned clock, with no pin.
  static std::vector<BoardClock> unconstrainedClockInputs(const std::vector<std::string>& texts,
                                                          ConstraintFormat format, const std::set<std::string>& ports,
                                                          const std::vector<BoardClock>& boardClocks,
                                                          const std::vector<ClockRequest>& planned);
  /// Where the plan writes `Inputs::clockInputFrequencies`.
  static std::string clockInputsPath(ConstraintFormat format);
  static std::expected<void, Failure> checkNoInstruments(const std::optional<InstrumentedBuild>& instrumented,
                                                         const FamilyDescriptor& family);

  static constexpr std::string_view padCellsPath = "build/inout/quarnel_pad_cells.v";
  static constexpr std::string_view padMapPath = "build/inout/quarnel_pad_map.v";
  static constexpr std::string_view readScriptPath = "build/quarnel_read.tcl";
  /// The reads of sources too many for one command line.
  static constexpr std::string_view readListPath = "build/quarnel_read.ys";

  /// The shield's generated files, by path.
  static std::map<std::string, std::string> shieldFiles();
  /// Whether a family's synthesis needs the shield for inout ports.
  static bool familyGetsShield(std::string_view family);
};

/// A frequency in MHz as tools and constraint files take it: "25", "25.175".
std::string formatMHz(double frequencyMHz);

}  // namespace quarnel
