/*
 * Answers lookups by module name from the map a ModuleIndex hands over; ports builds on
 * declarations, so an unknown name gives no ports.
 */
#include "design/DeclarationIndex.hpp"

#include <algorithm>

namespace quarnel {

DeclarationIndex DeclarationIndex::of(const ModuleIndex& index) { return {index.declarationsByModule()}; }

std::span<const ModuleIndex::Declaration> DeclarationIndex::declarations(const std::string& module) const {
  const auto found = byModule.find(module);
  if (found == byModule.end()) return {};
  return found->second;
}

std::optional<std::vector<VerilogStructure::Port>> DeclarationIndex::ports(
    const std::string& module, const std::optional<std::filesystem::path>& file) const {
  const auto declared = declarations(module);
  if (declared.empty()) return std::nullopt;
  // Without a file, or with one not in the list, own is the end, so the first declaration answers.
  const auto own = file ? std::ranges::find(declared, *file, &ModuleIndex::Declaration::file) : declared.end();
  return own != declared.end() ? own->module.ports : declared.front().module.ports;
}

}  // namespace quarnel
