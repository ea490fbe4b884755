/*
 * Works out which family primitives a simulation's files instantiate without declaring, and which
 * of yosys's model files supply them. find parses the simulated files, then the library files, and
 * returns early with a partly filled result whenever the models can't or needn't be read. Those
 * partial states carry meaning: compileArguments adds nothing while files is empty, and explain
 * turns modelText and clash into the reason shown for an unknown module.
 */
#include "simulation/SimulationCellModels.hpp"

#include "design/VerilogStructure.hpp"
#include "simulation/LintPlan.hpp"
#include "support/RelativePath.hpp"
#include "support/TextFile.hpp"

#include <algorithm>
#include <map>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// Gives nothing for a file that can't be read: find passes over such a project file, but gives up
// on the models when it is a library file.
std::optional<VerilogStructure> structureOf(const fs::path& file) {
  const auto text = TextFile::readLimited(file);
  if (!text) return std::nullopt;
  return VerilogStructure::parseText(std::string_view(*text));
}

}  // namespace

SimulationCellModels SimulationCellModels::find(const std::vector<fs::path>& simulated, std::string_view family,
                                                std::string_view device, std::string familyName,
                                                const std::set<std::string>& primitiveNames,
                                                const std::optional<fs::path>& shareDirectory,
                                                const fs::path& projectFolder) {
  SimulationCellModels models;
  models.familyName = std::move(familyName);
  std::map<std::string, fs::path> declared;
  std::set<std::string> instantiated;
  for (const auto& file : simulated)
    if (const auto structure = structureOf(file))
      for (const auto& module : structure->modules) {
        // emplace keeps the first file that declares a name, so a clash names the earliest one in
        // the order of simulated.
        declared.emplace(module.name, file);
        for (const auto& instance : module.instances) instantiated.insert(instance.type);
      }
  for (const auto& type : instantiated)
    if (primitiveNames.contains(type) && !declared.contains(type)) models.primitives.push_back(type);
  if (models.primitives.empty()) return models;

  const auto libraries = shareDirectory ? LintPlan::cellLibraries(family, device, *shareDirectory)
                                        : LintPlan::cellLibraries(family, device);
  if (libraries.files.empty()) return models;
  if (!shareDirectory) {
    // explain recognizes this case by the text's last word, "installation", so the two must change
    // together.
    models.modelText = "share/yosys/" + libraries.files.front() + " of a yosys installation";
    return models;
  }
  models.modelText = (*shareDirectory / libraries.files.front()).string();
  std::vector<fs::path> files;
  for (const auto& file : libraries.files) {
    const auto location = *shareDirectory / file;
    const auto structure = structureOf(location);
    // files is still empty here, so one unreadable library file means that none is read, while
    // modelText still says where the models lie.
    if (!structure) return models;
    for (const auto& module : structure->modules)
      if (const auto own = declared.find(module.name); own != declared.end() && !models.clash) {
        models.clash = std::pair{relativePathUnderRoot(own->second, projectFolder), module.name};
      }
    // Gathered in a local list, since a clash in a later library must leave models.files empty.
    files.push_back(location);
  }
  if (models.clash) return models;
  models.files = std::move(files);
  for (const auto& folder : libraries.includeFolders) models.includeFolders.push_back(*shareDirectory / folder);
  models.defines = libraries.defines;
  return models;
}

std::vector<std::string> SimulationCellModels::compileArguments() const {
  std::vector<std::string> arguments;
  if (files.empty()) return arguments;
  for (const auto& define : defines) arguments.push_back("-D" + define);
  for (const auto& folder : includeFolders) arguments.push_back("-I" + folder.string());
  for (const auto& file : files) arguments.push_back(file.string());
  return arguments;
}

void SimulationCellModels::explain(std::vector<BuildDiagnostic>& diagnostics) const {
  // The models' own lines are no problem of the design's.
  std::erase_if(diagnostics, [&](const BuildDiagnostic& diagnostic) {
    // Compares the path as compileArguments spelled it for iverilog; errors in a model file stay.
    return diagnostic.severity != BuildDiagnostic::Severity::error && diagnostic.file &&
           std::ranges::any_of(files, [&](const fs::path& file) { return file.string() == *diagnostic.file; });
  });
  if (modelText.empty()) return;
  static constexpr std::string_view unknown = "Unknown module type: ";
  for (auto& diagnostic : diagnostics) {
    if (!diagnostic.message.starts_with(unknown)) continue;
    // The whole rest of the message must be the type: "Unknown module type: EHXPLLL" gives
    // EHXPLLL, and any text after it would keep the message as it was.
    const auto type = diagnostic.message.substr(unknown.size());
    if (std::ranges::find(primitives, type) == primitives.end()) continue;
    diagnostic.message = type + " is a primitive of the " + familyName + " family, whose simulation model is " +
                         modelText;
    diagnostic.message += clash ? ": Quarnel doesn't read it with the testbench, as " + clash->first + " declares " +
                                      clash->second + ", which the model declares too."
                          : modelText.ends_with("installation") ? ": install yosys for Quarnel to read it with the testbench."
                                                                : ".";
  }
}

}  // namespace quarnel
