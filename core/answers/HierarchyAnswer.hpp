#pragma once
// The design's module tree as an agent reads it: instances with their
// modules, files and lines, the design's issues, and what each instance
// used in the newest build.

#include "answers/InstanceResources.hpp"
#include "flow/InstanceUsage.hpp"
#include "design/DesignHierarchy.hpp"
#include "support/Date.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::AgentSummary {

struct HierarchyNode {
  std::optional<std::string> instance;
  std::string type;
  std::string kind;  ///< module, encrypted, primitive, missing, recursive
  std::optional<std::string> at;
  std::optional<bool> conditional;  ///< only ever true
  std::optional<InstanceResources> resources;
  std::optional<std::vector<HierarchyNode>> children;
  friend bool operator==(const HierarchyNode&, const HierarchyNode&) = default;
};

struct ChipCapacity {
  std::optional<std::int64_t> lut;
  std::optional<std::int64_t> lutUsed;
  std::optional<std::int64_t> ff;
  std::optional<std::int64_t> bram;
  std::optional<std::int64_t> dsp;
  friend bool operator==(const ChipCapacity&, const ChipCapacity&) = default;
};

struct ResourcesSource {
  Date built;
  bool sourcesChanged = false;
  InstanceResources design;
  std::optional<InstanceResources> unassigned;
  std::optional<ChipCapacity> chip;
  std::optional<InstanceResources> logicAnalyzer;
  std::string note;
  friend bool operator==(const ResourcesSource&, const ResourcesSource&) = default;
};

struct Hierarchy {
  std::optional<std::string> top;
  std::optional<HierarchyNode> tree;
  std::vector<std::string> issues;
  std::optional<std::int64_t> moreNodes;
  std::optional<ResourcesSource> resourcesFrom;
  friend bool operator==(const Hierarchy&, const Hierarchy&) = default;
};

/// What the newest build used, per instance; an input only.
struct BuildUsage {
  InstanceUsage usage;
  Date built;
  bool sourcesChanged = false;
  std::optional<InstanceUsage::Capacity> capacity;
};

inline constexpr std::int64_t hierarchyNodeLimit = 120;

/// The first nodes of the tree in depth-first order, the rest counted.
Hierarchy projectHierarchy(const DesignHierarchy& hierarchy, const std::filesystem::path& root,
                           const std::optional<BuildUsage>& usage);
std::string hierarchyIssueText(const DesignHierarchy::Issue& issue, const std::filesystem::path& root);
std::int64_t subtreeNodeCount(const DesignHierarchy::Node& node);
ResourcesSource resourcesSource(const BuildUsage& usage);

void readJson(JsonIn& in, HierarchyNode& value);
void writeJson(JsonOut& out, const HierarchyNode& value);
void readJson(JsonIn& in, ChipCapacity& value);
void writeJson(JsonOut& out, const ChipCapacity& value);
void readJson(JsonIn& in, ResourcesSource& value);
void writeJson(JsonOut& out, const ResourcesSource& value);
void readJson(JsonIn& in, Hierarchy& value);
void writeJson(JsonOut& out, const Hierarchy& value);

}  // namespace quarnel::AgentSummary
