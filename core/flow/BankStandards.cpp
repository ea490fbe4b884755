/*
 * Finds I/O banks whose pins are constrained to standards that don't go together. The check maps
 * each constrained pin to its bank, collects the uses per bank, and compares them by the key that
 * groupKey gives, which is a voltage where the table knows one. Lines the constraint reader
 * couldn't parse never reach that comparison, so unreadLines parses the same files again and
 * reports them separately.
 */
#include "flow/BankStandards.hpp"

#include "boards/ConstraintReader.hpp"
#include "support/TextCompare.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace quarnel {
namespace {

// Built once, on first use. The keys are upper case, so a lookup has to be upper-cased first.
// Similar names can differ in voltage: LVDS is under 1.8 V, LVDS_25 under 2.5 V.
const std::unordered_map<std::string, std::string>& voltageByStandard() {
  static const auto table = [] {
    const std::vector<std::pair<std::string, std::vector<std::string>>> groups{
        {"3.3 V", {"LVCMOS33", "LVTTL", "TMDS_33", "PCI33_3"}},
        {"2.5 V", {"LVCMOS25", "LVDS_25", "RSDS_25", "MINI_LVDS_25", "PPDS_25", "BLVDS_25"}},
        {"1.8 V",
         {"LVCMOS18", "LVDS", "HSTL_I_18", "HSTL_II_18", "SSTL18_I", "SSTL18_II", "DIFF_HSTL_I_18",
          "DIFF_HSTL_II_18", "DIFF_SSTL18_I", "DIFF_SSTL18_II"}},
        {"1.5 V",
         {"LVCMOS15", "SSTL15", "SSTL15_R", "HSTL_I", "HSTL_II", "DIFF_SSTL15", "DIFF_SSTL15_R",
          "DIFF_HSTL_I", "DIFF_HSTL_II"}},
        {"1.35 V", {"SSTL135", "SSTL135_R", "DIFF_SSTL135", "DIFF_SSTL135_R"}},
        {"1.2 V", {"LVCMOS12", "HSUL_12", "DIFF_HSUL_12"}},
    };
    std::unordered_map<std::string, std::string> map;
    for (const auto& [voltage, standards] : groups)
      for (const auto& s : standards) map.emplace(s, voltage);
    return map;
  }();
  return table;
}

std::string describe(const std::string& standard, const std::vector<BankStandards::Use>& uses) {
  std::string text = standard + " (";
  int shown = 0;
  for (const auto& use : uses) {
    // Names at most three pins per standard, to keep the message short on a bank with many pins.
    if (use.standard != standard || shown == 3) continue;
    if (shown++ > 0) text += ", ";
    text += use.port + " on " + use.pin;
  }
  return text + ")";
}

}  // namespace

// In an XDC file LVCMOS33 and LVTTL both give "3.3 V" and so agree. A standard missing from the
// table is its own key and conflicts with every other key, as does each differently named standard
// in the other formats.
std::string BankStandards::groupKey(std::string_view standard, ConstraintFormat format) {
  auto upper = asciiUpper(standard);
  if (format == ConstraintFormat::xdc)
    if (auto it = voltageByStandard().find(upper); it != voltageByStandard().end()) return it->second;
  return upper;
}

std::vector<BuildDiagnostic> BankStandards::check(const std::vector<File>& files, ConstraintFormat format,
                                                  const std::vector<PackagePins::Pin>& pins,
                                                  std::string_view tool) {
  std::unordered_map<std::string, std::string> bankOfPin;
  for (const auto& pin : pins) bankOfPin.emplace(asciiUpper(pin.pin), pin.bank);

  std::vector<std::string> bankOrder;
  std::map<std::string, std::vector<Use>> usesByBank;
  for (const auto& [name, contents] : files) {
    for (const auto& a : ConstraintReader::parse(contents, format).assignments) {
      // A conflict needs both a pin and a standard in one assignment; those lacking either are
      // passed over, as are pins the package list doesn't have.
      if (!a.pin || !a.ioStandard) continue;
      auto bank = bankOfPin.find(asciiUpper(*a.pin));
      if (bank == bankOfPin.end()) continue;
      auto& uses = usesByBank[bank->second];
      // Has to be tested before the use is added: an empty list means the bank is new. The
      // separate order is needed because the map sorts banks by name.
      if (uses.empty()) bankOrder.push_back(bank->second);
      uses.push_back({a.name, *a.pin, asciiUpper(*a.ioStandard), name, a.line});
    }
  }

  std::vector<BuildDiagnostic> diagnostics;
  for (const auto& bank : bankOrder) {
    const auto& uses = usesByBank[bank];
    const auto first = groupKey(uses.front().standard, format);
    // The first use sets the key for the bank, and the error points at the file and line of the
    // first use that differs from it.
    auto odd = std::find_if(uses.begin(), uses.end(),
                            [&](const Use& u) { return groupKey(u.standard, format) != first; });
    if (odd == uses.end()) continue;
    // Lists distinct standards, not voltages. With LVCMOS33, LVTTL and LVCMOS18 in a bank, the
    // error points at LVCMOS18 but the message names all three.
    std::vector<std::string> standards;
    for (const auto& u : uses)
      if (std::find(standards.begin(), standards.end(), u.standard) == standards.end())
        standards.push_back(u.standard);
    std::string message = "Bank " + bank + " mixes I/O standards: ";
    for (std::size_t i = 0; i < standards.size(); ++i)
      message += (i ? "; " : "") + describe(standards[i], uses);
    message += ". A bank runs at one voltage, so its pins need the same standard.";
    diagnostics.push_back({BuildDiagnostic::Severity::error, std::move(message), odd->file, odd->line,
                           std::nullopt, std::string(tool), BuildDiagnostic::Code::bankStandardConflict});
  }
  return diagnostics;
}

std::vector<BuildDiagnostic> BankStandards::unreadLines(const std::vector<File>& files, ConstraintFormat format,
                                                        std::string_view tool) {
  std::vector<BuildDiagnostic> warnings;
  for (const auto& [name, contents] : files)
    for (const auto& problem : ConstraintReader::parse(contents, format).problems)
      warnings.push_back({BuildDiagnostic::Severity::warning,
                          "Line " + std::to_string(problem.line) + " of " + name +
                              " couldn't be read, so the bank I/O standard check didn't see the pin or standard it "
                              "sets: " + problem.text,
                          name, problem.line, std::nullopt, std::string(tool), std::nullopt});
  return warnings;
}

}  // namespace quarnel
