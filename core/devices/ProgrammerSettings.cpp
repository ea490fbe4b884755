/*
 * Converts programmer settings to and from JSON, and holds two helpers for tool names and argument
 * lists. The reader and the writer must use the same keys, so a new field needs a line in both.
 */
#include "devices/ProgrammerSettings.hpp"

namespace quarnel {

void readJson(JsonIn& in, ProgrammerSettings& settings) {
  in.required("tool", settings.tool);
  in.fallback("args", settings.args);
  in.optional("target", settings.target);
  in.optional("cable", settings.cable);
  in.optional("cableIndex", settings.cableIndex);
  in.optional("usbSerial", settings.usbSerial);
  in.optional("frequencyHz", settings.frequencyHz);
  in.optional("flashOffset", settings.flashOffset);
  in.fallback("verify", settings.verify);
  in.optional("flashUnavailable", settings.flashUnavailable);
  in.fallback("flashData", settings.flashData);
  in.fallback("writesFlashData", settings.writesFlashData);
}

void writeJson(JsonOut& out, const ProgrammerSettings& settings) {
  out.put("tool", settings.tool);
  out.put("args", settings.args);
  out.put("target", settings.target);
  out.put("cable", settings.cable);
  out.put("cableIndex", settings.cableIndex);
  out.put("usbSerial", settings.usbSerial);
  out.put("frequencyHz", settings.frequencyHz);
  out.put("flashOffset", settings.flashOffset);
  // Written only when set, like the other flag and the data images below, which keeps defaults out
  // of the file. The reader therefore must not require these keys.
  if (settings.verify) out.put("verify", true);
  out.put("flashUnavailable", settings.flashUnavailable);
  if (!settings.flashData.empty()) out.put("flashData", settings.flashData);
  if (settings.writesFlashData) out.put("writesFlashData", true);
}

bool ProgrammerSettings::isKnownTool(std::string_view tool) {
  return tool == "openFPGALoader" || tool == "openocd" || tool == "icesprog";
}

std::vector<std::string> ProgrammerSettings::argumentsWithoutCable(const std::vector<std::string>& arguments) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // The extra step skips the option's value: {"-c", "x", "-v"} leaves {"-v"}. As the last
    // argument it moves i past the end, which the loop condition handles.
    if (arguments[i] == "-c" || arguments[i] == "--cable")
      ++i;
    else if (!arguments[i].starts_with("--cable="))
      kept.push_back(arguments[i]);
  }
  return kept;
}

}  // namespace quarnel
