/*
 * Names a generated clock, records the frequencies its plan achieved, and converts its settings to
 * and from JSON. The request-level functions handle `outputs` as one field, with a separate pair
 * for a single output.
 */
#include "generators/ClockRequest.hpp"

#include "support/DecimalText.hpp"

#include <algorithm>

namespace quarnel {

// A dot can't stand in a plain module name, so 'm' takes its place; a whole number gets the 'm' at
// its end.
std::string ClockRequest::defaultModuleName(double mhz) {
  auto text = formatDecimal(mhz, 3);
  if (text.find('.') == std::string::npos) return "pll_" + text + "m";
  std::ranges::replace(text, '.', 'm');
  return "pll_" + text;
}

// Works on a copy and stops at the shorter list, so surplus achieved values are ignored.
ClockRequest ClockRequest::withAchievedFrequencies(const std::vector<double>& achieved) const {
  auto stored = *this;
  for (std::size_t i = 0; i < achieved.size() && i < stored.outputs.size(); ++i) stored.outputs[i].achievedMHz = achieved[i];
  return stored;
}

void readJson(JsonIn& in, ClockRequest::Output& output) {
  in.required("mhz", output.mhz);
  in.optional("phase", output.phase);
  in.optional("achievedMHz", output.achievedMHz);
}

void writeJson(JsonOut& out, const ClockRequest::Output& output) {
  out.put("mhz", output.mhz);
  out.put("phase", output.phase);
  out.put("achievedMHz", output.achievedMHz);
}

// Keys must match those in writeJson.
void readJson(JsonIn& in, ClockRequest& request) {
  in.required("name", request.name);
  in.required("inputMHz", request.inputMHz);
  in.optional("inputPort", request.inputPort);
  in.optional("inputPin", request.inputPin);
  in.required("outputs", request.outputs);
  in.optional("performance", request.performance);
}

void writeJson(JsonOut& out, const ClockRequest& request) {
  out.put("name", request.name);
  out.put("inputMHz", request.inputMHz);
  out.put("inputPort", request.inputPort);
  out.put("inputPin", request.inputPin);
  out.put("outputs", request.outputs);
  out.put("performance", request.performance);
}

}  // namespace quarnel
