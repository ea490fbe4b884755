/*
 * Builds the openFPGALoader arguments for a detection run, judges its exit status and works out
 * which candidate boards fit the chips that answered. The functions keep no state between them:
 * probeArguments or adapterProbeArguments comes before the run, detectionResult after it, and
 * boardsMatching takes the chips that detectionResult lets through. Only a run with status 0
 * yields chips, so an aborted run can't end as "no chip".
 */
#include "boards/ChipIdentification.hpp"

#include "devices/IDCODEText.hpp"
#include "jtag/JTAGChain.hpp"
#include "jtag/JTAGProbe.hpp"
#include "devices/ProgrammerSettings.hpp"
#include "support/TextLines.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

namespace quarnel {
namespace {

std::string hex32(std::uint32_t value) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "0x%08x", value);
  return text.data();
}

bool isBoardOrCableOption(std::string_view arg) {
  return arg == "-b" || arg == "--board" || arg == "-c" || arg == "--cable";
}

}  // namespace

std::string ChipIdentification::Failure::message() const {
  std::string text = "The chip detection run ended with status " + std::to_string(exitStatus);
  return lastLine.empty() ? text + "." : text + ": " + lastLine;
}

const std::set<std::string, std::less<>>& ChipIdentification::familiesWithoutJTAGIdentification() {
  static const std::set<std::string, std::less<>> families{"ice40"};
  return families;
}

std::expected<std::vector<ChipIdentification::Chip>, ChipIdentification::Failure>
ChipIdentification::detectionResult(std::int32_t exitStatus, std::vector<Chip> chips, std::string_view output) {
  // An empty chip list is still a success here; boardsMatching turns it into NoChip.
  if (exitStatus == 0) return chips;
  const auto lines = splitTextLines(output, false);
  return std::unexpected(Failure{exitStatus, lines.empty() ? "" : std::string(trimmedBlanks(lines.back()))});
}

std::string ChipIdentification::describe(const Chip& chip) {
  std::vector<std::string> parts;
  if (chip.manufacturer) parts.push_back(*chip.manufacturer);
  if (chip.model) parts.push_back(*chip.model);
  else if (chip.family) parts.push_back(*chip.family);
  if (!parts.empty()) {
    std::string text = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) text += " " + parts[i];
    return text;
  }
  // Bits 1 to 11 of a JTAG IDCODE hold the manufacturer's JEDEC number, above a fixed low bit:
  // 0x0362D093 ends in 0x093, which shifted by one gives 0x049, Xilinx.
  switch ((chip.idcode >> 1) & 0x7FF) {
    case 0x021: return "Lattice";
    case 0x049: return "Xilinx";
    case 0x06E: return "Intel";
    case 0x40D: return "Gowin";
    default: return hex32(chip.idcode);
  }
}

ChipIdentification::Outcome ChipIdentification::boardsMatching(const std::vector<Chip>& chips,
                                                               const std::vector<std::string>& candidates,
                                                               const BoardLibrary& library,
                                                               const DeviceDatabase* database) {
  // This must come first: the NoMatch result below reads chips.front(), which needs at least one
  // chip.
  if (chips.empty()) return {Outcome::NoChip{}};
  std::vector<std::string> matched;
  std::vector<std::string> unverifiable;
  for (const auto& candidate : candidates) {
    const auto* entry = library.entry(candidate);
    if (!entry) continue;
    const auto& board = entry->board;
    // Such a board is neither matched nor unverifiable, so it never appears in the outcome.
    if (familiesWithoutJTAGIdentification().contains(board.target.family)) continue;
    // The board's own IDCODE takes precedence; the database is asked only when the board yields
    // none.
    auto expected = parseIDCODEText(board.idcode.value_or(""));
    if (!expected && database)
      if (const auto* device = database->deviceWithID(board.target.family, board.target.device))
        expected = parseIDCODEText(device->idcode.value_or(""));
    if (!expected) {
      unverifiable.push_back(candidate);
    } else if (std::ranges::any_of(chips, [&](const Chip& c) { return JTAGChain::idcodesMatch(c.idcode, *expected); })) {
      matched.push_back(candidate);
    }
  }
  auto reduced = library.droppingVariants(matched);
  // One surviving match wins even beside unverifiable boards: matched A and unverifiable B give
  // Identified A, while matches A and C with B give Narrowed A, C, B.
  if (reduced.size() == 1) return {Outcome::Identified{reduced[0]}};
  if (reduced.size() > 1) {
    reduced.insert(reduced.end(), unverifiable.begin(), unverifiable.end());
    return {Outcome::Narrowed{std::move(reduced)}};
  }
  if (unverifiable.empty()) return {Outcome::NoMatch{chips.front()}};
  // With no match, a single board without a known IDCODE is named by elimination, not by
  // comparison.
  if (unverifiable.size() == 1) return {Outcome::Identified{unverifiable[0]}};
  return {Outcome::Narrowed{std::move(unverifiable)}};
}

std::vector<std::string> ChipIdentification::cableArguments(const ProgrammerSettings* settings) {
  std::vector<std::string> arguments;
  if (!settings) return arguments;
  const auto& args = settings->args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (isBoardOrCableOption(args[i])) {
      // An option in last place has no value to pass on, so it is dropped.
      if (i + 1 == args.size()) break;
      arguments.push_back(args[i]);
      // Stepping over the value keeps it from being read as an option itself: -b x --freq 5 gives
      // -b x.
      arguments.push_back(args[++i]);
    } else if (args[i].starts_with("--board=") || args[i].starts_with("--cable=")) {
      arguments.push_back(args[i]);
    }
  }
  return arguments;
}

std::vector<std::string> ChipIdentification::probeArguments(const ProgrammerSettings* settings,
                                                            const USBDevice* device,
                                                            const OpenFPGALoaderDialect& dialect) {
  auto arguments = cableArguments(settings);
  if (settings && settings->cable) arguments.insert(arguments.end(), {"-c", *settings->cable});
  if (settings && settings->frequencyHz)
    arguments.insert(arguments.end(), {"--freq", std::to_string(*settings->frequencyHz)});
  std::ranges::move(JTAGProbe::cmsisDAPIDArguments(settings, device), std::back_inserter(arguments));
  if (device) {
    // The bus and device numbers are preferred; the serial number is used only without them and
    // only when it isn't empty.
    if (const auto busdev = device->busdevText()) {
      arguments.insert(arguments.end(), {"--busdev-num", *busdev});
    } else if (device->serial && !device->serial->empty()) {
      arguments.insert(arguments.end(), {dialect.serialOption, *device->serial});
    }
  }
  arguments.emplace_back("--detect");
  return arguments;
}

std::optional<std::vector<std::string>> ChipIdentification::adapterProbeArguments(const ProgrammerSettings* settings,
                                                                                  const NetworkJTAGAdapter& adapter) {
  // Without XVC arguments there is no run to describe, so the caller gets nullopt rather than a
  // partial command.
  auto xvc = adapter.xvcArguments();
  if (!xvc) return std::nullopt;
  auto arguments = ProgrammerSettings::argumentsWithoutCable(cableArguments(settings));
  std::ranges::move(*xvc, std::back_inserter(arguments));
  if (settings && settings->frequencyHz)
    arguments.insert(arguments.end(), {"--freq", std::to_string(*settings->frequencyHz)});
  arguments.emplace_back("--detect");
  return arguments;
}

}  // namespace quarnel
