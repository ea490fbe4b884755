#include "generation/clocks/PrimitivePLL.hpp"

#include "support/TextCompare.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace quarnel {

namespace {

using PLLValues = PrimitivePLL::Values;

std::optional<double> pllNumber(const PLLValues& values, std::string_view name, double fallback) {
  const auto found = values.find(name);
  if (found == values.end()) return fallback;
  if (const auto* number = std::get_if<double>(&found->second)) return *number;
  const auto& text = std::get<std::string>(found->second);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string pllText(const PLLValues& values, std::string_view name, std::string_view fallback) {
  const auto found = values.find(name);
  if (found == values.end()) return std::string(fallback);
  if (const auto* text = std::get_if<std::string>(&found->second)) return asciiUpper(*text);
  return {};
}

/// A divider of at least one that the parameters give, else none.
std::optional<double> divider(const PLLValues& values, std::string_view name, double fallback) {
  const auto value = pllNumber(values, name, fallback);
  return value && *value >= 1 && std::isfinite(*value) ? value : std::nullopt;
}

// iCE40: PLLOUT = REF × (DIVF+1) / ((DIVR+1) × 2^DIVQ) with the simple
// feedback; with any other the feedback comes after DIVQ, so PLLOUT =
// REF × (DIVF+1) / (DIVR+1). PHASE_AND_DELAY feeds back after the phase
// shifter, which divides by 4 (SHIFTREG_DIV_MODE 0) or 7: its outputs run
// at that, and GENCLK at it times the shifter's divisor, as nextpnr
// derives them. Elsewhere what a port selecting the shifter runs at
// depends on its use.
void ice40Outputs(std::string_view type, const PLLValues& values, double inputMHz, std::map<std::string, double>& out) {
  const auto divr = pllNumber(values, "DIVR", 0), divf = pllNumber(values, "DIVF", 0), divq = pllNumber(values, "DIVQ", 0);
  if (!divr || !divf || !divq || *divr < 0 || *divf < 0 || *divq < 0 || *divq > 7) return;
  const auto feedback = pllText(values, "FEEDBACK_PATH", "SIMPLE");
  const auto shiftMode = pllNumber(values, "SHIFTREG_DIV_MODE", 0);
  const auto fedBack = inputMHz * (*divf + 1) / (*divr + 1);
  std::optional<double> shifted;
  auto made = fedBack;
  if (feedback == "SIMPLE") made /= std::exp2(*divq);
  if (feedback == "PHASE_AND_DELAY") {
    if (!shiftMode || (*shiftMode != 0 && *shiftMode != 1)) return;
    shifted = fedBack;
    made = fedBack * (*shiftMode == 0 ? 4 : 7);
  }
  const auto selected = [&](std::string_view parameter) -> std::optional<double> {
    const auto select = pllText(values, parameter, "GENCLK");
    if (select == "GENCLK") return made;
    if (select == "GENCLK_HALF") return made / 2;
    if (select.starts_with("SHIFTREG_")) return shifted;
    return std::nullopt;
  };
  const auto put = [&](std::string_view port, std::optional<double> mhz) {
    if (!mhz) return;
    out["PLLOUTCORE" + std::string(port)] = *mhz;
    out["PLLOUTGLOBAL" + std::string(port)] = *mhz;
  };
  if (type.find("_2F_") != std::string_view::npos) {
    put("A", selected("PLLOUT_SELECT_PORTA"));
    put("B", selected("PLLOUT_SELECT_PORTB"));
  } else if (type.find("_2_") != std::string_view::npos) {
    put("A", inputMHz);  // the pad's own clock, handed on
    put("B", selected("PLLOUT_SELECT_PORTB"));
  } else {
    put("", selected("PLLOUT_SELECT"));
  }
}

// ECP5 and MachXO2: the output that feeds back runs at REF × CLKFB_DIV /
// CLKI_DIV, the VCO at that times its divider, every output at the VCO
// over its own.
void latticeOutputs(const PLLValues& values, double inputMHz, std::map<std::string, double>& out) {
  static constexpr std::array<std::string_view, 4> ports{"CLKOP", "CLKOS", "CLKOS2", "CLKOS3"};
  const auto input = divider(values, "CLKI_DIV", 1), feedback = divider(values, "CLKFB_DIV", 1);
  auto path = pllText(values, "FEEDBK_PATH", "CLKOP");
  if (path.starts_with("INT_O")) path = "CLKO" + path.substr(5);
  const auto fed = std::ranges::find(ports, path);
  if (!input || !feedback || fed == ports.end()) return;
  const auto fedDivider = divider(values, std::string(*fed) + "_DIV", 8);
  if (!fedDivider) return;
  const auto vco = inputMHz * *feedback / *input * *fedDivider;
  for (const auto port : ports)
    if (const auto own = divider(values, std::string(port) + "_DIV", 8)) out[std::string(port)] = vco / *own;
}

// Gowin: CLKOUT = REF × (FBDIV_SEL+1) / (IDIV_SEL+1), unless a divider is
// set at run time; CLKOUTD divides it by DYN_SDIV_SEL, CLKOUTD3 by three.
void gowinOutputs(const PLLValues& values, double inputMHz, std::map<std::string, double>& out) {
  if (pllText(values, "DYN_IDIV_SEL", "FALSE") == "TRUE" || pllText(values, "DYN_FBDIV_SEL", "FALSE") == "TRUE") return;
  const auto idiv = pllNumber(values, "IDIV_SEL", 0), fbdiv = pllNumber(values, "FBDIV_SEL", 0);
  if (!idiv || !fbdiv || *idiv < 0 || *fbdiv < 0) return;
  const auto clkout = inputMHz * (*fbdiv + 1) / (*idiv + 1);
  out["CLKOUT"] = clkout;
  out["CLKOUTP"] = clkout;
  if (const auto sdiv = divider(values, "DYN_SDIV_SEL", 2)) out["CLKOUTD"] = clkout / *sdiv;
  out["CLKOUTD3"] = clkout / 3;
}

// 7-series: VCO = REF × M / D, each output the VCO over its divider.
void xilinxOutputs(bool mmcm, const PLLValues& values, double inputMHz, std::map<std::string, double>& out) {
  const auto multiply = divider(values, mmcm ? "CLKFBOUT_MULT_F" : "CLKFBOUT_MULT", 5);
  const auto divide = divider(values, "DIVCLK_DIVIDE", 1);
  if (!multiply || !divide) return;
  const auto vco = inputMHz * *multiply / *divide;
  out["CLKFBOUT"] = vco / *multiply;
  if (mmcm) out["CLKFBOUTB"] = vco / *multiply;
  for (int n = 0; n <= (mmcm ? 6 : 5); ++n) {
    const auto name = "CLKOUT" + std::to_string(n);
    const auto own = divider(values, name + (mmcm && n == 0 ? "_DIVIDE_F" : "_DIVIDE"), 1);
    if (!own) continue;
    out[name] = vco / *own;
    if (mmcm && n <= 3) out[name + "B"] = vco / *own;
  }
}

}  // namespace

std::optional<std::string_view> PrimitivePLL::referencePin(std::string_view type) {
  if (type.starts_with("SB_PLL40_")) return type.ends_with("_PAD") ? "PACKAGEPIN" : "REFERENCECLK";
  if (type == "EHXPLLL" || type == "EHXPLLJ") return "CLKI";
  if (type == "rPLL" || type == "PLLVR") return "CLKIN";
  if (type.starts_with("PLLE2_") || type.starts_with("MMCME2_")) return "CLKIN1";
  return std::nullopt;
}

std::optional<double> PrimitivePLL::number(const Values& parameters, std::string_view name, double fallback) {
  return pllNumber(parameters, name, fallback);
}

std::map<std::string, double> PrimitivePLL::outputs(std::string_view type, const Values& parameters, double inputMHz) {
  std::map<std::string, double> out;
  if (!(inputMHz > 0) || !referencePin(type)) return out;
  if (type.starts_with("SB_PLL40_")) ice40Outputs(type, parameters, inputMHz, out);
  else if (type.starts_with("EHXPLL")) latticeOutputs(parameters, inputMHz, out);
  else if (type == "rPLL" || type == "PLLVR") gowinOutputs(parameters, inputMHz, out);
  else xilinxOutputs(type.starts_with("MMCM"), parameters, inputMHz, out);
  return out;
}

}  // namespace quarnel
