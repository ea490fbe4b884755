/*
 * Maps the build settings to and from JSON, one reader and writer pair per struct, with
 * FlowSettings nesting the other three under their own keys. The key names must agree between the
 * two halves of a pair. Pins and the build flow pass through name conversions on the way.
 */
#include "project/FlowSettings.hpp"

namespace quarnel {

void readJson(JsonIn& in, YosysSettings& settings) {
  in.fallback("extraArgs", settings.extraArgs);
  in.optional("abc9", settings.abc9);
}

void writeJson(JsonOut& out, const YosysSettings& settings) {
  out.put("extraArgs", settings.extraArgs);
  out.put("abc9", settings.abc9);
}

void readJson(JsonIn& in, NextpnrSettings& settings) {
  in.fallback("extraArgs", settings.extraArgs);
  in.optional("seed", settings.seed);
  in.optional("freqMHz", settings.freqMHz);
  in.fallback("timingAllowFail", settings.timingAllowFail);
}

void writeJson(JsonOut& out, const NextpnrSettings& settings) {
  out.put("extraArgs", settings.extraArgs);
  out.put("seed", settings.seed);
  out.put("freqMHz", settings.freqMHz);
  out.put("timingAllowFail", settings.timingAllowFail);
}

void readJson(JsonIn& in, LintSettings& settings) {
  in.fallback("whileTyping", settings.whileTyping);
  in.fallback("strict", settings.strict);
}

void writeJson(JsonOut& out, const LintSettings& settings) {
  out.put("whileTyping", settings.whileTyping);
  out.put("strict", settings.strict);
}

void readJson(JsonIn& in, FlowSettings& settings) {
  in.fallback("yosys", settings.yosys);
  in.fallback("nextpnr", settings.nextpnr);
  // The pins are read as plain strings first, so that parseConfigurationPins can sort out the
  // names instead of the JSON reader.
  std::vector<std::string> pinNames;
  in.fallback("configPinsAsGPIO", pinNames);
  settings.configPinsAsGPIO = parseConfigurationPins(pinNames);
  // Cleared first, so a missing key, or a value that isn't a string, leaves no earlier choice in
  // `settings`.
  settings.buildWith.reset();
  if (in.has("buildWith")) {
    const Json& flow = in.value()["buildWith"];
    if (flow.is_string()) settings.buildWith = fromJsonName<BuildFlow>(flow.get_ref<const std::string&>());
  }
  in.fallback("lint", settings.lint);
}

void writeJson(JsonOut& out, const FlowSettings& settings) {
  out.put("yosys", settings.yosys);
  out.put("nextpnr", settings.nextpnr);
  // An empty list writes no key at all.
  if (!settings.configPinsAsGPIO.empty()) out.put("configPinsAsGPIO", configurationPinNames(settings.configPinsAsGPIO));
  out.put("buildWith", settings.buildWith);
  // Lint is written only when it differs from the defaults, whileTyping on and strict off;
  // changing one of them writes both.
  if (settings.lint != LintSettings{}) out.put("lint", settings.lint);
}

}  // namespace quarnel
