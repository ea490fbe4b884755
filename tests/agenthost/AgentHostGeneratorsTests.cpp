// clock_setup, fifo_setup and filter_setup: their arguments, check mode
// writing nothing, write mode adding the block through the window, and a
// clock input the top can't take said in the answer.
#include "AgentHostToolsFixture.hpp"

#include "answers/FifoSetupAnswer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Each test writes a project, then makes the host, then opens the window, and sends its tool calls
// through run(). Results are checked in up to three places: the returned answer, the files below
// folder, and the project the open window holds. A refusal comes back as a plain JSON string, a
// success as an object read with field().
class AgentHostGenerators : public test::AgentHostToolsFixture {
 protected:
  /// A 7-series project: its PLL is planned without any tool.
  void writeXilinxProject() {
    // Set here because this helper stands in for writeProject(); the save below and the tests'
    // later path checks are all relative to folder.
    folder = temp.path() / "blinky";
    temp.write("blinky/src/blinky.v", "module blinky(input clk, output led);\n  assign led = clk;\nendmodule\n");
    auto project = Project::newProject("Blinky", {"xilinx7", "xc7a35t", "csg324", "-1"}, ConstraintFormat::xdc,
                                       "blinky", std::nullopt);
    // A failed ASSERT leaves only this helper, not the test that called it. It also needs a
    // function returning void.
    ASSERT_TRUE(ProjectFile::save(project, folder / "blinky.quarnel"));
  }
  // The arguments must be valid JSON, since the parse result is dereferenced without a check.
  JSONValue run(AgentHost& host, Op operation, std::string_view arguments) {
    return answer(call(host, request(operation, *JSONValue::parse(arguments))));
  }
  // Read from disk on each call, so a copy taken before a tool runs can be compared with one taken
  // after.
  std::string top() const { return temp.read("blinky/src/blinky.v"); }
  // Needs a saved project file. Call it before openWindow(), as the tests here do, so that the
  // records are in the file when the window opens it.
  void storeClocks(std::vector<ClockRequest> clocks) {
    const auto file = ProjectFile::load(folder / "blinky.quarnel");
    ASSERT_TRUE(file);
    auto project = file->project;
    // Replaces the whole list rather than adding to it, so a test must pass all the clocks its
    // project should have.
    project.clocks = std::move(clocks);
    ASSERT_TRUE(file->update(project, false));
  }
};

// No window is opened here. The clock request also lacks inputMHz, which this project needs
// because it has no board clock, so the answer shows that the window is asked for before the board
// clock is.
TEST_F(AgentHostGenerators, WithoutAWindowEachToolSaysToOpenTheProject) {
  writeProject();
  auto host = makeHost();
  EXPECT_EQ(run(*host, Op::clockSetup, R"({"outputs":[{"mhz":48}]})"),
            JSONValue("Open the project in Quarnel first: clocks are added through its window, where the user sees them."));
  EXPECT_EQ(run(*host, Op::fifoSetup, R"({"width":8})"),
            JSONValue("Open the project in Quarnel first: FIFOs are added through its window, where the user sees them."));
  EXPECT_EQ(run(*host, Op::filterSetup, R"({"response":"lowPass","frequency":1000})"),
            JSONValue("Open the project in Quarnel first: filters are added through its window, where the user sees them."));
}

// The window is open, so each refusal comes from the arguments themselves and not from a missing
// project.
TEST_F(AgentHostGenerators, ArgumentsAreRefusedWithTheirSentences) {
  writeProject();
  auto host = makeHost();
  openWindow();
  // The arguments are printed when a case fails, because several cases share an operation.
  struct Case {
    Op operation;
    std::string arguments;
    std::string message;
  };
  // An entry with mhz 0 and one without mhz both count as no frequency, so the first case has two
  // outputs and is still refused as empty. Names are matched by exact case: "lowpass" and "FIR"
  // are refused, while "lowPass" and "fir" are accepted in the last test. A value of the wrong
  // JSON type gets the "Invalid params" form, with the index of the output at fault.
  for (const auto& [operation, arguments, message] : std::vector<Case>{
           {Op::clockSetup, R"({"outputs":[{"mhz":0},{"phase":90}]})",
            "\"outputs\" needs at least one frequency: [{\"mhz\": 74.25}]."},
           {Op::clockSetup, R"({"outputs":[{"mhz":"25"}]})", "Invalid params: \"outputs[0].mhz\" must be a number."},
           {Op::clockSetup, R"({"outputs":[{"mhz":48}],"inputPort":"clk"})",
            "The project has no board clock: give inputMHz (and inputPort)."},
           {Op::fifoSetup, R"({"depth":16})", "\"width\" (bits) is required."},
           {Op::fifoSetup, R"({"width":"8"})", "Invalid params: \"width\" must be an integer."},
           {Op::filterSetup, R"({"response":"lowpass","frequency":1000})",
            "\"response\" is required: one of lowPass, highPass, bandPass, bandStop, peaking, lowShelf, highShelf."},
           {Op::filterSetup, R"({"response":"lowPass"})", "\"frequency\" (Hz) is required."},
           {Op::filterSetup, R"({"response":"lowPass","frequency":1000,"kind":"FIR"})", "\"kind\" is iir or fir."},
           {Op::filterSetup, R"({"response":"lowPass","frequency":1000,"design":"Chebyshev"})",
            "\"design\" is butterworth or chebyshev."},
       })
    EXPECT_EQ(run(*host, operation, arguments), JSONValue(message)) << arguments;
  // None of the clock cases asks for check mode, so the missing directory shows that they were
  // refused before anything was written.
  EXPECT_FALSE(fs::exists(folder / "src/clocks"));
}

