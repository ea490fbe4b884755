/*
 * Turns the text of "core.json" into a CoreManifest and back, and answers what a manifest can
 * settle alone: its texts in a language, the result for a family and the value a parameter takes
 * from a clock. Each nested type has its own pair of readJson and writeJson, and readers report
 * bad values through the JsonIn they are given. The two sides name the same keys, so a member
 * added to one must be added to the other, or it is lost when a manifest is written and read
 * again.
 */
#include "library/CoreManifest.hpp"

#include "support/DecimalText.hpp"
#include "support/Regex.hpp"
#include "support/URLText.hpp"

#include <charconv>
#include <cmath>

namespace quarnel {

std::expected<CoreManifest, JsonError> CoreManifest::decode(std::string_view bytes) {
  return decodeJsonText<CoreManifest>(bytes);
}

std::string CoreManifest::encode() const { return encodeJson(*this).dump(2); }

// The language code must equal the key exactly: "de-AT" does not find an entry for "de" and gets
// the manifest's own texts.
CoreManifest::LocalizedText CoreManifest::texts(std::string_view languageCode) const {
  if (localized)
    if (auto it = localized->find(std::string(languageCode)); it != localized->end()) return it->second;
  return {name, description};
}

// Null stands both for a manifest without results and for a family that has none. The pointer
// leads into this manifest's map, so it must not outlive the manifest, and a result that is found
// may still say that it was not tested.
const CoreManifest::FamilyResult* CoreManifest::result(std::string_view family) const {
  if (!families) return nullptr;
  auto it = families->find(std::string(family));
  return it == families->end() ? nullptr : &it->second;
}

// The schema number is read but not judged here; LibraryCore::load probes it before decoding and
// turns away 2 and above.
void readJson(JsonIn& in, CoreManifest& m) {
  in.required("schema", m.schema);
  in.required("id", m.id);
  in.required("version", m.version);
  in.required("name", m.name);
  in.required("description", m.description);
  in.required("licence", m.licence);
  in.required("top", m.top);
  in.optional("parameters", m.parameters);
  in.required("ports", m.ports);
  in.optional("dependencies", m.dependencies);
  in.optional("keywords", m.keywords);
  in.optional("families", m.families);
  in.optional("requiresFamilies", m.requiresFamilies);
  in.optional("requiresDevices", m.requiresDevices);
  in.optional("variantOf", m.variantOf);
  in.optional("simulationOnly", m.simulationOnly);
  in.optional("upstream", m.upstream);
  in.optional("instantiation", m.instantiation);
  in.optional("localized", m.localized);
  in.optional("schematic", m.schematic);
}

void writeJson(JsonOut& out, const CoreManifest& m) {
  out.put("schema", m.schema);
  out.put("id", m.id);
  out.put("version", m.version);
  out.put("name", m.name);
  out.put("description", m.description);
  out.put("licence", m.licence);
  out.put("top", m.top);
  out.put("parameters", m.parameters);
  out.put("ports", m.ports);
  out.put("dependencies", m.dependencies);
  out.put("keywords", m.keywords);
  out.put("families", m.families);
  out.put("requiresFamilies", m.requiresFamilies);
  out.put("requiresDevices", m.requiresDevices);
  out.put("variantOf", m.variantOf);
  out.put("simulationOnly", m.simulationOnly);
  out.put("upstream", m.upstream);
  out.put("instantiation", m.instantiation);
  out.put("localized", m.localized);
  out.put("schematic", m.schematic);
}

void readJson(JsonIn& in, CoreManifest::Port& port) {
  in.required("name", port.name);
  in.required("dir", port.dir);
  in.optional("width", port.width);
  in.optional("description", port.description);
}

void writeJson(JsonOut& out, const CoreManifest::Port& port) {
  out.put("name", port.name);
  out.put("dir", port.dir);
  out.put("width", port.width);
  out.put("description", port.description);
}

std::optional<std::int64_t> CoreManifest::FromClock::valueAt(double clockHz) const {
  // `hz` goes first if both are set, and with neither the cycles are 0 and give nothing. A rate of
  // 115200 Hz at 48 MHz is 416.67 cycles, returned as 417; 0.02 s at 12 MHz is 240000.
  const double cycles = hz ? clockHz / *hz : seconds ? clockHz * *seconds : 0;
  // Written as a negation so that NaN, which fails every comparison, is turned away too. The test
  // comes before rounding, so 0.9 cycles gives nothing instead of 1. The upper limit keeps llround
  // within 64 bits, which end near 9.22e18.
  if (!(cycles >= 1) || cycles > 9e18) return std::nullopt;
  return std::llround(cycles);
}

// fromComment reads both of these forms back, so a change of wording or units here needs the same
// change in its patterns.
std::string CoreManifest::FromClock::comment(double clockMHz) const {
  const auto mhz = formatDecimal(clockMHz);
  return hz ? mhz + " MHz / " + formatDecimal(*hz) + " Hz" : formatDecimal(seconds.value_or(0)) + " s at " + mhz + " MHz";
}

std::optional<std::pair<CoreManifest::FromClock, double>> CoreManifest::FromClock::fromComment(std::string_view comment) {
  // The patterns are built once, on the first call. They cover the whole comment apart from blanks
  // around it and take digits and dots alone, so a number with a sign or an exponent makes the
  // comment no match.
  static const Regex perHertz(R"(^\s*(?<mhz>[0-9.]+) MHz / (?<hz>[0-9.]+) Hz\s*$)");
  static const Regex perSecond(R"(^\s*(?<s>[0-9.]+) s at (?<mhz>[0-9.]+) MHz\s*$)");
  const auto number = [](std::optional<std::string_view> text) -> std::optional<double> {
    double value = 0;
    if (!text) return std::nullopt;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The patterns let "1.2.3" through; from_chars stops after "1.2", and the comparison with the
    // end of the text refuses it. Zero is refused as well, because a rule needs a value above
    // zero.
    if (error != std::errc() || end != text->data() + text->size() || !(value > 0) || !std::isfinite(value))
      return std::nullopt;
    return value;
  };
  if (const auto match = perHertz.search(comment))
    if (const auto mhz = number(match->group("mhz")), hz = number(match->group("hz")); mhz && hz)
      return std::pair{FromClock{.hz = hz}, *mhz};
  if (const auto match = perSecond.search(comment))
    if (const auto mhz = number(match->group("mhz")), seconds = number(match->group("s")); mhz && seconds)
      return std::pair{FromClock{.seconds = seconds}, *mhz};
  return std::nullopt;
}

void readJson(JsonIn& in, CoreManifest::FromClock& rule) {
  in.optional("hz", rule.hz);
  in.optional("seconds", rule.seconds);
  const auto positive = [](const std::optional<double>& v) { return v && *v > 0 && std::isfinite(*v); };
  // Equal has_value results mean that both or neither was given. Past that test exactly one is
  // set, so a single positive value is enough. After a failed read the check is skipped, since a
  // member may then be unset for another reason.
  if (!in.failed() && (rule.hz.has_value() == rule.seconds.has_value() || !(positive(rule.hz) || positive(rule.seconds))))
    in.fail(JsonError::Kind::dataCorrupted,
            "The value of \"fromClock\" needs exactly one of \"hz\" and \"seconds\", above zero.");
}

void writeJson(JsonOut& out, const CoreManifest::FromClock& rule) {
  out.put("hz", rule.hz);
  out.put("seconds", rule.seconds);
}

void readJson(JsonIn& in, CoreManifest::Parameter& parameter) {
  in.required("name", parameter.name);
  in.optional("default", parameter.defaultValue);
  in.optional("description", parameter.description);
  in.optional("fromClock", parameter.fromClock);
}

void writeJson(JsonOut& out, const CoreManifest::Parameter& parameter) {
  out.put("name", parameter.name);
  out.put("default", parameter.defaultValue);
  out.put("description", parameter.description);
  out.put("fromClock", parameter.fromClock);
}

// `tested` is required because the other members don't tell whether the core was tested, and the
// family filter of the search relies on it.
void readJson(JsonIn& in, CoreManifest::FamilyResult& result) {
  in.required("tested", result.tested);
  in.optional("device", result.device);
  in.optional("resources", result.resources);
  in.optional("fmaxMHz", result.fmaxMHz);
}

void writeJson(JsonOut& out, const CoreManifest::FamilyResult& result) {
  out.put("tested", result.tested);
  out.put("device", result.device);
  out.put("resources", result.resources);
  out.put("fmaxMHz", result.fmaxMHz);
}

void readJson(JsonIn& in, CoreManifest::Upstream& upstream) {
  in.required("url", upstream.url);
  // Checked only after a good read; otherwise a missing url would be judged as if the manifest had
  // given that text.
  if (!in.failed() && !isURLText(upstream.url))
    in.fail(JsonError::Kind::dataCorrupted, "The value of \"url\" is not a valid URL: \"" + upstream.url + "\".");
  in.required("commit", upstream.commit);
}

void writeJson(JsonOut& out, const CoreManifest::Upstream& upstream) {
  out.put("url", upstream.url);
  out.put("commit", upstream.commit);
}

// Both members are required, so an entry replaces name and description together and texts()
// doesn't mix two languages.
void readJson(JsonIn& in, CoreManifest::LocalizedText& text) {
  in.required("name", text.name);
  in.required("description", text.description);
}

void writeJson(JsonOut& out, const CoreManifest::LocalizedText& text) {
  out.put("name", text.name);
  out.put("description", text.description);
}

// The port and parameter names in here are taken as they stand; LibraryCore::checkPorts later
// compares them with the manifest's own lists.
void readJson(JsonIn& in, CoreManifest::SchematicPackage& package) {
  in.required("parts", package.parts);
  in.required("pins", package.pins);
  in.optional("clocks", package.clocks);
  in.optional("asyncInputs", package.asyncInputs);
  in.optional("oneShot", package.oneShot);
}

void writeJson(JsonOut& out, const CoreManifest::SchematicPackage& package) {
  out.put("parts", package.parts);
  out.put("pins", package.pins);
  out.put("clocks", package.clocks);
  out.put("asyncInputs", package.asyncInputs);
  out.put("oneShot", package.oneShot);
}

}  // namespace quarnel
