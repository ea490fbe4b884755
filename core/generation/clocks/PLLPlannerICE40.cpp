// The iCE40 PLL's forms: where its clock comes from, read off the
// package's pins, and the second output the two-port forms make.

#include "generation/clocks/PLLPlanner.hpp"
#include "devices/PackagePins.hpp"
#include "support/DecimalText.hpp"
#include "support/TextCompare.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace quarnel {

namespace {

// The pad the package gives a PLL's reference; the pin table marks it
// with the PLL's first output, which shares that pad's IO.
constexpr std::string_view ownPadFunction = "PLLOUT_A";

bool sameFrequency(double a, double b) { return std::abs(a - b) < std::max(a, b) * 0.000001; }

// A pin without a function list is taken as no PLL pad.
bool isOwnPad(const PackagePins::Pin& pin) {
  const auto& functions = pin.functions;
  return functions && std::ranges::find(*functions, ownPadFunction) != functions->end();
}

}  // namespace

std::string PLLPlanner::PadChoice::OwnPad::message() const {
  const auto own = "Pin " + pin + " is the PLL's own pad on the " + asciiUpper(package) +
                   " package, so the PLL takes the clock straight from it (the PAD form)";
  // The sentence counts outputs from 1 while the port name counts from 0, so index 1 reads "output
  // 2 (clock_out1)".
  if (passedOn)
    return own + " and hands the " + formatDecimal(inputMHz) + " MHz on at output " + std::to_string(*passedOn + 1) +
           " (" + portName(*passedOn) + "), since nothing else can be clocked from that pin.";
  return own + " and nothing else can be clocked from that pin: for the " + formatDecimal(inputMHz) +
         " MHz itself, add an output at " + formatDecimal(inputMHz) + " MHz.";
}

std::string PLLPlanner::PadChoice::OtherPin::message() const {
  return "Pin " + pin + " is no PLL pad on the " + asciiUpper(package) +
         " package, so the PLL takes the clock from the fabric (the CORE form).";
}

std::string PLLPlanner::PadChoice::NoPin::message() const {
  return "The input clock's pin isn't known, so the PLL takes the clock from the fabric (the CORE form), which "
         "can't be placed when that pin is the PLL's own pad.";
}

std::string PLLPlanner::PadChoice::BlockOutput::message() const {
  return "The input clock is " + signal + ", an output of " + block +
         ", so the PLL takes it from the fabric (the CORE form).";
}

std::string PLLPlanner::PadChoice::NoPinTable::message() const {
  return "Quarnel has no pin table for this part's package, so the PLL takes the clock from the fabric (the CORE "
         "form), which can't be placed when the input pin is the PLL's own pad.";
}

// The checks go from what is missing to what is known: no pin, then no table, then the pin itself.
// Each answer short of a marked pad is a CORE form, so PAD is chosen on the table's evidence
// alone.
std::optional<PLLPlanner::PadChoice> PLLPlanner::padChoice(const ClockRequest& request, const DeviceTarget& target,
                                                           const PackagePins* pins) {
  if (target.family != "ice40") return std::nullopt;
  if (!request.inputPin || request.inputPin->empty()) return PadChoice{PadChoice::NoPin{}};
  const auto table = pins ? PackagePins::pins(target, *pins) : std::nullopt;
  if (!table) return PadChoice{PadChoice::NoPinTable{}};
  const auto& pin = *request.inputPin;
  const auto package = target.package.value_or("");
  // Pin names are compared without regard to case, but the choice keeps the request's own spelling
  // for its message. A pin the table doesn't list ends up as OtherPin, like one listed without the
  // pad's mark.
  const auto found = std::ranges::find_if(*table, [&](const auto& p) { return asciiUpper(p.pin) == asciiUpper(pin); });
  if (found == table->end() || !isOwnPad(*found)) return PadChoice{PadChoice::OtherPin{pin, package}};
  return PadChoice{PadChoice::OwnPad{pin, package, request.inputMHz, passedOnOutput(request)}};
}

std::optional<PLLPlanner::PadChoice> PLLPlanner::padChoice(const ClockRequest& request, const DeviceTarget& target) {
  const auto& table = PackagePins::shared();
  // Without a shared table a null pointer goes on, which the other overload answers with
  // NoPinTable once the family and pin checks have passed.
  return padChoice(request, target, table ? &*table : nullptr);
}

std::optional<std::size_t> PLLPlanner::passedOnOutput(const ClockRequest& request) {
  const auto pair = ice40Pair(request);
  if (!pair || pair->other != ICE40Pair::Other::input) return std::nullopt;
  // A pair has the indices 0 and 1, so subtracting from 1 gives the output the PLL doesn't make.
  return 1 - pair->pll;
}