// The request has check set, so the conflict must be found while planning, not only when writing.
TEST_F(AgentHostGenerators, AClockOnThePadAnotherPLLTakesIsRefusedWithWhatToTakeInstead) {
  writeProject("up5k", "sg48");
  // The net names follow the stored outputs by position: the first is pll_48m_clk and the second
  // pll_48m_clk1. Text and record have to agree.
  temp.write("blinky/src/blinky.v",
             "module blinky(input clk, output led);\n  wire pll_48m_clk, pll_48m_clk1, pll_48m_locked;\n"
             "  pll_48m u_pll_48m (.clock_in(clk), .clock_out(pll_48m_clk), .clock_out1(pll_48m_clk1),\n"
             "      .locked(pll_48m_locked));\n  assign led = pll_48m_clk1;\nendmodule\n");
  // The second output runs at 12 MHz, the same rate as the clk input the new request wants, so the
  // refusal can name pll_48m_clk1 as a replacement.
  storeClocks({ClockRequest{.name = "pll_48m", .inputMHz = 12, .inputPort = "clk", .inputPin = "35",
                             .outputs = {{.mhz = 48}, {.mhz = 12}}}});
  auto host = makeHost();
  openWindow();
  EXPECT_EQ(run(*host, Op::clockSetup, R"({"outputs":[{"mhz":25}],"inputMHz":12,"inputPort":"clk","check":true})"),
            JSONValue("\u201c" "clk\u201d enters on the pad of pll_48m's PLL and can clock nothing else: take one of "
                      "its outputs, such as pll_48m_clk1 (12 MHz)."));
}

// The design's own PLL primitive holds the UP5K's one PLL, wherever in the
// hierarchy it is: a clock block would find none left.
TEST_F(AgentHostGenerators, APLLTheDesignHoldsItselfLeavesNoneForAClock) {
  writeProject("up5k", "sg48");
  // No clock is stored for this project, so the PLL can only be found in the Verilog. It sits one
  // level down, in core, and the answer names it by instance path, u_core.u_pll, not by module
  // name.
  temp.write("blinky/src/blinky.v",
             "module blinky(input clk, output led);\n  wire fast;\n  core u_core (.clk(clk), .fast(fast));\n"
             "  assign led = fast;\nendmodule\n"
             "module core(input clk, output fast);\n"
             "  SB_PLL40_CORE #(.DIVF(7'd63), .DIVQ(3'd4)) u_pll (.REFERENCECLK(clk), .PLLOUTCORE(fast),\n"
             "      .RESETB(1'b1), .BYPASS(1'b0));\nendmodule\n");
  auto host = makeHost();
  openWindow();
  EXPECT_EQ(run(*host, Op::clockSetup, R"({"outputs":[{"mhz":25}],"inputMHz":12})"),
            JSONValue("The iCE40UP5K has 1 PLL, and the design's own u_core.u_pll (SB_PLL40_CORE) holds it: nextpnr "
                      "can't place another. Take the clock from an output of u_core.u_pll instead."));
  EXPECT_FALSE(fs::exists(folder / "src/clocks"));
}

