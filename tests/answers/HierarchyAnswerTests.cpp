// The design_hierarchy answer: the first nodes of the tree in depth-first
// order with the rest counted, where each node is declared, the issue
// texts, and each instance's resources with its share of the chip.
#include "answers/AnswerEncoding.hpp"
#include "answers/HierarchyAnswer.hpp"

#include <gtest/gtest.h>

namespace quarnel::AgentSummary {
namespace {

namespace fs = std::filesystem;
using Node = DesignHierarchy::Node;

// Paths below this folder appear relative to it in the answer; a path outside it, such as
// /elsewhere/b.v, is written whole.
const fs::path root = "/project";

Node module(std::string id, std::optional<std::string> instance, std::string type, std::vector<Node> children = {}) {
  Node node;
  node.id = std::move(id);
  node.instanceName = std::move(instance);
  node.type = std::move(type);
  node.kind = Node::Module{root / "src" / (node.type + ".v"), 3};
  node.children = std::move(children);
  return node;
}

// A chain of `count` nodes below one another.
Node chain(int count) {
  // The top node counts as one of the chain, which is why the loop starts at 1: chain(120) has 120
  // nodes, not 121.
  Node node = module("top", std::nullopt, "top");
  Node* last = &node;
  for (int i = 1; i < count; ++i) {
    // Each children list receives a single node, so no later push_back moves the node that last
    // points to. Adding siblings here could leave the pointer dangling.
    last->children.push_back(module(last->id + "/u#0", "u", "m"));
    last = &last->children.back();
  }
  return node;
}

TEST(AgentHierarchyAnswer, KeepsTheFirst120NodesAndCountsTheRest) {
  struct Case {
    const char* what;
    Node tree;
    std::optional<std::int64_t> moreNodes;
  };
  Node wide = module("top", std::nullopt, "top");
  // Three branches of 50 and the top make 151 nodes. The limit of 120 spans the whole tree and
  // isn't given to each branch.
  for (int i = 0; i < 3; ++i) wide.children.push_back(chain(50));
  wide.children[0].instanceName = "a";
  // A tree of exactly 120 nodes leaves moreNodes empty, not zero; 121 nodes is the first size to
  // set it.
  const Case cases[] = {
      {"exactly 120", chain(120), std::nullopt},
      {"one more", chain(121), 1},
      // 1 + 50 + 50 shown, then 19 of the third branch: 31 of it left out.
      {"budget ends in a branch", wide, 31},
  };
  for (const auto& c : cases) {
    DesignHierarchy hierarchy;
    hierarchy.top = "top";
    hierarchy.root = c.tree;
    const auto answer = projectHierarchy(hierarchy, root, std::nullopt);
    EXPECT_EQ(answer.moreNodes, c.moreNodes) << c.what;
    // No usage was passed, so the answer names no source for resources.
    EXPECT_EQ(answer.resourcesFrom, std::nullopt);
  }
}

TEST(AgentHierarchyAnswer, NodesSayWhereTheyAreDeclared) {
  Node top = module("top", std::nullopt, "top");
  // A primitive has no file or line, so its entry in the answer has no "at".
  Node primitive;
  primitive.instanceName = "pll";
  primitive.type = "SB_PLL40_CORE";
  primitive.kind = Node::Primitive{};
  Node missing;
  missing.instanceName = "m";
  missing.type = "gone";
  missing.kind = Node::Missing{};
  // A missing module has no declaration to point to. Its place is the node's own file and line,
  // here src/top.v:9, where the instance stands.
  missing.file = root / "src" / "top.v";
  missing.line = 9;
  missing.isConditional = true;
  Node encrypted;
  encrypted.instanceName = "e";
  encrypted.type = "secret";
  // An encrypted file comes with a path but no line, so "at" is the path alone.
  encrypted.kind = Node::Encrypted{"/elsewhere/secret.vp"};
  top.children = {primitive, missing, encrypted};
  DesignHierarchy hierarchy;
  hierarchy.top = "top";
  hierarchy.root = top;
  // One issue of each of these kinds, in the order in which their texts have to appear; the answer
  // doesn't sort them.
  hierarchy.issues = {{DesignHierarchy::Issue::MissingModule{"gone", "m", root / "src/top.v", 9}},
                      {DesignHierarchy::Issue::DuplicateModule{"x", {root / "a.v", "/elsewhere/b.v"}}},
                      {DesignHierarchy::Issue::UnusedFile{root / "old.v"}},
                      {DesignHierarchy::Issue::SeveralTopCandidates{{"a", "b"}}},
                      {DesignHierarchy::Issue::TopNotFound{"top2"}},
                      {DesignHierarchy::Issue::RecursiveInstantiation{"r", root / "r.v", 4}}};
  // The keys come in alphabetical order and unset fields are left out, so "conditional" appears on
  // the one node that sets it. The raw strings need the x delimiter because the issue texts
  // contain a bracket followed by a quote, which would end a plain raw string.
  EXPECT_EQ(answerText(projectHierarchy(hierarchy, root, std::nullopt)).value(),
            R"x({"issues":["missing module gone (instance m, src/top.v:9)",)x"
            R"x("module x defined in several files: a.v, /elsewhere/b.v","unused file old.v",)x"
            R"x("several top candidates: a, b","top module top2 not found","recursive instantiation of r (r.v:4)"],)x"
            R"x("top":"top","tree":{"at":"src/top.v:3","children":[)x"
            R"x({"instance":"pll","kind":"primitive","type":"SB_PLL40_CORE"},)x"
            R"x({"at":"src/top.v:9","conditional":true,"instance":"m","kind":"missing","type":"gone"},)x"
            R"x({"at":"/elsewhere/secret.vp","instance":"e","kind":"encrypted","type":"secret"}],)x"
            R"x("kind":"module","type":"top"}})x");
}

TEST(AgentHierarchyAnswer, UsageGivesEachInstanceItsResourcesAndShares) {
  DesignHierarchy hierarchy;
  hierarchy.top = "top";
  hierarchy.root = module("top", std::nullopt, "top", {module("top/u_a#0", "u_a", "a"), module("top/u_b#0", "u_b", "b")});
  BuildUsage usage;
  // A fixed time keeps the result independent of the clock.
  usage.built = Date(std::chrono::seconds(1'700'000'000));
  usage.sourcesChanged = true;
  InstanceUsage::Counts a;
  a.lut = 100;
  a.ff = 0;
  a.carry = 10;
  // The copy is taken after a is filled, so the totals share its 100 LUTs and 10 carries and
  // differ only in the 20 flip-flops set next.
  InstanceUsage::Counts all = a;
  all.ff = 20;
  usage.usage.instances = {{"", all, all}, {"u_a", a, a}};
  usage.usage.totals = all;
  usage.usage.unassigned.other = std::map<std::string, std::int64_t>{{"SB_GB", 1}};
  // The fifth number, 3, is the count of LUT sites that each carry adds. The last two scale an
  // instance's sites to what the build really used: 130 × 800 / 1600 = 65 sites, which is 6.5 % of
  // the chip's 1000.
  usage.capacity = InstanceUsage::Capacity{1000, 2000, std::nullopt, std::nullopt, 3, 800, 1600};
  const auto answer = projectHierarchy(hierarchy, root, usage);
  // 100 LUTs and 10 carries are 130 sites; scaled by 800 of 1600: 6.5 %.
  EXPECT_EQ(answerText(answer.tree->children->at(0).resources).value(),
            R"({"carry":10,"chipPercent":{"lut":6.5},"ff":0,"lut":100})");
  EXPECT_EQ(answer.tree->children->at(1).resources, std::nullopt) << "no usage row for u_b";
  const auto& source = answer.resourcesFrom.value();
  // The SB_GB cell counted under "other" doesn't appear here, while lut and ff are written even at
  // zero.
  EXPECT_EQ(answerText(source.unassigned).value(), R"({"ff":0,"lut":0})");
  EXPECT_EQ(answerText(source.chip).value(), R"({"ff":2000,"lut":1000,"lutUsed":800})");
  // The design's share comes from the totals: 20 of 2000 flip-flops are 1 %.
  EXPECT_EQ(source.design.chipPercent->ff, 1.0);
  // The sentence is added because sourcesChanged is set. It begins with a space since it follows
  // other text in the note.
  EXPECT_TRUE(source.note.ends_with(" Sources changed since: build again for current numbers."));
  EXPECT_EQ(source.logicAnalyzer, std::nullopt);
}

TEST(AgentInstanceResources, CountsAndPercentages) {
  struct Case {
    const char* what;
    InstanceUsage::Counts counts;
    std::optional<InstanceUsage::Capacity> capacity;
    const char* json;
  };
  // The arguments run LUTs, flip-flops, carries, memory blocks, and how many of those blocks are
  // half blocks.
  const auto counts = [](std::int64_t lut, std::int64_t ff, std::int64_t carry, std::int64_t ram,
                         std::optional<std::int64_t> halves) {
    InstanceUsage::Counts c;
    c.lut = lut, c.ff = ff, c.carry = carry, c.ram = ram, c.ramHalves = halves;
    return c;
  };
  const InstanceUsage::Capacity chip{1000, 1000, 10, 4, 3, std::nullopt, std::nullopt};
  // With this chip 100 LUTs and 10 carries are 130 of 1000 sites, 13 %, but carries without any
  // LUT give no percentage. Three blocks of which two are halves fill two whole blocks, 20 % of
  // 10. A resource of unknown capacity has no percentage, whereas a share that rounds to zero, 1
  // of 2048, is still written as 0. With zero design sites the scaling is skipped, as it would
  // divide by zero, and 10 of 1000 stays 1 %.
  const Case cases[] = {
      {"nothing used", counts(0, 0, 0, 0, {}), chip, R"({"ff":0,"lut":0})"},
      {"carries without LUTs", counts(0, 0, 5, 0, {}), chip, R"({"carry":5,"ff":0,"lut":0})"},
      {"carries count as LUTs", counts(100, 0, 10, 0, {}), chip, R"({"carry":10,"chipPercent":{"lut":13},"ff":0,"lut":100})"},
      {"half blocks", counts(0, 0, 0, 3, 2), chip, R"({"bram":3,"bramHalves":2,"chipPercent":{"bram":20},"ff":0,"lut":0})"},
      {"LUTs alone known", counts(5, 5, 0, 0, {}), InstanceUsage::Capacity{1000, {}, {}, {}, 0, {}, {}},
       R"({"chipPercent":{"lut":0.5},"ff":5,"lut":5})"},
      {"rounding", counts(1, 0, 0, 0, {}), InstanceUsage::Capacity{2048, {}, {}, {}, 0, {}, {}},
       R"({"chipPercent":{"lut":0},"ff":0,"lut":1})"},
      // Scaling by a build that used LUTs of a design with no LUT sites.
      {"no design sites", counts(10, 0, 0, 0, {}), InstanceUsage::Capacity{1000, {}, {}, {}, 0, 800, 0},
       R"({"chipPercent":{"lut":1},"ff":0,"lut":10})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(answerText(instanceResources(c.counts, c.capacity)).value(), c.json) << c.what;
}

}  // namespace
}  // namespace quarnel::AgentSummary
