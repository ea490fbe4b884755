#include "instruments/VirtualInputSettings.hpp"

namespace quarnel {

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