// The steps build on each other: a check and a refused name must leave the project untouched, the
// first write adds the block, and the repeat must not add it twice.
TEST_F(AgentHostGenerators, AClockIsCheckedThenWrittenAndPutIntoTheTop) {
  writeXilinxProject();
  auto host = makeHost();
  const auto window = openWindow();
  const auto checked = run(*host, Op::clockSetup, R"({"outputs":[{"mhz":100}],"inputMHz":100,"check":true})");
  // No name was given, so it is made from the first output: 100 MHz becomes pll_100m.
  EXPECT_EQ(field(checked, "name"), "pll_100m") << checked.encodedData();
  // Check mode writes no file, so the answer has none to name, while insertedIntoTop is still
  // present and false.
  EXPECT_EQ(field(checked, "file"), "(absent)");
  EXPECT_EQ(field(checked, "insertedIntoTop"), "false");
  EXPECT_FALSE(fs::exists(folder / "src/clocks/pll_100m.v"));
  // No clock-site table ships: the answer says what that rules out.
  EXPECT_EQ(field(checked, "notes"),
            "[\"Quarnel's 7-series clock-site table (XilinxClockSites.json) isn't installed, so it can't plan a 1080p60 "
            "HDMI clock (an MMCM in the HDMI pins' bank) for this part, and offers no HDMI template for it.\"]");

  // The name also becomes the file name under src/clocks, so a path in it has to be refused. This
  // call doesn't set check, so only the refusal keeps it from writing.
  EXPECT_EQ(run(*host, Op::clockSetup, R"({"outputs":[{"mhz":100}],"inputMHz":100,"name":"../pll"})"),
            JSONValue("\u201C../pll\u201D can't be the clock's module name: use letters, digits and _, and a name no "
                      "other module has."));
  // The clock list is optional and stays unset until a clock is recorded, so this tests for no
  // list at all, not for an empty one.
  EXPECT_FALSE(window->project.get()->project.clocks) << "nothing recorded";

  const auto written = run(*host, Op::clockSetup, R"({"outputs":[{"mhz":100}],"inputMHz":100})");
  EXPECT_EQ(field(written, "file"), "src/clocks/pll_100m.v") << written.encodedData();
  EXPECT_EQ(field(written, "insertedIntoTop"), "true");
  EXPECT_TRUE(fs::exists(folder / "src/clocks/pll_100m.v"));
  // The instance is named u_ plus the module name.
  EXPECT_NE(top().find("pll_100m u_pll_100m ("), std::string::npos);
  ASSERT_TRUE(window->project.get()->project.clocks);

  // The top already holds one: no second instance.
  const auto again = run(*host, Op::clockSetup, R"({"outputs":[{"mhz":100}],"inputMHz":100,"name":"pll_100m"})");
  // False here doesn't mean failure: the instance was already there and nothing had to be added.
  EXPECT_EQ(field(again, "insertedIntoTop"), "false") << again.encodedData();
  const auto text = top();
  // First and last match are equal when the name occurs once. They would also be equal if it were
  // missing, but the earlier find has shown that it is there.
  EXPECT_EQ(text.find("u_pll_100m"), text.rfind("u_pll_100m"));
}

// A second PLL fed from the first, set up again by name: without inputPort
// it keeps the first's output it was fed from; its own output is refused.
TEST_F(AgentHostGenerators, AClockSetUpAgainKeepsTheClockItWasFedFrom) {
  writeXilinxProject();
  // The chain is clk, first_clk, second_clk, led. It matches the records stored below: 100 MHz in,
  // 50 MHz between the two, 25 MHz out.
  temp.write("blinky/src/blinky.v",
             "module blinky(input clk, output led);\n  wire first_clk, first_locked, second_clk, second_locked;\n"
             "  first u_first (.clock_in(clk), .clock_out(first_clk), .locked(first_locked));\n"
             "  second u_second (.clock_in(first_clk), .clock_out(second_clk), .locked(second_locked));\n"
             "  assign led = second_clk;\nendmodule\n");
  storeClocks({ClockRequest{.name = "first", .inputMHz = 100, .inputPort = "clk", .outputs = {{.mhz = 50}}},
               ClockRequest{.name = "second", .inputMHz = 50, .inputPort = "first_clk", .outputs = {{.mhz = 25}}}});
  auto host = makeHost();
  const auto window = openWindow();
  // The name picks the existing record, and inputMHz is the 50 MHz of first_clk, not the 100 MHz
  // of clk.
  const auto again = run(*host, Op::clockSetup, R"({"name":"second","outputs":[{"mhz":40}],"inputMHz":50})");
  EXPECT_EQ(field(again, "inputPort"), "first_clk") << again.encodedData();
  ASSERT_TRUE(window->project.get()->project.clocks);
  // The record is replaced in place, so second is still at index 1.
  EXPECT_EQ(window->project.get()->project.clocks->at(1).inputPort, "first_clk");
  // The closing parenthesis makes this match a port connection such as .clock_in(second_clk),
  // which would show the PLL fed from itself.
  EXPECT_THAT(temp.read("blinky/src/clocks/second.v"), testing::Not(testing::HasSubstr("second_clk)")));

  // Only one output is stored, so second_clk3 names a net that doesn't exist. It is refused too,
  // as is the locked signal, which is no clock.
  for (const auto* port : {"second_clk", "second_clk3", "second_locked"})
    EXPECT_EQ(run(*host, Op::clockSetup,
                  R"({"name":"second","outputs":[{"mhz":40}],"inputMHz":50,"inputPort":")" + std::string(port) + "\"}"),
              JSONValue("\u201c" + std::string(port) + "\u201d is an output of second itself, and a PLL can't be fed "
                        "from its own clock: leave inputPort out to keep its input, first_clk."));
  // The 40 comes from the accepted call above, which replaced the stored 25.
  EXPECT_EQ(window->project.get()->project.clocks->at(1).outputs.front().mhz, 40) << "the refusals changed nothing";
}

