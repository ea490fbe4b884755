/*
 * Chains two clock solutions for HDMI and turns them into template text. plan() finds the board
 * clock, the bank of the HDMI clock pin and the clock site for that bank, then solves the PLL and
 * after it the MMCM; the first step that fails ends it with no plan. values() formats a finished
 * plan and relies on the checks plan() made.
 */
#include "generation/clocks/HDMIClocking.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quarnel {

std::optional<HDMIClocking> HDMIClocking::plan(const BoardDefinition& board, const PackagePins* pins,
                                               const XilinxClockSites* sites) {
  const auto& target = board.target;
  if (target.family != "xilinx7" || !pins || !sites) return std::nullopt;
  const auto clock = std::ranges::find(board.clocks, "clk", &BoardClock::name);
  const auto signal = std::ranges::find(board.signals, "hdmi_clk_p", &BoardSignal::name);
  if (clock == board.clocks.end() || signal == board.signals.end()) return std::nullopt;
  const auto packagePins = PackagePins::pins(target, *pins);
  if (!packagePins) return std::nullopt;
  const auto pin = std::ranges::find(*packagePins, signal->pin, &PackagePins::Pin::pin);
  if (pin == packagePins->end()) return std::nullopt;
  const auto* site = XilinxClockSites::siteForBank(target.device, pin->bank, *sites);
  if (!site) return std::nullopt;

  const auto fabric = XilinxClocking::familyClass(target.device);
  const std::string speed = target.speed.value_or("1");
  const auto pass = XilinxClocking::solve({clock->frequencyMHz}, fabric, speed, clock->frequencyMHz);
  if (!pass || pass->primitive != XilinxClocking::Primitive::pll || pass->dividers.empty()) return std::nullopt;
  const double passMHz = pass->achievedMHz().front();
  // Solved from what the PLL really makes, not from the board's nominal clock, so that an error of
  // the first stage counts in the serial clock.
  const auto mmcm = XilinxClocking::solve({serialMHz}, fabric, speed, passMHz);
  if (!mmcm || mmcm->primitive != XilinxClocking::Primitive::mmcm || mmcm->dividers != std::vector{1.0})
    return std::nullopt;
  const double serial = mmcm->achievedMHz().front();
  // The achieved clock has to be less than 3.7125 MHz off: 739 MHz passes, 738 does not. The
  // negated form also refuses NaN.
  if (!(std::abs(serial - serialMHz) / serialMHz < tolerance)) return std::nullopt;
  const auto limits = XilinxClocking::bufferLimits(fabric, speed);
  // Exceeding a buffer rating only sets the flag; the plan is still returned. The pixel clock is a
  // fifth of the serial one, 148.5 MHz for 742.5.
  return HDMIClocking{*pass, *mmcm, *site, pin->bank, serial > limits.bufio || serial / 5 > limits.bufr};
}

std::string HDMIClocking::threeDecimals(double value) { return fmt::format("{:.3f}", value); }

// Both solutions need at least one output, as front() of an empty list is undefined. Periods are
// in ns, 1000 over the MHz: 100 MHz gives "10.000".
std::map<std::string, std::string> HDMIClocking::values(const HDMIClocking& c) {
  const double serial = c.mmcm.achievedMHz().front();
  const auto whole = [](double value) { return std::to_string(std::int64_t(std::trunc(value))); };
  return {
      {"HDMI_CLKIN_PERIOD", threeDecimals(1000 / c.pass.inputMHz)},
      {"HDMI_MMCM_CLKIN_PERIOD", threeDecimals(1000 / c.mmcm.inputMHz)},
      {"HDMI_PASS_DIVCLK", std::to_string(c.pass.divclk)},
      {"HDMI_PASS_MULT", whole(c.pass.multiplier)},
      {"HDMI_PASS_DIVIDE", whole(c.pass.dividers.front())},
      {"HDMI_MMCM_DIVCLK", std::to_string(c.mmcm.divclk)},
      {"HDMI_MMCM_MULT", threeDecimals(c.mmcm.multiplier)},
      {"HDMI_SERIAL_MHZ", threeDecimals(serial)},
      {"HDMI_PIXEL_MHZ", threeDecimals(serial / 5)},
      {"HDMI_SERIAL_HALF_NS", threeDecimals(1000 / serial * 0.5)},
      {"HDMI_MMCM_BEL", c.site.nextpnr},
      {"HDMI_MMCM_SITE", c.site.site},
      {"HDMI_BANK", c.bank},
  };
}

}  // namespace quarnel
