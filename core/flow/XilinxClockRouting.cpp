/*
 * Searches FASM text for clock pins of INT_ tiles whose chain of drivers ends neither on a GCLK
 * wire nor on a constant, and turns them into one warning. fasmStrays maps each tile's destination
 * wires to their sources, and traceClockPin walks that map from a pin. The routed netlist, decoded
 * apart by clockPins, serves just to take strays away: strays drops the ones it shows on constant
 * nets alone. check words what is left.
 */
#include "flow/XilinxClockRouting.hpp"

#include "flow/TextPieces.hpp"
#include "support/Json.hpp"
#include "support/Regex.hpp"

#include <algorithm>
#include <charconv>

namespace quarnel {
namespace {

bool isClockPin(std::string_view wire) {
  static const Regex pattern("CLK(_L)?[01]");
  return pattern.matchWhole(wire).has_value();
}

// The loop goes one step past the end, so a last line without a newline is kept too. "a\r\nb"
// gives "a" and "b": the empty piece between the two breaks is dropped. The views point into
// `text`, which must outlive them.
std::vector<std::string_view> fasmLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
    if (i > start) lines.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  return lines;
}

/// Digit runs compare by value, everything else byte by byte; no locale.
bool numericLess(std::string_view a, std::string_view b) {
  // "X2Y10" sorts before "X10Y2": the X bytes tie, then 2 is less than 10, where a comparison by
  // bytes would put "1" first.
  std::size_t i = 0, j = 0;
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      auto ei = i, ej = j;
      while (ei < a.size() && isDigit(a[ei])) ++ei;
      while (ej < b.size() && isDigit(b[ej])) ++ej;
      auto da = a.substr(i, ei - i), db = b.substr(j, ej - j);
      while (da.size() > 1 && da.front() == '0') da.remove_prefix(1);
      while (db.size() > 1 && db.front() == '0') db.remove_prefix(1);
      // With leading zeros gone, the longer run is the larger number and runs of equal length
      // compare as text. No run is converted, so none can overflow.
      if (da.size() != db.size()) return da.size() < db.size();
      if (da != db) return da < db;
      i = ei, j = ej;
    } else {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
      ++i, ++j;
    }
  }
  // One text is used up here, and the one with less left sorts first. Equal texts give false both
  // ways, as a sort needs.
  return a.size() - i < b.size() - j;
}

// The number behind the last Y, in steps of 50: INT_L_X2Y10 is in row 0, a tile at Y149 in row 2.
// A name that doesn't end in a plain number there has no row.
std::optional<std::int64_t> clockRegionRow(std::string_view tile) {
  auto parts = TextPieces::nonEmpty(tile, 'Y');
  if (parts.empty()) return std::nullopt;
  auto last = parts.back();
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(last.data(), last.data() + last.size(), value);
  if (error != std::errc() || end != last.data() + last.size()) return std::nullopt;
  return value / 50;
}

}  // namespace

// A shape it doesn't expect gives up the whole netlist instead of returning the part read so far:
// an entry lacking from `signal` could make strays drop a pin that a real clock feeds.
std::optional<XilinxClockRouting::NetPips> XilinxClockRouting::clockPins(std::string_view routedJson) {
  auto json = parseJson(routedJson);
  if (!json || !json->is_object() || !json->contains("modules") || !(*json)["modules"].is_object())
    return std::nullopt;
  NetPips pips;
  for (const auto& [moduleName, module] : (*json)["modules"].items()) {
    if (!module.is_object() || !module.contains("netnames") || !module["netnames"].is_object()) return std::nullopt;
    for (const auto& [netName, net] : module["netnames"].items()) {
      if (!net.is_object()) return std::nullopt;
      auto attributes = net.find("attributes");
      if (attributes == net.end() || attributes->is_null()) continue;
      if (!attributes->is_object()) return std::nullopt;
      // This covers ROUTING as well, which is read below as a string by reference.
      for (const auto& value : *attributes)
        if (!value.is_string()) return std::nullopt;
      auto routing = attributes->find("ROUTING");
      if (routing == attributes->end()) continue;
      const bool constant = netName == "$PACKER_GND_NET" || netName == "$PACKER_VCC_NET";
      for (auto piece : TextPieces::nonEmpty(routing->get_ref<const std::string&>(), ';')) {
        // The first of the three parts is left out of the entry, so the same pin and source in two
        // places make one entry, and it can stand in both sets.
        auto parts = TextPieces::nonEmpty(piece, '/');
        if (parts.size() != 3 || !isClockPin(parts[1])) continue;
        (constant ? pips.constant : pips.signal).insert(std::string(parts[1]) + "/" + std::string(parts[2]));
      }
    }
  }
  return pips;
}