// The port text closes the connection and starts another statement, so pasting it into the
// instance would change the top's meaning.
TEST_F(AgentHostGenerators, AClockInputTheInstanceCantTakeIsReportedNotPassedAsSuccess) {
  writeXilinxProject();
  auto host = makeHost();
  openWindow();
  const auto before = top();
  const auto answered =
      run(*host, Op::clockSetup, R"({"outputs":[{"mhz":50}],"inputMHz":100,"inputPort":"clk); evil("})");
  EXPECT_EQ(field(answered, "insertedIntoTop"), "false") << answered.encodedData();
  EXPECT_NE(field(answered, "next").find("can't drive the clock's input"), std::string::npos) << answered.encodedData();
  // The top must be identical, not merely free of the instance.
  EXPECT_EQ(top(), before);
  // The call succeeds in part, so a caller has to read insertedIntoTop and next to learn that the
  // clock isn't connected yet.
  EXPECT_TRUE(fs::exists(folder / "src/clocks/pll_50m.v")) << "the module itself is written";
}

TEST_F(AgentHostGenerators, AFifoAndAFilterAreCheckedThenWritten) {
  writeProject();
  auto host = makeHost();
  const auto window = openWindow();
  const auto checked = run(*host, Op::fifoSetup, R"({"width":16,"check":true,"separateClocks":false})");
  // The depth was left out and becomes 512; the name is width by depth.
  EXPECT_EQ(field(checked, "name"), "fifo_16x512") << checked.encodedData();
  EXPECT_EQ(field(checked, "file"), "(absent)");
  // 500 lies between 256 and 512 and is no power of two. The expected text comes from the function
  // that words the issue, so this pins which issue is reported, not its wording.
  EXPECT_EQ(run(*host, Op::fifoSetup, R"({"width":8,"depth":500})"),
            JSONValue(AgentSummary::fifoIssueText(FifoRequest::Issue{FifoRequest::Issue::DepthNotPowerOfTwo{500}})));
  const auto fifo = run(*host, Op::fifoSetup, R"({"width":8,"depth":1024})");
  EXPECT_EQ(field(fifo, "file"), "src/fifos/fifo_8x1024.v") << fifo.encodedData();
  EXPECT_TRUE(fs::exists(folder / "src/fifos/fifo_8x1024.v"));

  const auto design = run(*host, Op::filterSetup, R"({"response":"lowPass","frequency":2000,"check":true})");
  // 2000 Hz is shortened to 2k, and the response is put in lower case.
  EXPECT_EQ(field(design, "name"), "lowpass_2k") << design.encodedData();
  EXPECT_EQ(field(design, "testbench"), "(absent)");
  EXPECT_FALSE(fs::exists(folder / "src/filters"));
  const auto filter = run(*host, Op::filterSetup, R"({"response":"lowPass","frequency":2000,"kind":"fir"})");
  // The testbench goes below sim/, apart from the design sources in src/.
  EXPECT_EQ(field(filter, "testbench"), "sim/filters/lowpass_2k_tb.v") << filter.encodedData();
  EXPECT_TRUE(fs::exists(folder / "sim/filters/lowpass_2k_tb.v"));
  ASSERT_TRUE(window->project.get()->project.filters);
  // The request gives no taps, so 63 is the tool's own choice.
  EXPECT_EQ(window->project.get()->project.filters->front().taps, 63);
}

}  // namespace
}  // namespace quarnel
