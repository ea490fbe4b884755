/*
 * Keeps the scanned structure of each source file by path and answers questions about modules,
 * ports and signals from it. Files enter through one storing step, whether read from disk, found
 * through includes or passed as current text. Lookups go through the map in path order, so the
 * first declaration of a module is the one in the lowest path, whatever order the files were read
 * in. Signal collection walks down the instances on a separate table of declarations, which a
 * caller can build once and reuse.
 */
#include "design/ModuleIndex.hpp"

#include <algorithm>

#include "support/TextDocument.hpp"
#include "support/TextFile.hpp"

#include <fmt/format.h>

namespace quarnel {

ModuleIndex ModuleIndex::indexFile(const std::vector<std::filesystem::path>& locations, std::stop_token stop) {
  ModuleIndex index;
  for (const auto& location : locations) {
    if (stop.stop_requested()) break;
    auto file = TextFile::read(location);
    if (file) index.store(location, VerilogStructure::parseText(utf16FromUtf8(file->text)));
  }
  return index;
}

void ModuleIndex::addIncludedFiles(const std::vector<std::filesystem::path>& folders,
                                   const std::filesystem::path& within, std::stop_token stop) {
  // The added slash keeps "/p/src2/a.v" out of the root "/p/src".
  const auto inside = [root = within.lexically_normal().native()](const std::filesystem::path& path) {
    return path.native().starts_with(root + "/");
  };
  std::vector<std::filesystem::path> pending;
  // The search starts from the files indexed so far, and each file it adds is queued as well, so
  // includes of includes are followed.
  for (const auto& [file, structure] : files) pending.push_back(file);
  while (!pending.empty() && !stop.stop_requested()) {
    const auto includer = std::move(pending.back());
    pending.pop_back();
    const auto names = files.at(includer).includes;
    for (const auto& name : names) {
      std::vector<std::filesystem::path> places{includer.parent_path() / name};
      for (const auto& folder : folders) places.push_back(folder / name);
      for (const auto& place : places) {
        // Normalising resolves ".." before the root is checked, and gives "a/../b.vh" and "b.vh"
        // in one folder the same key.
        const auto location = place.lexically_normal();
        if (!inside(location)) continue;
        // A file already indexed settles the name without another read. This also ends circles of
        // files that include each other.
        if (files.contains(location)) break;
        auto file = TextFile::read(location);
        // A place that can't be read isn't final; the next folder is tried.
        if (!file) continue;
        store(location, VerilogStructure::parseText(utf16FromUtf8(file->text)));
        pending.push_back(location);
        break;
      }
    }
  }
}

void ModuleIndex::update(const std::filesystem::path& location, std::u16string_view text) {
  store(location, VerilogStructure::parseText(text));
}

// The first scan of a file is kept even when incomplete, and a later incomplete scan may replace
// it. Once a complete scan is stored, only another complete one takes its place.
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

// The first match in path order wins. No value means the module is unknown, while an empty list
// means it has no ports.
std::optional<std::vector<VerilogStructure::Port>> ModuleIndex::ports(std::string_view name) const {
  for (const auto& [file, structure] : files)
    for (const auto& module : structure.modules)
      if (module.name == name) return module.ports;
  return std::nullopt;
}

namespace {

// No range is a single bit, while a range whose bounds are unknown has no width. The bounds may
// come in either order: [7:0] and [0:7] both give 7 - 0 + 1 = 8.
std::optional<std::int64_t> rangeWidth(const std::optional<std::string>& range, std::optional<std::int64_t> msb,
                                       std::optional<std::int64_t> lsb) {
  if (!range) return 1;
  if (!msb || !lsb) return std::nullopt;
  return (*msb > *lsb ? *msb - *lsb : *lsb - *msb) + 1;
}

}  // namespace

std::vector<ModuleIndex::DesignSignal> ModuleIndex::collectSignals(const std::string& module,
                                                                   const std::string& prefix, std::int64_t depth,
                                                                   std::vector<std::string> onTheWay,
                                                                   std::int64_t limit,
                                                                   const Declarations& declarations,
                                                                   const ConstantExpression::Parameters& overrides) {
  std::vector<DesignSignal> signals;
  const auto found = declarations.find(module);
  if (depth >= limit || found == declarations.end() || found->second.empty() ||
      std::find(onTheWay.begin(), onTheWay.end(), module) != onTheWay.end())
    return signals;
  const auto& declaration = found->second.front();
  const auto& m = declaration.module;
  // Without overrides the scan's own bounds hold; an instance that sets
  // parameters has its ranges evaluated again with its values.
  const auto values = m.parameterValues(overrides);
  const auto width = [&](const auto& item) {
    if (overrides.empty() || !item.range) return rangeWidth(item.range, item.msb, item.lsb);
    const auto bounds = VerilogStructure::evaluateRange(*item.range, values);
    return rangeWidth(item.range, bounds.msb, bounds.lsb);
  };
  // Holds positions rather than pointers, since the signal list may move in memory as it grows.
  std::map<std::string, std::size_t> byName;
  for (const auto& port : m.ports) {
    byName[port.name] = signals.size();
    signals.push_back({prefix + port.name, width(port), declaration.file, port.line, m.name, true, false,
                       port.isVariable, std::nullopt});
  }
  for (const auto& signal : m.signals) {
    const bool variable = signal.kind != "wire";
    // A port declared again in the body (the old style) is one signal.
    if (auto port = byName.find(signal.name); port != byName.end() && !signal.block) {
      auto& existing = signals[port->second];
      // "output [3:0] q; reg q;" keeps the port's width of 4, because the second declaration has
      // no range, and only marks q as a variable.
      if (signal.range) existing.width = width(signal);
      existing.isVariable = existing.isVariable || variable;
      continue;
    }
    // With the prefix "u1.", signal q in block gen gets the path "u1.gen.q".
    const std::string inner = signal.block ? *signal.block + "." + signal.name : signal.name;
    signals.push_back({prefix + inner, width(signal), declaration.file, signal.line, m.name, false, signal.isMemory,
                       variable, signal.block});
  }
  // The list is this call's own copy, so two sibling instances of one module are both expanded;
  // only a module inside itself is cut off.
  onTheWay.push_back(module);
  for (const auto& instance : m.instances) {
    ConstantExpression::Parameters given;
    // Override expressions are written in the parent's scope, so they are evaluated with the
    // parent's values. One that can't be evaluated is left out, and if none remains the child
    // keeps its scanned bounds.
    for (const auto& [name, expression] : instance.parameterOverrides)
      if (const auto value = ConstantExpression::evaluate(expression, values)) given[name] = *value;
    auto below = collectSignals(instance.type, prefix + instance.name + ".", depth + 1, onTheWay, limit, declarations,
                                given);
    signals.insert(signals.end(), std::make_move_iterator(below.begin()), std::make_move_iterator(below.end()));
  }
  return signals;
}

std::optional<ModuleIndex::DesignSignal> ModuleIndex::findSignal(std::string_view path,
                                                                 const std::vector<DesignSignal>& signals) {
  for (const auto& signal : signals)
    if (signal.path == path) return signal;
  // "gen[2].q" names the signal q of the generate block gen.
  std::string plain;
  // Removes each index that is followed by a dot. In "gen[2].q" the bracket is at 3 and its
  // partner at 5, so a dot is added, reading resumes at q, and the result is "gen.q". The index in
  // "mem[3]" stays, as no dot follows it.
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '[') {
      std::size_t j = i + 1;
      while (j < path.size() && path[j] >= '0' && path[j] <= '9') ++j;
      // At least one digit is required, and the length check comes before the two reads at and
      // after j.
      if (j > i + 1 && j + 1 < path.size() && path[j] == ']' && path[j + 1] == '.') {
        plain += '.';
        i = j + 1;
        continue;
      }
    }
    plain += path[i];
  }
  for (const auto& signal : signals)
    if (signal.block && signal.path == plain) return signal;
  return std::nullopt;
}

