#include "project/SimulationSettings.hpp"

namespace quarnel {

void readJson(JsonIn& in, SimulationSettings& settings) {
  in.required("tool", settings.tool);
  in.required("testbenches", settings.testbenches);
}

void writeJson(JsonOut& out, const SimulationSettings& settings) {
  out.put("tool", settings.tool);
  out.put("testbenches", settings.testbenches);
}

}  // namespace quarnel
