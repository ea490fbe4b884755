// The board's clocks, and the part's own oscillators', followed through a
// synthesized netlist. A cell passes a clock on at the frequency it takes
// when it is known to (the synthesizer's gates, a LUT, an IO cell, a
// buffer, a clock mux) and no parameter makes it divide. A register's
// output is a clock the fabric divides, a PLL primitive's outputs run at
// what its parameters make of its reference; past any other cell (a
// divider, a PLL its parameters don't settle, a cell of no known kind)
// the frequency is unsettled, and that cell is named: the placer's log
// may yet settle it.

#include "flow/BoardClockTiming.hpp"

#include "boards/ConstraintReader.hpp"
#include "generation/clocks/InternalOscillator.hpp"
#include "generation/clocks/PrimitivePLL.hpp"
#include "support/TextCompare.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

namespace quarnel {

namespace {

using Carried = BoardClockTiming::Reach::Carried;

bool namesAnyOf(std::string_view type, std::initializer_list<std::string_view> words) {
  const auto upper = asciiUpper(type);
  return std::ranges::any_of(words, [&](std::string_view word) { return upper.find(word) != std::string::npos; });
}

/// A PLL, DLL, MMCM, divider or oscillator that no primitive model knows.
bool makesAnotherFrequency(std::string_view type) { return namesAnyOf(type, {"PLL", "DLL", "MMCM", "DIV", "OSC"}); }

/// A cell known to hand a clock on at the frequency it takes: the
/// synthesizer's own gates and muxes, a LUT, an IO cell, a buffer, a clock
/// mux, enable or synchronizer, a delay (SB_GB, BUFG, DCCA, DCSC, DQCE,
/// ECLKSYNCB, DELAYF, TRELLIS_IO, IB).
bool passesUnchanged(std::string_view type) {
  const auto upper = asciiUpper(type);
  return type.starts_with('$') || upper == "IB" || upper == "INV" ||
         namesAnyOf(type, {"LUT", "BUF", "IO", "GB", "DCC", "DCS", "DQCE", "DHCEN", "MUX", "SYNC", "BRIDGE", "DELAY"});
}

/// A flip-flop or latch of any family, as its library names it: SB_DFFE,
/// $_DFF_P_, TRELLIS_FF, DFFR, FDRE, FD1S3AX, $_DLATCH_P_.
bool isRegister(std::string_view type) {
  const auto upper = asciiUpper(type);
  return namesAnyOf(type, {"DFF", "LATCH"}) || upper.ends_with("_FF") || upper == "FF" ||
         (upper.size() > 2 && upper.starts_with("FD") && std::isalnum(static_cast<unsigned char>(upper[2])));
}

/// A pin that takes a clock by its name (C, CLK, RCLK, INPUT_CLK, CLOCK),
/// not a clock enable.
bool isClockPin(std::string_view pin) {
  const auto upper = asciiUpper(pin);
  if (upper == "C" || upper == "CK") return true;
  return (upper.find("CLK") != std::string::npos || upper.find("CLOCK") != std::string::npos) &&
         upper.find("EN") == std::string::npos && !upper.ends_with("CLKE");
}

/// A cell's parameters as the PLL model reads them: yosys writes numbers
/// as binary digits, and a text that would read as digits with a blank after.
PrimitivePLL::Values pllValues(const YosysAttributes& parameters) {
  PrimitivePLL::Values values;
  for (const auto& [name, value] : parameters) {
    if (const auto* number = std::get_if<YosysValue::Number>(&value.value)) {
      values.emplace(name, double(number->value));
    } else if (const auto integer = value.integerValue()) {
      values.emplace(name, double(*integer));
    } else {
      auto text = std::get<YosysValue::String>(value.value).text;
      if (text.ends_with(' ')) text.pop_back();
      values.emplace(name, std::move(text));
    }
  }
  return values;
}

/// Whether a parameter makes the cell divide what it takes: one named as
/// a divider (BUFR_DIVIDE, DIV) that isn't one nor "BYPASS".
bool dividesByParameter(const PrimitivePLL::Values& values) {
  return std::ranges::any_of(values, [&](const auto& parameter) {
    if (!namesAnyOf(parameter.first, {"DIV"})) return false;
    if (const auto* text = std::get_if<std::string>(&parameter.second); text && asciiUpper(*text) == "BYPASS")
      return false;
    return PrimitivePLL::number(values, parameter.first, 1) != 1.0;
  });
}

/// What a clock is past `cell`, whose output frequency the netlist doesn't settle.
Carried unsettledPast(Carried carried, std::string_view name, std::string_view type) {
  carried.mhz.reset();
  if (!carried.unsettled) carried.unsettled = BoardClockTiming::Reach::Cell{std::string(name), std::string(type)};
  return carried;
}

/// The name the placer knows a bit by: a public net's, one bit wide where
/// there is one, else the shortest.
std::optional<std::string> placerName(std::int64_t bit, const YosysModule& top) {
  std::optional<std::string> best;
  bool bestWhole = false;
  for (const auto& [name, net] : top.netnames) {
    // A constraint line takes the name as one word.
    if (name.starts_with('$') || name.find_first_of(" \t\r\n#;\"{}") != std::string::npos) continue;
    const auto at = std::ranges::find(net.bits, YosysBit::signal(bit));
    if (at == net.bits.end()) continue;
    const bool whole = net.bits.size() == 1;
    auto text = whole ? name : name + "[" + std::to_string(at - net.bits.begin()) + "]";
    if (!best || (whole && !bestWhole) || (whole == bestWhole && text.size() < best->size())) {
      best = std::move(text);
      bestWhole = whole;
    }
  }
  return best;
}

struct Taker {
  const YosysCell* cell;
  const std::string* name;
  const std::string* pin;
};

/// The walk from the board's ports: each signal bit a board clock reaches,
/// with what it carries; a bit reached again keeps the faster clock.
class ClockWalk {
 public:
  explicit ClockWalk(const YosysModule& top) : top_(top) {
    for (const auto& [name, cell] : top.cells) {
      if (!cell.portDirections) continue;
      for (const auto& [pin, bits] : cell.connections) {
        const auto direction = cell.portDirections->find(pin);
        if (direction != cell.portDirections->end() && direction->second == YosysDirection::output) continue;
        for (const auto& bit : bits)
          if (const auto number = bit.signalNumber()) takers_.emplace(*number, Taker{&cell, &name, &pin});
      }
    }
  }

