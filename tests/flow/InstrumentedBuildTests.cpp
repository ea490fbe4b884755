/*
 * Checks how InstrumentedBuild::make combines its builder callbacks into one build, and how the
 * helpers explainFailure and sourceLine read tool messages and source lines. A fake supplies the
 * callbacks, counting calls and recording what it was handed, so the tests can check the order as
 * well as the result. The virtual inputs are built first and handed to the analyzer's builder; the
 * wrapper is asked for only when the virtual inputs end up alone. Results have three outcomes: a
 * failure, a success holding nothing, and a success holding a build.
 */
#include "flow/InstrumentedBuild.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Parts = InstrumentedBuild::VirtualInputParts;
using Analyzer = InstrumentedBuild::AnalyzerParts;
using InstrumentedBuildFailure = InstrumentedBuild::Failure;

// Holds the answers the callbacks give and the traces they leave. A failure that is set wins over
// the value beside it, so a test can add one without clearing the parts.
struct Fake {
  std::optional<Parts> vin;
  std::optional<InstrumentedBuildFailure::VirtualInputs> vinFailure;
  std::optional<Analyzer> analyzer;
  std::optional<InstrumentedBuildFailure::LogicAnalyzer> analyzerFailure;
  int vinCalls = 0, analyzerCalls = 0;
  // The virtual inputs the analyzer's builder was last given; empty both before any call and after
  // a call without parts, so analyzerCalls tells the two apart.
  std::optional<Parts> analyzerSaw;
  std::string wrappedFile;

  // The callbacks capture this, so the Fake must outlive them, and they read its fields when
  // called rather than when made.
  InstrumentedBuild::Instruments instruments() {
    return {[this]() -> std::expected<std::optional<Parts>, InstrumentedBuildFailure::VirtualInputs> {
              ++vinCalls;
              if (vinFailure) return std::unexpected(*vinFailure);
              return vin;
            },
            [this](const std::optional<Parts>& v) -> std::expected<std::optional<Analyzer>, InstrumentedBuildFailure::LogicAnalyzer> {
              ++analyzerCalls;
              analyzerSaw = v;
              if (analyzerFailure) return std::unexpected(*analyzerFailure);
              return analyzer;
            },
            [this](const ModuleIndex::Declaration& top, const std::string& clock,
                   const Json&) -> std::expected<std::string, std::string> {
              wrappedFile = top.file.filename().string();
              // The clock name \"bad\" is the switch for a wrapper failure; any other name is
              // echoed into the module text, which shows which clock arrived.
              if (clock == "bad") return std::unexpected("“bad” isn't a one-bit clock input of the top module.");
              return "module quarnel_la_top; // " + clock + "\nendmodule\n";
            }};
  }
};

class InstrumentedBuildTest : public ::testing::Test {
 protected:
  test::TempFolder folder;
  ModuleIndex index;
  Fake fake;
  void SetUp() override {
    // Both files declare blink, and b.v is listed first on purpose: the expected choice of a.v
    // then can't come from the order of the list.
    index = ModuleIndex::indexFile({folder.write("b.v", "module blink(input clk, output led); endmodule\n"),
                                    folder.write("a.v", "module blink(input clk, output led); endmodule\n")});
    // The two lists are yosys commands for different places in the script: B1 goes before proc
    // -noopt, A1 and A2 after it.
    fake.vin = Parts{Json{{"clock", "clk"}}, "module quarnel_vin; endmodule\n", {"B1"}, {"A1", "A2"}};
  }
  auto make(bool analyzer, bool vin, const std::string& top = "blink") {
    return InstrumentedBuild::make(top, index, analyzer, vin, fake.instruments());
  }
  // True only for a success that holds no build; a failure gives false too, so it can't pass for
  // \"nothing to do\".
  bool yieldsNothing(bool analyzer, bool vin) {
    auto build = make(analyzer, vin);
    return build && !*build;
  }
};

