#include "design/ModuleIndex.hpp"

#include "support/TextDocument.hpp"
#include "support/TextFile.hpp"

#include <fmt/format.h>

namespace quarnel {

ModuleIndex ModuleIndex::indexFile(const std::vector<std::filesystem::path>& locations) {
  ModuleIndex index;
  for (const auto& location : locations) {
    auto file = TextFile::read(location);
    if (file) index.store(location, VerilogStructure::parseText(utf16FromUtf8(file->text)));
  }
  return index;
}

void ModuleIndex::update(const std::filesystem::path& location, std::u16string_view text) {
  store(location, VerilogStructure::parseText(text));
}

void ModuleIndex::store(const std::filesystem::path& location, VerilogStructure structure) {
  const auto it = files.find(location);
  if (it == files.end()) {
    files.emplace(location, std::move(structure));
  } else if (structure.isComplete || !it->second.isComplete) {
    it->second = std::move(structure);
  }
}

ModuleIndex::Declarations ModuleIndex::declarationsByModule() const {
  Declarations declarations;
  for (const auto& [file, structure] : files)
    for (const auto& module : structure.modules) declarations[module.name].push_back(Declaration{module, file});
  return declarations;
}

std::optional<std::vector<VerilogStructure::Port>> ModuleIndex::ports(std::string_view name) const {
  for (const auto& [file, structure] : files)
    for (const auto& module : structure.modules)
      if (module.name == name) return module.ports;
  return std::nullopt;
}

ModuleIndex::HierarchyInputs ModuleIndex::declarationsByFileName(std::set<std::string> primitiveNames) const {
  HierarchyInputs inputs{files, std::move(primitiveNames), declarationsByModule(), {}};
  for (const auto& [file, structure] : files)
    if (structure.isEncrypted) inputs.encryptedFiles.emplace(file.stem().string(), file);
  return inputs;
}

std::string ModuleIndex::instantiationTemplate(std::string_view module, const std::vector<std::string>& ports,
                                               std::string_view instance, std::string_view fileName) {
  std::string text = fmt::format("// {}: created by Quarnel from the instance {} in {}.\n"
                                 "// Check each port's direction and width.\n\nmodule {} (\n",
                                 module, instance, fileName, module);
  for (std::size_t i = 0; i < ports.size(); ++i)
    text += fmt::format("    input wire {}{}\n", ports[i], i + 1 < ports.size() ? "," : "");
  text += ");\n\nendmodule\n";
  return text;
}

}  // namespace quarnel
