/*
 * Picks the input divider, multiplier and output dividers of a 7-series PLL or MMCM and writes the
 * Verilog module that uses them. solve checks the request against the ranges from limits and
 * outputRange, then walks the input dividers and multipliers of both primitives. DividerSearch
 * fits the output dividers at a given VCO frequency, and keyOf ranks the results, smallest key
 * first. The winning Solution is plain data that instanceText turns into text. keyOf and
 * instanceText count on at least one output, which solve's results have.
 */
#include "generation/clocks/XilinxClocking.hpp"

#include "generation/clocks/DerivedClock.hpp"
#include "support/DecimalText.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <optional>

namespace quarnel {

namespace {

using Primitive = XilinxClocking::Primitive;
using FabricClass = XilinxClocking::FabricClass;

// Turns a speed text into an index of the three-entry tables below. The grade is 1 to 3, so the
// index is 0 to 2; Spartan stops at grade 2, so "3" gives index 1 there and 2 elsewhere.
std::size_t gradeIndex(FabricClass fabric, std::string_view speed) {
  auto grade = XilinxClocking::speedGrade(speed);
  if (fabric == FabricClass::spartan) grade = std::min<std::int64_t>(grade, 2);
  return std::size_t(grade - 1);
}

std::string portName(std::size_t i) { return i == 0 ? "clock_out" : "clock_out" + std::to_string(i); }

// Exact comparison is enough for the dividers and multipliers: they are whole numbers or eighths,
// which binary doubles hold without rounding.
bool isWhole(double value) { return value == std::floor(value); }

/// One divider search over the dividers of a VCO frequency, kept across
/// multipliers so the inner loop allocates nothing.
class DividerSearch {
 public:
  // The requested list and the limits are held by reference, so both must outlive the search. One
  // chain slot per output is enough: a chain starts at an underived output and the others have a
  // single source, so none enters it twice.
  DividerSearch(const std::vector<double>& requested, const XilinxClocking::Limits& limits, Primitive primitive)
      : f_(requested), limits_(limits), primitive_(primitive), derived_(derivedClockSources(requested)),
        dividers_(requested.size()), chain_(requested.size()), bestChain_(requested.size()) {}

  /// Dividers for every output at VCO v, or false.
  bool assign(double v) {
    // Derived outputs are skipped because the chain of their source sets them. If one chain finds
    // no divider, the whole VCO frequency is given up, and dividers_ may then mix old and new
    // values, so read it only after true.
    for (std::size_t i = 0; i < f_.size(); ++i) {
      if (derived_[i]) continue;
      const double r = v / f_[i];
      std::array<double, 4> candidates{std::floor(r), std::ceil(r), -1, -1};
      // Output 0 of the MMCM may also take eighths. For v = 1000 and a request of 300, r is 3.333:
      // the whole candidates 3 and 4 miss by 11.1% and 16.7%, the eighths 3.25 and 3.375 by 2.6%
      // and 1.2%, so 3.375 wins.
      if (i == 0 && primitive_ == Primitive::mmcm && r >= 2) {
        candidates[2] = std::floor(8 * r) / 8;
        candidates[3] = std::ceil(8 * r) / 8;
      }
      double bestCost = 0;
      std::size_t bestLength = 0;
      for (double x : candidates) {
        // This also drops the -1 that marks an unused candidate.
        if (x < 1 || x > 128 || (x > 1 && x < 2)) continue;
        std::size_t length = 0;
        double cost = 0;
        if (!chain(i, x, v, length, cost)) continue;
        // A length of 0 means no candidate has fitted yet. On equal cost the earlier candidate
        // stays, so a whole divider is kept over an eighth that does no better.
        if (bestLength == 0 || cost < bestCost) {
          bestCost = cost;
          bestLength = length;
          std::copy_n(chain_.begin(), length, bestChain_.begin());
        }
      }
      if (bestLength == 0) return false;
      for (std::size_t k = 0; k < bestLength; ++k) dividers_[bestChain_[k].first] = bestChain_[k].second;
    }
    return true;
  }

  const std::vector<double>& dividers() const { return dividers_; }

