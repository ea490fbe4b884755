/*
 * Turns typed text and Verilog source into default values, pairs chosen inputs with design
 * signals, and words the message of each issue. A typed default goes from checkDefault to
 * parseValue, which handles prefixed numbers itself and passes the rest to findSignal as a made-up
 * assignment, so typed and declared values follow the same literal rules. Both routes end in
 * parseIn, which takes a number whole or not at all. The JSON functions at the end load and save
 * the settings.
 */
#include "instruments/VirtualInputSettings.hpp"

#include "support/Failure.hpp"
#include "support/QuotedName.hpp"
#include "support/Regex.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace quarnel {
namespace {

using VirtualInputSettingsIssue = VirtualInputSettings::Issue;


// Unsigned parse that must use up the whole text: "12" in base 2 stops at the 2 and gives none, as
// does a value above 64 bits.
std::optional<std::uint64_t> parseIn(std::string_view digits, int base) {
  // std::from_chars doesn't accept a leading plus sign, so it is dropped first.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Verilog allows _ between digits, but std::from_chars would stop at it, so 1_000 has to become
// 1000 first.
std::string withoutUnderscores(std::string_view text) {
  std::string plain;
  for (const char c : text)
    if (c != '_') plain += c;
  return plain;
}

// The result is a view into the caller's text and is valid only as long as that text. The casts to
// unsigned char matter because std::isspace is undefined for negative char values.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string VirtualInputSettingsIssue::UnknownSignal::message() const { return quotedName(path) + " isn't a signal of the design."; }
std::string VirtualInputSettingsIssue::MemorySignal::message() const { return quotedName(path) + " is a memory, which can't be driven."; }
std::string VirtualInputSettingsIssue::UnknownWidth::message() const { return "The width of " + quotedName(path) + " can't be worked out."; }
std::string VirtualInputSettingsIssue::TopLevelPort::message() const { return quotedName(path) + " is a pin of the top module; drive a signal inside the design instead."; }
std::string VirtualInputSettingsIssue::Duplicate::message() const { return quotedName(path) + " is chosen twice."; }
// Both numbers come from the issue itself, so the text follows whatever limit was stored when the
// issue was raised.
std::string VirtualInputSettingsIssue::InputTooWide::message() const { return quotedName(path) + " has " + std::to_string(bits) + " bits; one input may have at most " + std::to_string(max) + "."; }
std::string VirtualInputSettingsIssue::TooManyBits::message() const { return "The inputs have " + std::to_string(total) + " bits together; at most " + std::to_string(max) + " fit."; }
std::string VirtualInputSettingsIssue::DefaultTooWide::message() const { return "The default of " + quotedName(path) + " doesn't fit its " + std::to_string(bits) + " bits."; }
std::string VirtualInputSettingsIssue::UnknownClock::message() const { return quotedName(clock) + " isn't an input of the top module."; }
std::string VirtualInputSettingsIssue::NotAvailable::message() const { return "Quarnel can't reach the JTAG of this family (" + family + ") for Virtual Inputs yet: so far AMD 7-series built with openXC7."; }
std::string VirtualInputSettingsIssue::VendorToolFamily::message() const { return "Projects built with Vivado or Quartus can't have Virtual Inputs yet: build the part with openXC7 (Project Settings ▸ General ▸ Build With)."; }
std::string VirtualInputSettingsIssue::NoInputs::message() const { return "No signal is chosen."; }
std::string VirtualInputSettingsIssue::NoClock::message() const { return "The top module has no clock input named “clk”: choose the clock the inputs change on."; }
std::string VirtualInputSettingsIssue::UnsafeName::message() const { return quotedName(name) + " can't be handed to Yosys: a signal path is names of letters, digits, _ and $ joined by \".\", each optionally followed by indexes such as [1]."; }

std::string VirtualInputSettings::Issue::message() const { return messageOf(value); }

// Collects the signals below the top module once and looks up each input's path in that one list.
// The pairs keep the order of the inputs, including repeated paths and paths that name no signal,
// so a pair's position matches its input's.
std::vector<VirtualInputSettings::SignalPair> VirtualInputSettings::signalIndex(const ModuleIndex& index,
                                                                               const std::string& top,
                                                                               const std::vector<Input>& inputs) {
  const auto signals = ModuleIndex::collectSignals(top, "", 0, {}, ModuleIndex::signalDepthLimit,
                                                   index.declarationsByModule());
  std::vector<SignalPair> pairs;
  for (const auto& input : inputs) pairs.push_back({input, ModuleIndex::findSignal(input.path, signals)});
  return pairs;
}

// Searches for the name, an equals sign, a literal and then one of ; , or ). Groups 2 and 3 hold
// the base letter and digits of a based literal, group 4 a plain decimal. For "q = 8'hFF;" they
// are h and FF, which gives 255. The name is escaped because $ and [ have a meaning in a regex.
std::optional<std::uint64_t> VirtualInputSettings::findSignal(std::string_view text, std::string_view name) {
  const auto regex = Regex::make("\\b" + Regex::escape(name) +
                                 R"(\s*=\s*(?:(\d+)?\s*'\s*[sS]?([bBoOdDhH])\s*([0-9a-fA-F_]+)|(\d[\d_]*))\s*[;,)])");
  if (!regex) return std::nullopt;
  const auto match = regex->search(text);
  if (!match) return std::nullopt;
  // Without group 4 the based alternative must have matched, so groups 2 and 3 can be dereferenced
  // below.
  if (const auto decimal = match->group(4)) return parseIn(withoutUnderscores(*decimal), 10);
  int base = 10;
  switch (std::tolower(static_cast<unsigned char>(match->group(2)->front()))) {
    case 'b': base = 2; break;
    case 'o': base = 8; break;
    case 'h': base = 16; break;
    // The only letter left is d, which keeps base 10.
    default: break;
  }
  const auto digits = withoutUnderscores(*match->group(3));
  if (digits.empty()) return std::nullopt;
  // The pattern accepts hex digits after every base letter, so it is the parse that turns down a
  // literal such as 'b12.
  return parseIn(digits, base);
}

std::optional<std::uint64_t> VirtualInputSettings::parseValue(std::string_view text) {
  // Kept in a local string because the view passed on in the prefix case points into it.
  const auto plain = withoutUnderscores(trimmed(text));
  if (plain.empty()) return std::nullopt;
  if (plain.size() >= 2 && plain[0] == '0') {
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(plain[1])));
    // Base 0 means no prefix: "0b101" is read here as 5, while "007" goes on to the literal rules
    // below and gives 7.
    const int base = letter == 'x' ? 16 : letter == 'b' ? 2 : letter == 'o' ? 8 : 0;
    if (base != 0) return parseIn(std::string_view(plain).substr(2), base);
  }
  // The text is wrapped as an assignment to v, which supplies the name and the closing semicolon
  // the pattern needs.
  return findSignal("v = " + plain + ";", "v");
}

