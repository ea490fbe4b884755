/*
 * Plans 7-series clocks without a tool and holds what the families share: output limits, frequency
 * ranges, port names and the module header. A 7-series request is checked for its output count and
 * phases, then solved by XilinxClocking, and the solution is turned into a Result with its notes,
 * rates and Verilog. A refusal by the solver is reworded here as a planner failure. Nothing is
 * kept between calls, but a lookup made from a resolver goes on referring to it.
 */
#include "generation/clocks/PLLPlanner.hpp"

#include "generation/clocks/ECP5Clocking.hpp"
#include "generation/clocks/ICE40PLLOutputs.hpp"
#include "generation/clocks/XilinxClocking.hpp"
#include "support/DecimalText.hpp"
#include "support/ScratchFolder.hpp"
#include "tools/ToolResolver.hpp"

namespace quarnel {

namespace {

std::string rangeText(const XilinxClocking::Range& range) {
  return "[" + formatDecimal(range.lower) + ", " + formatDecimal(range.upper) + "] MHz";
}

// The visitor lists each alternative by type with no catch-all, so a new kind of solver failure
// has to be given its sentence here before this compiles.
PLLPlanner::Failure xilinxFailure(const XilinxClocking::Failure& failure) {
  using F = XilinxClocking::Failure;
  using P = PLLPlanner::Failure;
  return std::visit(
      Overloaded{
          [](const F::Input& c) {
            return P{P::OutOfRange{"input " + formatDecimal(c.mhz) + " MHz outside the MMCME2/PLLE2 range " +
                                   rangeText(c.range)}};
          },
          [](const F::Output& c) {
            return P{P::OutOfRange{"output " + formatDecimal(c.mhz) + " MHz unreachable (range " +
                                   rangeText(c.range) + ")"}};
          },
          [](const F::TooManyOutputs& c) { return P{P::TooManyOutputs{c.max}}; },
          [](const F::NoCombination&) {
            return P{P::OutOfRange{"no single VCO gives all the outputs: try fewer outputs or nearer frequencies"}};
          }},
      failure.value);
}

}  // namespace

std::string PLLPlanner::Failure::TooManyOutputs::message() const {
  return "This family's PLL has " + std::to_string(max) + " outputs at most.";
}

// The planner's phase refusals come from two families; the sentence says
// what each can do instead.
std::string PLLPlanner::Failure::Phase::message() const {
  // The family is told by the word "Xilinx" in the text, so the refusal in planXilinx has to keep
  // that word; without it the user would read GateMate's sentence.
  if (text.find("Xilinx") != std::string::npos)
    return "Quarnel sets no phase on Xilinx clock outputs: every output starts at 0°.";
  return "GateMate's further outputs are the fastest output's frequency at 90°, 180° or 270°, or that frequency "
         "divided by 2 to 64 at 0°.";
}

std::string PLLPlanner::Failure::IntelClocking::message() const {
  return "Quarnel doesn't generate Intel clocks (ALTPLL) yet. Make one with Quartus' IP Catalog and add its Verilog "
         "file to the project; it builds on the remote host, but Icarus can't simulate it.";
}

std::vector<double> PLLPlanner::Result::achievedMHz() const {
  std::vector<double> achieved;
  for (const auto& output : outputs) achieved.push_back(output.achievedMHz);
  return achieved;
}

std::int64_t PLLPlanner::maxOutputs(std::string_view family) {
  if (family == "ecp5" || family == "gatemate") return 4;
  if (family == "gowin" || family == "ice40") return 2;
  if (family == "xilinx7") return 7;
  return 1;
}

// No value means the range isn't known here, not that any frequency will do.
std::optional<FrequencyRange> PLLPlanner::outputRange(const DeviceTarget& target) {
  if (target.family == "ice40") return ICE40PLLOutputs::requests;
  if (target.family == "ecp5") return ECP5Clocking::outputRange();
  if (target.family == "xilinx7")
    return XilinxClocking::outputRange(XilinxClocking::familyClass(target.device), target.speed.value_or(""));
  return std::nullopt;
}

std::string PLLPlanner::portName(std::size_t index) {
  return index == 0 ? "clock_out" : "clock_out" + std::to_string(index);
}

// `locked` closes the port list, so each output line can end in a comma, whatever their number.
// Bodies put after this header have to use the names `clock_in`, `locked` and those of portName.
std::string PLLPlanner::moduleHeader(std::string_view name, std::size_t outputs) {
  std::string text = "module " + std::string(name) + " (\n    input  wire clock_in,\n";
  for (std::size_t i = 0; i < outputs; ++i) text += "    output wire " + portName(i) + ",\n";
  return text + "    output wire locked\n);\n";
}

std::expected<PLLPlanner::Result, PLLPlanner::Failure> PLLPlanner::planXilinx(const ClockRequest& request,
                                                                             const DeviceTarget& target) {
  if (request.outputs.empty()) return std::unexpected(Failure{Failure::Failed{"no output"}});
  // The size is made signed first, so that it compares with the signed limit without a mixed-sign
  // comparison.
  if (const auto max = maxOutputs(target.family); std::int64_t(request.outputs.size()) > max)
    return std::unexpected(Failure{Failure::TooManyOutputs{max}});
  // A phase of 0 passes, since it asks for what the outputs do anyway.
  for (const auto& output : request.outputs)
    if (output.phase && *output.phase != 0)
      return std::unexpected(Failure{Failure::Phase{"Quarnel sets no phase on Xilinx outputs: every output starts at 0°"}});

  const auto fabric = XilinxClocking::familyClass(target.device);
  const auto speed = target.speed.value_or("1");
  std::vector<double> requested;
  for (const auto& output : request.outputs) requested.push_back(output.mhz);
  const auto solution = XilinxClocking::solve(requested, fabric, speed, request.inputMHz);
  if (!solution) return std::unexpected(xilinxFailure(solution.error()));

  Result result;
  const auto achieved = solution->achievedMHz();
  // Solution and request are matched by index, so the solver's outputs have to stay in request
  // order. The rate is rounded for the result, while the buffer check below compares the unrounded
  // one.
  for (std::size_t i = 0; i < achieved.size(); ++i)
    result.outputs.push_back({request.outputs[i].mhz, roundedToDigits(achieved[i], 6), std::nullopt});
  if (result.outputs.size() >= 2) result.notes.push_back({Note::SharedVCO{}});
  const auto bufg = XilinxClocking::bufferLimits(fabric, speed).bufg;
  for (std::size_t i = 0; i < achieved.size(); ++i)
    if (achieved[i] > bufg) result.notes.push_back({Note::OverGlobalBuffer{std::int64_t(i), bufg}});
  result.primitive = std::string(XilinxClocking::primitiveName(solution->primitive));
  // With 100 MHz in, a multiplier of 10 and a divclk of 2, the phase detector runs at 50 MHz and
  // the VCO at 500 MHz.
  result.vcoMHz = solution->inputMHz * solution->multiplier / double(solution->divclk);
  result.pfdMHz = solution->inputMHz / double(solution->divclk);
  result.module = XilinxClocking::instanceText(request.name, *solution);
  return result;
}

// The resolver is held by reference and has to outlive the returned lookup; the pin is moved into
// it. The tool is resolved anew at each call.
PLLPlanner::ToolLookup PLLPlanner::lookupThrough(const ToolResolver& resolver, std::optional<std::string> pin) {
  return [&resolver, pin = std::move(pin)](std::string_view tool) -> std::optional<std::filesystem::path> {
    auto resolution = resolver.resolve(tool, pin);
    if (!resolution.tool) return std::nullopt;
    return resolution.tool->path;
  };
}


}  // namespace quarnel
