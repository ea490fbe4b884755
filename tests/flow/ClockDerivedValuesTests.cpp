// A build names the values that Quarnel worked out from an instance's clock
// when it was added, once the clock the instance runs from is another.

#include "flow/BuildController.hpp"
#include "library/CoreAdding.hpp"
#include "library/CoreLibrary.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// The pack is loaded on the first call and kept for the life of the process, so the returned
// reference stays valid. A pack that fails to load leaves an empty list, and an unknown id gives
// an empty core instead of a null, which is why the caller compares the id before it goes on.
const LibraryCore& shippedCore(std::string_view id) {
  static const auto cores = [] {
    auto pack = PackLoader::load(fs::path(QUARNEL_SOURCE_RESOURCES) / "packs" / "quarnel.cores");
    return pack ? CoreLibrary::loadPackCores(*pack).value_or(std::vector<LibraryCore>{}) : std::vector<LibraryCore>{};
  }();
  static const LibraryCore none;
  const auto found = std::ranges::find(cores, id, &LibraryCore::id);
  return found == cores.end() ? none : *found;
}

/// The clock-derived notes of the build of `project` in `folder`, whose
/// top instantiates the clock block "pll16"; the board's 12 MHz clock on
/// `clk` when `onTheBoard`; the project saved as `name`.
std::vector<BuildDiagnostic> clockDerivedNotes(const test::TempFolder& folder, const Project& project, bool onTheBoard,
                                               const std::string& name = "serial.quarnel",
                                               std::vector<CoreManifest> cores = {}) {
  // The body is empty because the output's frequency comes from the project's clock request, not
  // from this Verilog. The callers have to write src/top.v themselves before calling.
  folder.write("src/clocks/pll16.v", "module pll16(input clock_in, output clock_out);\nendmodule\n");
  folder.write("constraints/top.pcf", "set_io clk 35\n");
  auto file = ProjectFile::save(project, folder.path() / name);
  EXPECT_TRUE(file) << file.error().message();
  // The expectation above only records the failure and lets the function go on, so this return
  // keeps *file from being read without a value.
  if (!file) return {};
  BuildController controller;
  controller.database = *DeviceDatabase::shared();
  controller.resolver.pathFolders = {};
  BuildController::Request request{*file};
  if (onTheBoard) request.boardClocks = {{"clk", "35", 12, std::nullopt, std::nullopt}};
  request.coreManifests = std::move(cores);
  const auto prepared = controller.prepare(request);
  EXPECT_TRUE(prepared) << prepared.error().message();
  std::vector<BuildDiagnostic> found;
  // A failed prepare gives an empty list to walk, after the expectation above has recorded its
  // message. The conditional yields a vector by value, which the range-for keeps alive until the
  // loop ends.
  for (const auto& note : prepared ? prepared->sourceNotes : std::vector<BuildDiagnostic>{})
    if (note.code == BuildDiagnostic::Code::clockDerivedValue) found.push_back(note);
  return found;
}

/// A UP5K design whose top clocks a core's instance, pasted as adding it
/// gave it; the board's 12 MHz clock on `clk` and a clock block "pll16"
/// from it whose output runs at 15.9375 MHz, unless there is no board.
struct Case {
  const char* name;
  const char* core;
  // The instance text gets its value and its comment from this frequency: 48 MHz / 115200 Hz is
  // 416.67, so uart_tx gets 417.
  double addedAtMHz;            ///< the clock the instance text was made for
  const char* clock;            ///< the signal the instance clocks from
  bool inASubmodule = false;    ///< a module between the top and the instance
  bool onTheBoard = true;
  // Goes into the project's nextpnr frequency, which serves as the clock where the board gives
  // none. Without a value and without a board, the frequency is unknown and no note is expected.
  std::optional<double> projectMHz = 12;
  // Replaces the first occurrence of the first string by the second, before the instance is placed
  // in its module.
  std::optional<std::pair<std::string, std::string>> edit;  ///< a change the user made to the instance text
  // Whole messages in the order they are reported. An empty list means that the value must pass
  // without a note.
  std::vector<std::string> expected;
};

