#pragma once
// The simulation models of a family's primitives (SB_SPRAM256KA, EHXPLLL)
// that yosys installs: a design built of them compiles in iverilog only
// with them, so a simulation reads them when the design instantiates a
// primitive that no file of the project declares.

#include "flow/BuildDiagnostic.hpp"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct SimulationCellModels {
  /// The primitives the simulated files instantiate and none declares, in name order.
  std::vector<std::string> primitives;
  std::string familyName;  ///< "iCE40", as the user knows the family
  /// The model files, read after the project's; empty when none is read.
  std::vector<std::filesystem::path> files;
  std::vector<std::filesystem::path> includeFolders;
  std::vector<std::string> defines;
  /// The models to read, where they lie, when `files` is empty: yosys's
  /// path, or its share folder's relative one when yosys wasn't found.
  std::string modelText;
  /// A project file that declares a module the models declare too, and that
  /// module: reading both would declare it twice.
  std::optional<std::pair<std::string, std::string>> clash;
  friend bool operator==(const SimulationCellModels&, const SimulationCellModels&) = default;

  /// What the files need, for the family's primitives `primitiveNames`,
  /// with yosys's share folder when it was found.
  static SimulationCellModels find(const std::vector<std::filesystem::path>& simulated, std::string_view family,
                                   std::string_view device, std::string familyName,
                                   const std::set<std::string>& primitiveNames,
                                   const std::optional<std::filesystem::path>& shareDirectory,
                                   const std::filesystem::path& projectFolder);

  /// iverilog's arguments that read the models: the defines, the include
  /// folders and the files; none when no model is read.
  std::vector<std::string> compileArguments() const;

  /// The compile's problems with an unknown primitive said as what it is and
  /// where its model lies, and without the models' own warnings.
  void explain(std::vector<BuildDiagnostic>& diagnostics) const;
};

}  // namespace quarnel
