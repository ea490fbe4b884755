/*
 * Decodes and encodes board files, and refuses those whose ids, names, pins or settings could
 * break a build script. load looks at the schema number, then decodes through readJson, then calls
 * unsafeTextProblem, so a board it returns has passed these rules. A definition filled in by other
 * code hasn't been checked until unsafeTextProblem is called on it. The checks stop at the first
 * problem, whose text becomes the reason of the load error.
 */
#include "boards/BoardDefinition.hpp"

#include "support/Failure.hpp"
#include "support/Regex.hpp"
#include "support/SafeNames.hpp"

#include <fmt/format.h>

namespace quarnel {

namespace {

// Board texts are written into constraint files that Vivado and Quartus run
// as Tcl, and into the command lines of build scripts. These rules keep every
// such text inside one word however the writer quotes it: no blanks, quotes,
// braces, semicolons, backslashes or command substitution, and no leading "-"
// that a tool could take for an option.
const char* const idCharacters = "ASCII letters, digits, \".\", \"_\" and \"-\" (not first)";
// These texts tell the user in words what the patterns below accept, so a pattern and its text
// have to change together.
const char* const nameCharacters =
    "ASCII letters, digits, \"_\", \"$\", \".\" and \"-\" (not first), and decimal indexes in square brackets";
const char* const pinCharacters = "ASCII letters, digits, \"_\", \".\" and \"-\" (not first)";
const char* const valueCharacters = "ASCII letters, digits, \"_\", \".\", \"+\", \",\", \":\", \"/\" and \"-\" (not first)";

// Empty text passes, because the whole group is optional. "a-b" passes and "-b" doesn't, as the
// first character has a narrower set. The pattern is static, so it is built once, on the first
// call.
bool isSafeID(std::string_view text) {
  static const Regex rule("(?:[A-Za-z0-9._][A-Za-z0-9._-]*)?");
  return rule.matchWhole(text).has_value();
}

// Tcl runs bracketed text as a command, so brackets may hold only digits and must come last:
// "led[3]" and "bus[1][0]" pass, "led[i]" and "led[3]x" don't.
bool isSafeName(std::string_view text) {
  static const Regex rule("(?:[A-Za-z0-9_$.][A-Za-z0-9_$.-]*)?(?:\\[[0-9]+\\])*");
  return rule.matchWhole(text).has_value();
}

// Blanks around a pin are allowed: the checks trim them and report the pin.
bool isSafePin(std::string_view text) {
  // Blanks may stand only at the ends: " H16 " passes and "H 16" doesn't. "$" is allowed in names
  // but not here.
  static const Regex rule("[ \\t]*([A-Za-z0-9_.][A-Za-z0-9_.-]*)?[ \\t]*");
  return rule.matchWhole(text).has_value();
}

// Wider than the id rule, with "+", ",", ":" and "/" allowed, but blanks and brackets are still
// refused.
bool isSafeValue(std::string_view text) {
  static const Regex rule("(?:[A-Za-z0-9_.+,:/][A-Za-z0-9_.+,:/-]*)?");
  return rule.matchWhole(text).has_value();
}

std::string refusal(std::string_view what, std::string_view text, std::string_view allowed) {
  return fmt::format(
      "The board's {} \u201c{}\u201d can't be used: it may hold only {}, because board texts are written into "
      "Tcl and shell build scripts.",
      what, text, allowed);
}

std::optional<std::string> unsafeSettings(std::string_view owner, const std::optional<std::string>& ioStandard,
                                          const std::optional<std::map<std::string, std::string>>& attributes) {
  if (ioStandard && !isSafeValue(*ioStandard))
    return refusal(fmt::format("I/O standard of {}", owner), *ioStandard, valueCharacters);
  if (attributes)
    for (const auto& [key, value] : *attributes) {
      // An attribute's value may be empty but its name may not. The map is sorted by key, so with
      // several bad entries the same one is reported each time.
      if (!isSafeValue(key) || key.empty())
        return refusal(fmt::format("attribute name of {}", owner), key, valueCharacters);
      if (!isSafeValue(value)) return refusal(fmt::format("attribute {} of {}", key, owner), value, valueCharacters);
    }
  return std::nullopt;
}

}  // namespace

std::string BoardDefinition::LoadError::Invalid::message() const {
  return fmt::format("The board file can't be read: {}", reason);
}
std::string BoardDefinition::LoadError::UnsupportedSchema::message() const {
  return fmt::format("The board file has schema {}, newer than this version of Quarnel reads.", schema);
}
std::string BoardDefinition::LoadError::message() const { return messageOf(value); }

std::string BoardDefinition::LoadError::text() const {
  // Each alternative of the variant needs its own lambda here, or the visit doesn't compile.
  return std::visit(Overloaded{
                        [](const Invalid& c) { return caseText("invalid", c.reason); },
                        [](const UnsupportedSchema& c) { return caseText("unsupportedSchema", c.schema); },
                    },
                    value);
}

std::expected<BoardDefinition, BoardDefinition::LoadError> BoardDefinition::load(std::string_view bytes) {
  // Comes before decoding because a newer file may have another shape, which would be reported as
  // invalid instead of too new. If the probe finds no schema, decoding goes ahead and readJson
  // asks for the key.
  if (const auto schema = probeSchemaText(bytes); schema && *schema >= 2)
    return std::unexpected(LoadError{LoadError::UnsupportedSchema{*schema}});
  auto board = decodeJsonText<BoardDefinition>(bytes);
  if (!board) return std::unexpected(LoadError{LoadError::Invalid{board.error().description()}});
  if (auto problem = board->unsafeTextProblem()) return std::unexpected(LoadError{LoadError::Invalid{*problem}});
  return std::move(*board);
}

// load doesn't use this rule: it checks ids with isSafeID, which also accepts capitals, as in
// "My_Board".
bool BoardDefinition::isValidID(std::string_view id) { return isSafeIdentifier(id); }

// unsafeTextProblem checks names and pins through this list alone, so a new kind of pin has to be
// added here to be covered.
std::vector<BoardDefinition::NamedPin> BoardDefinition::namedPins() const {
  std::vector<NamedPin> pins;
  for (const auto& clock : clocks) pins.push_back({clock.name, clock.pin});
  for (const auto& signal : signals) pins.push_back({signal.name, signal.pin});
  return pins;
}

std::optional<std::string> BoardDefinition::unsafeTextProblem() const {
  if (!isSafeID(id)) return refusal("id", id, idCharacters);
  if (variantOf && !isSafeID(*variantOf)) return refusal("variantOf id", *variantOf, idCharacters);
  for (const auto& replaced : replaces)
    if (!isSafeID(replaced)) return refusal("replaced board id", replaced, idCharacters);
  for (const auto& [name, pin] : namedPins()) {
    // The name is checked before its pin because the message about the pin quotes the name.
    if (!isSafeName(name)) return refusal("signal name", name, nameCharacters);
    if (!isSafePin(pin)) return refusal(fmt::format("pin of {}", name), pin, pinCharacters);
  }
  // Clock and signal names have passed by now, so they can be quoted as owners in these messages.
  for (const auto& clock : clocks)
    if (auto problem = unsafeSettings(clock.name, clock.ioStandard, clock.attributes)) return problem;
  for (const auto& signal : signals)
    if (auto problem = unsafeSettings(signal.name, signal.ioStandard, signal.attributes)) return problem;
  return std::nullopt;
}

void readJson(JsonIn& in, BoardDefinition& b) {
  in.required("schema", b.schema);
  in.required("id", b.id);
  in.required("name", b.name);
  in.required("vendor", b.vendor);
  in.optional("revision", b.revision);
  in.required("target", b.target);
  in.fallback("clocks", b.clocks);
  in.fallback("signals", b.signals);
  in.optional("programmer", b.programmer);
  // The file holds these pins as text, so they are read into a local list and then parsed;
  // writeJson turns them back into names.
  std::vector<std::string> configPins;
  in.fallback("configPinsAsGPIO", configPins);
  b.configPinsAsGPIO = parseConfigurationPins(configPins);
  in.fallback("usb", b.usb);
  in.fallback("uartUSB", b.uartUSB);
  in.optional("idcode", b.idcode);
  in.optional("documentation", b.documentation);
  in.fallback("sources", b.sources);
  in.optional("note", b.note);
  in.fallback("replaces", b.replaces);
  in.optional("variantOf", b.variantOf);
}

void writeJson(JsonOut& out, const BoardDefinition& b) {
  out.put("schema", b.schema);
  out.put("id", b.id);
  out.put("name", b.name);
  out.put("vendor", b.vendor);
  out.put("revision", b.revision);
  out.put("target", b.target);
  out.put("clocks", b.clocks);
  out.put("signals", b.signals);
  out.put("programmer", b.programmer);
  // This list, uartUSB and replaces are left out when empty, and readJson reads all three with a
  // fallback. The other lists are handed to the writer even when empty.
  if (!b.configPinsAsGPIO.empty()) out.put("configPinsAsGPIO", configurationPinNames(b.configPinsAsGPIO));
  out.put("usb", b.usb);
  if (!b.uartUSB.empty()) out.put("uartUSB", b.uartUSB);
  out.put("idcode", b.idcode);
  out.put("documentation", b.documentation);
  out.put("sources", b.sources);
  out.put("note", b.note);
  if (!b.replaces.empty()) out.put("replaces", b.replaces);
  out.put("variantOf", b.variantOf);
}

}  // namespace quarnel
