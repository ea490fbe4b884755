// What the window hands to its agent panel: the explain request into an
// empty composer, the fix request with the problems' files relative to the
// project, and the testbench request for module nodes only.

#include "workspace/ProblemsModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using test::WorkspaceFixture;
using Severity = BuildDiagnostic::Severity;
using Node = DesignHierarchy::Node;

// The first test follows a single message slot through two requests: the explain text is left for
// the user to send, while the fix request is marked to be sent at once.
TEST(WorkspaceAgentHandOver, ExplainFillsAndFixSendsWithProjectRelativeFiles) {
  WorkspaceFixture f;
  auto& m = *f.model;
  m.problems().explainDesign();
  EXPECT_TRUE(m.isAgentPanelVisible.get());
  ASSERT_TRUE(m.agentMessage.get());
  EXPECT_EQ(m.agentMessage.get()->text, ProblemsModel::explainDesignText);
  EXPECT_FALSE(m.agentMessage.get()->send);

  // The explain request must be cleared first, or the check after the empty fix request would find
  // the old message.
  m.agentMessage.set(std::nullopt);
  m.problems().fixProblemsWithAgent({});
  EXPECT_EQ(m.agentMessage.get(), std::nullopt);

  f.folder.write("src/top.v", "module top;\nwire a\nendmodule\n");
  const auto inside = (f.folder.path() / "src" / "top.v").string();
  // One problem lies inside the project by absolute path, one outside it, and one climbs out
  // through "..".
  m.problems().fixProblemsWithAgent({{Severity::error, "syntax error", inside, 2, std::nullopt, "yosys", std::nullopt},
                          {Severity::error, "elsewhere", "/etc/hostname", 1, std::nullopt, "yosys", std::nullopt},
                          {Severity::error, "above", "../outside.v", 1, std::nullopt, "yosys", std::nullopt}});
  const auto message = m.agentMessage.get();
  ASSERT_TRUE(message);
  EXPECT_TRUE(message->send);
  EXPECT_NE(message->text.find("- error (yosys) src/top.v:2: syntax error"), std::string::npos) << message->text;
  EXPECT_NE(message->text.find("src/top.v around line 2:\n```\n  1 | module top;\n> 2 | wire a\n"), std::string::npos)
      << message->text;
  // Only the project's own files are read for excerpts.
  EXPECT_NE(message->text.find("- error (yosys) /etc/hostname:1: elsewhere"), std::string::npos) << message->text;
  EXPECT_EQ(message->text.find("around line 1"), std::string::npos) << message->text;
}

TEST(WorkspaceAgentHandOver, TestbenchRequestsAreForModulesOnly) {
  WorkspaceFixture f;
  auto& m = *f.model;
  Node primitive{.id = "top/u0", .type = "SB_IO", .kind = Node::Primitive{}};
  m.problems().writeTestbenchWithAgent(primitive);
  EXPECT_EQ(m.agentMessage.get(), std::nullopt);
  // No hierarchy has been set yet, so there is no module to offer.
  EXPECT_EQ(m.problems().hierarchyTestbenchTarget(), std::nullopt);

  // The source path is absolute here and must come out as src/blinky.v; this test never writes the
  // file itself.
  Node top{.id = "top", .type = "blinky", .kind = Node::Module{f.folder.path() / "src" / "blinky.v", 3}};
  DesignHierarchy hierarchy;
  hierarchy.root = top;
  m.hierarchy.set(hierarchy);
  EXPECT_EQ(m.problems().hierarchyTestbenchTarget(), top);
  m.problems().writeTestbenchWithAgent(top);
  ASSERT_TRUE(m.agentMessage.get());
  // The testbench's names derive from the module's: `blinky` gives `blinky_tb` in sim/blinky_tb.v.
  EXPECT_TRUE(m.agentMessage.get()->text.starts_with(
      "Write a self-checking testbench for the module `blinky` in src/blinky.v.\n- Put it in sim/blinky_tb.v as "
      "module `blinky_tb`, plain Verilog-2005 that iverilog runs"))
      << m.agentMessage.get()->text;
}

}  // namespace
}  // namespace quarnel
