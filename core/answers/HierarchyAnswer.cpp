/*
 * Turns a design hierarchy and the usage of its last build into the answer an agent reads, and
 * converts that answer to and from JSON. projectHierarchy drives it: issues become sentences, the
 * build's totals become a ResourcesSource, and a NodeBuilder walks the module tree. The walk stops
 * adding nodes once a shared budget is spent and counts what it left out. File names are written
 * relative to the project root throughout.
 */
#include "answers/HierarchyAnswer.hpp"

#include "support/RelativePath.hpp"

#include <array>

namespace quarnel::AgentSummary {

namespace fs = std::filesystem;

namespace {

std::string joined(const std::vector<std::string>& texts) {
  std::string text;
  for (const auto& t : texts) text += (text.empty() ? "" : ", ") + t;
  return text;
}

std::string place(const fs::path& file, std::int64_t line, const fs::path& root) {
  return relativePathUnderRoot(file, root) + ":" + std::to_string(line);
}

// Holds the state of one walk over one tree: budget and leftOut are shared by every level of the
// recursion, so each tree needs a fresh builder. root and usage are borrowed and must outlive it.
struct NodeBuilder {
  const fs::path& root;
  const BuildUsage* usage;
  std::int64_t budget = hierarchyNodeLimit;
  std::int64_t leftOut = 0;

  // A module node is placed by the file and line stored with its module, ahead of the node's own
  // file and line. An encrypted module gets a file without a line; the other kinds use the node's
  // own place, as far as it is known.
  std::optional<std::string> at(const DesignHierarchy::Node& node) const {
    using Node = DesignHierarchy::Node;
    if (const auto* module = std::get_if<Node::Module>(&node.kind)) return place(module->file, module->line, root);
    if (const auto* encrypted = std::get_if<Node::Encrypted>(&node.kind))
      return relativePathUnderRoot(encrypted->file, root);
    if (!node.file) return std::nullopt;
    return node.line ? place(*node.file, *node.line, root) : relativePathUnderRoot(*node.file, root);
  }

  // Empty when there is no build, when the node has no display name, or when the build has no row
  // for that path. A missing value therefore doesn't mean that the instance used nothing.
  std::optional<InstanceResources> resources(const DesignHierarchy::Node& node) const {
    if (!usage) return std::nullopt;
    const auto path = DesignHierarchy::displayName(node);
    if (!path) return std::nullopt;
    const auto row = InstanceUsage::rowForPath(*path, usage->usage);
    if (!row) return std::nullopt;
    return instanceResources(row->total, usage->capacity);
  }

  // Depth-first, a node paying for itself before its children. With a budget of 3, a root with
  // children A (two leaves) and B (a leaf) yields the root, A and A's first leaf; the second leaf
  // and B make leftOut 2. The caller must start with a budget of at least 1, since the node passed
  // in is built without a check.
  HierarchyNode build(const DesignHierarchy::Node& node) {
    --budget;
    // Indexed by the position of the variant's alternative, so the names must stay in the order of
    // Node's kinds. Reordering the variant would mislabel nodes without a compile error, and a
    // sixth kind would read past the end.
    static constexpr std::array kinds{"module", "encrypted", "primitive", "missing", "recursive"};
    HierarchyNode answer{node.instanceName, node.type, kinds[node.kind.index()], at(node),
                         node.isConditional ? std::optional(true) : std::nullopt, resources(node), std::nullopt};
    std::vector<HierarchyNode> children;
    for (const auto& child : node.children) {
      if (budget > 0)
        children.push_back(build(child));
      else
        leftOut += subtreeNodeCount(child);
    }
    // Left unset both for a leaf and for a node whose children were all cut by the budget.
    if (!children.empty()) answer.children = std::move(children);
    return answer;
  }
};

ChipCapacity chipCapacity(const InstanceUsage::Capacity& capacity) {
  return {capacity.lut, capacity.lutUsedByBuild, capacity.ff, capacity.ram, capacity.dsp};
}

}  // namespace

std::string hierarchyIssueText(const DesignHierarchy::Issue& issue, const fs::path& root) {
  using I = DesignHierarchy::Issue;
  // `if constexpr` discards the branches of other issue types at compile time, which lets each one
  // use fields that just its own type has. An issue type without a branch falls through to its own
  // message().
  return std::visit(
      [&](const auto& value) -> std::string {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, I::MissingModule>)
          return "missing module " + value.type + " (instance " + value.instance + ", " +
                 place(value.file, value.line, root) + ")";
        else if constexpr (std::is_same_v<T, I::DuplicateModule>)
          return "module " + value.name + " defined in several files: " +
                 joined(relativePathsUnderRoot(value.files, root));
        else if constexpr (std::is_same_v<T, I::UnusedFile>)
          return "unused file " + relativePathUnderRoot(value.file, root);
        else if constexpr (std::is_same_v<T, I::SeveralTopCandidates>)
          return "several top candidates: " + joined(value.candidates);
        else if constexpr (std::is_same_v<T, I::TopNotFound>)
          return "top module " + value.name + " not found";
        else if constexpr (std::is_same_v<T, I::RecursiveInstantiation>)
          return "recursive instantiation of " + value.type + " (" + place(value.file, value.line, root) + ")";
        else
          return value.message();
      },
      issue.value);
}

