/*
 * Checks the instance tree built from a set of Verilog sources: which module becomes the top, what
 * kind each node gets, which issues are reported and which files count as unused. The Design
 * helper collects texts by path and builds a hierarchy from all it has collected, so a test can
 * add a file and build again to see the change. Later tests cover macros as instance types and the
 * limits on depth and node count.
 */
#include "design/DesignHierarchy.hpp"

#include "support/TextDocument.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Node = DesignHierarchy::Node;
using Issue = DesignHierarchy::Issue;

// Holds sources and primitive names for one test. Calls to file chain, and build reads the index
// anew each time, so a hierarchy built earlier doesn't see files added after it.
struct Design {
  ModuleIndex index;
  std::set<std::string> primitives;
  Design& file(const std::string& path, std::string_view text) {
    index.update(path, utf16FromUtf8(text));
    return *this;
  }
  DesignHierarchy build(std::optional<std::string> top = std::nullopt, std::int64_t limit = DesignHierarchy::defaultNodeLimit) const {
    return DesignHierarchy::build(top, index.declarationsByFileName(primitives), limit);
  }
};

// Lists a node before its children, in source order, so the result shows the shape of the tree as
// well as the ids.
std::vector<std::string> ids(const Node& node) {
  std::vector<std::string> out{node.id};
  for (const auto& c : node.children)
    for (auto& id : ids(c)) out.push_back(std::move(id));
  return out;
}

TEST(DesignHierarchy, EmptyIndex) {
  EXPECT_EQ(Design{}.build(), DesignHierarchy{});
}