// Blank text counts as no value rather than an error. Without a known width just the 64-bit limit
// of the parse applies, and a number beyond that limit is reported as notANumber, not tooWide.
VirtualInputSettings::DefaultCheck VirtualInputSettings::checkDefault(std::string_view text,
                                                                      std::optional<std::int64_t> width) {
  text = trimmed(text);
  if (text.empty()) return {};
  const auto value = parseValue(text);
  if (!value) return {DefaultCheck::Kind::notANumber, 0, 0};
  // A value fits if nothing is left after shifting out its width: for width 3, 7 >> 3 is 0 and
  // fits, 9 >> 3 is 1 and doesn't. Widths of 64 and more skip the shift, which would be undefined,
  // and any parsed value fits them.
  if (width && *width >= 0 && *width < 64 && (*value >> *width) != 0) return {DefaultCheck::Kind::tooWide, 0, *width};
  return {DefaultCheck::Kind::value, *value, 0};
}

bool containsVirtualInput(const std::vector<VirtualInputSettings::Input>& inputs, std::string_view path) {
  return std::any_of(inputs.begin(), inputs.end(), [&](const auto& input) { return input.path == path; });
}

void removeVirtualInput(std::vector<VirtualInputSettings::Input>& inputs, std::string_view path) {
  // Removes every entry with this path, so duplicates go together; an unknown path changes
  // nothing.
  std::erase_if(inputs, [&](const auto& input) { return input.path == path; });
}

void readJson(JsonIn& in, VirtualInputSettings::Input& input) {
  in.required("path", input.path);
  in.optional("defaultValue", input.defaultValue);
}

void writeJson(JsonOut& out, const VirtualInputSettings::Input& input) {
  out.put("path", input.path);
  out.put("defaultValue", input.defaultValue);
}

void readJson(JsonIn& in, VirtualInputSettings& settings) {
  in.fallback("enabled", settings.enabled);
  in.fallback("inputs", settings.inputs);
  in.optional("clock", settings.clock);
}

void writeJson(JsonOut& out, const VirtualInputSettings& settings) {
  out.put("enabled", settings.enabled);
  out.put("inputs", settings.inputs);
  out.put("clock", settings.clock);
}

}  // namespace quarnel
