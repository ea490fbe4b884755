// What a calculator run is made of, per family, and the family analyses the
// steps, the wrappers, the reading and the constraints share.

#include "generation/clocks/ECP5Clocking.hpp"
#include "generation/clocks/PLLPlanner.hpp"
#include "support/DecimalText.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <set>

namespace quarnel {

namespace {

using PLLPlannerFailure = PLLPlanner::Failure;

constexpr std::string_view gowinPairText =
    "Gowin makes two outputs only when the slower one is the faster one ÷ 2, 3.5, 4 or 5 (the PLL makes the "
    "faster one, a CLKDIV the slower)";
constexpr std::string_view gateMatePhaseText =
    "GateMate's further outputs are the fastest one's frequency at 90, 180 or 270°, or that frequency ÷ 2 to 64 at 0°";

// The probe and the wrapper both take the mode from here, so the module handed out uses the mode
// the calculator was run with.
std::string performance(const ClockRequest& request) { return request.performance.value_or("SPEED"); }

constexpr std::string_view ice40PairText =
    "iCE40 makes a second output only at the first one's frequency, at half or twice it, or at the input clock's "
    "frequency";

// Two outputs: icepll works out the one the PLL makes, the module comes
// from its dividers.
std::expected<PLLPlanner::ToolPlan, PLLPlannerFailure> ice40Steps(const ClockRequest& request, bool pad) {
  // Needs at least one output, which toolSteps checks before it calls any family's steps.
  double frequency = request.outputs[0].mhz;
  if (request.outputs.size() == 2) {
    const auto pair = PLLPlanner::ice40Pair(request);
    if (!pair) return std::unexpected(PLLPlannerFailure{PLLPlannerFailure::OutOfRange{std::string(ice40PairText)}});
    frequency = request.outputs[pair->pll].mhz;
  }
  std::vector<std::string> arguments{"-i", formatDecimal(request.inputMHz), "-o", formatDecimal(frequency)};
  if (pad) arguments.push_back("-p");
  // The name after -f must be the plan's output file as well, since run reads the module back from
  // the scratch folder under that name.
  arguments.insert(arguments.end(), {"-m", "-f", "pll.v", "-n", request.name});
  return PLLPlanner::ToolPlan{{}, {{"icepll", std::move(arguments)}}, "pll.v"};
}

// The output that ecp5Frequencies puts first becomes clkout0 and the others follow as clkout1 and
// up. Each port is named after its place in the request, so the reordering doesn't show in the
// module's port names.
PLLPlanner::ToolPlan ecp5Steps(const ClockRequest& request) {
  const auto frequencies = PLLPlanner::ecp5Frequencies(request);
  const auto primary = frequencies.order[0];
  std::vector<std::string> arguments{"-n",           request.name, "-i", formatDecimal(request.inputMHz), "--clkin_name",
                                     "clock_in",     "-o",         formatDecimal(frequencies.mhz[primary]), "--clkout0_name",
                                     PLLPlanner::portName(primary)};
  // k numbers the tool's option, j the requested output. With the order {1, 0}, k = 1 gives j = 0:
  // --clkout1 carries the first output's frequency and port name.
  for (std::size_t k = 1; k < frequencies.order.size(); ++k) {
    const auto j = frequencies.order[k];
    arguments.insert(arguments.end(), {fmt::format("--clkout{}", k), formatDecimal(frequencies.mhz[j]),
                                       fmt::format("--clkout{}_name", k), PLLPlanner::portName(j)});
    if (const auto phase = request.outputs[j].phase)
      arguments.insert(arguments.end(), {fmt::format("--phase{}", k), formatDecimal(*phase)});
  }
  arguments.insert(arguments.end(), {"-f", "pll.v"});
  return {{}, {{"ecppll", std::move(arguments)}}, "pll.v"};
}

std::expected<PLLPlanner::ToolPlan, PLLPlannerFailure> gowinSteps(const ClockRequest& request, const DeviceTarget& target) {
  double frequency = request.outputs[0].mhz;
  std::string module = request.name;
  if (request.outputs.size() == 2) {
    const auto pair = PLLPlanner::gowinDividerPair(request);
    if (!pair) return std::unexpected(PLLPlannerFailure{PLLPlannerFailure::OutOfRange{std::string(gowinPairText)}});
    frequency = request.outputs[pair->faster].mhz;
    // The tool's module steps aside with a suffix, as the wrapper around it takes the requested
    // name. gowinWrapperText instantiates the module under this same suffix, so the two must
    // change together.
    module += "_rpll";
  }
  return PLLPlanner::ToolPlan{
      {},
      {{"gowin_pll", {"-i", formatDecimal(request.inputMHz), "-o", formatDecimal(frequency), "-d", target.device, "-f", "pll.v", "-m", module}}},
      "pll.v"};
}

// The calculator here is the place and route tool itself: a tiny design with one CC_PLL is
// synthesised, then only packed. Yosys has to come first, since it writes the top.json that
// nextpnr reads. No output file is named, so the result is read from what the last step prints.
std::expected<PLLPlanner::ToolPlan, PLLPlannerFailure> gateMateSteps(const ClockRequest& request, const DeviceTarget& target) {
  const auto plan = PLLPlanner::gateMatePlan(request);
  if (!plan) return std::unexpected(PLLPlannerFailure{PLLPlannerFailure::Phase{std::string(gateMatePhaseText)}});
  const auto probe = fmt::format(
      "module top(input clk, output o);\n"
      "  CC_PLL #(.REF_CLK(\"{}\"), .OUT_CLK(\"{}\"), .PERF_MD(\"{}\"), .LOW_JITTER(1)) pll (.CLK_REF(clk), "
      ".CLK_FEEDBACK(1'b0), .USR_CLK_REF(1'b0), .USR_LOCKED_STDY_RST(1'b0), .CLK0(o));\n"
      "endmodule\n",
      formatDecimal(request.inputMHz), formatDecimal(request.outputs[plan->fastest].mhz), performance(request));
  return PLLPlanner::ToolPlan{
      {{"top.v", probe}, {"top.ccf", "Net \"clk\" Loc = \"IO_SB_A8\";\n"}},
      {{"yosys", {"-q", "-p", "read_verilog top.v; synth_gatemate -top top -luttree -nomx8 -json top.json"}},
       {"nextpnr-himbaechel",
        {"--device", target.device, "--json", "top.json", "--vopt", "ccf=top.ccf", "--vopt", "allow-unconstrained",
         "--pack-only"}}},
      std::nullopt};
}

}  // namespace

std::expected<PLLPlanner::ToolPlan, PLLPlanner::Failure> PLLPlanner::toolSteps(const ClockRequest& request,
                                                                               const DeviceTarget& target, bool pad) {
  // Must stay ahead of the family calls, which read the first output without looking.
  if (request.outputs.empty()) return std::unexpected(PLLPlannerFailure{PLLPlannerFailure::Failed{"no output"}});
  if (const auto max = maxOutputs(target.family); std::int64_t(request.outputs.size()) > max)
    return std::unexpected(PLLPlannerFailure{PLLPlannerFailure::TooManyOutputs{max}});
  const auto& family = target.family;
  if (family == "ice40") return ice40Steps(request, pad);
  if (family == "ecp5") return ecp5Steps(request);
  if (family == "gowin") return gowinSteps(request, target);
  if (family == "gatemate") return gateMateSteps(request, target);
  if (family == "max10" || family == "cyclone10lp") return std::unexpected(PLLPlannerFailure{PLLPlannerFailure::IntelClocking{}});
  return std::unexpected(PLLPlannerFailure{PLLPlannerFailure::NoCalculator{family}});
}

// Finds the output the PLL is set to and how each other one comes from it. Entry i of the dividers
// belongs to output i: none means the PLL's own frequency at a phase, a number means a fabric
// divider. One output that fits neither way makes the whole plan none.
std::optional<PLLPlanner::GateMatePlan> PLLPlanner::gateMatePlan(const ClockRequest& request) {
  const auto& outputs = request.outputs;
  if (outputs.empty()) return std::nullopt;
  GateMatePlan plan;
  // Starting at 1 with a strict comparison leaves the first of several equally fast outputs as the
  // fastest.
  for (std::size_t i = 1; i < outputs.size(); ++i)
    if (outputs[i].mhz > outputs[plan.fastest].mhz) plan.fastest = i;
  const double fastest = outputs[plan.fastest].mhz;
  for (const auto& output : outputs) {
    const double phase = output.phase.value_or(0);
    // Within 0.0005 MHz, or 500 Hz, an output counts as the fastest one's frequency and needs no
    // divider.
    if (std::abs(output.mhz - fastest) < 0.0005) {
      if (phase != 0 && phase != 90 && phase != 180 && phase != 270) return std::nullopt;
      plan.dividers.push_back(std::nullopt);
      continue;
    }
    const double r = fastest / output.mhz;
    const double n = std::round(r);
    // The ratio must be whole to within a millionth. 100 and 25 MHz give r = 4, which passes; 100
    // and 40 give r = 2.5, rounded to 3, and are refused. An output of 0 MHz makes r infinite and
    // fails at n > 64. A divided output can't have a phase.
    if (phase != 0 || n < 2 || n > 64 || !(std::abs(r - n) < r * 0.000001)) return std::nullopt;
    plan.dividers.push_back(std::int64_t(n));
  }
  return plan;
}

// Tells which of two outputs the PLL makes and what the CLKDIV divides it by. 126 and 36 MHz give
// 3.5. Equal frequencies give a ratio of 1, which is not in the list, so they yield none.
std::optional<PLLPlanner::GowinPair> PLLPlanner::gowinDividerPair(const ClockRequest& request) {
  if (request.outputs.size() != 2) return std::nullopt;
  const std::size_t faster = request.outputs[0].mhz < request.outputs[1].mhz ? 1 : 0;
  const double r = request.outputs[faster].mhz / request.outputs[1 - faster].mhz;
  for (double d : {2.0, 3.5, 4.0, 5.0})
    if (std::abs(d - r) < d * 0.000001) return GowinPair{faster, d};
  return std::nullopt;
}

// The order lists output indices with the one for clkout0 first, while mhz stays indexed by the
// request. A single output, any phase other than 0, or no solution leaves both as requested.
PLLPlanner::ECP5Frequencies PLLPlanner::ecp5Frequencies(const ClockRequest& request) {
  ECP5Frequencies result;
  for (std::size_t i = 0; i < request.outputs.size(); ++i) {
    result.order.push_back(i);
    result.mhz.push_back(request.outputs[i].mhz);
  }
  if (request.outputs.size() < 2) return result;
  if (std::ranges::any_of(request.outputs, [](const auto& o) { return o.phase && *o.phase != 0; })) return result;
  const auto solution = ECP5Clocking::solve(result.mhz, request.inputMHz);
  if (!solution) return result;
  const auto feedback = std::size_t(solution->feedbackOutput);
  // The feedback output leads and the rest keep their order: with three outputs and feedback 1
  // this gives {1, 0, 2}. The tool is then asked for the frequencies the solution reaches, not the
  // requested ones.
  result.order = {feedback};
  for (std::size_t i = 0; i < request.outputs.size(); ++i) {
    if (i != feedback) result.order.push_back(i);
    result.mhz[i] = roundedToDigits(solution->achievedMHz[i], 6);
  }
  return result;
}

// Wraps the PLL module made by gowinSteps and derives the slower clock from the faster. Faster
// must be 0 or 1, as the other index is 1 - faster. The divider's active-low reset is tied to
// locked, so it is held until the PLL has locked.
std::string PLLPlanner::gowinWrapperText(const ClockRequest& request, std::size_t faster, double divisor) {
  const auto fast = portName(faster);
  const auto slow = portName(1 - faster);
  return moduleHeader(request.name, 2) +
         fmt::format(
             "    {0}_rpll u_rpll (.clock_in(clock_in), .clock_out({1}), .locked(locked));\n"
             "    CLKDIV #(.DIV_MODE(\"{3}\")) u_clkdiv (.HCLKIN({1}), .RESETN(locked), .CALIB(1'b0), .CLKOUT({2}));\n"
             "endmodule\n",
             request.name, fast, slow, formatDecimal(divisor));
}

std::string PLLPlanner::gateMateWrapperText(const ClockRequest& request, std::size_t fastest,
                                            const std::vector<std::optional<std::int64_t>>& dividers) {
  // Phase 0 is always in, because the counters below run on pll_clk0 even if no output uses it
  // directly. The set drops repeats, so two outputs at 90° share one wire and CLK90 is connected
  // once.
  std::set<std::int64_t> phases{0};
  for (std::size_t i = 0; i < request.outputs.size(); ++i)
    if (i < dividers.size() && !dividers[i]) phases.insert(std::int64_t(request.outputs[i].phase.value_or(0)));
  std::vector<std::string> wires, ports;
  for (auto p : phases) {
    const auto port = p == 90 ? "CLK90" : p == 180 ? "CLK180" : p == 270 ? "CLK270" : "CLK0";
    wires.push_back(fmt::format("pll_clk{}", p));
    ports.push_back(fmt::format(".{}(pll_clk{})", port, p));
  }

  std::vector<std::string> body{fmt::format("    wire {};", fmt::join(wires, ", "))};
  body.push_back(fmt::format(
      "    CC_PLL #(\n"
      "        .REF_CLK(\"{}\"),\n"
      "        .OUT_CLK(\"{}\"),\n"
      "        .PERF_MD(\"{}\"),\n"
      "        .LOW_JITTER(1)\n"
      "    ) pll (\n"
      "        .CLK_REF(clock_in), .CLK_FEEDBACK(1'b0), .USR_CLK_REF(1'b0), .USR_LOCKED_STDY_RST(1'b0),\n"
      "        {},\n"
      "        .USR_PLL_LOCKED(locked)\n"
      "    );",
      formatDecimal(request.inputMHz), formatDecimal(request.outputs.at(fastest).mhz), performance(request), fmt::join(ports, ", ")));
  for (std::size_t i = 0; i < request.outputs.size(); ++i) {
    const auto x = portName(i);
    const auto divider = i < dividers.size() ? dividers[i] : std::nullopt;
    if (!divider) {
      body.push_back(fmt::format("    assign {} = pll_clk{};", x, std::int64_t(request.outputs[i].phase.value_or(0))));
      continue;
    }
    const auto n = *divider;
    // Finds the fewest bits, at least one, that can count from 0 to n - 1. For n = 5, b goes from
    // 1 to 3, as 4 < 5 but 8 is not.
    std::int64_t b = 1;
    while ((std::int64_t(1) << b) < n) ++b;
    // The counter wraps at n - 1 and the divided clock is high for n / 2 of the n cycles, rounded
    // down. For n = 4 that is a two-bit register, a wrap at 3 and two cycles high; for n = 5, two
    // high and three low. The register drives a CC_BUFG, whose output is the port.
    body.push_back(fmt::format(
        "    // {0}: the PLL's clock ÷ {1}.\n"
        "    reg [{2}:0] {0}_count = 0;\n"
        "    reg {0}_div = 1'b0;\n"
        "    always @(posedge pll_clk0) begin\n"
        "        {0}_count <= {0}_count == {3} ? 0 : {0}_count + 1'b1;\n"
        "        {0}_div <= {0}_count < {4};\n"
        "    end\n"
        "    CC_BUFG {0}_bufg (.I({0}_div), .O({0}));",
        x, n, b - 1, n - 1, n / 2));
  }
  return moduleHeader(request.name, request.outputs.size()) + fmt::format("{}\nendmodule\n", fmt::join(body, "\n"));
}

}  // namespace quarnel
