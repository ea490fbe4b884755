/*
 * Edits FASM as a list of lines: some are rewritten, some dropped and some appended, and each kind
 * of change is counted in Result. The other functions prepare apply's inputs from the segbits
 * database, the netlist and the constraints. Inside apply the rewriting steps come first, because
 * the later ones hold views into the lines, which must not change from then on. The counts decide
 * whether the caller writes anything and what summary says.
 */
#include "flow/OpenXC7Repair.hpp"

#include "flow/TextPieces.hpp"
#include "support/Json.hpp"
#include "support/Regex.hpp"
#include "support/TextCompare.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quarnel {
namespace {

constexpr std::string_view hpPrefix = "RIOB18_";
// repairLVCMOS18 removes the two old features of a pad and puts the two new ones in their place.
// The names must match the FASM text to the letter, since whole lines are compared.
constexpr std::string_view oldIn = ".LVCMOS12_LVCMOS15.IN";
constexpr std::string_view oldInOnly = ".LVCMOS12_LVCMOS15_SSTL12_SSTL135_SSTL15.IN_ONLY";
constexpr std::string_view newIn = ".LVCMOS12_LVCMOS15_LVCMOS18.IN";
constexpr std::string_view newInOnly = ".LVCMOS12_LVCMOS15_LVCMOS18_SSTL12_SSTL135_SSTL15.IN_ONLY";
constexpr std::string_view noPullSuffix = ".PULLTYPE.NONE";
constexpr std::string_view pulldownSuffix = ".PULLTYPE.PULLDOWN";

// Rewrites the width along with the bits: the value "0101" gives "[3:0] = 4'b0101", whatever range
// stood there. `value` must not be empty, or size() - 1 would wrap around. A line that already
// holds the value isn't counted, so repairing a repaired text finds nothing here.
std::int64_t repairQPLL(std::vector<std::string>& lines, const std::string& value) {
  static const Regex pattern(R"((\S+\.GTXE2_COMMON\.QPLL_CFG)\[\d+:0\] = \d+'b[01]+)");
  std::int64_t count = 0;
  for (auto& line : lines) {
    auto match = pattern.matchWhole(line);
    if (!match) continue;
    auto repaired = fmt::format("{}[{}:0] = {}'b{}", *match->group(1), value.size() - 1, value.size(), value);
    if (repaired == line) continue;
    line = std::move(repaired);
    ++count;
  }
  return count;
}

/// The lines that begin with `prefix`; the features a repair adds begin
/// with their tile's prefix, so only those lines can already hold them.
std::set<std::string_view> linesStartingWith(const std::vector<std::string>& lines, std::string_view prefix) {
  // The views point into `lines`, so the set is valid only while those strings stay unchanged and
  // in place.
  std::set<std::string_view> found;
  for (const auto& line : lines)
    if (line.starts_with(prefix)) found.insert(line);
  return found;
}

constexpr std::string_view ioiPrefix = "RIOI_";

// Derives one feature for each output-enable path in use: "RIOI_X1Y20.IOI_OLOGIC0_T1." at the
// start of a line calls for "RIOI_X1Y20.OLOGIC_Y0.ZINV_T1". Several lines of one OLOGIC give it
// once, and the set also fixes the order of the additions.
std::vector<std::string> inversionBits(const std::vector<std::string>& lines) {
  static const Regex pattern(R"(^(RIOI_X\d+Y\d+)\.IOI_OLOGIC([01])_T1\.)");
  const auto present = linesStartingWith(lines, ioiPrefix);
  std::set<std::string> features;
  for (const auto& line : present)
    if (auto match = pattern.search(line))
      features.insert(std::string(*match->group(1)) + ".OLOGIC_Y" + std::string(*match->group(2)) + ".ZINV_T1");
  std::vector<std::string> added;
  // A feature the text already has is left out, so a second run adds none.
  for (const auto& f : features)
    if (!present.contains(f)) added.push_back(f);
  return added;
}

/// Sets the pads' input features to their LVCMOS18 variants; returns the
/// number of pads and appends the features to add.
std::int64_t repairLVCMOS18(std::vector<std::string>& lines, std::vector<std::string>& additions) {
  std::set<std::string> pads;
  for (const auto& line : lines) {
    if (!line.starts_with(hpPrefix) || !line.ends_with(".IN_ONLY")) continue;
    auto parts = TextPieces::all(line, '.');
    if (parts.size() <= 2) continue;
    // Cutting the last two pieces leaves the pad: "RIOB18_X1Y20.IOB_Y0.LVCMOS12_LVCMOS15.IN_ONLY"
    // becomes "RIOB18_X1Y20.IOB_Y0". Lines with two pieces or fewer would leave nothing and are
    // skipped above.
    parts.resize(parts.size() - 2);
    pads.insert(TextPieces::join(parts, "."));
  }
  std::set<std::string> old;
  for (const auto& pad : pads) old.insert(pad + std::string(oldIn)), old.insert(pad + std::string(oldInOnly));
  std::erase_if(lines, [&](const std::string& l) { return old.contains(l); });
  // This must follow the erase, which moves strings within the vector and would leave earlier
  // views pointing at the wrong text.
  const auto present = linesStartingWith(lines, hpPrefix);
  for (const auto& pad : pads)
    for (auto suffix : {newIn, newInOnly})
      if (auto feature = pad + std::string(suffix); !present.contains(feature)) additions.push_back(feature);
  return static_cast<std::int64_t>(pads.size());
}

}  // namespace

