#pragma once

#include "support/Json.hpp"

#include <string>
#include <vector>

namespace quarnel {

/// The simulator and the testbench patterns of a project.
struct SimulationSettings {
  std::string tool;                      ///< new projects carry "iverilog"
  std::vector<std::string> testbenches;  ///< project-relative file patterns
  friend bool operator==(const SimulationSettings&, const SimulationSettings&) = default;
};

void readJson(JsonIn& in, SimulationSettings& settings);
void writeJson(JsonOut& out, const SimulationSettings& settings);

}  // namespace quarnel
