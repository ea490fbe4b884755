/*
 * Looks up what a constraint format can write for a pin and names the chosen settings that fall
 * outside it. The check works only on the row and settings passed to it, while the table is built
 * on first use and shared by reference.
 */
#include "boards/PinOptions.hpp"

#include "support/Json.hpp"
#include "support/TextCompare.hpp"

#include <algorithm>
#include <array>

namespace quarnel {

const PinOptions& PinOptions::row(ConstraintFormat format) {
  using P = BoardSignal::Pull;
  // Rows are found by position, so their order must follow the values of ConstraintFormat, which
  // must stay within 0 to 5 because the lookup has no bounds check.
  static const std::array<PinOptions, 6> table{
      PinOptions{{}, {P::up}, {}},
      PinOptions{{"LVCMOS33", "LVCMOS25", "LVCMOS18", "LVCMOS15", "LVCMOS12"}, {P::up, P::down, P::floating}, {4, 8, 12, 16}},
      PinOptions{{"LVCMOS33", "LVCMOS25", "LVCMOS18", "LVCMOS15", "LVCMOS12"},
                 {P::up, P::down, P::keeper, P::floating},
                 {4, 8, 12, 16, 24}},
      PinOptions{{}, {P::up, P::down, P::keeper}, {3, 6, 9, 12}},
      PinOptions{{"LVCMOS33", "LVCMOS25", "LVCMOS18", "LVCMOS15", "LVCMOS12", "LVTTL"},
                 {P::up, P::down, P::keeper, P::floating},
                 {4, 8, 12, 16}},
      PinOptions{{"3.3-V LVTTL", "3.3-V LVCMOS", "3.0-V LVTTL", "3.0-V LVCMOS", "2.5 V", "1.8 V", "1.5 V"},
                 {P::up, P::keeper, P::floating},
                 {4, 8}},
  };
  return table[static_cast<std::size_t>(format)];
}

std::vector<std::string> PinOptions::unsupported(const Settings& settings, const std::optional<std::string>& keptStandard,
                                                 const PinOptions& options) {
  std::vector<std::string> names;
  // The offered list is matched with exact case: "lvcmos33" passes only if the board's own
  // standard is LVCMOS33 in some letter case.
  if (settings.ioStandard && std::ranges::find(options.ioStandards, *settings.ioStandard) == options.ioStandards.end() &&
      asciiLower(*settings.ioStandard) != asciiLower(keptStandard.value_or("")))
    names.push_back("ioStandard");
  // Floating is let through even for a row that doesn't list it, such as the first, which has only
  // up.
  if (settings.pull && *settings.pull != BoardSignal::Pull::floating &&
      std::ranges::find(options.pulls, *settings.pull) == options.pulls.end())
    names.push_back("pull=" + std::string(jsonName(*settings.pull)));
  // A row without drives, such as the first, rejects any drive that is set.
  if (settings.drive && std::ranges::find(options.drives, *settings.drive) == options.drives.end())
    names.push_back("drive");
  return names;
}

}  // namespace quarnel