// Includes the node itself, so a leaf counts 1. The hierarchy limit doesn't apply here.
std::int64_t subtreeNodeCount(const DesignHierarchy::Node& node) {
  std::int64_t count = 1;
  for (const auto& child : node.children) count += subtreeNodeCount(child);
  return count;
}

ResourcesSource resourcesSource(const BuildUsage& usage) {
  ResourcesSource source;
  source.built = usage.built;
  source.sourcesChanged = usage.sourcesChanged;
  source.design = instanceResources(usage.usage.totals, usage.capacity);
  // Cells that belong to no instance are reported without a chip share, hence no capacity is
  // passed.
  if (!usage.usage.unassigned.isEmpty()) source.unassigned = instanceResources(usage.usage.unassigned, std::nullopt);
  if (usage.capacity) source.chip = chipCapacity(*usage.capacity);
  // The analyzer is found by its instance path; a build without that row leaves the field empty.
  if (const auto analyzer = InstanceUsage::rowForPath("quarnel_la", usage.usage))
    source.logicAnalyzer = instanceResources(analyzer->total, usage.capacity);
  source.note =
      "resources: what each instance used in the last build, with the instances below it (lut = LUTs or logic "
      "cells, ff = flip-flops, bram = block RAMs); chipPercent: its share of the part, as the Hierarchy shows it "
      "(LUT shares split the build's own LUT count, chip.lutUsed, which carries and LUT RAM add to).";
  if (usage.sourcesChanged) source.note += " Sources changed since: build again for current numbers.";
  return source;
}

Hierarchy projectHierarchy(const DesignHierarchy& hierarchy, const fs::path& root,
                           const std::optional<BuildUsage>& usage) {
  Hierarchy answer;
  answer.top = hierarchy.top;
  for (const auto& issue : hierarchy.issues) answer.issues.push_back(hierarchyIssueText(issue, root));
  if (usage) answer.resourcesFrom = resourcesSource(*usage);
  if (hierarchy.root) {
    // The pointer refers into the caller's optional, which lasts as long as this call.
    NodeBuilder builder{root, usage ? &*usage : nullptr};
    answer.tree = builder.build(*hierarchy.root);
    // Read after build has returned, when the count is complete. An absent moreNodes means that
    // the tree is whole.
    if (builder.leftOut > 0) answer.moreNodes = builder.leftOut;
  }
  return answer;
}

// type and kind are the fields build sets for every node, so they alone are required.
void readJson(JsonIn& in, HierarchyNode& value) {
  in.optional("instance", value.instance);
  in.required("type", value.type);
  in.required("kind", value.kind);
  in.optional("at", value.at);
  in.optional("conditional", value.conditional);
  in.optional("resources", value.resources);
  in.optional("children", value.children);
}

void writeJson(JsonOut& out, const HierarchyNode& value) {
  out.put("instance", value.instance);
  out.put("type", value.type);
  out.put("kind", value.kind);
  out.put("at", value.at);
  out.put("conditional", value.conditional);
  out.put("resources", value.resources);
  out.put("children", value.children);
}

void readJson(JsonIn& in, ChipCapacity& value) {
  in.optional("lut", value.lut);
  in.optional("lutUsed", value.lutUsed);
  in.optional("ff", value.ff);
  in.optional("bram", value.bram);
  in.optional("dsp", value.dsp);
}

void writeJson(JsonOut& out, const ChipCapacity& value) {
  out.put("lut", value.lut);
  out.put("lutUsed", value.lutUsed);
  out.put("ff", value.ff);
  out.put("bram", value.bram);
  out.put("dsp", value.dsp);
}

// The required fields are those resourcesSource fills for every build; the optional ones depend on
// the part and on what the build contained.
void readJson(JsonIn& in, ResourcesSource& value) {
  in.required("built", value.built);
  in.required("sourcesChanged", value.sourcesChanged);
  in.required("design", value.design);
  in.optional("unassigned", value.unassigned);
  in.optional("chip", value.chip);
  in.optional("logicAnalyzer", value.logicAnalyzer);
  in.required("note", value.note);
}

void writeJson(JsonOut& out, const ResourcesSource& value) {
  out.put("built", value.built);
  out.put("sourcesChanged", value.sourcesChanged);
  out.put("design", value.design);
  out.put("unassigned", value.unassigned);
  out.put("chip", value.chip);
  out.put("logicAnalyzer", value.logicAnalyzer);
  out.put("note", value.note);
}

void readJson(JsonIn& in, Hierarchy& value) {
  in.optional("top", value.top);
  in.optional("tree", value.tree);
  // Required even when there are no issues: projectHierarchy then leaves an empty list, not a
  // missing one.
  in.required("issues", value.issues);
  in.optional("moreNodes", value.moreNodes);
  in.optional("resourcesFrom", value.resourcesFrom);
}

void writeJson(JsonOut& out, const Hierarchy& value) {
  out.put("top", value.top);
  out.put("tree", value.tree);
  out.put("issues", value.issues);
  out.put("moreNodes", value.moreNodes);
  out.put("resourcesFrom", value.resourcesFrom);
}

}  // namespace quarnel::AgentSummary