std::set<std::string> OpenXC7Repair::segbitsKeys(std::string_view segbits) {
  std::set<std::string> keys;
  for (const auto& raw : TextPieces::all(segbits, '\n')) {
    std::string_view line = raw;
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) continue;
    // Only the first word of a line is the key; the bits after it are ignored. When no space
    // follows, find returns npos and substr clamps the oversized count to the end of the line.
    auto word = line.substr(start, line.find(' ', start) - start);
    keys.emplace(word);
  }
  return keys;
}

// Checks the shape at every level, so malformed JSON or an unexpected structure gives fewer values
// or an empty set, not an exception.
std::set<std::string> OpenXC7Repair::qpllConfigs(std::string_view netlistJson) {
  std::set<std::string> values;
  auto json = parseJson(netlistJson);
  if (!json || !json->is_object()) return values;
  auto modules = json->find("modules");
  if (modules == json->end() || !modules->is_object()) return values;
  for (const auto& module : *modules) {
    if (!module.is_object()) continue;
    auto cells = module.find("cells");
    if (cells == module.end() || !cells->is_object()) continue;
    for (const auto& cell : *cells) {
      // A cell without a type compares as JSON null and is passed over.
      if (!cell.is_object() || cell.value("type", Json()) != "GTXE2_COMMON") continue;
      auto parameters = cell.find("parameters");
      if (parameters == cell.end() || !parameters->is_object()) continue;
      auto qpll = parameters->find("QPLL_CFG");
      if (qpll == parameters->end() || !qpll->is_string()) continue;
      const auto& value = qpll->get_ref<const std::string&>();
      // Only pure binary strings count, because the value is written behind 'b in the FASM as it
      // stands.
      if (!value.empty() && value.find_first_not_of("01") == std::string::npos) values.insert(value);
    }
  }
  return values;
}

std::optional<std::string> OpenXC7Repair::inputStandard(const std::vector<std::string>& constraintTexts) {
  // Matches LVCMOS12, LVCMOS15 and LVCMOS18 in any letter case, with or without an opening brace.
  // LVCMOS33 isn't matched, so LVCMOS18 beside LVCMOS33 still gives "LVCMOS18", while LVCMOS18
  // beside LVCMOS15 gives nothing.
  static const Regex pattern(R"((?i)IOSTANDARD\s+\{?\s*(LVCMOS1[258])\b)");
  std::set<std::string> standards;
  for (const auto& text : constraintTexts)
    for (const auto& match : pattern.searchAll(text)) standards.insert(asciiUpper(*match.group(1)));
  if (standards == std::set<std::string>{"LVCMOS18"}) return "LVCMOS18";
  return std::nullopt;
}