TEST_F(InstrumentedBuildTest, virtualInputsAloneWrapTheFirstDeclaration) {
  auto build = make(false, true);
  ASSERT_TRUE(build && *build);
  const auto& b = **build;
  EXPECT_EQ(b.top, "quarnel_la_top");
  EXPECT_EQ(fake.wrappedFile, "a.v");
  EXPECT_EQ(b.files.at("build/la/quarnel_vin.v"), "module quarnel_vin; endmodule\n");
  EXPECT_EQ(b.files.at("build/la/quarnel_la_top.v"), "module quarnel_la_top; // clk\nendmodule\n");
  // The original top is flattened and edited first; only then are the generated files read and the
  // wrapper made the top. The wrapper's top name differs from blink, so the hierarchy command has
  // to be run twice.
  EXPECT_EQ(b.script, (std::vector<std::string>{"hierarchy -top blink", "flatten", "B1", "proc -noopt", "A1", "A2",
                                                "read_verilog build/la/quarnel_vin.v build/la/quarnel_la_top.v",
                                                "hierarchy -top quarnel_la_top"}));
  EXPECT_FALSE(b.constraints);
  EXPECT_FALSE(b.analyzer);
  EXPECT_EQ(b.virtualInputs, (Json{{"clock", "clk"}}));
  EXPECT_EQ(fake.analyzerCalls, 0);
}

TEST_F(InstrumentedBuildTest, theAnalyzerBuildWinsAndCarriesTheVirtualInputs) {
  // The file list and the constraints are the analyzer's own, so finding exactly these in the
  // result shows that no separate virtual-input files were mixed in.
  fake.analyzer = Analyzer{"quarnel_la_top", {{"build/la/x.v", "x"}}, {"s"}, "c", Json{{"lanes", 1}}, Json{{"clock", "clk"}}};
  auto build = make(true, true);
  ASSERT_TRUE(build && *build);
  EXPECT_EQ((*build)->files, (std::map<std::string, std::string>{{"build/la/x.v", "x"}}));
  EXPECT_EQ((*build)->constraints, "c");
  EXPECT_EQ((*build)->analyzer, (Json{{"lanes", 1}}));
  // The analyzer's builder must receive the virtual inputs, since its build is the one that has to
  // carry them.
  EXPECT_EQ(fake.analyzerSaw, fake.vin);
}

TEST_F(InstrumentedBuildTest, whenNothingApplies) {
  EXPECT_TRUE(yieldsNothing(false, false));
  EXPECT_EQ(fake.vinCalls + fake.analyzerCalls, 0);
  // Both instruments are wanted here but neither builder has parts: the analyzer is still asked,
  // with nothing to carry.
  fake.vin.reset();
  EXPECT_TRUE(yieldsNothing(true, true));
  EXPECT_EQ(fake.analyzerSaw, std::nullopt);
  fake.vin = Parts{Json{{"clock", "clk"}}, "core", {}, {}};
  EXPECT_TRUE(yieldsNothing(true, false));  // analyzer yields nothing, no virtual inputs
  auto vinOnly = make(true, true);  // analyzer yields nothing: virtual inputs alone
  ASSERT_TRUE(vinOnly && *vinOnly);
  EXPECT_EQ((*vinOnly)->top, "quarnel_la_top");
}

TEST_F(InstrumentedBuildTest, failures) {
  // The virtual inputs have parts, but a top absent from the index leaves no declaration to wrap.
  EXPECT_EQ(make(false, true, "nosuch").error(), (InstrumentedBuildFailure{InstrumentedBuildFailure::VirtualInputs{InstrumentedBuildFailure::VirtualInputs::NoTop{"nosuch"}}}));
  // The clock travels from the layout's JSON to the wrapper callback, whose sentence must come
  // back unchanged.
  fake.vin->layout = Json{{"clock", "bad"}};
  auto wrapper = make(false, true);
  ASSERT_FALSE(wrapper);
  EXPECT_EQ(wrapper.error().message(), "“bad” isn't a one-bit clock input of the top module.");

  fake.analyzerFailure = InstrumentedBuildFailure::LogicAnalyzer{"No board."};
  // The layout still names the bad clock, yet the analyzer's failure is what comes back: it ends
  // the build before the wrapper is asked for.
  EXPECT_EQ(make(true, true).error(), InstrumentedBuildFailure{*fake.analyzerFailure});
  fake.vinFailure = InstrumentedBuildFailure::VirtualInputs{InstrumentedBuildFailure::VirtualInputs::Build{"issues"}};
  // The count is reset because the call above already asked the analyzer; zero afterwards proves
  // that a virtual-input failure stops the build before that step.
  fake.analyzerCalls = 0;
  EXPECT_EQ(make(true, true).error(), InstrumentedBuildFailure{*fake.vinFailure});
  EXPECT_EQ(fake.analyzerCalls, 0);
}