 private:
  /// Appends the chain of output i at divider x: i, then every output
  /// derived from it at its whole multiple of x.
  bool chain(std::size_t i, double x, double v, std::size_t& length, double& cost) {
    // The recursion also reaches outputs derived from derived ones. Length and cost add up along
    // the chain, so a candidate is judged by its total relative error, and one member that doesn't
    // fit rejects it. With v = 1000, 100 MHz at x = 10 and a 50 MHz output of ratio 2, the second
    // gets y = 20.
    if (!limits_.output.contains(v / x)) return false;
    chain_[length++] = {i, x};
    cost += std::abs(v / x - f_[i]) / f_[i];
    for (std::size_t j = 0; j < f_.size(); ++j) {
      const auto& source = derived_[j];
      if (!source || std::size_t(source->source) != i) continue;
      // An eighth at the source can still serve: 3.25 with ratio 4 gives 13, while 3.375 with
      // ratio 2 gives 6.75 and is refused.
      const double y = double(source->ratio) * x;
      if (!isWhole(y) || y > 128 || !chain(j, y, v, length, cost)) return false;
    }
    return true;
  }

  const std::vector<double>& f_;
  const XilinxClocking::Limits& limits_;
  Primitive primitive_;
  std::vector<std::optional<DerivedClock>> derived_;
  std::vector<double> dividers_;
  std::vector<std::pair<std::size_t, double>> chain_;
  std::vector<std::pair<std::size_t, double>> bestChain_;
};

XilinxClocking::Key keyOf(const XilinxClocking::Solution& solution, const std::vector<double>& requested) {
  const auto achieved = solution.achievedMHz();
  double error = 0;
  for (std::size_t i = 0; i < requested.size(); ++i) error += std::abs(achieved[i] - requested[i]) / requested[i];
  // The summed relative error is rounded to nine decimals so that floating-point noise doesn't
  // outrank the later fields. Among equals the PLL comes before the MMCM, then fewer fractional
  // settings, then the higher VCO frequency (negated, as smaller is better), then the smaller
  // input divider.
  return {std::round(error * 1e9) / 1e9, solution.primitive == Primitive::mmcm ? 1 : 0,
          (isWhole(solution.multiplier) ? 0 : 1) + (isWhole(solution.dividers[0]) ? 0 : 1),
          -(solution.multiplier * solution.inputMHz / double(solution.divclk)), solution.divclk};
}

}  // namespace

std::vector<double> XilinxClocking::Solution::achievedMHz() const {
  std::vector<double> achieved;
  for (double divider : dividers) achieved.push_back(inputMHz * multiplier / double(divclk) / divider);
  return achieved;
}

std::string_view XilinxClocking::primitiveName(Primitive primitive) {
  return primitive == Primitive::mmcm ? "MMCME2_BASE" : "PLLE2_BASE";
}

XilinxClocking::FabricClass XilinxClocking::familyClass(std::string_view device) {
  std::string name(device);
  std::ranges::transform(name, name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (name.starts_with("xc7k")) return FabricClass::kintex;
  if (name.starts_with("xc7s")) return FabricClass::spartan;
  // These names go by the number after the prefix: xc7z020 reads as 20 and takes the artix limits,
  // xc7z045 as 45 and the kintex ones. The bound on number ends the loop before a long run of
  // digits could overflow.
  if (name.starts_with("xc7z")) {
    std::int64_t number = 0;
    std::size_t i = 4;
    for (; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])) && number < 1'000'000; ++i)
      number = number * 10 + (name[i] - '0');
    return i > 4 && number >= 30 ? FabricClass::kintex : FabricClass::artix;
  }
  return FabricClass::artix;
}

std::int64_t XilinxClocking::speedGrade(std::string_view text) {
  if (text.find_first_of("Ll") != std::string_view::npos) return 1;
  std::int64_t number = 0;
  std::size_t i = 0;
  // Reading starts at the first character and stops at the first that is no digit: "2" and "2I"
  // give 2, a text that starts with anything else gives 1. Numbers past 3 are clamped, so 12
  // becomes 3.
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && number < 1'000'000; ++i)
    number = number * 10 + (text[i] - '0');
  if (i == 0) return 1;
  return std::clamp<std::int64_t>(number, 1, 3);
}

