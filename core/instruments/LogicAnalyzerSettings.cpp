#include "instruments/LogicAnalyzerSettings.hpp"

namespace quarnel {

void readJson(JsonIn& in, LogicAnalyzerSettings::Probe& probe) { in.required("path", probe.path); }

void writeJson(JsonOut& out, const LogicAnalyzerSettings::Probe& probe) { out.put("path", probe.path); }

void readJson(JsonIn& in, LogicAnalyzerSettings::Trigger& trigger) {
  in.required("probe", trigger.probe);
  in.required("condition", trigger.condition);
  in.optional("value", trigger.value);
}

void writeJson(JsonOut& out, const LogicAnalyzerSettings::Trigger& trigger) {
  out.put("probe", trigger.probe);
  out.put("condition", trigger.condition);
  out.put("value", trigger.value);
}

void readJson(JsonIn& in, LogicAnalyzerSettings& settings) {
  in.fallback("enabled", settings.enabled);
  in.fallback("probes", settings.probes);
  in.optional("clock", settings.clock);
  in.optional("trigger", settings.trigger);
  in.fallback("depth", settings.depth);
  in.fallback("preTrigger", settings.preTrigger);
  in.fallback("transport", settings.transport);
  in.fallback("baud", settings.baud);
  in.optional("jtagPins", settings.jtagPins);
  in.optional("uartPins", settings.uartPins);
  in.optional("sampleEvery", settings.sampleEvery);
  in.optional("storeWhen", settings.storeWhen);
}

void writeJson(JsonOut& out, const LogicAnalyzerSettings& settings) {
  out.put("enabled", settings.enabled);
  out.put("probes", settings.probes);
  out.put("clock", settings.clock);
  out.put("trigger", settings.trigger);
  out.put("depth", settings.depth);
  out.put("preTrigger", settings.preTrigger);
  out.put("transport", settings.transport);
  out.put("baud", settings.baud);
  out.put("jtagPins", settings.jtagPins);
  out.put("uartPins", settings.uartPins);
  out.put("sampleEvery", settings.sampleEvery);
  out.put("storeWhen", settings.storeWhen);
}

}  // namespace quarnel
