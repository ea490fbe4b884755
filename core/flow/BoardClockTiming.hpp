#pragma once
// The clocks of a placed design that the board's oscillators drive: each
// timed clock that a board clock reaches through the netlist, through its
// buffers, gates and PLLs, gets the frequency the board runs it at, and a
// clock that nextpnr timed slower than that gets a problem naming what
// really runs where: an error where it fails at the board's frequency, as
// any failed timing is. A clock past a register is one the fabric divides,
// judged at what nextpnr timed it at, and said so, and so is one past a
// cell whose output frequency the netlist doesn't settle. The part's own
// oscillators are followed as the board's clocks are, at their own rate.

#include "boards/BoardClock.hpp"
#include "devices/ConstraintFormat.hpp"
#include "flow/BuildDiagnostic.hpp"
#include "flow/BuildReport.hpp"
#include "rtl/YosysNetlist.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct BoardClockTiming {
  /// The clocks Project Settings ▸ Build ▸ Clock times, in the words every
  /// text of it uses: those whose frequency the build can't work out.
  static constexpr std::string_view clocksTheSettingTimes =
      "those neither a board pin nor the part's own oscillator drives, those a register divides, and those past a "
      "cell it can't follow";
  /// A frequency as nextpnr's log prints it, to one or two decimals.
  struct Printed {
    double mhz = 0;
    double within = 0;  ///< half its last printed digit
    /// Whether `megahertz` prints as this.
    bool matches(double megahertz) const;
    friend bool operator==(const Printed&, const Printed&) = default;
  };
  /// What nextpnr's log says of the clock frequencies it set itself.
  struct Log {
    /// One PLL whose output frequencies nextpnr derived from its input's.
    struct PLL {
      std::string cell;
      Printed input;
      std::vector<std::pair<std::string, Printed>> outputs;  ///< by net
      friend bool operator==(const PLL&, const PLL&) = default;
    };
    std::vector<PLL> plls;
    std::vector<std::pair<std::string, Printed>> constrained;  ///< clock nets the constraints gave a frequency
    /// Clock nets nextpnr derived a frequency for with no PLL before them:
    /// an oscillator's.
    std::vector<std::pair<std::string, Printed>> derived;
    /// Nets the constraints gave a frequency that the design doesn't have.
    std::vector<std::string> ignored;
    friend bool operator==(const Log&, const Log&) = default;
  };
  static Log read(std::string_view log);

  /// Where the board's clocks go in a synthesized netlist: from each
  /// board clock's port through every cell whose output follows its input
  /// (an input pad, a global buffer, a gate or a LUT that lets it through),
  /// through each PLL primitive at the frequency its parameters make, and
  /// past a register as a clock the fabric divides; and so from each of
  /// the part's own oscillators. Past any other cell, one not known to
  /// hand a clock on unchanged or that a parameter makes divide, its
  /// frequency is unsettled, and that cell named.
  struct Reach {
    using Cell = BuildReport::ClockTiming::Cell;
    /// What a net carries of a board clock.
    struct Carried {
      std::string port;  ///< the top's port that takes the board clock, or the oscillator's instance
      /// The frequency the board runs it at; none past a register or a
      /// cell whose output frequency the netlist doesn't settle.
      std::optional<double> mhz;
      std::optional<std::string> pll;  ///< the last PLL on its way
      bool divided = false;            ///< past a register
      std::optional<Cell> unsettled;   ///< the first cell on its way whose output frequency isn't settled
      bool oscillator = false;         ///< `port` names one of `oscillators`
      std::optional<std::string> dividedFrom;  ///< the clock net the first register on its way takes
      friend bool operator==(const Carried&, const Carried&) = default;
    };
    /// An oscillator of the part's own, with the rate its parameters give.
    struct Oscillator {
      std::string type;
      std::optional<double> mhz;
      friend bool operator==(const Oscillator&, const Oscillator&) = default;
    };
    /// Each net that carries a board clock, by name (a bus bit as
    /// "name[i]"), the port's own net among them.
    std::map<std::string, Carried> nets;
    /// Each cell making another frequency that such a net feeds (a PLL, a
    /// divider), with the port: the placer's log may say what it makes
    /// where its parameters don't.
    std::map<std::string, std::string> pllInputs;
    /// The nets after a cell that feed a clock pin at a frequency the
    /// netlist settles, by one name each, with that frequency: the placer
    /// derives none past a gate, and a PLL's output only where its input
    /// net has a frequency of its own.
    std::vector<std::pair<std::string, double>> timedNets;
    /// The netlist's oscillators that drive a net, by instance name.
    std::map<std::string, Oscillator> oscillators;
    friend bool operator==(const Reach&, const Reach&) = default;
  };
  /// Without a netlist, each port's own net only.
  static Reach reach(const YosysNetlist* netlist, const std::vector<BoardClock>& boardPorts);

  /// The nets of `reach` to give the placer at the frequency each runs
  /// at, those the constraints name (`constraints`) left to them; scaled
  /// up where the constraints time a board clock's port faster than the
  /// board runs it. None for a format that names no net's frequency.
  static std::vector<std::pair<std::string, double>> netsToTime(const Reach& reach,
                                                                const std::vector<BoardClock>& boardPorts,
                                                                std::string_view constraints, ConstraintFormat format);
  /// The constraint line that gives a net its frequency (PCF, LPF).
  static std::string netLine(std::string_view net, double mhz, ConstraintFormat format);

  /// Marks the timed clocks: a PLL output with its PLL, and every clock a
  /// board clock drives with that clock and the frequency the board runs
  /// it at. A clock whose way leaves its frequency unsettled stays so,
  /// whatever nextpnr derives: a PLL's parameters that don't say what an
  /// output makes don't make nextpnr's guess the board's.
  static void mark(std::vector<BuildReport::ClockTiming>& clocks, const Log& log,
                   const std::vector<BoardClock>& boardPorts, const Reach& reach);

  /// What a placement's clocks are judged by: its log read, the netlist's
  /// reach, and the clocks marked. A build and each seed of its sweep are
  /// judged by this one rule. The reach takes in what marked clocks judged
  /// `before` show (each clock a board clock drove, each PLL it fed), for
  /// a placement whose netlist is gone.
  struct Judged {
    Log log;
    Reach reach;
  };
  static Judged judge(std::vector<BuildReport::ClockTiming>& clocks, std::string_view logText,
                      const YosysNetlist* netlist, const std::vector<BoardClock>& boardPorts,
                      const std::vector<BuildReport::ClockTiming>& before = {});

  /// A problem for each board clock that drives a clock nextpnr timed
  /// slower than the board runs it, naming each such clock at the
  /// frequency the board runs it at and whether it reaches that: an error
  /// when one doesn't and `failuresAreErrors` (nextpnr's own failures
  /// are), else a warning; the same for each of the part's oscillators.
  /// Then a warning for each divided clock, and for each clock whose
  /// frequency a cell on its way leaves unsettled, naming that cell.
  static std::vector<BuildDiagnostic> problems(const std::vector<BuildReport::ClockTiming>& clocks, const Judged& judged,
                                               const std::vector<BoardClock>& boardPorts, std::string_view tool,
                                               bool failuresAreErrors);

  /// The fastest clock advice offers logic that reaches `achievedMHz`: a
  /// tenth below it, to the hundredth of a MHz, which the next placement
  /// keeps.
  static double offeredMHz(double achievedMHz);
  /// The frequency nextpnr would time a divided clock's logic at, run on
  /// the clock its register takes with an enable: what the placement timed
  /// that clock at, or the board runs it at; none where neither is known.
  static std::optional<double> enabledMHz(const BuildReport::ClockTiming& divided,
                                          const std::vector<BuildReport::ClockTiming>& clocks);

  /// Whether Build ▸ Clock times none of the clocks: the build works out
  /// the frequency of each.
  static bool timesNoClock(const std::vector<BuildReport::ClockTiming>& clocks);
  /// The note of a design whose every timed clock comes from the part's
  /// own oscillators, whose rate nextpnr times them at: the frequencies
  /// the constraints give nets it doesn't have (a board's clock line) and
  /// Project Settings ▸ Build ▸ Clock (`projectMHz`), where it times none
  /// of them, are unused. It stands for nextpnr's warning of each such net
  /// and for Build ▸ Clock's being passed over.
  static std::optional<BuildDiagnostic> unusedClockSettings(const std::vector<BuildReport::ClockTiming>& clocks,
                                                            const Judged& judged, std::optional<double> projectMHz,
                                                            std::string_view tool);

  /// The warning that Project Settings ▸ Build ▸ Clock (`projectMHz`) is
  /// passed over for the clocks of the part's own oscillators, which nextpnr
  /// times at the rate each runs at, as it is for a board's clocks.
  static std::optional<BuildDiagnostic> oscillatorPassedOver(const std::vector<BuildReport::ClockTiming>& clocks,
                                                             std::optional<double> projectMHz, std::string_view tool);

  /// A warning that nextpnr timed the clocks at its own default: no board
  /// clock reaches the design, the command line has no "--freq", and the
  /// log names no frequency the constraints gave, so the verdict says
  /// nothing of the frequency the design really runs at. It names only
  /// the clocks that no oscillator of the part's own drives and whose
  /// frequency nextpnr derived from none.
  static std::optional<BuildDiagnostic> defaultFrequencyNote(const std::vector<BuildReport::ClockTiming>& clocks,
                                                             const Judged& judged,
                                                             const std::vector<BoardClock>& boardPorts,
                                                             const std::vector<std::string>& commandLine,
                                                             std::string_view tool);
};

}  // namespace quarnel
