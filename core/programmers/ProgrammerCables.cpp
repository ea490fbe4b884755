/*
 * Turns the shipped cable list into pairs of a name and USB ids: load reads the text and gives up
 * on invalid UTF-8, parse walks its lines, and parseLine decides which of them are cables.
 */
#include "programmers/ProgrammerCables.hpp"

#include "support/Files.hpp"
#include "support/Regex.hpp"
#include "support/TextCompare.hpp"
#include "support/TextLines.hpp"
#include "support/Utf8.hpp"

namespace quarnel {

std::vector<ProgrammerCables::Cable> ProgrammerCables::load(const std::filesystem::path& resources) {
  const auto text = readFile(resources / "openFPGALoader-cables.txt");
  if (!text || !Utf8::isValid(*text)) return {};
  return parse(*text);
}

std::vector<ProgrammerCables::Cable> ProgrammerCables::parse(std::string_view text) {
  std::vector<Cable> cables;
  for (const auto line : splitTextLines(text, false))
    if (auto cable = parseLine(line)) cables.push_back(std::move(*cable));
  return cables;
}

std::optional<ProgrammerCables::Cable> ProgrammerCables::parseLine(std::string_view line) {
  // The name is matched lazily and the blanks are optional, so a name that touches its ids still
  // splits: "abc0x0403:6010" gives "abc".
  static const Regex pattern(R"(^(\S+?)\s*0x([0-9a-fA-F]{4}):([0-9a-fA-F]{4})$)");
  const auto match = pattern.matchWhole(trimmedBlanks(line));
  if (!match) return std::nullopt;
  const auto vendor = asciiLower(*match->group(2));
  const auto product = asciiLower(*match->group(3));
  Cable cable{std::string(*match->group(1)), std::nullopt};
  // Both halves must be zero to mean no ids; 0x0403:0000 would be kept.
  if (vendor != "0000" || product != "0000") cable.ids = "0x" + vendor + ":0x" + product;
  return cable;
}

}  // namespace quarnel