std::optional<XilinxClockRouting::Stray> XilinxClockRouting::traceClockPin(const std::string& tile,
                                                                           const std::string& pin,
                                                                           const TilePips& pips) {
  static const std::map<std::string, std::string> none;
  auto found = pips.find(tile);
  const auto& map = found == pips.end() ? none : found->second;
  auto first = map.find(pin);
  if (first == map.end()) return std::nullopt;
  std::string current = first->second;
  // Guards against a chain that loops: with CLK0 driven by A, A by B and B by A, the second visit
  // to A ends the walk, and the pin counts as a stray.
  std::set<std::string> visited{pin};
  for (auto next = map.find(current); next != map.end(); next = map.find(current)) {
    if (!visited.insert(current).second) break;
    current = next->second;
  }
  if (current.starts_with("GCLK") || current == "GND_WIRE" || current == "VCC_WIRE") return std::nullopt;
  // The source given is the pin's direct driver, not the wire where the chain ended; strays
  // matches it against the netlist's entries.
  return Stray{tile, pin, first->second};
}

std::vector<XilinxClockRouting::Stray> XilinxClockRouting::fasmStrays(std::string_view fasm) {
  TilePips pips;
  std::vector<std::pair<std::string, std::string>> candidates;
  // The map must be complete before a pin is traced, since the lines that drive its chain may come
  // after the pin's own. Pins are therefore collected here and traced in a second loop.
  for (auto line : fasmLines(fasm)) {
    if (!line.starts_with("INT_")) continue;
    auto feature = line.substr(0, line.find_first_of(" \t\v\f"));
    auto parts = TextPieces::nonEmpty(feature, '.');
    if (parts.size() != 3) continue;
    std::string tile(parts[0]), destination(parts[1]);
    pips[tile][destination] = std::string(parts[2]);
    if (isClockPin(destination)) candidates.emplace_back(tile, destination);
  }
  std::vector<Stray> strays;
  for (const auto& [tile, pin] : candidates)
    if (auto stray = traceClockPin(tile, pin, pips)) strays.push_back(std::move(*stray));
  return strays;
}

std::vector<XilinxClockRouting::Stray> XilinxClockRouting::strays(std::string_view fasm,
                                                                  const std::optional<NetPips>& pips) {
  auto found = fasmStrays(fasm);
  if (pips)
    std::erase_if(found, [&](const Stray& s) {
      auto entry = s.pin + "/" + s.source;
      return pips->constant.contains(entry) && !pips->signal.contains(entry);
    });
  std::stable_sort(found.begin(), found.end(), [](const Stray& a, const Stray& b) {
    if (a.tile != b.tile) return numericLess(a.tile, b.tile);
    return a.pin < b.pin;
  });
  return found;
}

std::optional<BuildDiagnostic> XilinxClockRouting::check(std::string_view fasm, const std::optional<NetPips>& pips,
                                                         std::string_view tool) {
  auto found = strays(fasm, pips);
  if (found.empty()) return std::nullopt;
  const auto n = found.size();
  std::vector<std::string> tiles;
  std::set<std::int64_t> rows;
  for (const auto& s : found) {
    // The message names up to four tiles, the lowest ones as `found` is sorted, while the count
    // and the rows cover all strays.
    if (tiles.size() < 4) tiles.push_back(s.tile);
    if (auto row = clockRegionRow(s.tile)) rows.insert(*row);
  }
  std::vector<std::string> rowTexts;
  for (auto row : rows) rowTexts.push_back(std::to_string(row));
  std::string message = std::to_string(n) + " clock " + (n == 1 ? "pin gets its" : "pins get their") +
                        " clock over ordinary wires, not a clock network (" + TextPieces::join(tiles, ", ") +
                        (n > 4 ? ", …" : "") + "; " + (rows.size() == 1 ? "clock region row " : "clock region rows ") +
                        TextPieces::join(rowTexts, ", ") +
                        "). nextpnr-xilinx placed that logic out of its clock buffer's reach — a BUFR reaches only "
                        "its own clock region — or the clock comes from logic; the timing report doesn't hold for "
                        "these flip-flops (up to 8 per pin).";
  return BuildDiagnostic{BuildDiagnostic::Severity::warning, std::move(message), std::nullopt, std::nullopt,
                         std::nullopt, std::string(tool), BuildDiagnostic::Code::clockOverDataWires};
}

}  // namespace quarnel
