#pragma once
// The modules of a set of scanned files by name, made once from a
// ModuleIndex: a module's declarations and ports are found by its name, and
// by the file that declares it, without a walk over the files.

#include "design/ModuleIndex.hpp"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quarnel {

struct DeclarationIndex {
  ModuleIndex::Declarations byModule;  ///< each list by file path then position
  friend bool operator==(const DeclarationIndex&, const DeclarationIndex&) = default;

  static DeclarationIndex of(const ModuleIndex& index);

  bool declares(const std::string& module) const { return byModule.contains(module); }
  /// Empty when no file declares the module.
  std::span<const ModuleIndex::Declaration> declarations(const std::string& module) const;
  /// The ports of the module as `file` declares it; as its first
  /// declaration has them when `file` is none or declares no such module.
  std::optional<std::vector<VerilogStructure::Port>> ports(const std::string& module,
                                                           const std::optional<std::filesystem::path>& file = {}) const;
};

}  // namespace quarnel
