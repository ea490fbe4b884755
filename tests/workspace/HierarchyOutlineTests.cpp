/*
 * Turns a design's module tree into the rows, icons, help texts and usage lines of an outline, and
 * checks each of these steps on small hand-made trees. Nodes are known by slash-separated ids, and
 * a set of such ids says which are folded, so flattening, unfolding and finding all depend on the
 * same id form. Issues found in the design become rows of their own. The usage tests compare one
 * instance with the design's totals and, where known, with the chip's capacity.
 */
#include "workspace/HierarchyOutline.hpp"

#include <gtest/gtest.h>

#include <unicode/locid.h>

namespace quarnel {
namespace {

using Node = DesignHierarchy::Node;
using Issue = DesignHierarchy::Issue;

// Builds a node that was found in a source file. The path is made from the type and the line is
// fixed at 3, so a node of type top gives the "top.v:3" that the look tests expect. Children carry
// full ids, since nothing here joins them to the parent's.
Node module(std::string id, std::optional<std::string> instance, std::string type, std::vector<Node> children = {}) {
  Node node;
  node.id = std::move(id);
  node.instanceName = std::move(instance);
  node.type = std::move(type);
  node.kind = Node::Module{"/p/src/" + node.type + ".v", 3};
  node.children = std::move(children);
  return node;
}

// top
//   u_a : a
//     u_c : c
//       u_d : d
//   u_b : b
Node tree() {
  return module("top", std::nullopt, "top",
                {module("top/u_a", "u_a", "a", {module("top/u_a/u_c", "u_c", "c", {module("top/u_a/u_c/u_d", "u_d", "d")})}),
                 module("top/u_b", "u_b", "b")});
}

// Reduces the flattened rows to "id@depth", so that one comparison checks order, depth and which
// rows are hidden. The rows point into `root`, which must outlive them; the strings returned do
// not.
std::vector<std::string> ids(const Node& root, const std::set<std::string>& collapsed) {
  std::vector<HierarchyOutline::Row> rows;
  HierarchyOutline::flatten(root, 0, collapsed, rows);
  std::vector<std::string> result;
  for (const auto& row : rows) result.push_back(row.node->id + "@" + std::to_string(row.depth));
  return result;
}

TEST(HierarchyOutline, FoldingHidesDescendantsAndRevealUnfoldsOnlyAncestors) {
  const Node root = tree();
  // Depth first: the whole subtree of u_a comes before its sibling u_b.
  EXPECT_EQ(ids(root, {}), (std::vector<std::string>{"top@0", "top/u_a@1", "top/u_a/u_c@2", "top/u_a/u_c/u_d@3",
                                                      "top/u_b@1"}));
  // With top folded, the fold of u_c below it has no visible effect yet.
  std::set<std::string> collapsed{"top", "top/u_a/u_c"};
  EXPECT_EQ(ids(root, collapsed), (std::vector<std::string>{"top@0"}));
  collapsed.erase("top");  // a hidden descendant keeps its own fold
  EXPECT_EQ(ids(root, collapsed), (std::vector<std::string>{"top@0", "top/u_a@1", "top/u_a/u_c@2", "top/u_b@1"}));

  collapsed = {"top", "top/u_a", "top/u_a/u_c", "top/u_a/u_c/u_d"};
  // The target's own fold stays, because revealing a row means showing it and not opening it. The
  // three ids above it are removed from the set.
  HierarchyOutline::expandAncestors("top/u_a/u_c/u_d", collapsed);
  EXPECT_EQ(collapsed, (std::set<std::string>{"top/u_a/u_c/u_d"}));
  collapsed = {"top"};
  HierarchyOutline::expandAncestors("top", collapsed);
  EXPECT_EQ(collapsed, (std::set<std::string>{"top"})) << "a single component unfolds nothing";
  collapsed = {"top", "top/u_a"};
  // The pieces left are top and u_a, so "top" is unfolded as the ancestor and "top/u_a" is kept as
  // the target.
  HierarchyOutline::expandAncestors("//top//u_a/", collapsed);
  EXPECT_EQ(collapsed, (std::set<std::string>{"top/u_a"})) << "empty pieces are dropped";
}

TEST(HierarchyOutline, FindsInTheDesignFirstThenTheUnusedTrees) {
  DesignHierarchy hierarchy;
  hierarchy.root = tree();
  hierarchy.unused.push_back(module("unused:spare", std::nullopt, "spare"));
  EXPECT_EQ(HierarchyOutline::find(hierarchy, "top/u_a/u_c/u_d")->type, "d");
  // An unused tree has its own root id, so it is reached by searching the list of unused trees
  // after the design itself.
  EXPECT_EQ(HierarchyOutline::find(hierarchy, "unused:spare")->type, "spare");
  EXPECT_EQ(HierarchyOutline::find(hierarchy, "top/u_x"), nullptr);
}

TEST(HierarchyOutline, IssueRowsKeepTheirIndexAndSkipFilesOfUnusedTrees) {
  DesignHierarchy hierarchy;
  // Seven issues go in. One is dropped because its file is listed under the unused trees, and the
  // encrypted file adds one at the end, which again makes seven rows.
  hierarchy.issues = {Issue{Issue::MissingModule{"uart", "u0", "/p/src/top.v", 7}},
                      Issue{Issue::UnusedFile{"/p/src/spare.v"}},
                      Issue{Issue::DuplicateModule{"alu", {"/p/a/alu.v", "/p/b/alu.v", "/p/c/alu.v"}}},
                      Issue{Issue::DuplicateModule{"x", {}}},
                      Issue{Issue::SeveralTopCandidates{{"a", "b"}}},
                      Issue{Issue::TopNotFound{"main"}},
                      Issue{Issue::RecursiveInstantiation{"r", "/p/r.v", 2}}};
  // Without this entry the unused file would get a row of its own; the file is already shown by
  // its tree.
  hierarchy.unusedTreeFiles.insert("/p/src/spare.v");
  hierarchy.encryptedFiles = {"/p/ip/core.vp"};
  const auto rows = HierarchyOutline::issueRows(hierarchy);
  using Row = HierarchyOutline::IssueRow;
  ASSERT_EQ(rows.size(), 7u);
  // The fields are id, text, symbol, file, line and the name of the missing module. The text shows
  // the file name alone while the row keeps the full path.
  EXPECT_EQ(rows[0], (Row{"issue-0", "uart not found (u0 in top.v)", "questionmark.square.dashed", "/p/src/top.v", 7,
                          "uart"}));
  // Issue 1 was skipped, yet the next row is still "issue-2": ids follow the position in the list
  // of issues, not the position among the rows.
  EXPECT_EQ(rows[1].id, "issue-2");
  EXPECT_EQ(rows[1].text, "alu declared in alu.v, alu.v and alu.v");
  // Of several files that declare the module, the first one is opened.
  EXPECT_EQ(rows[1].file, std::filesystem::path("/p/a/alu.v"));
  EXPECT_EQ(rows[2].file, std::nullopt) << "a duplicate without files opens nothing";
  EXPECT_EQ(rows[3].text, "Several top modules: a and b");
  EXPECT_EQ(rows[4].text, "Top module main not found");
  EXPECT_EQ(rows[5], (Row{"issue-6", "r instantiates itself", "arrow.triangle.2.circlepath", "/p/r.v", 2, {}}));
  // The path is part of the id, as encrypted files have no index among the issues.
  EXPECT_EQ(rows[6], (Row{"encrypted-/p/ip/core.vp", "core.vp is encrypted IP", "lock", "/p/ip/core.vp", {}, {}}));
}

TEST(HierarchyOutline, LooksByKind) {
  using Look = HierarchyOutline::Look;
  const Node root = tree();
  EXPECT_EQ(HierarchyOutline::look(root), (Look{"square.stack.3d.up", "top.v", "top.v:3"}));
  // A root has no instance name, so its type stands alone; below it the name is "instance : type".
  EXPECT_EQ(HierarchyOutline::name(root), "top");
  EXPECT_EQ(HierarchyOutline::look(root.children[0]).symbol, "square.on.square");
  EXPECT_EQ(HierarchyOutline::name(root.children[0]), "u_a : a");

  // No id or instance name is set: the look depends on the kind, the type and the conditional
  // flag.
  Node missing;
  missing.type = "uart";
  missing.kind = Node::Missing{};
  const auto red = HierarchyOutline::look(missing);
  EXPECT_TRUE(red.isAlarming);
  EXPECT_EQ(red.tag, "not found");
  // An instance inside a conditional branch may never be built, so the same missing module loses
  // its alarm and gets a milder tag and a longer help text.
  missing.isConditional = true;
  EXPECT_EQ(HierarchyOutline::look(missing),
            (Look{"questionmark.square.dashed", "not found (`ifdef)",
                  "Not found, but inside an `ifdef branch that may not be part of this build.", false}));
  Node recursive;
  recursive.type = "r";
  recursive.kind = Node::Recursive{};
  EXPECT_EQ(HierarchyOutline::look(recursive).help, "\u201Cr\u201D instantiates itself.");
  // The flag asks for the not-built remark, which goes on a line of its own below the place in the
  // source.
  EXPECT_EQ(HierarchyOutline::rowHelp(root, true, {}), "top.v:3\n" + std::string(HierarchyOutline::notBuiltText));
}

// A design of 40 LUTs and 10 flip-flops, and an instance u_alu with 4 LUTs
// of its own, 10 with the instances below, and all the flip-flops.
std::pair<InstanceUsage, InstanceUsage::Instance> aluUsage() {
  // Only the totals are filled in. The instance is returned beside them, not stored in them, and
  // the shares come from dividing one by the other.
  InstanceUsage usage;
  usage.totals.lut = 40;
  usage.totals.ff = 10;
  InstanceUsage::Instance alu{"u_alu", {}, {}};
  alu.own.lut = 4;
  alu.total.lut = 10;
  alu.total.ff = 10;
  return {usage, alu};
}

TEST(HierarchyOutline, UsageLinesAndTheShownKind) {
  auto [usage, alu] = aluUsage();
  // 10 of 40 LUTs are 25% and 10 of 10 flip-flops are 100%. Block RAMs have no line of their own,
  // since neither the instance nor the design uses one, but as the shown kind they bring the
  // remark about the datasheet.
  EXPECT_EQ(HierarchyOutline::usageLines(usage, alu, CellKind::ram, true),
            (std::vector<std::string>{
                "LUTs: 4 alone, 10 with the instances below (25% of the design)",
                "Flip-flops: 0 alone, 10 with the instances below (100% of the design)",
                "The bars for Block RAMs show the share of the design: the chip's datasheet has no figure to compare with.",
                "From the last build: the sources changed since."}));
  InstanceUsage::Instance leaf{"u_leaf", {}, {}};
  // Own and total are equal, so the line gives one figure instead of "alone" and "with the
  // instances below": 8 of 40 is 20%.
  leaf.own.lut = leaf.total.lut = 8;
  EXPECT_EQ(HierarchyOutline::usageHelpLine(CellKind::lut, leaf, usage), "LUTs: 8 (20% of the design)");

  EXPECT_EQ(HierarchyOutline::shownKind({CellKind::lut, CellKind::ff}, CellKind::ff), CellKind::ff);
  // A choice the design has no cells for falls back to the first kind on offer, and to none when
  // nothing is on offer.
  EXPECT_EQ(HierarchyOutline::shownKind({CellKind::lut, CellKind::ff}, CellKind::dsp), CellKind::lut);
  EXPECT_EQ(HierarchyOutline::shownKind({}, CellKind::dsp), std::nullopt);
}

// The chip's figures: its share beside the design's where the datasheet has
// one, the bars measured against it, and past 100% when over capacity.
TEST(HierarchyOutline, UsageAgainstTheChipsCapacity) {
  // The texts below need a decimal point, which depends on ICU's default locale. That default
  // belongs to the whole process, so it is saved here and put back at the end of the test.
  const icu::Locale before = icu::Locale::getDefault();
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale::getUS(), status);
  auto [usage, alu] = aluUsage();
  // No figure is given for block RAM, which is what the cases with CellKind::ram rely on.
  const InstanceUsage::Capacity capacity{.lut = 1000, .ff = 500};
  // 10 of 1000 LUTs are 1.0% of the chip and 10 of 500 flip-flops are 2.0%. The chip's share comes
  // first.
  EXPECT_EQ(HierarchyOutline::usageLines(usage, alu, CellKind::lut, false, capacity),
            (std::vector<std::string>{
                "LUTs: 4 alone, 10 with the instances below (1.0% of the chip, 25% of the design)",
                "Flip-flops: 0 alone, 10 with the instances below (2.0% of the chip, 100% of the design)"}));
  // The remark about changed sources comes after the one about the datasheet, so it is last when
  // both apply.
  EXPECT_EQ(HierarchyOutline::usageLines(usage, alu, CellKind::ram, true, capacity).back(),
            "From the last build: the sources changed since.");
  EXPECT_EQ(HierarchyOutline::usageLines(usage, alu, CellKind::ram, false, capacity).back(),
            "The bars for Block RAMs show the share of the design: the chip's datasheet has no figure to compare with.");
  // The same 10 LUTs measure 10 / 1000 against the chip and 10 / 40 against the design, so a bar's
  // length means different things with and without a capacity.
  EXPECT_DOUBLE_EQ(HierarchyOutline::shownShare(CellKind::lut, alu, usage, capacity), 0.01);
  EXPECT_DOUBLE_EQ(HierarchyOutline::shownShare(CellKind::lut, alu, usage, std::nullopt), 0.25);
  // 1300 of 1000 must give 1.3 and not be cut off at 1, or a design that doesn't fit would look
  // just full.
  alu.total.lut = 1300;
  EXPECT_DOUBLE_EQ(HierarchyOutline::shownShare(CellKind::lut, alu, usage, capacity), 1.3);
  // Small shares keep one decimal and larger ones none. 0.0004 is 0.04% and reads "0.0%", which
  // keeps it apart from a true zero, "0%".
  for (const auto& [share, text] : std::vector<std::pair<double, std::string>>{
           {1.3, "130%"}, {0.45, "45%"}, {0.045, "4.5%"}, {0.0004, "0.0%"}, {0, "0%"}})
    EXPECT_EQ(HierarchyOutline::shareText(share), text) << share;
  // EXPECT lets the test go on after a failure, so this line is reached then too; an ASSERT above
  // it could leave the US locale set for later tests.
  icu::Locale::setDefault(before, status);
}

}  // namespace
}  // namespace quarnel