class ClockDerivedValues : public ::testing::TestWithParam<Case> {};

// Writes a core's instance text as made for one clock, connects it to another and compares the
// complete list of messages. It then looks up the reported line in the source to see that the note
// points at the right place.
TEST_P(ClockDerivedValues, AValueComputedForAnotherClockIsNamedWithBothClocks) {
  const auto& row = GetParam();
  const auto& core = shippedCore(row.core);
  // Stops here if the core was not found, because an empty core would give no instance text and
  // the cases that expect no notes could pass for the wrong reason.
  ASSERT_EQ(core.id(), row.core);
  test::TempFolder folder;
  auto project = Project::newProject("Serial", {"ice40", "up5k", "sg48", std::nullopt}, ConstraintFormat::pcf, "top",
                                     std::nullopt);
  project.flow.nextpnr.freqMHz = row.projectMHz;
  // The project names the core, and its manifest goes along with the request further down. The
  // manifest carries the rule for the value in the cases where the instance has no comment to read
  // it from.
  project.cores = {{core.id(), core.packID, core.manifest.version, core.manifest.licence}};
  // A clock block's input frequency is its input's, board or none.
  if (row.onTheBoard)
    project.clocks = {ClockRequest{"pll16", 12, "clk", std::nullopt, {{16, std::nullopt, 15.9375}}, std::nullopt}};
  for (const auto& [path, text] : CoreAdding::projectFiles(core)) folder.write(path, text);
  // Inside the submodule the instance connects to that module's own port "clk", and the row's
  // signal is wired to the port from the top instead.
  auto instance = core.instantiationText(std::nullopt, {}, "  ", row.inASubmodule ? "clk" : row.clock, row.addedAtMHz);
  // An edit whose text does not occur makes find return npos, and replace then throws. A change in
  // the generated instance text therefore fails the case instead of quietly testing the unedited
  // instance.
  if (row.edit) instance.replace(instance.find(row.edit->first), row.edit->first.size(), row.edit->second);
  const std::string pll = "  wire pll16_clk;\n  pll16 u_pll16 (.clock_in(clk), .clock_out(pll16_clk));\n";
  // The clock has to be followed through the port of "inner" up to the top. The expected message
  // accordingly names the instance as u_sub.u_uart_tx but the clock by the top's signal,
  // pll16_clk.
  if (row.inASubmodule)
    folder.write("src/top.v", "module top(input clk);\n" + pll + "  inner u_sub (.clk(" + row.clock +
                                  "));\nendmodule\nmodule inner(input clk);\n" + instance + "endmodule\n");
  else
    folder.write("src/top.v", "module top(input clk);\n" + pll + instance + "endmodule\n");
  std::vector<std::string> found;
  for (const auto& note : clockDerivedNotes(folder, project, row.onTheBoard, "serial.quarnel", {core.manifest})) {
    found.push_back(note.message);
    EXPECT_EQ(note.file, "src/top.v");
    EXPECT_EQ(note.severity, BuildDiagnostic::Severity::warning);
    // Asserted rather than expected, because the loop below dereferences the line.
    ASSERT_TRUE(note.line);
    const auto top = folder.read("src/top.v");
    std::size_t at = 0;
    for (std::int64_t line = 1; line < *note.line; ++line) at = top.find('\n', at) + 1;
    const auto text = top.substr(at, top.find('\n', at) - at);
    // The message's first word is the parameter's name, such as CLKS_PER_BIT. Where the instance
    // leaves the parameter out, no line holds that word for it, so the line must be the one with
    // the instance's name.
    EXPECT_TRUE(text.find(note.message.substr(0, note.message.find(' '))) != std::string::npos ||
                text.find(" u_" + std::string(row.core)) != std::string::npos)
        << "the parameter's line, else the instance's: " << text;
  }
  EXPECT_EQ(found, row.expected) << folder.read("src/top.v");
}

