// The clocks that a Gowin board's CST files give their own frequency: the
// placer constrains only the one frequency it is given, so the others need
// lines of their own. And the clock inputs that the constraints give no
// frequency at all, which nextpnr would time at its default.

#include "boards/ConstraintReader.hpp"
#include "flow/FlowBuilder.hpp"

#include <algorithm>
#include <cmath>

namespace quarnel {

// The first usable frequency for a port wins across all texts, in their order. Names that aren't
// ports of the design are dropped, so no line refers to a pin that isn't there.
std::vector<std::string> FlowBuilder::boardClockConstraints(const std::vector<std::string>& texts,
                                                            const std::set<std::string>& ports,
                                                            std::optional<double> projectMHz) {
  std::vector<std::string> lines;
  std::set<std::string> done;
  for (const auto& text : texts) {
    for (const auto& assignment : ConstraintReader::parse(text, ConstraintFormat::cst).assignments) {
      const auto frequency = assignment.frequencyMHz;
      if (!frequency || !(*frequency > 0) || !ports.contains(assignment.name) || done.contains(assignment.name))
        continue;
      // Marked before the comparison with the project's frequency, so a port that matches it is
      // settled too: at 27 MHz in both, a later entry of 50 MHz for that port adds no line.
      done.insert(assignment.name);
      if (projectMHz && *projectMHz == *frequency) continue;
      lines.push_back(pinClockLine(assignment.name, *frequency));
    }
  }
  return lines;
}

std::string FlowBuilder::pinClockLine(std::string_view port, double frequencyMHz) {
  // Rounds the period to whole picoseconds and gives it in nanoseconds: 27 MHz is 37037.04 ps,
  // written as 37.037. The frequency must be above zero, which the caller above has made sure of.
  const auto period = std::round(1'000'000.0 / frequencyMHz) / 1000.0;
  return "create_clock -period " + formatMHz(period) + " [get_pins " + std::string(port) + "_IBUF_I/O]";
}

std::vector<BoardClock> FlowBuilder::unconstrainedClockInputs(const std::vector<std::string>& texts,
                                                               ConstraintFormat format,
                                                               const std::set<std::string>& ports,
                                                               const std::vector<BoardClock>& boardClocks,
                                                               const std::vector<ClockRequest>& planned) {
  std::set<std::string> timed;
  std::vector<ConstraintReader::Assignment> assignments;
  for (const auto& text : texts)
    for (auto& assignment : ConstraintReader::parse(text, format).assignments) {
      // Every text is read before any clock is considered, so a frequency in the last file still
      // counts for a port placed in the first.
      if (assignment.frequencyMHz) timed.insert(assignment.name);
      assignments.push_back(std::move(assignment));
    }
  std::vector<BoardClock> inputs;
  const auto add = [&](const std::string& port, double frequency, const std::string& pin) {
    // The negated comparison also turns away NaN. An accepted port joins `timed`, which keeps it
    // from being listed twice.
    if (!(frequency > 0) || !std::isfinite(frequency) || !ports.contains(port) || timed.contains(port)) return;
    timed.insert(port);
    inputs.push_back(BoardClock{port, pin, frequency, std::nullopt, std::nullopt});
  };
  // Board clocks go before planned ones, so when both lead to the same port, the board's frequency
  // and pin are kept.
  for (const auto& clock : boardClocks)
    if (const auto* onPin = ConstraintReader::portOnPin(clock.pin, assignments, ports))
      add(onPin->name, clock.frequencyMHz, clock.pin);
  // A planned clock without an input port is taken to be on "clk", and its pin is left empty.
  for (const auto& clock : planned) add(clock.inputPort.value_or("clk"), clock.inputMHz, {});
  return inputs;
}

std::string FlowBuilder::clockInputsPath(ConstraintFormat format) {
  return "build/clock_inputs." + std::string(fileExtension(format));
}

}  // namespace quarnel
