/*
 * Parses constraint texts, merges their assignments and guesses the chip, then fills a board draft
 * with clock and signal rows. The chip is settled before the rows: the joined text gives a family,
 * and the family, text, pins and board name together give the device target. Stronger evidence is
 * tried first, so a part number in the text beats a pin fit, and a family's first device is the
 * last resort. Nothing here fails on odd input; parse problems and names without a pin travel back
 * in the result beside the draft.
 */
#include "boards/BoardImport.hpp"

#include "devices/DeviceDatabase.hpp"
#include "devices/PackagePins.hpp"
#include "support/Regex.hpp"
#include "support/SearchText.hpp"
#include "support/TextCompare.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <set>

namespace quarnel {

namespace {

// Must match the whole lower-cased name: "clk", "clk_25mhz", "osc_in" and "sys_clk" count as
// clocks, "clk_out" and "sysclk" do not.
const Regex& clockName() {
  static const Regex regex(R"((clk|clock|osc)(_?[0-9]+(m|mhz)?|_?in|_?p)?|[a-z0-9_]*_(clk|clock))");
  return regex;
}

std::optional<std::string> firstGroup(const char* pattern, std::string_view text) {
  const Regex regex(pattern);
  const auto match = regex.search(text);
  if (!match || !match->group(1)) return std::nullopt;
  return std::string(*match->group(1));
}

// The part of a signal name before its first "[", or the name itself.
std::string baseName(std::string_view name) {
  std::size_t start = 0;
  // Steps over leading brackets until a non-empty piece is found: "led[3]" gives "led" and "[3]"
  // gives "3]". A name of brackets alone, or an empty one, comes back unchanged.
  while (start < name.size()) {
    const auto end = std::min(name.find('[', start), name.size());
    if (end > start) return std::string(name.substr(start, end - start));
    start = end + 1;
  }
  return std::string(name);
}

bool startsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  return std::ranges::any_of(prefixes, [&](std::string_view prefix) { return text.starts_with(prefix); });
}

// The sign test covers the -1 that containsWord uses for "no neighbour" and the negative value the
// ICU macros give for ill-formed UTF-8; both count as a word boundary.
bool isLetterOrNumber(UChar32 c) { return c >= 0 && u_isalnum(c); }

std::string quartusFamily(std::string_view text, const DeviceDatabase& database) {
  std::vector<const FamilyDescriptor*> quartus;
  for (const auto& family : database.families)
    if (family.flow == BuildFlow::quartus) quartus.push_back(&family);
  // A FAMILY name that no Quartus descriptor carries does not end the search; it falls through to
  // the part number and then to the default.
  if (const auto named = firstGroup(R"re((?im)^\s*set_global_assignment\s+-name\s+FAMILY\s+"?([^"\n]+?)"?\s*$)re", text))
    for (const auto* family : quartus)
      if (family->quartusFamily && foldedForSearch(*family->quartusFamily) == foldedForSearch(*named))
        return family->id;
  if (const auto part = BoardImport::partNumber(text))
    for (const auto& device : database.devices)
      if (std::ranges::any_of(quartus, [&](const auto* f) { return f->id == device.family; }) &&
          part->starts_with(asciiUpper(device.id)))
        return device.family;
  return "max10";
}

}  // namespace

bool BoardImport::isClockLike(std::string_view name) { return clockName().matchWhole(asciiLower(name)).has_value(); }

BoardImport::Result BoardImport::classifySignals(const std::vector<std::string>& texts, ConstraintFormat format,
                                                 const std::string& name, const DeviceDatabase& database) {
  Result result;
  std::vector<ConstraintReader::Assignment> kept;
  std::set<std::string> names;
  std::string joined;
  for (const auto& text : texts) {
    auto parsed = ConstraintReader::parse(text, format);
    // The set's insert reports whether the name is new, so a later assignment of the same name is
    // dropped here, while its file's parse problems are still kept below.
    for (auto& assignment : parsed.assignments)
      if (names.insert(assignment.name).second) kept.push_back(std::move(assignment));
    std::ranges::move(parsed.problems, std::back_inserter(result.problems));
    // The line break between texts matters: the part and family patterns are anchored to lines,
    // and without it a file lacking a final newline would run into the first line of the next.
    joined += (&text == &texts.front() ? "" : "\n") + text;
  }
  const auto family = familyFor(format, joined, database);
  std::set<std::string> pins;
  for (const auto& assignment : kept)
    if (assignment.pin) pins.insert(*assignment.pin);
  // This replaces the whole draft, so it has to come before the name is set and before any row is
  // added.
  result.draft = BoardDraft::initEmpty(fromProject(joined, family, database, pins, name));
  result.draft.name = name;
  for (auto& assignment : kept) {
    if (!assignment.pin) {
      result.withoutPin.push_back(assignment.name);
      continue;
    }
    // An empty attribute map is stored as none rather than as an empty map. Only one of the two
    // branches below takes the value, so moving it is fine in both.
    std::optional<std::map<std::string, std::string>> attributes;
    if (!assignment.attributes.empty()) attributes = std::move(assignment.attributes);
    // Either sign is enough: a stated frequency makes a clock of any name. A clock known by its
    // name alone gets 0 MHz, which BoardIssue::of reports until the user fills it in.
    if (assignment.frequencyMHz || isClockLike(assignment.name)) {
      result.draft.clocks.push_back({.clock = {.name = assignment.name,
                                               .pin = *assignment.pin,
                                               .frequencyMHz = assignment.frequencyMHz.value_or(0),
                                               .ioStandard = assignment.ioStandard,
                                               .attributes = std::move(attributes)}});
      continue;
    }
    // The bit index is cut off before the suffix test, so "cs_n[1]" is active low like "cs_n".
    // Other names leave the flag unset instead of storing false.
    const auto base = asciiLower(baseName(assignment.name));
    result.draft.signals.push_back(
        {.signal = {.name = assignment.name,
                    .pin = *assignment.pin,
                    .group = groupFor(assignment.name, assignment.section),
                    .label = assignment.label,
                    .activeLow = base.ends_with("_n") || base.ends_with("_b") ? std::optional(true) : std::nullopt,
                    .ioStandard = assignment.ioStandard,
                    .pull = assignment.pull,
                    .drive = assignment.drive,
                    .attributes = std::move(attributes)}});
  }
  return result;
}

std::string BoardImport::familyFor(ConstraintFormat format, std::string_view text, const DeviceDatabase& database) {
  switch (format) {
    case ConstraintFormat::pcf: return "ice40";
    // Both families share this format, so only a MachXO2 part number in the text tells them apart.
    case ConstraintFormat::lpf: return machXO2Part(text) ? "machxo2" : "ecp5";
    case ConstraintFormat::cst: return "gowin";
    case ConstraintFormat::ccf: return "gatemate";
    case ConstraintFormat::xdc: return "xilinx7";
    case ConstraintFormat::qsf: return quartusFamily(text, database);
  }
  return "ice40";
}

DeviceTarget BoardImport::fromProject(std::string_view text, const std::string& family,
                                      const DeviceDatabase& database, const std::set<std::string>& pins,
                                      std::string_view name) {
  std::vector<const DeviceEntry*> devices;
  for (const auto& device : database.devices)
    if (device.family == family) devices.push_back(&device);
  const auto resolved = [&](DeviceTarget target) { return database.resolveTarget(target); };

  const auto* descriptor = database.familyWithID(family);
  // Splits the part from left to right. With device id "10m08sa", package "e144" and speed "c8g",
  // the part "10M08SAE144C8G" leaves "E144C8G" and then "C8G". The first device and the first
  // package in database order that fit as prefixes win. An unknown package or speed stays unset,
  // and the device is still returned.
  if (descriptor && descriptor->flow == BuildFlow::quartus)
    if (const auto part = partNumber(text))
      for (const auto* device : devices) {
        const auto id = asciiUpper(device->id);
        if (!part->starts_with(id)) continue;
        const auto rest = part->substr(id.size());
        DeviceTarget target{family, device->id, std::nullopt, std::nullopt};
        for (const auto& package : device->packages)
          if (rest.starts_with(asciiUpper(package))) {
            target.package = package;
            const auto speedText = rest.substr(package.size());
            for (const auto& speed : device->speedGrades)
              if (asciiUpper(speed) == speedText) {
                target.speed = speed;
                break;
              }
            break;
          }
        return resolved(target);
      }
  // The device id must equal the part's upper-cased device text exactly; otherwise the search goes
  // on with names and pins.
  if (family == "machxo2")
    if (const auto part = machXO2Part(text))
      for (const auto* device : devices)
        if (device->id == part->device) return resolved({family, device->id, part->package, part->speed});

  const auto& table = PackagePins::shared();
  // Without a pin table there are no fits, and the choice rests on names and the database order.
  const auto fits = table ? PackagePins::targetsWithPins(pins, family, database, *table) : std::vector<DeviceTarget>{};
  // A copy is sorted because the last fallback needs the family's first device in database order.
  // Longer ids come first so that an id which merely begins another one can't win the file name's
  // prefix test.
  auto byLength = devices;
  std::ranges::stable_sort(byLength, [](const auto* a, const auto* b) { return a->id.size() > b->id.size(); });
  // A device the text names, or that begins the file's name ("hx8kdemo"),
  // on the package its pins fit.
  for (const auto* device : byLength)
    if (containsWord(text, device->id) || asciiLower(name).starts_with(asciiLower(device->id))) {
      // A named device is kept even when no package of it holds the pins; its package and speed
      // are then left for resolveTarget.
      const auto fit = std::ranges::find(fits, device->id, &DeviceTarget::device);
      return fit != fits.end() ? *fit : resolved({family, device->id, std::nullopt, std::nullopt});
    }
  if (!fits.empty()) return fits.front();
  return resolved({family, devices.empty() ? std::string() : devices.front()->id, std::nullopt, std::nullopt});
}

std::optional<std::string> BoardImport::partNumber(std::string_view text) {
  auto part = firstGroup(R"re((?im)^\s*set_global_assignment\s+-name\s+DEVICE\s+"?([A-Za-z0-9]+)"?\s*$)re", text);
  if (!part) part = firstGroup(R"((?im)^\s*#\s*Part:\s*([A-Za-z0-9]+)\s*$)", text);
  if (!part) return std::nullopt;
  return asciiUpper(*part);
}

std::optional<BoardImport::MachXO2Part> BoardImport::machXO2Part(std::string_view text) {
  static const Regex regex(R"((?i)LCMXO2-(\d+[A-Z]+)-(\d)([A-Z]+\d+)[CI]\b)");
  const auto match = regex.search(text);
  if (!match) return std::nullopt;
  return MachXO2Part{asciiUpper(*match->group(1)), std::string(*match->group(2)), asciiUpper(*match->group(3))};
}

bool BoardImport::containsWord(std::string_view text, std::string_view word) {
  const auto haystack = foldedForSearch(text);
  const auto needle = foldedForSearch(word);
  // An empty word would be found at every position without moving the loop on, so it is turned
  // away first.
  if (needle.empty()) return false;
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + needle.size())) {
    UChar32 before = -1;
    UChar32 after = -1;
    // Whole code points are decoded on both sides, so an accented letter also blocks a match.
    // "hx8k" is found in "my_hx8k-demo", since "_" and "-" are neither letters nor numbers, but
    // not in "ihx8k".
    if (at > 0) {
      int32_t i = int32_t(at);
      U8_PREV(reinterpret_cast<const uint8_t*>(haystack.data()), 0, i, before);
    }
    if (const auto end = at + needle.size(); end < haystack.size()) {
      int32_t i = int32_t(end);
      U8_NEXT(reinterpret_cast<const uint8_t*>(haystack.data()), i, int32_t(haystack.size()), after);
    }
    if (!isLetterOrNumber(before) && !isLetterOrNumber(after)) return true;
  }
  return false;
}

std::optional<std::string> BoardImport::groupFor(std::string_view name, const std::optional<std::string>& section) {
  const auto base = baseName(asciiLower(name));
  const auto fromSection = section ? sectionGroup(*section) : std::nullopt;
  // LED, button and UART names outrank the section heading, while switches prefer it: "sw[0]"
  // under "DIP switches" joins that group and is a button only without a usable heading. Serial
  // names must match whole, so "rx_data" falls back to its section.
  if (base.starts_with("led")) return "LEDs";
  if (startsWithAny(base, {"btn", "key", "button"})) return "Buttons";
  if (startsWithAny(base, {"sw", "switch"})) return fromSection ? fromSection : std::optional<std::string>("Buttons");
  constexpr std::array<std::string_view, 6> serialNames{"rx", "tx", "ser_tx", "ser_rx", "serial_tx", "serial_rx"};
  if (base.starts_with("uart") || std::ranges::find(serialNames, base) != serialNames.end()) return "UART";
  return fromSection;
}

std::optional<std::string> BoardImport::sectionGroup(const std::string& section) {
  if (section.find(':') != std::string::npos) return std::nullopt;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < section.size(); ++i)
    if ((static_cast<unsigned char>(section[i]) & 0xC0) != 0x80) ++characters;
  if (characters > 40) return std::nullopt;
  std::size_t words = 0;
  bool inWord = false;
  for (const char c : section) {
    const bool blank = c == ' ' || c == '\t';
    if (!blank && !inWord) ++words;
    inWord = !blank;
  }
  if (words > 5) return std::nullopt;
  return section;
}

}  // namespace quarnel
