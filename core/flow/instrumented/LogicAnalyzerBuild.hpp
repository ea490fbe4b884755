#pragma once
// The analyzer part of an instrumented build: the generated files for
// build/la/, the yosys lines that expose the probes and read the cores, an
// optional pin-constraint file for the readout, and the layout the run
// record keeps. It writes nothing itself.

#include "boards/BoardDefinition.hpp"
#include "design/ModuleIndex.hpp"
#include "flow/BuildDiagnostic.hpp"
#include "devices/DeviceDatabase.hpp"
#include "flow/instrumented/InstrumentBuildFailures.hpp"
#include "flow/instrumented/VirtualInputBuild.hpp"
#include "instruments/LAWrapper.hpp"
#include "instruments/LogicAnalyzerLayout.hpp"
#include "instruments/LogicAnalyzerSettings.hpp"
#include "project/Project.hpp"
#include "rtl/YosysNetlist.hpp"

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct LogicAnalyzerBuild {
  std::string top;                                 ///< always "quarnel_la_top"
  std::map<std::string, std::string> files;        ///< "build/la/…" -> text
  std::vector<std::string> sources;                ///< the generated Verilog in reading order
  std::vector<std::string> script;                 ///< after the project's sources are read
  std::optional<std::string> constraints;          ///< the readout's pin-constraint file
  LogicAnalyzerLayout layout;
  std::optional<VirtualInputLayout> virtualInputs;
  friend bool operator==(const LogicAnalyzerBuild&, const LogicAnalyzerBuild&) = default;

  struct Failure {
    struct Words {
      using Issue = LogicAnalyzerSettings::Issue;
      static constexpr std::string_view refusal = "The logic analyzer can't be built in:";
      static constexpr std::string_view needsTop = "The logic analyzer needs";
      static std::string wrapperMessage(const LAWrapper::Failure& failure) { return failure.message(); }
    };
    using Issues = InstrumentBuildFailures<Words>::Issues;
    using NoTop = InstrumentBuildFailures<Words>::NoTop;
    using Wrapper = InstrumentBuildFailures<Words>::Wrapper;
    struct UnknownClockFrequency {
      std::string clock;
      std::string message() const;
      friend bool operator==(const UnknownClockFrequency&, const UnknownClockFrequency&) = default;
    };
    struct NoBoard {
      std::string message() const;
      friend bool operator==(const NoBoard&, const NoBoard&) = default;
    };
    std::variant<Issues, NoTop, Wrapper, UnknownClockFrequency, NoBoard> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  static constexpr std::string_view folder = "build/la/";

  /// The analyzer build of the project; nothing when its analyzer is
  /// absent or off. `virtualInputs` is the same build's virtual-input part.
  static std::expected<std::optional<LogicAnalyzerBuild>, Failure> make(const Project& project,
                                                                       const ModuleIndex& index,
                                                                       const BoardDefinition* board,
                                                                       const DeviceDatabase& database,
                                                                       const VirtualInputBuild* virtualInputs);
  /// The XDC line that declares the BSCANE2 readout clock, 30 MHz.
  static const std::string& bscanClockConstraint();

  /// A probe that synthesis left with no bit that can change: every sample
  /// holds the same value of it.
  struct ConstantProbe {
    std::string path;
    std::optional<std::uint64_t> value;  ///< none when a bit is undriven ("x")
    friend bool operator==(const ConstantProbe&, const ConstantProbe&) = default;
    /// The synthesis warning that names it.
    BuildDiagnostic warning() const;
  };
  /// The probes of `layout` whose bits the synthesized netlist of the
  /// wrapped design holds constant where they enter the capture core.
  static std::vector<ConstantProbe> constantProbes(const YosysNetlist& netlist, const LogicAnalyzerLayout& layout);
};

}  // namespace quarnel