  void start(std::int64_t bit, Carried carried) {
    starts_.insert(bit);
    arrive(bit, std::move(carried));
  }
  /// A clock that a cell makes on that bit, which constraints may time.
  void arriveFrom(std::int64_t bit, Carried carried) { arrive(bit, std::move(carried)); }

  void run(BoardClockTiming::Reach& reach) {
    while (!pending_.empty()) {
      const auto bit = pending_.back();
      pending_.pop_back();
      const auto carried = carried_.at(bit);
      for (auto [taker, end] = takers_.equal_range(bit); taker != end; ++taker)
        take(taker->second, bit, carried, reach);
    }
  }

  const std::map<std::int64_t, Carried>& carried() const { return carried_; }
  bool started(std::int64_t bit) const { return starts_.contains(bit); }
  /// Whether the bit goes into a clock pin, a PLL's reference among them.
  bool clocks(std::int64_t bit) const {
    for (auto [taker, end] = takers_.equal_range(bit); taker != end; ++taker) {
      const auto reference = PrimitivePLL::referencePin(taker->second.cell->type);
      if (reference ? *reference == *taker->second.pin : isClockPin(*taker->second.pin)) return true;
    }
    return false;
  }

 private:
  static std::vector<std::int64_t> outputBits(const YosysCell& cell, std::optional<std::string_view> pin = {}) {
    std::vector<std::int64_t> bits;
    for (const auto& [name, connected] : cell.connections) {
      const auto direction = cell.portDirections->find(name);
      if (direction == cell.portDirections->end() || direction->second != YosysDirection::output) continue;
      if (pin && name != *pin) continue;
      for (const auto& bit : connected)
        if (const auto number = bit.signalNumber()) bits.push_back(*number);
    }
    return bits;
  }

  void take(const Taker& taker, std::int64_t bit, const Carried& carried, BoardClockTiming::Reach& reach) {
    const auto& cell = *taker.cell;
    const auto plain = YosysNetlist::plainName(*taker.name);
    const auto values = pllValues(cell.parameters);
    if (const auto reference = PrimitivePLL::referencePin(cell.type)) {
      if (*taker.pin != *reference) return;
      reach.pllInputs.emplace(plain, carried.port);
      const auto made = carried.mhz ? PrimitivePLL::outputs(cell.type, values, *carried.mhz)
                                    : std::map<std::string, double>{};
      auto unsettled = unsettledPast(carried, plain, cell.type);
      unsettled.pll = plain;
      for (const auto& [pin, ignored] : cell.connections) {
        // A lock flag is no clock.
        if (asciiUpper(pin).find("LOCK") != std::string::npos) continue;
        const auto at = made.find(pin);
        auto passed = unsettled;
        if (at != made.end()) {
          passed = carried;
          passed.mhz = at->second;
          passed.pll = plain;
        }
        for (const auto bit : outputBits(cell, pin)) arrive(bit, passed);
      }
      return;
    }
    auto passed = carried;
    if (makesAnotherFrequency(cell.type) || dividesByParameter(values)) {
      reach.pllInputs.emplace(plain, carried.port);
      passed = unsettledPast(carried, plain, cell.type);
    } else if (isRegister(cell.type)) {
      passed.mhz.reset();
      if (!passed.divided && isClockPin(*taker.pin)) passed.dividedFrom = netName(bit);
      passed.divided = true;
    } else if (!passesUnchanged(cell.type)) {
      passed = unsettledPast(carried, plain, cell.type);
    }
    for (const auto bit : outputBits(cell)) arrive(bit, passed);
  }