// The core's values are rounded to the nearest whole number: 15.9375 MHz / 115200 Hz is 138.35, so
// 138, and 60 MHz gives 520.8, so 521. The rate a message states is the real clock divided by the
// value in place: 15.9375 MHz / 417 is 38219 Hz. The debouncer multiplies instead: 0.02 s at 25
// MHz is 500000, and 240000 clocks last 0.0096 s. Values that are neither computed nor the
// default, such as 1250, expect no note.
INSTANTIATE_TEST_SUITE_P(
    Cores, ClockDerivedValues,
    ::testing::Values(
        Case{"APLLOutputOtherThanTheOneItWasAddedOn", "uart_tx", 48, "pll16_clk", false, true, 12, std::nullopt,
             {"CLKS_PER_BIT of u_uart_tx is 417, computed for 48 MHz / 115200 Hz, but its clock “pll16_clk” runs at "
              "15.9375 MHz, where 417 gives 38219 Hz: 15.9375 MHz / 115200 Hz is 138."}},
        Case{"TheClockItWasAddedOn", "uart_tx", 15.9375, "pll16_clk", false, true, 12, std::nullopt, {}},
        Case{"MovedToTheBoardClock", "uart_rx", 15.9375, "clk", false, true, 12, std::nullopt,
             {"CLKS_PER_BIT of u_uart_rx is 138, computed for 15.9375 MHz / 115200 Hz, but its clock “clk” runs at "
              "12 MHz, where 138 gives 86957 Hz: 12 MHz / 115200 Hz is 104."}},
        Case{"ThroughTheModuleAroundIt", "uart_tx", 48, "pll16_clk", true, true, 12, std::nullopt,
             {"CLKS_PER_BIT of u_sub.u_uart_tx is 417, computed for 48 MHz / 115200 Hz, but its clock “pll16_clk” "
              "runs at 15.9375 MHz, where 417 gives 38219 Hz: 15.9375 MHz / 115200 Hz is 138."}},
        Case{"AValueTheUserChoseIsTheirs", "uart_tx", 48, "clk", false, true, 12,
             std::pair<std::string, std::string>{"(417)", "(1250)"}, {}},
        // The value changed without its comment: the module's default, 104,
        // is watched whatever clock the comment names.
        Case{"TheModulesDefaultBesideAnotherClocksComment", "uart_tx", 60, "pll16_clk", false, true, 12,
             std::pair<std::string, std::string>{"(521)", "(104)"},
             {"CLKS_PER_BIT of u_uart_tx is 104, uart_tx's default, but its clock “pll16_clk” runs at 15.9375 MHz, "
              "where 104 gives 153245 Hz: 15.9375 MHz / 115200 Hz is 138."}},
        Case{"TheModulesDefaultOnTheClockItWasWorkedOutFor", "uart_tx", 60, "clk", false, true, 12,
             std::pair<std::string, std::string>{"(521)", "(104)"}, {}},
        // The manifest knows the rule where no comment says it.
        Case{"TheCoresDefaultWithNoComment", "uart_tx", 48, "pll16_clk", false, true, 12,
             std::pair<std::string, std::string>{"(417)  // 48 MHz / 115200 Hz", "(104)"},
             {"CLKS_PER_BIT of u_uart_tx is 104, uart_tx's default, but its clock “pll16_clk” runs at 15.9375 MHz, "
              "where 104 gives 153245 Hz: 15.9375 MHz / 115200 Hz is 138."}},
        Case{"TheCoresDefaultLeftOut", "uart_tx", 48, "pll16_clk", false, true, 12,
             std::pair<std::string, std::string>{"#(\n      .CLKS_PER_BIT (417)  // 48 MHz / 115200 Hz\n  ) ", ""},
             {"CLKS_PER_BIT of u_uart_tx is 104, uart_tx's default, but its clock “pll16_clk” runs at 15.9375 MHz, "
              "where 104 gives 153245 Hz: 15.9375 MHz / 115200 Hz is 138."}},
        Case{"TheCoresDefaultLeftOutOnTheClockItSuits", "uart_tx", 48, "clk", false, true, 12,
             std::pair<std::string, std::string>{"#(\n      .CLKS_PER_BIT (417)  // 48 MHz / 115200 Hz\n  ) ", ""},
             {}},
        Case{"AValueWithNoCommentThatTheUserChoseIsTheirs", "uart_tx", 48, "pll16_clk", false, true, 12,
             std::pair<std::string, std::string>{"(417)  // 48 MHz / 115200 Hz", "(1250)"}, {}},
        Case{"WithoutABoardBuildClockIsTheClock", "debouncer", 12, "clk", false, false, 25, std::nullopt,
             {"STABLE_CLKS of u_debouncer is 240000, computed for 0.02 s at 12 MHz, but its clock “clk” runs at 25 "
              "MHz, where 240000 gives 0.0096 s: 0.02 s at 25 MHz is 500000."}},
        Case{"AClockOfNoKnownFrequency", "debouncer", 12, "clk", false, false, std::nullopt, std::nullopt, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A module of the design's own works CLKS_PER_BIT out from its CLK_FREQ:
// each instance is judged on its clock, from the module's parameters, and
// an override that is neither the module's default nor its rule's value is
// the user's.
TEST(ClockDerivedValuesModule, AValueTheModuleWorksOutFromItsClockParameterIsJudgedOnTheInstancesClock) {
  test::TempFolder folder;
  auto project = Project::newProject("Serial", {"ice40", "up5k", "sg48", std::nullopt}, ConstraintFormat::pcf, "top",
                                     std::nullopt);
  project.flow.nextpnr.freqMHz = 12;
  // The request holds both 16 and 15.9375 for the output, and the messages use 15.9375 as the
  // clock the instances run at.
  project.clocks = {ClockRequest{"pll16", 12, "clk", std::nullopt, {{16, std::nullopt, 15.9375}}, std::nullopt}};
  // The division is Verilog's on integers, so it cuts off the fraction: 12000000 / 115200 gives
  // 104, 15937500 gives 138 and 60000000 gives 520, not the 521 a core's rounding gives.
  folder.write("src/uart.v", "module uart #(\n    parameter CLK_FREQ = 12_000_000,\n    parameter BAUD = 115200,\n"
                             "    parameter CLKS_PER_BIT = CLK_FREQ / BAUD\n) (input clk, output tx);\n"
                             "  assign tx = clk;\nendmodule\n");
  // The line breaks matter, as the expected notes name lines of this text: the instance's line for
  // u_default, the parameter's for u_other and u_set. Three instances must stay without a note:
  // u_told, whose 15937500 gives the right 138, u_theirs with its chosen 1250, and u_board, where
  // 104 suits the 12 MHz clock. The 104 in u_set is the default, so the 60 MHz in its comment does
  // not count.
  folder.write("src/top.v", "module top(input clk);\n"
                            "  wire pll16_clk;\n  pll16 u_pll16 (.clock_in(clk), .clock_out(pll16_clk));\n"
                            "  uart u_default (.clk(pll16_clk), .tx());\n"
                            "  uart #(.CLK_FREQ(15_937_500)) u_told (.clk(pll16_clk), .tx());\n"
                            "  uart #(\n    .CLK_FREQ(60_000_000)  // 60 MHz\n  ) u_other (.clk(pll16_clk), .tx());\n"
                            "  uart #(\n    .CLKS_PER_BIT(104)  // 60 MHz / 115200 Hz\n  ) u_set (.clk(pll16_clk), .tx());\n"
                            "  uart #(.CLKS_PER_BIT(1250)) u_theirs (.clk(pll16_clk), .tx());\n"
                            "  uart #(.CLKS_PER_BIT (104)) u_plain (.clk(pll16_clk), .tx());\n"
                            "  uart u_board (.clk(clk), .tx());\n"
                            "endmodule\n");
  std::vector<std::pair<std::int64_t, std::string>> found;
  for (const auto& note : clockDerivedNotes(folder, project, true)) found.emplace_back(note.line.value_or(0), note.message);
  EXPECT_EQ(found, (std::vector<std::pair<std::int64_t, std::string>>{
                       {4, "CLKS_PER_BIT of u_default is 104, worked out from CLK_FREQ 12000000, but its clock "
                           "“pll16_clk” runs at 15.9375 MHz, where uart works out 138 from CLK_FREQ."},
                       {7, "CLKS_PER_BIT of u_other is 520, worked out from CLK_FREQ 60000000, but its clock "
                           "“pll16_clk” runs at 15.9375 MHz, where uart works out 138 from CLK_FREQ."},
                       {10, "CLKS_PER_BIT of u_set is 104, uart's default, but its clock “pll16_clk” runs at "
                            "15.9375 MHz, where uart works out 138 from CLK_FREQ."},
                       {13, "CLKS_PER_BIT of u_plain is 104, uart's default, but its clock “pll16_clk” runs at "
                            "15.9375 MHz, where uart works out 138 from CLK_FREQ."}}));
}

// A filter's clock budget was checked at the clock it was made for; the
// clock its instance runs from decides whether it keeps up.
TEST(ClockDerivedValuesFilter, AFilterOnAClockTooSlowForItsBudgetIsNamed) {
  test::TempFolder folder;
  auto project = Project::newProject("Audio", {"ice40", "up5k", "sg48", std::nullopt}, ConstraintFormat::pcf, "top",
                                     std::nullopt);
  project.flow.nextpnr.freqMHz = 12;
  FilterRequest filter;
  filter.name = "lowpass";
  filter.sampleRate = 48000;
  filter.frequency = 4000;
  filter.taps = 201;
  // At 48 MHz and 48000 samples a second the filter has 1000 clocks a sample, well above the 411
  // it needs. At 12 MHz it has 250.
  filter.clockFrequency = 48e6;
  project.filters = {filter};

  // An empty module with just the ports the top connects. The clock budget comes from the
  // project's filter request, so no real filter code is needed.
  folder.write("src/filters/lowpass.v", "module lowpass(input clk, input in_valid, output ready);\nendmodule\n");
  folder.write("constraints/top.pcf", "set_io clk 35\n");
  int saved = 0;
  // Every call saves the project under a new name, audio1, audio2 and so on, instead of over the
  // previous file. The project is captured by reference, so a later change to its frequency is
  // seen by the next call.
  const auto notes = [&] { return clockDerivedNotes(folder, project, true, "audio" + std::to_string(++saved) + ".quarnel"); };
  folder.write("src/top.v", "module top(input clk);\n  wire ready;\n"
                            "  lowpass u_lowpass (.clk(clk), .in_valid(1'b0), .ready(ready));\nendmodule\n");
  EXPECT_EQ(notes(), (std::vector{BuildDiagnostic{
                           BuildDiagnostic::Severity::warning,
                           "u_lowpass, the filter “lowpass”, runs on “clk” at 12 MHz, not the 48 MHz its clock budget "
                           "was checked at. The filter needs 411 clocks a sample, the clock gives 250. Choose fewer "
                           "taps or sections, a faster clock or a lower sample rate.",
                           "src/top.v", 3, std::nullopt, "Quarnel", BuildDiagnostic::Code::clockDerivedValue}}));
  // The register divides the board clock by two, but no frequency is worked out for it, so the
  // filter is not judged, although the board clock itself was too slow.
  folder.write("src/top.v", "module top(input clk);\n  wire ready;\n  reg half = 0;\n"
                            "  always @(posedge clk) half <= ~half;\n"
                            "  lowpass u_lowpass (.clk(half), .in_valid(1'b0), .ready(ready));\nendmodule\n");
  EXPECT_TRUE(notes().empty()) << "a clock of the design's own logic has no known frequency";
  folder.write("src/top.v", "module top(input clk, input fast);\n  wire ready;\n"
                            "  lowpass u_lowpass (.clk(fast), .in_valid(1'b0), .ready(ready));\nendmodule\n");
  // The project's frequency is still 12 MHz, so the input gets the same 250 clocks a sample and
  // the same kind of note.
  EXPECT_EQ(notes().size(), 1u) << "an input of no board clock runs at Build ▸ Clock";
  // With 48 MHz for the unnamed input there are 1000 clocks a sample for the 411 needed, and the
  // note goes away without a change to the source.
  project.flow.nextpnr.freqMHz = 48;
  EXPECT_TRUE(notes().empty());
}

}  // namespace
}  // namespace quarnel
