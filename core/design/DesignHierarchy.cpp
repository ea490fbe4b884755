/*
 * Turns scanned modules into an instance tree and a list of issues. build settles what macro types
 * it can, ranks the modules that nothing instantiates and picks a top; a TreeBuilder then expands
 * it depth first and records the module names it visits. Those names, completed by addReachable
 * when the tree was cut short, decide which files count as unused. A second TreeBuilder expands
 * the remaining candidates with a visited set and issues of its own. displayName takes apart the
 * ids that TreeBuilder writes, so the two must change together.
 */
#include "design/DesignHierarchy.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

namespace quarnel {

namespace {

using Node = DesignHierarchy::Node;
using Issue = DesignHierarchy::Issue;
using Inputs = ModuleIndex::HierarchyInputs;
using Path = std::filesystem::path;

std::string joinedNames(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// While build and child call each other, ancestors_ and ancestorFiles_ hold the path from the root
// to the current module. The node count is never reset, so trees made by one builder share one
// limit.
class TreeBuilder {
 public:
  TreeBuilder(const Inputs& inputs, std::set<std::string>& visited, std::vector<Issue>& issues,
              std::int64_t nodeLimit)
      : inputs_(inputs), visited_(visited), issues_(issues), nodeLimit_(nodeLimit) {}

  bool truncated() const { return truncated_; }
  bool meetsUnresolvedMacro() const { return meetsUnresolvedMacro_; }

  Node build(const ModuleIndex::Declaration& declaration, std::string id, std::optional<std::string> instanceName,
             const Path& file, std::int64_t line, bool conditional) {
    ++nodes_;
    const auto& module = declaration.module;
    visited_.insert(module.name);
    Node node{.id = std::move(id), .instanceName = std::move(instanceName), .type = module.name,
              .kind = Node::Module{declaration.file, module.line}, .file = file, .line = line,
              .isConditional = conditional};
    if (ancestors_.size() > DesignHierarchy::ancestorLimit) return node;
    ancestors_.push_back(module.name);
    ancestorFiles_.push_back(&declaration.file);
    node.children.reserve(module.instances.size());
    for (std::size_t position = 0; position < module.instances.size(); ++position) {
      // Checked before each child, so the root is made whatever the limit. With a limit of 3, a
      // root with four leaf instances counts 1, adds two leaves to reach 3, and stops before the
      // third.
      if (nodes_ >= nodeLimit_) {
        truncated_ = true;
        break;
      }
      const auto& instance = module.instances[position];
      if (const auto chosen = chosenByAncestor(instance, declaration.file)) {
        auto settled = instance;
        settled.type = *chosen;
        node.children.push_back(child(node, declaration, settled, position));
      } else {
        node.children.push_back(child(node, declaration, instance, position));
      }
    }
    // Both stacks are pushed and popped together; a name left behind would make a later sibling of
    // that type look recursive.
    ancestorFiles_.pop_back();
    ancestors_.pop_back();
    return node;
  }

 private:
  // A macro type that its own file leaves open or only defaults takes the
  // body an ancestor's file defines: that file is read first, as its
  // instances' files follow the defines they use.
  std::optional<std::string> chosenByAncestor(const VerilogStructure::Instance& instance, const Path& own) const {
    // Walks from the nearest ancestor outward, and within a file the last define of the name wins.
    // The first file with such a define ends the search, even if it holds no identifier; the type
    // then stays as it was.
    if (!instance.macro) return std::nullopt;
    for (auto file = ancestorFiles_.rbegin(); file != ancestorFiles_.rend(); ++file) {
      if (**file == own) continue;
      const auto found = inputs_.files.find(**file);
      if (found == inputs_.files.end()) continue;
      const auto& macros = found->second.macros;
      const auto define = std::ranges::find_if(macros.rbegin(), macros.rend(),
                                               [&](const auto& macro) { return macro.name == *instance.macro; });
      if (define != macros.rend()) return define->identifier;
    }
    return std::nullopt;
  }

  // The first test that fits gives the kind, so a declared module hides a primitive or an
  // encrypted file of the same name. The position in the id keeps two instances of one name apart,
  // such as u_pll#0 and u_pll#1 in opposite ifdef branches.
  Node child(const Node& parent, const ModuleIndex::Declaration& declaration,
             const VerilogStructure::Instance& instance, std::size_t position) {
    std::string id = fmt::format("{}/{}#{}", parent.id, instance.name, position);
    // Everything below a conditional instance is conditional too, so a module missing anywhere
    // under it raises no issue.
    const bool conditional = instance.isConditional || parent.isConditional;
    const Path& file = declaration.file;
    if (VerilogStructure::isMacroUse(instance.type)) {
      // A type no define settles could be any module: the node stays
      // without an issue, and nothing may be called unused beside it.
      meetsUnresolvedMacro_ = true;
      return leaf(std::move(id), instance, file, conditional, Node::Missing{});
    }
    // The parent is already on ancestors_, so a module that instantiates itself directly is caught
    // as well. Looking up the declarations first would expand the cycle until a limit stopped it.
    if (std::ranges::find(ancestors_, instance.type) != ancestors_.end()) {
      issues_.push_back(Issue{Issue::RecursiveInstantiation{instance.type, file, instance.line}});
      return leaf(std::move(id), instance, file, conditional, Node::Recursive{});
    }
    if (const auto it = inputs_.declarations.find(instance.type); it != inputs_.declarations.end())
      return build(it->second.front(), std::move(id), instance.name, file, instance.line, conditional);
    if (inputs_.primitiveNames.contains(instance.type))
      return leaf(std::move(id), instance, file, conditional, Node::Primitive{});
    if (const auto it = inputs_.encryptedFiles.find(instance.type); it != inputs_.encryptedFiles.end())
      return leaf(std::move(id), instance, file, conditional, Node::Encrypted{it->second});
    if (!conditional)
      issues_.push_back(Issue{Issue::MissingModule{instance.type, instance.name, file, instance.line}});
    Node node = leaf(std::move(id), instance, file, conditional, Node::Missing{});
    node.ports = instance.ports;
    return node;
  }

  // Counts towards the limit as build does but leaves visited_ alone, which therefore holds only
  // names of declared modules.
  Node leaf(std::string id, const VerilogStructure::Instance& instance, const Path& file, bool conditional,
            Node::Kind kind) {
    ++nodes_;
    return Node{.id = std::move(id), .instanceName = instance.name, .type = instance.type, .kind = std::move(kind),
                .file = file, .line = instance.line, .isConditional = conditional};
  }

  const Inputs& inputs_;
  std::set<std::string>& visited_;
  std::vector<Issue>& issues_;
  std::int64_t nodeLimit_;
  std::int64_t nodes_ = 0;
  bool truncated_ = false;
  bool meetsUnresolvedMacro_ = false;
  std::vector<std::string> ancestors_;
  std::vector<const Path*> ancestorFiles_;
};

// Every declared module below `from`, walking the module graph once; a
// truncated tree still counts the modules it could not show as used.
void addReachable(const Inputs& inputs, const std::string& from, std::set<std::string>& into) {
  // seen is kept apart from into, which already holds names from the cut tree: testing those would
  // stop the walk at modules whose instances were never expanded.
  std::vector<std::string> stack{from};
  std::unordered_set<std::string> seen;
  while (!stack.empty()) {
    std::string name = std::move(stack.back());
    stack.pop_back();
    const auto it = inputs.declarations.find(name);
    if (it == inputs.declarations.end() || !seen.insert(name).second) continue;
    into.insert(name);
    for (const auto& instance : it->second.front().module.instances) stack.push_back(instance.type);
  }
}

// Counts the distinct type names in a candidate's tree, itself included, declared or not: a top
// with two instances of cpu and one of an undeclared pll gives 3. The views point into candidate
// and inputs.
std::int64_t reach(const Inputs& inputs, const std::string& candidate) {
  std::vector<std::string_view> stack{candidate};
  std::unordered_set<std::string_view> met;
  while (!stack.empty()) {
    const std::string_view name = stack.back();
    stack.pop_back();
    if (!met.insert(name).second) continue;
    if (const auto it = inputs.declarations.find(std::string(name)); it != inputs.declarations.end())
      for (const auto& instance : it->second.front().module.instances) stack.push_back(instance.type);
  }
  return std::int64_t(met.size());
}

// One file declaring a module in `ifdef regions only holds alternatives
// (a generated clock's PLL for synthesis and its stand-in for simulation),
// which the preprocessor leaves one of; anything else is a duplicate.
bool areDuplicates(const std::vector<ModuleIndex::Declaration>& declarations) {
  if (declarations.size() < 2) return false;
  return std::ranges::any_of(declarations, [&](const ModuleIndex::Declaration& d) {
    return d.file != declarations.front().file || !d.module.isConditional;
  });
}

bool hasMacroTypes(const Inputs& inputs) {
  return std::ranges::any_of(inputs.files, [](const auto& entry) {
    return std::ranges::any_of(entry.second.modules, [](const VerilogStructure::Module& module) {
      return std::ranges::any_of(module.instances, [](const auto& i) { return VerilogStructure::isMacroUse(i.type); });
    });
  });
}

// Instance types that their own file's earlier defines left as macro uses:
// a macro that the sources define once, as one identifier, stands for it.
Inputs withMacroTypesResolved(const Inputs& inputs) {
  // A define without an identifier enters the set as an empty optional and so blocks the choice as
  // a second name would. Defines as ram_a in two files leave one body and resolve; ram_a and ram_b
  // leave two, and the type stays a macro use.
  std::map<std::string, std::set<std::optional<std::string>>> bodies;
  for (const auto& [file, structure] : inputs.files)
    for (const auto& macro : structure.macros) bodies[macro.name].insert(macro.identifier);
  const auto resolve = [&](VerilogStructure::Module& module) {
    for (auto& instance : module.instances) {
      if (!VerilogStructure::isMacroUse(instance.type)) continue;
      const auto it = bodies.find(instance.type.substr(1));
      // Only the type changes; macro is left as it was, so findTopCandidates and chosenByAncestor
      // still treat the instance as a macro's.
      if (it != bodies.end() && it->second.size() == 1 && *it->second.begin()) instance.type = **it->second.begin();
    }
  };
  Inputs resolved = inputs;
  // Both copies of the modules need the change: findTopCandidates reads the instances in files,
  // TreeBuilder those in declarations.
  for (auto& [file, structure] : resolved.files) std::ranges::for_each(structure.modules, resolve);
  for (auto& [name, declarations] : resolved.declarations)
    for (auto& declaration : declarations) resolve(declaration.module);
  return resolved;
}

void addMacroBodies(const Inputs& inputs, const std::string& macro, std::unordered_set<std::string_view>& into) {
  for (const auto& [file, structure] : inputs.files)
    for (const auto& define : structure.macros)
      if (define.name == macro && define.identifier) into.insert(*define.identifier);
}

std::vector<std::string> findTopCandidates(const Inputs& inputs) {
  // Instances count from every module in every file, so one that instantiates itself is no
  // candidate, and a design that is only a cycle has none.
  std::unordered_set<std::string_view> instantiated;
  for (const auto& [file, structure] : inputs.files)
    for (const auto& module : structure.modules)
      for (const auto& instance : module.instances) instantiated.insert(instance.type);
  // Whatever a macro type may stand for counts as instantiated.
  for (const auto& [file, structure] : inputs.files)
    for (const auto& module : structure.modules)
      for (const auto& instance : module.instances)
        if (instance.macro) addMacroBodies(inputs, *instance.macro, instantiated);
  // The negated reach lets an ascending sort put the largest tree first, with ties in name order:
  // reaches of 5 and 2 sort as -5, -2. build takes the first as its default top.
  std::vector<std::pair<std::int64_t, std::string>> ranked;
  for (const auto& [name, declarations] : inputs.declarations)
    if (!instantiated.contains(name) && declarations.front().module.kind == VerilogStructure::Module::Kind::module)
      ranked.emplace_back(-reach(inputs, name), name);
  std::ranges::sort(ranked);
  std::vector<std::string> candidates;
  for (auto& [negativeReach, name] : ranked) candidates.push_back(std::move(name));
  return candidates;
}

}  // namespace

std::string Issue::MissingModule::message() const {
  return fmt::format("The module {} of the instance {} ({}, line {}) is not declared in any source file.", type,
                     instance, file.string(), line);
}

std::string Issue::DuplicateModule::message() const {
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.string());
  return fmt::format("The module {} is declared more than once: in {}.", name, joinedNames(names));
}

std::string Issue::UnusedFile::message() const {
  return fmt::format("Nothing in the file {} is used by the top module.", file.string());
}

std::string Issue::SeveralTopCandidates::message() const {
  return fmt::format("Several modules could be the top module ({}); choose one in the project settings.",
                     joinedNames(candidates));
}

std::string Issue::TopNotFound::message() const {
  return fmt::format("The top module {} is not declared in any source file.", name);
}

std::string Issue::RecursiveInstantiation::message() const {
  return fmt::format("The module {} instantiates itself through its own instance ({}, line {}).", type,
                     file.string(), line);
}

std::string Issue::TreeTruncated::message() const {
  // The unused trees share one node count, so no single root can be named.
  if (root == unusedTreesRoot)
    return fmt::format("The unused modules hold more than {} instances; only the first are shown.", nodeLimit);
  return fmt::format("The hierarchy below {} has more than {} instances; only the first are shown.", root,
                     nodeLimit);
}

DesignHierarchy DesignHierarchy::build(const std::optional<std::string>& projectTop, const Inputs& given,
                                       std::int64_t nodeLimit) {
  // The copy is made only for the rare design that names a type by a macro.
  std::optional<Inputs> resolved;
  if (hasMacroTypes(given)) resolved = withMacroTypesResolved(given);
  const Inputs& inputs = resolved ? *resolved : given;
  DesignHierarchy h;
  for (const auto& [name, declarations] : inputs.declarations) {
    if (!areDuplicates(declarations)) continue;
    Issue::DuplicateModule duplicate{name, {}};
    for (const auto& d : declarations) duplicate.files.push_back(d.file);
    h.issues.push_back(Issue{std::move(duplicate)});
  }
  h.topCandidates = findTopCandidates(inputs);
  // A declared project top wins even if other modules instantiate it. An undeclared one falls back
  // to the first candidate, without the issue about several candidates. With no candidate either,
  // top stays empty and no tree is built.
  if (projectTop && !projectTop->empty()) {
    if (inputs.declarations.contains(*projectTop)) {
      h.top = *projectTop;
    } else {
      h.issues.push_back(Issue{Issue::TopNotFound{*projectTop}});
      if (!h.topCandidates.empty()) h.top = h.topCandidates.front();
    }
  } else {
    if (!h.topCandidates.empty()) h.top = h.topCandidates.front();
    if (h.topCandidates.size() >= 2) h.issues.push_back(Issue{Issue::SeveralTopCandidates{h.topCandidates}});
  }

  std::set<std::string> visited;
  bool judgesUnused = false;
  if (h.top) {
    const auto& declaration = inputs.declarations.at(*h.top).front();
    TreeBuilder builder(inputs, visited, h.issues, nodeLimit);
    h.root = builder.build(declaration, *h.top, std::nullopt, declaration.file, declaration.module.line, false);
    if (builder.truncated()) {
      h.issues.push_back(Issue{Issue::TreeTruncated{*h.top, nodeLimit}});
      addReachable(inputs, *h.top, visited);
    }
    // Read after the build, which sets the flag as it meets such types. One open macro type in the
    // top tree turns off both the unused trees and the UnusedFile issues.
    judgesUnused = !builder.meetsUnresolvedMacro();

    std::set<Path, PathTextLess> treeFiles;
    for (const auto& name : visited) treeFiles.insert(inputs.declarations.at(name).front().file);
    std::set<std::string> visitedUnused;
    // Takes the issues met in the unused trees and is then dropped: a module missing there is not
    // reported.
    std::vector<Issue> scratch;
    // One builder serves all candidates, so their trees share nodeLimit. Once it is reached, a
    // later candidate still gets its root node, but no children.
    TreeBuilder unusedBuilder(inputs, visitedUnused, scratch, nodeLimit);
    for (const auto& candidate : h.topCandidates) {
      if (!judgesUnused) break;
      if (candidate == *h.top || visited.contains(candidate)) continue;
      const auto& d = inputs.declarations.at(candidate).front();
      // Further modules in a library file that the tree already uses do not each become an unused
      // tree.
      if (treeFiles.contains(d.file) && d.file.native().find("/src/lib/") != std::string::npos) continue;
      // Child ids begin with the parent's id, so this prefix marks the whole tree for displayName.
      h.unused.push_back(unusedBuilder.build(d, "unused:" + candidate, std::nullopt, d.file, d.module.line, false));
    }
    if (unusedBuilder.truncated()) h.issues.push_back(Issue{Issue::TreeTruncated{std::string(Issue::TreeTruncated::unusedTreesRoot), nodeLimit}});
    for (const auto& name : visitedUnused) h.unusedTreeFiles.insert(inputs.declarations.at(name).front().file);
  }

  for (const auto& [file, structure] : inputs.files)
    if (structure.isEncrypted) h.encryptedFiles.push_back(file);

  if (h.root && judgesUnused) {
    for (const auto& [file, structure] : inputs.files) {
      if (structure.isEncrypted || structure.modules.empty()) continue;
      // Use goes by name: a file with a second declaration of a used module counts as used,
      // although the tree shows the first.
      const bool used = std::ranges::any_of(structure.modules, [&](const auto& m) { return visited.contains(m.name); });
      if (!used) h.issues.push_back(Issue{Issue::UnusedFile{file}});
    }
  }
  return h;
}

// Drops the root and each position and puts dots for slashes: top/u_cpu#0/u_alu#2 gives
// u_cpu.u_alu, and top alone gives an empty path.
std::optional<std::string> DesignHierarchy::displayName(const Node& node) {
  if (node.id.starts_with("unused:")) return std::nullopt;
  std::vector<std::string_view> pieces;
  std::string_view id = node.id;
  // min turns a failed find into the end of the id, so the last piece is cut too and from then
  // passes the size, ending the loop: for top/u#0, of size 7, from goes 0, 4, 8.
  for (std::size_t from = 0; from <= id.size();) {
    const std::size_t slash = std::min(id.find('/', from), id.size());
    if (slash > from) pieces.push_back(id.substr(from, slash - from));
    from = slash + 1;
  }
  std::string path;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    std::vector<std::string_view> parts;
    const std::string_view piece = pieces[i];
    for (std::size_t from = 0; from <= piece.size();) {
      const std::size_t hash = std::min(piece.find('#', from), piece.size());
      if (hash > from) parts.push_back(piece.substr(from, hash - from));
      from = hash + 1;
    }
    // The last part is the position. The others are joined again because a name may itself hold a
    // hash: a#b#3 gives a#b.
    if (!parts.empty()) parts.pop_back();
    std::string name;
    for (std::size_t k = 0; k < parts.size(); ++k) (name += k ? "#" : "") += parts[k];
    (path += i == 1 ? "" : ".") += name;
  }
  return path;
}

}  // namespace quarnel