TEST_F(InstrumentedBuildTest, unboundBuildersFailInWords) {
  // Default-made callbacks are empty, and calling an empty std::function would throw, so make has
  // to answer with a failure instead.
  const InstrumentedBuild::Instruments none;
  auto analyzer = InstrumentedBuild::make("blink", index, true, false, none);
  ASSERT_FALSE(analyzer);
  EXPECT_EQ(analyzer.error().message(),
            "The logic analyzer can't be built in: this build was started without the board and device database it "
            "is built from; turn it off to build.");
  // With both wanted, the sentence is about the virtual inputs because they are built first.
  auto inputs = InstrumentedBuild::make("blink", index, true, true, none);
  ASSERT_FALSE(inputs);
  EXPECT_EQ(inputs.error().message(),
            "The virtual inputs can't be built in: this build was started without the board and device database they "
            "are built from; turn them off to build.");
  auto nothingWanted = InstrumentedBuild::make("blink", index, false, false, none);
  EXPECT_TRUE(nothingWanted && !*nothingWanted);
}

// A message of several lines names a pin only where the whole message
// starts with the words, not where one of its later lines does.
TEST(InstrumentedBuildExplainFailure, startAnchorsHoldAtTheStartOfTheMessage) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"Pin Q7 not found", "Q7"},
      {"Unknown location 'P99' in line 3", "P99"},
      {"x\nPin Q7 not found", std::nullopt},
      {"x\nUnknown location 'P99' in line 3", std::nullopt},
      {"Error: Pin Q7 not found", std::nullopt},
  };
  for (const auto& [message, pin] : cases) EXPECT_EQ(InstrumentedBuild::explainFailure(message), pin) << message;
}

TEST(InstrumentedBuildSourceLine, readsOneLine) {
  test::TempFolder folder;
  auto lf = folder.write("lf.v", "one\ntwo\n");
  auto crlf = folder.write("crlf.v", "one\r\ntwo\r\n");
  auto empty = folder.write("empty.v", "");
  // U+2028, a lone carriage return and a vertical tab each end a line, giving a, b, c and d. The
  // literal is split before d because d is a hex digit and would otherwise join the \\x0b escape.
  auto mixed = folder.write("mixed.v", "a\u2028b\rc\x0b" "d");
  for (const auto& file : {lf, crlf}) {
    EXPECT_EQ(InstrumentedBuild::sourceLine(file, 1), "one");
    EXPECT_EQ(InstrumentedBuild::sourceLine(file, 2), "two");
    EXPECT_EQ(InstrumentedBuild::sourceLine(file, 3), "");
    EXPECT_EQ(InstrumentedBuild::sourceLine(file, 4), std::nullopt);
    EXPECT_EQ(InstrumentedBuild::sourceLine(file, 0), std::nullopt);
    EXPECT_EQ(InstrumentedBuild::sourceLine(file, -1), std::nullopt);
  }
  EXPECT_EQ(InstrumentedBuild::sourceLine(empty, 1), "");
  EXPECT_EQ(InstrumentedBuild::sourceLine(mixed, 2), "b");
  EXPECT_EQ(InstrumentedBuild::sourceLine(mixed, 4), "d");
  EXPECT_EQ(InstrumentedBuild::sourceLine(folder.path() / "missing.v", 1), std::nullopt);
  // The byte 0xff can't occur in UTF-8, so the file gives nothing rather than damaged text.
  EXPECT_EQ(InstrumentedBuild::sourceLine(folder.write("bad.v", "\xff\n"), 1), std::nullopt);
}

}  // namespace
}  // namespace quarnel
