/*
 * Maps the simulation settings to JSON and back under the same four keys: tool and testbenches are
 * required and always written, while empty sources and a false testbenchesWriteFolders are left
 * out of the output.
 */
#include "project/SimulationSettings.hpp"

namespace quarnel {

void readJson(JsonIn& in, SimulationSettings& settings) {
  in.required("tool", settings.tool);
  in.required("testbenches", settings.testbenches);
  in.fallback("sources", settings.sources);
  in.fallback("testbenchesWriteFolders", settings.testbenchesWriteFolders);
}

void writeJson(JsonOut& out, const SimulationSettings& settings) {
  out.put("tool", settings.tool);
  out.put("testbenches", settings.testbenches);
  if (!settings.sources.empty()) out.put("sources", settings.sources);
  if (settings.testbenchesWriteFolders) out.put("testbenchesWriteFolders", true);
}

}  // namespace quarnel