XilinxClocking::Limits XilinxClocking::limits(Primitive primitive, FabricClass fabric, std::string_view speed) {
  const auto g = gradeIndex(fabric, speed);
  const double inputMax = fabric == FabricClass::kintex ? std::array{800.0, 933.0, 1066.0}[g] : 800.0;
  const double pfdMax = std::array{450.0, 500.0, 550.0}[g];
  // The braces fill Limits in the order of its fields. The lowest outputs follow from the lowest
  // VCO frequency and the largest divider, 600 / 128 = 4.69 and 800 / 128 = 6.25 rounded, so
  // change them together.
  if (primitive == Primitive::mmcm)
    return {{10, inputMax}, {10, pfdMax}, {600, std::array{1200.0, 1440.0, 1600.0}[g]}, {4.69, inputMax}, 106, 1, 7};
  return {{19, inputMax}, {19, pfdMax}, {800, std::array{1600.0, 1866.0, 2133.0}[g]}, {6.25, inputMax}, 56, 8, 6};
}

XilinxClocking::BufferLimits XilinxClocking::bufferLimits(FabricClass fabric, std::string_view speed) {
  const auto g = gradeIndex(fabric, speed);
  if (fabric == FabricClass::kintex)
    return {std::array{625.0, 710.0, 741.0}[g], std::array{710.0, 800.0, 800.0}[g], std::array{450.0, 540.0, 600.0}[g]};
  return {std::array{464.0, 628.0, 628.0}[g], std::array{600.0, 680.0, 680.0}[g], std::array{315.0, 375.0, 420.0}[g]};
}

XilinxClocking::Range XilinxClocking::outputRange(FabricClass fabric, std::string_view speed) {
  const auto mmcm = limits(Primitive::mmcm, fabric, speed);
  const auto pll = limits(Primitive::pll, fabric, speed);
  // Works from the VCO limit, not the rounded table value: 600 / 128 = 4.6875. The range spans
  // both primitives, so a frequency inside it may still suit just one of them.
  return {std::min(pll.vco.lower, mmcm.vco.lower) / 128, std::max(pll.output.upper, mmcm.output.upper)};
}

std::expected<XilinxClocking::Solution, XilinxClocking::Failure> XilinxClocking::solve(
    const std::vector<double>& outputsMHz, FabricClass fabric, std::string_view speed, double inputMHz) {
  if (outputsMHz.empty()) return std::unexpected(Failure{Failure::NoCombination{}});
  if (outputsMHz.size() > 7) return std::unexpected(Failure{Failure::TooManyOutputs{7}});
  const auto mmcm = limits(Primitive::mmcm, fabric, speed);
  const auto pll = limits(Primitive::pll, fabric, speed);
  if (!mmcm.input.contains(inputMHz) && !pll.input.contains(inputMHz))
    return std::unexpected(Failure{Failure::Input{
        inputMHz, {std::min(mmcm.input.lower, pll.input.lower), std::max(mmcm.input.upper, pll.input.upper)}}});
  // This check also keeps zero and negative frequencies out of the later divisions by the
  // requested value.
  const auto outputs = outputRange(fabric, speed);
  for (double f : outputsMHz)
    if (!outputs.contains(f))
      return std::unexpected(Failure{Failure::Output{f, {roundedToDigits(outputs.lower, 2), outputs.upper}}});

  std::optional<Solution> best;
  Key bestKey;
  for (const auto primitive : {Primitive::pll, Primitive::mmcm}) {
    const auto& limit = primitive == Primitive::pll ? pll : mmcm;
    if (primitive == Primitive::pll && outputsMHz.size() == 7) continue;
    if (!limit.input.contains(inputMHz) || inputMHz < limit.pfd.lower) continue;
    DividerSearch search(outputsMHz, limit, primitive);
    for (std::int64_t d = 1; d <= limit.maxInputDivider; ++d) {
      const double p = inputMHz / double(d);
      // The phase detector frequency falls as d grows: too low ends the loop, too high may still
      // come into range. With a 12 MHz input the MMCM gets d = 1 alone, since 12 / 2 = 6 lies
      // below 10.
      if (p < limit.pfd.lower) break;
      if (p > limit.pfd.upper) continue;
      // Multipliers run from 2 to 64, counted in eighths so that the steps stay exact; the PLL's
      // step of 8 keeps them whole. At p = 12 the MMCM reaches its VCO floor of 600 at 50, and 64
      // gives 768.
      for (std::int64_t eighths = 16; eighths <= 512; eighths += limit.multiplierStepEighths) {
        const double m = double(eighths) / 8;
        const double v = p * m;
        if (v > limit.vco.upper) break;
        if (v < limit.vco.lower || !search.assign(v)) continue;
        Solution solution{primitive, inputMHz, d, m, search.dividers()};
        const auto key = keyOf(solution, outputsMHz);
        // An equal key keeps the solution found first.
        if (best && !(key < bestKey)) continue;
        best = std::move(solution);
        bestKey = key;
      }
    }
  }
  if (!best) return std::unexpected(Failure{Failure::NoCombination{}});
  return std::move(*best);
}