ClockRequest PLLPlanner::keepingInputClock(ClockRequest request, const DeviceTarget& target) {
  // A lone output already at the input's rate needs no copy of it. A request that has gained its
  // second output comes back unchanged from another call.
  if (request.outputs.size() != 1 || sameFrequency(request.outputs[0].mhz, request.inputMHz)) return request;
  const auto choice = padChoice(request, target);
  // With 12 MHz on the PLL's own pad and one output at 48 MHz, the request becomes 48 and 12,
  // which ice40Pair reads as output 0 from the PLL and output 1 from the input.
  if (choice && choice->pad()) request.outputs.push_back({.mhz = request.inputMHz});
  return request;
}

// Gives nothing for two rates the PLL can't make together, such as 48 and 36 MHz from 12.
std::optional<PLLPlanner::ICE40Pair> PLLPlanner::ice40Pair(const ClockRequest& request) {
  if (request.outputs.size() != 2) return std::nullopt;
  const double a = request.outputs[0].mhz, b = request.outputs[1].mhz;
  const bool aIsInput = sameFrequency(a, request.inputMHz), bIsInput = sameFrequency(b, request.inputMHz);
  // This test has to come before the halving ones: 24 and 12 MHz from a 12 MHz input also fit
  // GENCLK_HALF, but the input's own clock is passed on instead. When both outputs equal the
  // input, neither is singled out and they fall through to the same-frequency case.
  if (aIsInput != bIsInput) return ICE40Pair{aIsInput ? 1u : 0u, ICE40Pair::Other::input};
  if (sameFrequency(a, b)) return ICE40Pair{0, ICE40Pair::Other::same};
  if (sameFrequency(a, 2 * b)) return ICE40Pair{0, ICE40Pair::Other::half};
  if (sameFrequency(b, 2 * a)) return ICE40Pair{1, ICE40Pair::Other::half};
  return std::nullopt;
}

std::string PLLPlanner::ice40PairPrimitive(const ICE40Pair& pair, bool pad) {
  // In the core form the passed clock needs no PLL port, so the one-output primitive is enough.
  if (pair.other == ICE40Pair::Other::input) return pad ? "SB_PLL40_2_PAD" : "SB_PLL40_CORE";
  return pad ? "SB_PLL40_2F_PAD" : "SB_PLL40_2F_CORE";
}

// SB_PLL40_2_PAD passes its pad's clock on port A and has the PLL on B;
// the core form hands the fabric's input on as it is.
std::string PLLPlanner::ice40PairText(const ClockRequest& request, const ICE40Pair& pair,
                                      const ICE40Settings& settings, bool pad) {
  using Other = ICE40Pair::Other;
  const auto made = portName(pair.pll);
  const auto other = portName(1 - pair.pll);
  const bool passed = pair.other == Other::input;
  std::string selects, outputs, extra;
  if (!passed) {
    const auto half = pair.other == Other::half ? "GENCLK_HALF" : "GENCLK";
    // Port A carries the full frequency and port B the same or half. For 24 and 48 MHz the pair's
    // `pll` is 1, so clock_out1 goes on A and clock_out on B.
    selects = fmt::format("        .PLLOUT_SELECT_PORTA(\"GENCLK\"),\n        .PLLOUT_SELECT_PORTB(\"{}\"),\n", half);
    outputs = fmt::format(".PLLOUTGLOBALA({}), .PLLOUTGLOBALB({})", made, other);
  } else if (pad) {
    selects = "        .PLLOUT_SELECT_PORTB(\"GENCLK\"),\n";
    outputs = fmt::format(".PLLOUTGLOBALA({}), .PLLOUTGLOBALB({})", other, made);
  } else {
    outputs = fmt::format(".PLLOUTGLOBAL({})", made);
    // This copy is a plain wire from the input, so it runs whether or not the PLL has locked.
    extra = fmt::format("    assign {} = clock_in;\n", other);
  }
  // The selects and the extra assign bring their own line ends, so an empty one leaves no blank
  // line in the module. The divider values go in as decimals behind fixed bit widths: 4 for DIVR,
  // 7 for DIVF, 3 for DIVQ and the filter range.
  return moduleHeader(request.name, 2) +
         fmt::format("    {0} #(\n"
                     "        .FEEDBACK_PATH(\"SIMPLE\"),\n"
                     "{1}"
                     "        .DIVR(4'd{2}),\n"
                     "        .DIVF(7'd{3}),\n"
                     "        .DIVQ(3'd{4}),\n"
                     "        .FILTER_RANGE(3'd{5})\n"
                     "    ) uut (\n"
                     "        .LOCK(locked), .RESETB(1'b1), .BYPASS(1'b0),\n"
                     "        .{6}(clock_in), {7}\n"
                     "    );\n"
                     "{8}"
                     "endmodule\n",
                     ice40PairPrimitive(pair, pad), selects, settings.divr, settings.divf, settings.divq,
                     settings.filterRange, pad ? "PACKAGEPIN" : "REFERENCECLK", outputs, extra);
}

}  // namespace quarnel