TEST(DesignHierarchy, TreeKindsIdsAndIssues) {
  Design d;
  d.primitives = {"SB_IO"};
  // cpu and alu instantiate each other, ghost is declared nowhere, phantom sits under an ifdef,
  // and ip is known only by the name of its encrypted file.
  d.file("/p/top.v",
         "module top;\n cpu u_cpu (.clk(c));\n SB_IO io (.PACKAGE_PIN(p));\n ghost g (.a(x), .b(y));\n"
         "`ifdef SIM\n phantom ph ();\n`endif\n ip u_ip ();\nendmodule")
      .file("/p/cpu.v", "module cpu(input clk);\n alu u_alu ();\nendmodule\nmodule alu;\n cpu again ();\nendmodule")
      .file("/p/ip.vp", "`pragma protect begin_protected\n")
      .file("/p/empty.v", "// nothing here\n");
  const auto h = d.build();
  EXPECT_EQ(h.top, "top");
  EXPECT_EQ(h.topCandidates, (std::vector<std::string>{"top"}));
  ASSERT_TRUE(h.root);
  // An id is the parent's id, the instance name and the position among its siblings, so "top/g#2"
  // is the third instance in top. The recursive node is listed, but the tree stops there.
  EXPECT_EQ(ids(*h.root), (std::vector<std::string>{"top", "top/u_cpu#0", "top/u_cpu#0/u_alu#0", "top/u_cpu#0/u_alu#0/again#0", "top/io#1", "top/g#2",
                                                    "top/ph#3", "top/u_ip#4"}));
  const auto& c = h.root->children;
  EXPECT_EQ(c[0].children[0].children.at(0).kind, (Node::Kind{Node::Recursive{}}));
  EXPECT_EQ(c[0].kind, (Node::Kind{Node::Module{"/p/cpu.v", 1}}));
  EXPECT_EQ(c[0].file, "/p/top.v");
  EXPECT_EQ(c[0].line, 2);
  EXPECT_EQ(c[0].children[0].file, "/p/cpu.v");
  EXPECT_EQ(c[1].kind, (Node::Kind{Node::Primitive{}}));
  EXPECT_EQ(c[2].kind, (Node::Kind{Node::Missing{}}));
  // The ports of a missing module are the names connected at the instance, the only ones known.
  EXPECT_EQ(c[2].ports, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(c[3].isConditional);
  EXPECT_EQ(c[4].kind, (Node::Kind{Node::Encrypted{"/p/ip.vp"}}));
  // The missing phantom raises no issue because its instance is conditional. The encrypted module
  // isn't missing, and empty.v, which declares nothing, isn't called unused.
  EXPECT_EQ(h.issues, (std::vector<Issue>{{Issue::RecursiveInstantiation{"cpu", "/p/cpu.v", 5}}, {Issue::MissingModule{"ghost", "g", "/p/top.v", 4}}}));
  EXPECT_EQ(h.encryptedFiles, (std::vector<std::filesystem::path>{"/p/ip.vp"}));
  EXPECT_EQ(DesignHierarchy::displayName(*h.root), "");
  // The display name joins instance names with dots and leaves out the top, which is why the
  // root's is empty.
  EXPECT_EQ(DesignHierarchy::displayName(c[0].children[0]), "u_cpu.u_alu");
  for (const auto& issue : h.issues) EXPECT_TRUE(issue.message().ends_with('.'));
}

TEST(DesignHierarchy, TopChoiceAndUnusedTrees) {
  Design d;
  d.file("/p/a.v", "module big; m1 a(); m2 b(); m3 c(); m4 d(); endmodule")
      .file("/p/b.v", "module tiny; m1 a(); missing_in_unused x(); endmodule")
      .file("/p/c.v", "interface bus; endinterface");
  auto h = d.build();
  EXPECT_EQ(h.topCandidates, (std::vector<std::string>{"big", "tiny"}));
  EXPECT_EQ(h.top, "big");
  EXPECT_EQ(h.issues.front(), (Issue{Issue::SeveralTopCandidates{{"big", "tiny"}}}));
  ASSERT_EQ(h.unused.size(), 1u);
  EXPECT_EQ(h.unused[0].id, "unused:tiny");
  EXPECT_EQ(h.unusedTreeFiles, (std::set<std::filesystem::path, PathTextLess>{"/p/b.v"}));
  // missing_in_unused adds no issue, as missing modules are reported only for the chosen tree.
  EXPECT_EQ(h.issues.size(), 7u);  // several tops, four missing modules, the unused files b.v and c.v
  EXPECT_EQ(h.issues[5], (Issue{Issue::UnusedFile{"/p/b.v"}}));
  EXPECT_EQ(h.issues[6], (Issue{Issue::UnusedFile{"/p/c.v"}}));
  EXPECT_EQ(DesignHierarchy::displayName(h.unused[0]), std::nullopt);

  // A top that isn't found is reported first, but the tree is still built from the default choice.
  h = d.build("cpu_top");
  EXPECT_EQ(h.issues.front(), (Issue{Issue::TopNotFound{"cpu_top"}}));
  EXPECT_EQ(h.top, "big");
  h = d.build("");
  EXPECT_EQ(h.top, "big");

  Design tie;
  // Neither module has instances, so the name decides: alpha wins although zed is declared first.
  tie.file("/p/x.v", "module zed; endmodule module alpha; endmodule");
  EXPECT_EQ(tie.build().top, "alpha");
  Design single;
  single.file("/p/x.v", "module only; sub s(); endmodule module sub; endmodule");
  // With sub as top, only becomes an unused tree, but its file is in use through sub and so raises
  // no issue.
  h = single.build("sub");
  EXPECT_EQ(h.top, "sub");
  EXPECT_TRUE(h.issues.empty());
  EXPECT_EQ(h.unused.size(), 1u);
  EXPECT_TRUE(single.build().issues.empty());
}

TEST(DesignHierarchy, DuplicatesLibraryFilesAndUnusedFiles) {
  Design d;
  // b.v is added first, yet the duplicate's paths come out sorted and the instance takes the
  // declaration in a.v.
  d.file("/p/b.v", "module dup; endmodule")
      .file("/p/a.v", "module top; dup u(); lib_used l(); endmodule module dup; endmodule")
      .file("/p/src/lib/core.v", "module lib_used; endmodule module lib_spare; endmodule")
      .file("/p/other/spare.v", "module spare; endmodule");
  const auto h = d.build("top");
  EXPECT_EQ(h.issues.front(), (Issue{Issue::DuplicateModule{"dup", {"/p/a.v", "/p/b.v"}}}));
  EXPECT_EQ(h.root->children[0].kind, (Node::Kind{Node::Module{"/p/a.v", 1}}));
  std::vector<std::string> unused;
  for (const auto& n : h.unused) unused.push_back(n.id);
  // lib_spare is never instantiated but gets no unused tree, unlike spare, which lies outside the
  // lib folder.
  EXPECT_EQ(unused, (std::vector<std::string>{"unused:spare"}));
  EXPECT_EQ(h.issues.back(), (Issue{Issue::UnusedFile{"/p/other/spare.v"}}));
}

TEST(DesignHierarchy, IfdefAlternativesInOneFileAreNoDuplicate) {
  const std::string pll = "`ifdef SYNTHESIS\nmodule pll; endmodule\n`else\nmodule pll; endmodule\n`endif\n";
  const std::string top = "module top; pll p(); endmodule\n";
  // The two branches exclude each other, so only one declaration is ever active.
  EXPECT_TRUE(Design{}.file("/p/pll.v", pll).file("/p/top.v", top).build("top").issues.empty());
  // Declared again elsewhere, or twice where one is unconditional: a duplicate.
  for (const auto& [files, expected] : std::vector<std::pair<std::vector<std::pair<std::string, std::string>>,
                                                             std::vector<std::filesystem::path>>>{
           {{{"/p/pll.v", pll}, {"/p/b.v", "module pll; endmodule\n"}}, {"/p/b.v", "/p/pll.v", "/p/pll.v"}},
           {{{"/p/pll.v", "`ifdef X\nmodule pll; endmodule\n`endif\nmodule pll; endmodule\n"}}, {"/p/pll.v", "/p/pll.v"}},
       }) {
    Design d;
    for (const auto& [path, text] : files) d.file(path, text);
    const auto h = d.file("/p/top.v", top).build("top");
    ASSERT_FALSE(h.issues.empty());
    // The issue lists a path once per declaration, so pll.v appears twice when both of its
    // branches count.
    EXPECT_EQ(h.issues.front(), (Issue{Issue::DuplicateModule{"pll", expected}}));
  }
}

// True if there is an unused tree or an unused file issue; either one would claim that a module
// isn't needed.
bool callsAnythingUnused(const DesignHierarchy& h) {
  return !h.unused.empty() || std::ranges::any_of(h.issues, [](const Issue& i) {
    return std::holds_alternative<Issue::UnusedFile>(i.value);
  });
}

TEST(DesignHierarchy, MacroTypedInstancesKeepTheirModuleUsed) {
  const std::string top = "`include \"defs.vh\"\nmodule top;\n  `MEM_IMPL #(.W(8)) ram (.a(a));\nendmodule\n";
  Design d;
  d.file("/p/defs.vh", "`define MEM_IMPL some_ram\n")
      .file("/p/top.v", top)
      .file("/p/some_ram.v", "module some_ram; endmodule\n");
  auto h = d.build("top");
  ASSERT_TRUE(h.root);
  ASSERT_EQ(h.root->children.size(), 1u);
  // The node shows the module the macro stands for, not the macro, since only one definition
  // exists in all the files.
  EXPECT_EQ(h.root->children[0].type, "some_ram");
  EXPECT_EQ(h.root->children[0].kind, (Node::Kind{Node::Module{"/p/some_ram.v", 1}}));
  EXPECT_TRUE(h.issues.empty());

  // Defined two ways, or not at all: the instance could be any module, so
  // none is called unused and none missing.
  d.file("/p/other.vh", "`define MEM_IMPL other_ram\n");
  h = d.build("top");
  // With two definitions the type stays as written, backquote included, and the node is missing
  // without an issue.
  EXPECT_EQ(h.root->children[0].type, "`MEM_IMPL");
  EXPECT_EQ(h.root->children[0].kind, (Node::Kind{Node::Missing{}}));
  EXPECT_FALSE(callsAnythingUnused(h));
  EXPECT_TRUE(h.issues.empty());
  Design undefined;
  undefined.file("/p/top.v", top).file("/p/some_ram.v", "module some_ram; endmodule\n");
  EXPECT_FALSE(callsAnythingUnused(undefined.build("top")));
}

TEST(DesignHierarchy, AMacroTheTopsFileDefinesChoosesTheModuleBelowIt) {
  // The SoC defaults its memory; the first board's top chooses its own,
  // the second keeps the default.
  Design d;
  d.file("/p/first.v", "`define SOC_MEM board_ram\nmodule first; soc s(); endmodule\n")
      .file("/p/second.v", "module second; soc s(); endmodule\n")
      .file("/p/soc.v", "`ifndef SOC_MEM\n`define SOC_MEM soc_mem\n`endif\n"
                        "module soc; `SOC_MEM #(.W(8)) memory (); endmodule\nmodule soc_mem; endmodule\n")
      .file("/p/board_ram.v", "module board_ram; endmodule\n");
  // Keeps the order of the issues, so the expected lists also check that the files come sorted by
  // path.
  const auto unusedFiles = [](const DesignHierarchy& h) {
    std::vector<std::string> files;
    for (const auto& issue : h.issues)
      if (const auto* unused = std::get_if<Issue::UnusedFile>(&issue.value)) files.push_back(unused->file.string());
    return files;
  };
  auto h = d.build("first");
  EXPECT_EQ(h.topCandidates, (std::vector<std::string>{"first", "second"}));
  ASSERT_TRUE(h.root);
  EXPECT_EQ(ids(*h.root), (std::vector<std::string>{"first", "first/s#0", "first/s#0/memory#0"}));
  EXPECT_EQ(h.root->children[0].children[0].kind, (Node::Kind{Node::Module{"/p/board_ram.v", 1}}));
  // soc_mem isn't instantiated under first, but soc.v holds soc as well and so stays in use.
  EXPECT_EQ(unusedFiles(h), (std::vector<std::string>{"/p/second.v"}));
  // The definition in first.v has no say under this top, so the default in soc.v applies and the
  // unused files change sides.
  h = d.build("second");
  EXPECT_EQ(h.root->children[0].children[0].type, "soc_mem");
  EXPECT_EQ(unusedFiles(h), (std::vector<std::string>{"/p/board_ram.v", "/p/first.v"}));
}

TEST(DesignHierarchy, DepthIsBoundedAt64Levels) {
  Design d;
  std::string text;
  // Each module instantiates the next, and the last one, m69, names an undeclared m70 that the cut
  // tree never reaches.
  for (int i = 0; i < 70; ++i) text += fmt::format("module m{}; m{} u(); endmodule\n", i, i + 1);
  d.file("/p/chain.v", text);
  const auto h = d.build("m0");
  const Node* node = &*h.root;
  int depth = 0;
  while (!node->children.empty()) node = &node->children[0], ++depth;
  // The root counts as depth 0, so m64 is the last node, and it has no children although its
  // module instantiates m65.
  EXPECT_EQ(depth, 64);
  EXPECT_EQ(node->type, "m64");
}

TEST(DesignHierarchy, NodeCountIsBoundedAndReported) {
  // Fan-out 4 over 12 levels would make 4^12 nodes.
  Design d;
  std::string text;
  for (int i = 0; i < 12; ++i)
    text += fmt::format("module l{0}; l{1} a(); l{1} b(); l{1} c(); l{1} d(); endmodule\n", i, i + 1);
  d.file("/p/wide.v", text + "module l12; endmodule\n").file("/p/leaf.v", "module l12b; endmodule\nmodule l13; l12b x(); endmodule");
  const auto h = d.build("l0", 1000);
  std::size_t count = ids(*h.root).size();
  EXPECT_LE(count, 1000u);
  // The lower bound makes sure the limit cuts the tree near 1000 nodes instead of dropping whole
  // branches early.
  EXPECT_GE(count, 900u);
  EXPECT_NE(std::ranges::find(h.issues, Issue{Issue::TreeTruncated{"l0", 1000}}), h.issues.end());
  // The modules below the cut still count as used.
  EXPECT_EQ(std::ranges::count_if(h.issues, [](const Issue& i) { return std::holds_alternative<Issue::UnusedFile>(i.value); }), 1);
  EXPECT_TRUE(d.build("l0").issues.size() >= 1);
  // The unused trees share one limit of their own.
  const auto spare = d.build("l13", 1000);
  const Issue unusedCut{Issue::TreeTruncated{"unused:", 1000}};
  EXPECT_NE(std::ranges::find(spare.issues, unusedCut), spare.issues.end());
  EXPECT_EQ(unusedCut.message(), "The unused modules hold more than 1000 instances; only the first are shown.");
}

}  // namespace
}  // namespace quarnel