std::string XilinxClocking::instanceText(std::string_view moduleName, const Solution& solution) {
  const bool isMMCM = solution.primitive == Primitive::mmcm;
  const std::size_t slots = isMMCM ? 7 : 6;
  const auto n = solution.dividers.size();
  std::vector<std::string> ports{"    input  wire clock_in"}, wires, parameters, connections, buffers;
  // The period is in nanoseconds: 100 MHz gives 10.000. Three decimals also write an eighth in
  // full, as in 3.375.
  parameters.push_back(".CLKIN1_PERIOD(" + formatFixed(1000 / solution.inputMHz, 3) + ")");
  parameters.push_back(fmt::format(".DIVCLK_DIVIDE({})", solution.divclk));
  parameters.push_back(isMMCM ? ".CLKFBOUT_MULT_F(" + formatFixed(solution.multiplier, 3) + ")"
                              : fmt::format(".CLKFBOUT_MULT({})", std::int64_t(solution.multiplier)));
  for (std::size_t i = 0; i < n; ++i) {
    const auto name = portName(i);
    ports.push_back("    output wire " + name);
    wires.push_back(name + "_unbuffered");
    // The cast to an integer drops nothing from a solution of solve, where fractions occur just in
    // the MMCM's multiplier and its output 0.
    parameters.push_back(i == 0 && isMMCM ? ".CLKOUT0_DIVIDE_F(" + formatFixed(solution.dividers[0], 3) + ")"
                                          : fmt::format(".CLKOUT{}_DIVIDE({})", i, std::int64_t(solution.dividers[i])));
    buffers.push_back(fmt::format("    BUFG bufg{} (.I({}_unbuffered), .O({}));", i, name, name));
  }
  ports.push_back("    output wire locked");
  for (std::size_t i = 0; i < slots; ++i) {
    connections.push_back(i < n ? fmt::format(".CLKOUT{}({}_unbuffered)", i, portName(i))
                                : fmt::format(".CLKOUT{}()", i));
    if (isMMCM && i < 4) connections.push_back(fmt::format(".CLKOUT{}B()", i));
  }
  if (isMMCM) connections.push_back(".CLKFBOUTB()");
  return fmt::format(
      "module {} (\n{}\n);\n    wire feedback, {};\n    {} #(\n        {}\n    ) pll (\n"
      "        .CLKIN1(clock_in), .CLKFBOUT(feedback), .CLKFBIN(feedback),\n        {},\n"
      "        .LOCKED(locked), .RST(1'b0), .PWRDWN(1'b0)\n    );\n{}\nendmodule\n",
      moduleName, fmt::join(ports, ",\n"), fmt::join(wires, ", "), primitiveName(solution.primitive),
      fmt::join(parameters, ",\n        "), fmt::join(connections, ", "), fmt::join(buffers, "\n"));
}

}  // namespace quarnel