OpenXC7Repair::Result OpenXC7Repair::apply(std::string_view fasm, const std::optional<std::set<std::string>>& segbitsKeys,
                                           const std::optional<std::string>& inputStandard,
                                           const std::optional<std::string>& qpllValue) {
  Result result;
  auto lines = TextPieces::all(fasm, '\n');
  // A final newline leaves an empty last piece, which would otherwise come out as a blank line.
  if (lines.back().empty()) lines.pop_back();
  if (qpllValue && !qpllValue->empty() && !lines.empty()) result.qpllLines = repairQPLL(lines, *qpllValue);

  auto additions = inversionBits(lines);
  // Counted before repairLVCMOS18 appends its own features to the same list.
  result.inversionBitsAdded = static_cast<std::int64_t>(additions.size());
  if (inputStandard == "LVCMOS18") result.lvcmos18Pads = repairLVCMOS18(lines, additions);

  // Collected over all lines before any is dropped, since the NONE line of a pad may come after
  // its PULLDOWN line. With both "X.PULLTYPE.NONE" and "X.PULLTYPE.PULLDOWN" present, the pulldown
  // goes.
  std::set<std::string_view> noPull;
  for (const std::string_view line : lines)
    if (line.ends_with(noPullSuffix)) noPull.insert(line.substr(0, line.size() - noPullSuffix.size()));
  // Views into `lines` and `additions`, which outlive the text made from them.
  std::vector<std::string_view> kept;
  kept.reserve(lines.size() + additions.size());
  for (const auto& line : lines) {
    if (line.ends_with(pulldownSuffix) &&
        noPull.contains(std::string_view(line).substr(0, line.size() - pulldownSuffix.size()))) {
      ++result.pulldownsDropped;
      continue;
    }
    if (segbitsKeys && line.starts_with(hpPrefix) && line.find(".DRIVE.") != std::string::npos) {
      auto dot = line.find('.');
      // The database names a tile type without its position, so "RIOB18_X1Y20.IOB_Y0.A.DRIVE.B" is
      // looked up as "RIOB18.IOB_Y0.A.DRIVE.B". The dot is sure to be found, as the line contains
      // ".DRIVE.".
      if (!segbitsKeys->contains("RIOB18" + line.substr(dot))) {
        ++result.driveKeysDropped;
        continue;
      }
    }
    kept.push_back(line);
  }
  kept.insert(kept.end(), additions.begin(), additions.end());
  std::size_t size = 0;
  for (const auto& line : kept) size += line.size() + 1;
  result.text.reserve(size);
  for (const auto& line : kept) result.text.append(line).push_back('\n');
  // Text without any lines comes out as a single newline, not as an empty string.
  if (kept.empty()) result.text = "\n";
  return result;
}

std::string OpenXC7Repair::Result::summary() const {
  std::vector<std::string> clauses;
  // One nonzero count brings in the whole HP clause with all four numbers, zeros included. With no
  // changes at all only the opening words would remain, so callers test changes() first.
  if (pulldownsDropped + driveKeysDropped + inversionBitsAdded + lvcmos18Pads > 0)
    clauses.push_back(fmt::format(
        "for the HP banks: {} conflicting pulldown(s) and {} unknown drive key(s) dropped, {} output-enable "
        "inversion bit(s) added, {} LVCMOS18 input pad(s) set",
        pulldownsDropped, driveKeysDropped, inversionBitsAdded, lvcmos18Pads));
  if (qpllLines > 0) clauses.push_back(fmt::format("{} transceiver QPLL_CFG line(s) set to the design's value", qpllLines));
  std::string text = "Quarnel repaired openXC7's FASM ";
  for (std::size_t i = 0; i < clauses.size(); ++i) text += (i ? "; " : "") + clauses[i];
  return text;
}

}  // namespace quarnel