// Paths start below the top module, so they don't contain its name. Each call collects all signals
// again; for many paths it is cheaper to collect once and call `findSignal`.
std::optional<ModuleIndex::DesignSignal> ModuleIndex::findSignals(std::string_view path, const std::string& top) const {
  return findSignal(path, collectSignals(top, "", 0, {}, signalDepthLimit, declarationsByModule()));
}

ModuleIndex::HierarchyInputs ModuleIndex::declarationsByFileName(std::set<std::string> primitiveNames) const {
  return declarationsByFileName(std::move(primitiveNames), declarationsByModule());
}

ModuleIndex::HierarchyInputs ModuleIndex::declarationsByFileName(std::set<std::string> primitiveNames,
                                                                 Declarations declarations) const {
  HierarchyInputs inputs{files, std::move(primitiveNames), std::move(declarations), {}};
  // The key is the file name without folder and last extension. When two encrypted files share it,
  // the first in path order is kept.
  for (const auto& [file, structure] : files)
    if (structure.isEncrypted) inputs.encryptedFiles.emplace(file.stem().string(), file);
  return inputs;
}

std::string ModuleIndex::instantiationTemplate(std::string_view module, const std::vector<std::string>& ports,
                                               std::string_view instance, std::string_view fileName) {
  std::string text = fmt::format("// {}: created by Quarnel from the instance {} in {}.\n"
                                 "// Check each port's direction and width.\n\nmodule {} (\n",
                                 module, instance, fileName, module);
  // Only port names are known here, so each one is written as a one-bit input. The last gets no
  // comma, and an empty list still gives a well-formed module header.
  for (std::size_t i = 0; i < ports.size(); ++i)
    text += fmt::format("    input wire {}{}\n", ports[i], i + 1 < ports.size() ? "," : "");
  text += ");\n\nendmodule\n";
  return text;
}

}  // namespace quarnel
