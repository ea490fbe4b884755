/*
 * Turns the text that openocd and openFPGALoader print into lists of chips, ignoring lines that
 * don't have the expected shape. parseScanOutput gets one chip from one line, while
 * parseDetectTable opens a chip at an index header and fills it from the lines below. IDCODEs in
 * both go through the same text parser.
 */
#include "boards/ChipIdentification.hpp"

#include "devices/IDCODEText.hpp"
#include "support/DecimalText.hpp"
#include "support/Regex.hpp"
#include "support/TextLines.hpp"

// Reading the chips out of openocd's and openFPGALoader's output: kept
// apart from the rest so that the fuzz targets need only this.

namespace quarnel {

std::optional<std::uint32_t> ChipIdentification::parseIDCODE(std::string_view text) { return parseIDCODEText(text); }

std::vector<ChipIdentification::Chip> ChipIdentification::parseScanOutput(std::string_view text) {
  static const Regex found("device found: 0x([0-9a-fA-F]{1,8})");
  static const Regex maker(R"(mfg: 0x[0-9a-fA-F]+ \(([^)]+)\))");
  std::vector<Chip> chips;
  for (const auto line : splitTextLines(text, false)) {
    if (!line.contains("JTAG tap:")) continue;
    const auto match = found.search(line);
    if (!match) continue;
    Chip chip;
    // Counted from 0 over accepted lines only, so skipped lines leave no gap.
    chip.index = static_cast<std::int64_t>(chips.size());
    chip.idcode = parseIDCODEText(*match->group(1)).value_or(0);
    if (const auto name = maker.search(line)) chip.manufacturer = std::string(*name->group(1));
    chips.push_back(std::move(chip));
  }
  return chips;
}

std::vector<ChipIdentification::Chip> ChipIdentification::parseDetectTable(std::string_view text) {
  std::vector<Chip> chips;
  for (const auto rawLine : splitTextLines(text, false)) {
    const auto line = trimmedBlanks(rawLine);
    if (line.starts_with("index ") && line.ends_with(':')) {
      // The header is six characters plus a colon around the number: "index 12:" has nine, and
      // substr(6, 2) gives 12.
      if (const auto index = parseSignedDecimal(line.substr(6, line.size() - 7))) {
        Chip chip;
        chip.index = *index;
        chips.push_back(std::move(chip));
        continue;
      }
    }
    const auto space = line.find(' ');
    // Lines before the first header have no chip to fill.
    if (chips.empty() || space == std::string_view::npos) continue;
    const auto key = line.substr(0, space);
    const std::string value(trimmedBlanks(line.substr(space + 1)));
    Chip& chip = chips.back();
    if (key == "idcode") chip.idcode = parseIDCODEText(value).value_or(0);
    else if (key == "manufacturer") chip.manufacturer = value;
    else if (key == "family") chip.family = value;
    else if (key == "model") chip.model = value;
    else if (key == "irlength") chip.irLength = parseSignedDecimal(value);
  }
  // Zero marks an IDCODE that was missing or unreadable; the chips left keep the tool's index.
  std::erase_if(chips, [](const Chip& chip) { return chip.idcode == 0; });
  return chips;
}

}  // namespace quarnel
