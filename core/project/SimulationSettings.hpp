#pragma once

#include "support/Json.hpp"

#include <string>
#include <vector>

namespace quarnel {

/// The simulator, the testbench patterns and the files only simulations read.
struct SimulationSettings {
  std::string tool;                      ///< new projects carry "iverilog"
  std::vector<std::string> testbenches;  ///< project-relative file patterns
  /// Models of what lies off the chip (a flash, a memory), read with every
  /// testbench and never by a build; project-relative file patterns.
  std::vector<std::string> sources;
  /// The project lets its testbenches write in its folders, not only in
  /// build/ and the data files they name. A project from elsewhere that
  /// sets it waits for the user's trust (ProjectTrust); a file without it
  /// keeps them to their outputs.
  bool testbenchesWriteFolders = false;
  friend bool operator==(const SimulationSettings&, const SimulationSettings&) = default;
};

void readJson(JsonIn& in, SimulationSettings& settings);
void writeJson(JsonOut& out, const SimulationSettings& settings);

}  // namespace quarnel
