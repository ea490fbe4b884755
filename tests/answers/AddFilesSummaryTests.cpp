// The add_files answer: what was copied where, what wasn't and why, and
// what the project file gained.
#include "answers/AddFilesSummary.hpp"
#include "answers/AnswerEncoding.hpp"

#include <gtest/gtest.h>

namespace quarnel::AgentSummary {
namespace {

using ImportKind = SourceImport::Kind;
using ImportProblem = SourceImport::Problem;

// The path serves twice, under /outside as the source and unchanged as the relative name. Braced
// initialisers are evaluated left to right, so the concatenation reads the path before the move
// empties it.
SourceImport::Entry entry(std::string path, ImportKind kind, std::string destination, bool byDefault, bool copied,
                          std::vector<std::string> modules = {}, std::vector<ImportProblem> problems = {}) {
  return {{"/outside/" + path, std::move(path), std::nullopt}, kind, std::move(destination), byDefault, copied, false,
          std::move(modules), std::move(problems)};
}

// Each entry stands for one way through the summary: copied with modules, copied with a problem,
// left out by default, left out though it is a default, and left out for several reasons at once.
TEST(AgentAddFilesSummary, CopiedAndLeftOutWithReasons) {
  Project before;
  before.sources = {"src/top.v"};
  SourceImport::Plan plan;
  plan.entries = {
      entry("uart/uart_tx.v", ImportKind::design, "src/uart/uart_tx.v", true, true, {"uart_tx", "fifo"}),
      entry("uart/baud.v", ImportKind::design, "src/uart/baud.v", true, true, {"baud_gen", "fifo"}),
      entry("uart/defs.v", ImportKind::header, "src/uart/defs.v", true, true, {"hidden"}, {{ImportProblem::NoModule{}}}),
      entry("uart/tb/uart_tb.v", ImportKind::testbench, "sim/uart/uart_tb.v", true, true, {"uart_tb"}),
      entry("ip/uart.vhd", ImportKind::vhdl, "src/ip/uart.vhd", false, false, {}, {{ImportProblem::VhdlUnsupported{}}}),
      entry("uart/Makefile", ImportKind::other, "src/uart/Makefile", false, false),
      entry("uart/old.v", ImportKind::design, "src/uart/old.v", true, false),
      entry("x.v", ImportKind::design, "src/x.v", false, false, {},
            {{ImportProblem::Exists{true}}, {ImportProblem::DuplicateModule{"x", "a/x.v"}}})};
  plan.trash = {"src/uart/gone.v"};
  plan.includeDirectories = {"src/uart"};
  plan.project = before;
  // src/top.v was a source before, so neither of its two mentions counts as gained, and only
  // src/uart/uart_tx.v is reported.
  plan.project.sources = {"src/top.v", "src/uart/uart_tx.v", "src/top.v"};
  // The project had no simulation settings before, so both the pattern and the plain path are
  // gained. They are listed after the sources.
  plan.project.simulation = SimulationSettings{"iverilog", {"sim/*_tb.v", "sim/uart/uart_tb.v"}};
  const auto summary = addFilesSummary(plan, before);
  EXPECT_EQ(summary.copied, (std::vector<std::string>{"uart/uart_tx.v \u2192 src/uart/uart_tx.v",
                                                      "uart/baud.v \u2192 src/uart/baud.v",
                                                      "uart/defs.v \u2192 src/uart/defs.v",
                                                      "uart/tb/uart_tb.v \u2192 sim/uart/uart_tb.v"}));
  // Problems come first in their own order, then the kind with the note on the default, all joined
  // by semicolons. uart/old.v is a default without a problem, so nothing follows its colon. The
  // problem of uart/defs.v doesn't appear here, since that file was copied.
  EXPECT_EQ(summary.notCopied,
            (std::vector<std::string>{
                "ip/uart.vhd: VHDL: the open-source flow reads Verilog and SystemVerilog only; VHDL, not copied by default",
                "uart/Makefile: other file, not copied by default", "uart/old.v: ",
                "x.v: already in the project, unchanged; x is also defined in a/x.v; design file, not copied by default"}));
  // Testbenches are named by where they land in the project, not by where they came from.
  EXPECT_EQ(summary.testbenches, std::vector<std::string>{"sim/uart/uart_tb.v"});
  // Only modules of copied design files count: hidden sits in a header and uart_tb in a testbench.
  // The names are sorted, and fifo, which two files declare, appears once.
  EXPECT_EQ(summary.modules, (std::vector<std::string>{"baud_gen", "fifo", "uart_tx"}));
  EXPECT_EQ(summary.trashed, plan.trash);
  EXPECT_EQ(summary.includeDirectories, plan.includeDirectories);
  EXPECT_EQ(summary.projectAdded,
            (std::vector<std::string>{"src/uart/uart_tx.v", "sim/*_tb.v", "sim/uart/uart_tb.v"}));
  EXPECT_EQ(summary.note, addFilesNote);
}

// An empty plan must still give every list as an array, so a reader of the answer can tell nothing
// to report from a missing key.
TEST(AgentAddFilesSummary, EveryKeyIsWrittenEvenWhenEmpty) {
  const auto json = answerJson(addFilesSummary({}, Project{}));
  ASSERT_TRUE(json);
  for (const char* key : {"copied", "notCopied", "testbenches", "modules", "trashed", "includeDirectories",
                          "projectAdded", "note"})
    EXPECT_TRUE(json->contains(key)) << key;
  EXPECT_TRUE((*json)["notCopied"].is_array());
}

}  // namespace
}  // namespace quarnel::AgentSummary