  // A bit is taken again only for a faster clock, a few times at most, so
  // that a loop through a PLL's feedback can't go on.
  void arrive(std::int64_t bit, Carried carried) {
    const auto [at, added] = carried_.try_emplace(bit, carried);
    if (!added) {
      const auto faster = carried.mhz && (!at->second.mhz || *carried.mhz > *at->second.mhz * (1 + 1e-9));
      if (!faster || ++improved_[bit] > 4) return;
      at->second = std::move(carried);
    }
    pending_.push_back(bit);
  }

  /// A bit's placer name, looked up once: many registers take one clock.
  std::optional<std::string> netName(std::int64_t bit) {
    const auto [at, added] = names_.try_emplace(bit);
    if (added) at->second = placerName(bit, top_);
    return at->second;
  }

  const YosysModule& top_;
  std::map<std::int64_t, std::optional<std::string>> names_;
  std::multimap<std::int64_t, Taker> takers_;
  std::map<std::int64_t, Carried> carried_;
  std::map<std::int64_t, int> improved_;
  std::set<std::int64_t> starts_;
  std::vector<std::int64_t> pending_;
};

/// Each oscillator of the part's own that drives a net, a start of the
/// walk at its rate, or unsettled where its parameters don't give one.
void startOscillators(ClockWalk& walk, const YosysModule& top, BoardClockTiming::Reach& reach) {
  for (const auto& [name, cell] : top.cells)
    for (const auto pin : InternalOscillator::outputPins(cell.type)) {
      const auto at = cell.connections.find(std::string(pin));
      if (at == cell.connections.end() || at->second.size() != 1 || !at->second.front().signalNumber()) continue;
      const auto plain = YosysNetlist::plainName(name);
      const auto mhz = InternalOscillator::mhz(cell.type, pin, pllValues(cell.parameters));
      reach.oscillators.emplace(plain, BoardClockTiming::Reach::Oscillator{cell.type, mhz});
      Carried carried{plain, mhz};
      carried.oscillator = true;
      if (!mhz) carried = unsettledPast(std::move(carried), plain, cell.type);
      walk.arriveFrom(*at->second.front().signalNumber(), std::move(carried));
    }
}

}  // namespace

BoardClockTiming::Reach BoardClockTiming::reach(const YosysNetlist* netlist, const std::vector<BoardClock>& boardPorts) {
  Reach reach;
  for (const auto& port : boardPorts) reach.nets.emplace(port.name, Carried{port.name, port.frequencyMHz});
  const auto* top = netlist ? netlist->topModule() : nullptr;
  if (!top) return reach;
  ClockWalk walk(*top);
  for (const auto& port : boardPorts)
    if (const auto found = top->ports.find(port.name); found != top->ports.end() && found->second.bits.size() == 1)
      if (const auto bit = found->second.bits.front().signalNumber())
        walk.start(*bit, Carried{port.name, port.frequencyMHz});
  startOscillators(walk, *top, reach);
  walk.run(reach);
  for (const auto& [name, net] : top->netnames)
    for (std::size_t i = 0; i < net.bits.size(); ++i)
      if (const auto number = net.bits[i].signalNumber())
        if (const auto found = walk.carried().find(*number); found != walk.carried().end())
          reach.nets.emplace(net.bits.size() == 1 ? name : name + "[" + std::to_string(i) + "]", found->second);
  for (const auto& [bit, carried] : walk.carried())
    if (carried.mhz && !walk.started(bit) && walk.clocks(bit))
      if (auto name = placerName(bit, *top)) reach.timedNets.emplace_back(std::move(*name), *carried.mhz);
  return reach;
}

std::vector<std::pair<std::string, double>> BoardClockTiming::netsToTime(const Reach& reach,
                                                                        const std::vector<BoardClock>& boardPorts,
                                                                        std::string_view constraints,
                                                                        ConstraintFormat format) {
  if (format != ConstraintFormat::pcf && format != ConstraintFormat::lpf) return {};
  std::map<std::string, double> given;
  for (const auto& assignment : ConstraintReader::parse(constraints, format).assignments)
    if (assignment.frequencyMHz) given.emplace(assignment.name, *assignment.frequencyMHz);
  std::vector<std::pair<std::string, double>> nets;
  for (const auto& [net, mhz] : reach.timedNets) {
    if (given.contains(net)) continue;
    const auto carried = reach.nets.find(net);
    auto timed = mhz;
    if (carried != reach.nets.end())
      if (const auto port = std::ranges::find(boardPorts, carried->second.port, &BoardClock::name);
          port != boardPorts.end())
        if (const auto stated = given.find(port->name); stated != given.end() && stated->second > port->frequencyMHz)
          timed *= stated->second / port->frequencyMHz;
    // nextpnr keeps a period in picoseconds: four decimals say more than it reads.
    nets.emplace_back(net, std::round(timed * 10000) / 10000);
  }
  return nets;
}

std::string BoardClockTiming::netLine(std::string_view net, double mhz, ConstraintFormat format) {
  const auto frequency = ConstraintReader::frequencyText(mhz);
  if (format == ConstraintFormat::pcf) return "set_frequency " + std::string(net) + " " + frequency;
  if (format == ConstraintFormat::lpf) return "FREQUENCY NET \"" + std::string(net) + "\" " + frequency + " MHZ;";
  return {};
}

}  // namespace quarnel
