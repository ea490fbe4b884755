// The hierarchy tab's rows of a 5,000-instance design: flattening the whole
// tree, and a reveal of a deep node in a tree folded everywhere (goal for
// both together: 20 ms).
#include "workspace/HierarchyOutline.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace quarnel {
namespace {

using Node = DesignHierarchy::Node;

// Ten levels of fan-out with 5,000 nodes in all.
Node design(std::set<std::string>& everyId) {
  Node root;
  root.id = "top";
  root.type = "top";
  root.kind = Node::Module{"/p/top.v", 1};
  std::vector<Node*> level{&root};
  int made = 1;
  while (made < 5000) {
    std::vector<Node*> next;
    for (Node* parent : level) {
      parent->children.reserve(8);
      for (int i = 0; i < 8 && made < 5000; ++i, ++made) {
        Node child;
        child.id = fmt::format("{}/u{}#{}", parent->id, i, i);
        child.instanceName = fmt::format("u{}", i);
        child.type = fmt::format("m{}", made);
        child.kind = Node::Module{"/p/m.v", 1};
        parent->children.push_back(std::move(child));
      }
      for (auto& child : parent->children) next.push_back(&child);
    }
    level = std::move(next);
  }
  for (Node* leaf : level) everyId.insert(leaf->id);
  return root;
}

void FlattenAndReveal(benchmark::State& state) {
  std::set<std::string> leaves;
  const Node root = design(leaves);
  const std::string deep = *leaves.rbegin();
  for (auto _ : state) {
    std::vector<HierarchyOutline::Row> rows;
    HierarchyOutline::flatten(root, 0, {}, rows);
    std::set<std::string> collapsed;
    for (const auto& row : rows) collapsed.insert(row.node->id);
    HierarchyOutline::expandAncestors(deep, collapsed);
    rows.clear();
    HierarchyOutline::flatten(root, 0, collapsed, rows);
    benchmark::DoNotOptimize(rows);
    state.counters["rows"] = double(rows.size());
  }
}
BENCHMARK(FlattenAndReveal)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarnel

BENCHMARK_MAIN();
