#pragma once
// The project's Verilog sources by file, each with its scanned structure:
// which modules exist, where they are declared and what their ports are.

#include "design/VerilogStructure.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

/// File locations ordered by their path text.
struct PathTextLess {
  bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const {
    return a.native() < b.native();
  }
};

struct ModuleIndex {
  struct Declaration {
    VerilogStructure::Module module;
    std::filesystem::path file;
    friend bool operator==(const Declaration&, const Declaration&) = default;
  };

  using Files = std::map<std::filesystem::path, VerilogStructure, PathTextLess>;
  using Declarations = std::map<std::string, std::vector<Declaration>>;

  /// What a hierarchy is built from.
  struct HierarchyInputs {
    Files files;
    std::set<std::string> primitiveNames;
    Declarations declarations;  ///< by module name, each list by file path then position
    std::map<std::string, std::filesystem::path> encryptedFiles;  ///< by base name
  };

  /// A signal reachable from a start module, by its path from there:
  /// instance names, a named block, and the signal's name, joined by ".".
  struct DesignSignal {
    std::string path;
    std::optional<std::int64_t> width;  ///< absent when the range can't be evaluated
    std::filesystem::path file;
    std::int64_t line = 1;
    std::string module;  ///< the declaring module
    bool isPort = false;
    bool isMemory = false;
    bool isVariable = false;  ///< assigned by processes
    std::optional<std::string> block;
    friend bool operator==(const DesignSignal&, const DesignSignal&) = default;
  };

  /// The usual limit of hierarchy walks.
  static constexpr std::int64_t signalDepthLimit = 32;

  Files files;  ///< files that could not be read have no entry
  friend bool operator==(const ModuleIndex&, const ModuleIndex&) = default;

  /// Reads and scans the files; unreadable ones are left out. A stop
  /// request ends the reading early with what was read.
  static ModuleIndex indexFile(const std::vector<std::filesystem::path>& locations, std::stop_token stop = {});
  /// Adds the files that indexed ones `include`, each looked for beside
  /// its includer and then in `folders`, and only inside `within`: their
  /// modules are read through the includer, never on their own.
  void addIncludedFiles(const std::vector<std::filesystem::path>& folders, const std::filesystem::path& within,
                        std::stop_token stop = {});
  /// Rescans one file from its current text; an incomplete scan never
  /// replaces a complete one.
  void update(const std::filesystem::path& location, std::u16string_view text);
  void store(const std::filesystem::path& location, VerilogStructure structure);

  Declarations declarationsByModule() const;
  std::optional<std::vector<VerilogStructure::Port>> ports(std::string_view module) const;
  HierarchyInputs declarationsByFileName(std::set<std::string> primitiveNames) const;
  /// The same with the declarations made already (`declarationsByModule`).
  HierarchyInputs declarationsByFileName(std::set<std::string> primitiveNames, Declarations declarations) const;

  /// The signals of `module` and of every instance below it, each module
  /// by its first declaration; nothing at or beyond the depth limit or for
  /// a module already on the way down. Widths follow the parameter values
  /// of each instance: `overrides` are those of `module` itself, and each
  /// instance's own overrides are evaluated with its parent's values.
  static std::vector<DesignSignal> collectSignals(const std::string& module, const std::string& prefix,
                                                  std::int64_t depth, std::vector<std::string> onTheWay,
                                                  std::int64_t limit, const Declarations& declarations,
                                                  const ConstantExpression::Parameters& overrides = {});
  /// The signal a path names among signals collected from the top: an
  /// exact path first, else the path with generate indexes ("[2].")
  /// dropped against signals that lie in a named block.
  static std::optional<DesignSignal> findSignal(std::string_view path, const std::vector<DesignSignal>& signals);
  /// `findSignal` over the signals collected from `top`.
  std::optional<DesignSignal> findSignals(std::string_view path, const std::string& top) const;

  /// The stub of a module that the design instantiates but nobody declares.
  static std::string instantiationTemplate(std::string_view module, const std::vector<std::string>& ports,
                                           std::string_view instance, std::string_view fileName);
};

}  // namespace quarnel
