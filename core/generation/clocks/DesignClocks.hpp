#pragma once
// The clocks of a design: what an instance text connects, what the
// instruments' Clock menus offer and what they clock from. An iCE40 PLL on
// its own pad is that pad's only load, so the pad's port never drives
// logic: that PLL's outputs take its place, the one that hands the input
// on first, as it keeps the frequency the design ran at.

#include "boards/BoardDefinition.hpp"
#include "design/VerilogStructure.hpp"
#include "devices/DeviceTarget.hpp"
#include "generators/ClockRequest.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct Project;

/// One clock that can drive the design's logic.
struct DesignClock {
  std::string signal;                ///< a top-module port, a clock block's output wire or a net of the top
  std::optional<double> mhz;         ///< when the board, the clock block or the cell's parameters say
  std::optional<std::string> block;  ///< the clock block that drives it; none for a port
  /// The top's own primitive that makes it of another clock (an IO or
  /// global buffer, a PLL), by its instance name; none for a port.
  std::optional<std::string> cell;
  friend bool operator==(const DesignClock&, const DesignClock&) = default;
};

struct DesignClocks {
  /// The clocks logic can run on, the one to take first at the front: the
  /// board's clocks that the top takes (all of them without a top), else a
  /// "clk" input, each a PLL takes on its own pad replaced by that PLL's
  /// outputs; then the outputs of the other clock blocks the top holds;
  /// then the clocks of the part's own oscillators it holds, at their rate;
  /// then what the top's own primitives make of those (an IO or global
  /// buffer, a PLL at what its parameters make), a port one of them takes
  /// on its pad left out, as it feeds nothing else. The one most of the
  /// top's logic runs on (`runningOn`) goes first.
  static std::vector<DesignClock> of(const std::vector<ClockRequest>& blocks, const DeviceTarget& target,
                                     const BoardDefinition* board, const VerilogStructure::Module* top);
  static std::vector<DesignClock> of(const Project& project, const BoardDefinition* board,
                                     const VerilogStructure::Module* top);
  /// What a Clock menu offers: the clocks above, then the top's other
  /// one-bit inputs that clock its logic or are named as clocks are, but
  /// those a PLL or a buffer takes on its own pad.
  static std::vector<DesignClock> choices(const std::vector<ClockRequest>& blocks, const DeviceTarget& target,
                                          const BoardDefinition* board, const VerilogStructure::Module* top);
  /// What another clock block's input can take: each of the board's
  /// clocks, one that a PLL of `blocks` takes on its own pad replaced by
  /// that PLL's outputs, as `of` does.
  static std::vector<DesignClock> inputChoices(const std::vector<ClockRequest>& blocks, const DeviceTarget& target,
                                               const BoardDefinition& board, const VerilogStructure::Module* top);
  /// Those of `clocks` that are ports of the top, no clock block's or
  /// primitive's output.
  static std::vector<DesignClock> ports(std::vector<DesignClock> clocks);
  /// The clock of `clocks` that most of the top's logic runs on: the most
  /// edges of its always blocks and connections of its instances. With
  /// `signals` (paths from the top), only the logic that drives them: the
  /// blocks assigning a top signal, the instance a path leads into. Null
  /// when that logic names none of them.
  static const DesignClock* runningOn(const std::vector<DesignClock>& clocks, const VerilogStructure::Module* top,
                                      const std::vector<std::string>& signals = {});
  /// Why `clock` is taken, as the sentence after its name: the logic runs
  /// on it (`signals` as above: "the probed signals"), it comes from a
  /// clock block, or it is the board's.
  static std::string reason(const DesignClock& clock, const std::vector<DesignClock>& clocks,
                            const VerilogStructure::Module* top, const std::vector<std::string>& signals = {});
  /// The clock an instance text connects: the first of `clocks`, else
  /// "clk"; in place of an output of `blocks` that only hands its PLL's
  /// input on, the output that block was made for.
  static std::string instanceClock(const std::vector<DesignClock>& clocks, const std::vector<ClockRequest>& blocks);
  /// The clock of that signal among `clocks`, or null.
  static const DesignClock* named(const std::vector<DesignClock>& clocks, std::string_view signal);
  /// The frequency a signal of the top runs at: what the board or its
  /// clock block gives its clock among `clocks`, else, for an input of the
  /// top, the project's Build ▸ Clock (`projectMHz`), at which nextpnr
  /// times a clock input that nothing else gives a frequency. None for a
  /// clock the top's own logic makes.
  static std::optional<double> frequencyOf(const std::vector<DesignClock>& clocks, std::string_view signal,
                                           std::optional<double> projectMHz, const VerilogStructure::Module* top);
  /// The clock block whose PLL takes `signal` on its own pad, which then
  /// feeds nothing else; null when none does.
  static const ClockRequest* padTaking(const std::vector<ClockRequest>& blocks, const DeviceTarget& target,
                                       std::string_view signal, const VerilogStructure::Module* top);
  /// The clock to use in place of `signal` when a PLL takes it on its own
  /// pad: that PLL's first output, the one handing the input on if any;
  /// or, when a primitive of the top's own takes it on its pad, the first
  /// clock that primitive makes of it.
  static std::optional<DesignClock> replacement(const std::vector<ClockRequest>& blocks, const DeviceTarget& target,
                                                std::string_view signal, const VerilogStructure::Module* top);
};

}  // namespace quarnel
