// What the build views show, decided from the model: the toolbar's forms
// and words, the status label, the problems' order and titles, the report's
// rows and tints, the Project menu's matrix, and the programming request's
// confirmation rule.

#include "workspace/WorkspaceTestSupport.hpp"

#include "instruments/LogicAnalyzerLayout.hpp"
#include "support/Files.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/BuildPresentation.hpp"
#include "workspace/ProblemsModel.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/ProjectCommands.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <fstream>
#include <functional>
#include <map>

namespace quarnel {
namespace {

using test::WorkspaceFixture;
using Severity = BuildDiagnostic::Severity;
using WorkspaceModelBottomTab = WorkspaceModel::BottomTab;
using Form = BuildPresentation::ButtonForm;
using Item = ProjectCommands::Item;
using Tone = BuildPresentation::Tone;

// One second is 10^18 attoseconds. A signed 64-bit number ends near 9.2 × 10^18, so products such
// as 1234 * second need Attoseconds to be a wider type.
constexpr Attoseconds second = 1'000'000'000'000'000'000LL;

using test::InUSEnglish;

using DurationLabel = InUSEnglish;
// The alias only gives the suite its own name; the test runs on the InUSEnglish fixture. The
// expected strings need that locale, since the decimal point and the grouping comma change with
// it.
TEST_F(DurationLabel, OneFractionDigitWithGrouping) {
  EXPECT_EQ(durationLabel(0), "0.0 s");
  // 12.34 s rounds down to 12.3, and 1234.56 s below rounds up to 1,234.6.
  EXPECT_EQ(durationLabel(12 * second + 340'000'000'000'000'000LL), "12.3 s");
  EXPECT_EQ(durationLabel(75 * second), "75.0 s");
  EXPECT_EQ(durationLabel(1234 * second + 560'000'000'000'000'000LL), "1,234.6 s");
  // 59.96 s rounds up to 60.0 and stays in seconds: like the 75 s above, it isn't turned into
  // minutes.
  EXPECT_EQ(durationLabel(59 * second + 960'000'000'000'000'000LL), "60.0 s");
  EXPECT_EQ(ProgramMenuItems::programLabel(ProgrammingTarget::flash), "Program Flash");
  EXPECT_EQ(ProgramMenuItems::programDetailLabel(ProgrammingTarget::sram), "Program SRAM (until power-off)");
}

// A diagnostic without a place: its optional fields stay empty and its source is yosys, so
// locationText has only the tool's name to show. Tests that need a file and line set them
// afterwards.
BuildDiagnostic diagnostic(Severity severity, std::string message) {
  return {severity, std::move(message), std::nullopt, std::nullopt, std::nullopt, "yosys", std::nullopt};
}

// Makes one report for each status, in the given order, with the phase left at its default. All
// diagnostics go into the first report, whichever one failed, so a test can tell whether counts
// are gathered over the whole run.
BuildRun runWith(std::vector<BuildReport::Status> statuses, std::vector<BuildDiagnostic> diagnostics) {
  BuildRun run;
  for (auto status : statuses) {
    BuildReport report;
    report.status = status;
    run.reports.push_back(report);
  }
  // front() on an empty vector is undefined, so a run without statuses drops its diagnostics.
  if (!run.reports.empty()) run.reports.front().diagnostics = std::move(diagnostics);
  return run;
}

// The flags are left to overlap on purpose, since the order in which they win is what is tested.
// For the button, programming goes before building and building before simulating.
TEST(BuildPresentation, ButtonFormAndActivityFollowTheFlagsInOrder) {
  WorkspaceFixture f;
  auto& m = *f.model;
  EXPECT_EQ(BuildPresentation::buttonForm(m), Form::idle);
  EXPECT_EQ(BuildPresentation::activityText(m), std::nullopt);
  m.isBuilding.set(true);
  EXPECT_EQ(BuildPresentation::buttonForm(m), Form::cancelBuild);
  EXPECT_EQ(BuildPresentation::activityText(m), "Preparing…");
  // Once a phase is known its name replaces "Preparing…"; the pack phase reads "Bitstream".
  m.buildPhase.set(BuildReport::Phase::pack);
  EXPECT_EQ(BuildPresentation::activityText(m), "Bitstream");
  // With building and simulating both set, the text and the button part ways: the text names the
  // simulation while the button still cancels the build.
  m.isSimulating.set(true);
  EXPECT_EQ(BuildPresentation::buttonForm(m), Form::cancelBuild);
  EXPECT_EQ(BuildPresentation::activityText(m), "Simulating…");
  m.isProgramming.set(true);
  EXPECT_EQ(BuildPresentation::buttonForm(m), Form::cancelProgramming);
  EXPECT_EQ(BuildPresentation::activityText(m), "Programming");
  // isSimulating is still set from above, so clearing the two stronger flags uncovers the
  // simulation's own form.
  m.isBuilding.set(false);
  m.isProgramming.set(false);
  EXPECT_EQ(BuildPresentation::buttonForm(m), Form::cancelSimulation);
}

// Each step changes the model and then takes the status anew. The run's title comes from its
// report statuses, the counts from its diagnostics, and the tab from whether there is an error to
// look at.
TEST(BuildPresentation, StatusLabelCountsAndTheTabItOpens) {
  using S = BuildReport::Status;
  WorkspaceFixture f;
  auto& m = *f.model;
  EXPECT_EQ(BuildPresentation::status(m, m.problems()).kind, BuildPresentation::Status::Kind::none);
  m.buildError.set("The tool wasn't found.");
  auto status = BuildPresentation::status(m, m.problems());
  EXPECT_EQ(status.kind, BuildPresentation::Status::Kind::error);
  EXPECT_EQ(status.toolTip, "The tool wasn't found.");
  EXPECT_EQ(status.opens, WorkspaceModelBottomTab::problems) << "where the message is shown whole";
  m.buildError.set(std::nullopt);

  // The error sits in the first report, which succeeded, while the failed one has no diagnostics.
  // The status still reads as failed with one error, so title and count are worked out over all
  // reports.
  m.lastRun.set(runWith({S::succeeded, S::failed}, {diagnostic(Severity::error, "e")}));
  status = BuildPresentation::status(m, m.problems());
  EXPECT_EQ(status.title, "Build Failed");
  EXPECT_EQ(status.tone, Tone::red);
  EXPECT_EQ(status.errors, 1);
  EXPECT_EQ(status.warnings, 0);
  EXPECT_EQ(status.opens, WorkspaceModelBottomTab::problems);
  EXPECT_EQ(BuildPresentation::problemsTabTitle(m.problems()), "Problems (1)");

  // Three equal warnings count as three: duplicates aren't merged. Warnings alone don't lead to
  // the problems, so the status opens the report.
  const auto warning = diagnostic(Severity::warning, "w");
  m.lastRun.set(runWith({S::succeeded}, {warning, warning, warning}));
  status = BuildPresentation::status(m, m.problems());
  EXPECT_EQ(status.title, "Build Succeeded");
  EXPECT_EQ(BuildPresentation::countText(status.warnings, "warning"), "3 warnings");
  EXPECT_EQ(status.opens, WorkspaceModelBottomTab::report);
  EXPECT_EQ(BuildPresentation::problemsTabTitle(m.problems()), "Problems (3)") << "what the status beside it counts";

  // Two errors and one warning make "Problems (3)". The expected title is built from the status's
  // own counts, which ties the tab to the label beside it.
  m.lastRun.set(runWith({S::succeeded, S::failed}, {diagnostic(Severity::error, "e"), diagnostic(Severity::error, "f"), warning}));
  status = BuildPresentation::status(m, m.problems());
  EXPECT_EQ(BuildPresentation::problemsTabTitle(m.problems()),
            "Problems (" + std::to_string(status.errors + status.warnings) + ")");

  // A cancelled report outweighs a failed one in the title, and without any diagnostics the status
  // opens the report.
  m.lastRun.set(runWith({S::failed, S::cancelled}, {}));
  status = BuildPresentation::status(m, m.problems());
  EXPECT_EQ(status.title, "Build Cancelled");
  EXPECT_EQ(status.opens, WorkspaceModelBottomTab::report);

  // The cancelled build stays in lastRun; lastActivity is what turns the status over to the
  // simulation. This run carries no diagnostics, so its one error comes from the timeout itself.
  SimulationRun timedOut;
  timedOut.testbench = "sim/tb.v";
  timedOut.status = SimulationRun::Status::timedOut;
  m.lastSimulation.set(timedOut);
  m.lastActivity.set(WorkspaceModel::Activity::simulation);
  status = BuildPresentation::status(m, m.problems());
  EXPECT_EQ(status.title, "Simulation Timed Out");
  EXPECT_EQ(status.errors, 1);
  EXPECT_EQ(status.opens, WorkspaceModelBottomTab::problems);
  EXPECT_EQ(status.toolTip, "sim/tb.v — show the result");
  // A simulation that ends without a verdict is only a caution: orange, no error counted, and
  // therefore the report instead of the problems.
  auto noVerdict = timedOut;
  noVerdict.status = SimulationRun::Status::noVerdict;
  m.lastSimulation.set(noVerdict);
  status = BuildPresentation::status(m, m.problems());
  EXPECT_EQ(status.tone, Tone::orange);
  EXPECT_EQ(status.errors, 0);
  EXPECT_EQ(status.opens, WorkspaceModelBottomTab::report);
}

// Nor is it once its refusal is cleared, as a change of the analyzer's
// settings clears it.
TEST(BuildPresentation, ARefusedBuildIsTheOutcomeNotTheRunBeforeIt) {
  WorkspaceFixture f;
  auto& m = *f.model;
  // The arguments are the run, the error and its fix. Each call replaces the whole outcome, so the
  // second one, with no run, also takes away the success stored here.
  m.setBuildOutcome(runWith({BuildReport::Status::succeeded}, {}), std::nullopt, std::nullopt);
  EXPECT_EQ(BuildPresentation::status(m, m.problems()).title, "Build Succeeded");
  m.setBuildOutcome(std::nullopt, "The logic analyzer can't be built in: the design already uses uart_rx, uart_tx.",
                    ProblemFix{ProblemFix::Instrument{ProblemFix::Instrument::Kind::logicAnalyzer}});
  const auto status = BuildPresentation::status(m, m.problems());
  EXPECT_EQ(status.kind, BuildPresentation::Status::Kind::error);
  // The status title holds the whole message; shortening it to one clause is errorClause's work.
  EXPECT_EQ(status.title, *m.buildError.get());
  EXPECT_EQ(status.opens, WorkspaceModelBottomTab::problems);
  // With the error gone there is neither run nor error left. Kind none proves that the refusal
  // replaced the earlier success and didn't merely cover it.
  m.buildError.set(std::nullopt);
  EXPECT_EQ(BuildPresentation::status(m, m.problems()).kind, BuildPresentation::Status::Kind::none);
}

// A programming run has its own outcome: the build it loaded stays as it was.
TEST(BuildPresentation, AProgrammingRunHasItsOwnStatusAndProblems) {
  using S = BuildReport::Status;
  WorkspaceFixture f;
  auto& m = *f.model;
  // A build record of an earlier version, with a programming's report in it.
  auto built = runWith({S::succeeded, S::succeeded}, {diagnostic(Severity::warning, "w")});
  // runWith put the warning into the first report, which becomes the build's own pack phase; the
  // second is turned into a failed programming.
  built.reports[0].phase = BuildReport::Phase::pack;
  built.reports[1].phase = BuildReport::Phase::program;
  built.reports[1].status = S::failed;
  built.reports[1].diagnostics = {diagnostic(Severity::error, "old")};
  m.lastRun.set(built);
  // The program phase is left out of the build's outcome: its failure doesn't change the title and
  // its "old" error isn't counted. What remains is the pack report's one warning.
  auto status = BuildPresentation::status(m, m.problems());
  EXPECT_EQ(status.title, "Build Succeeded");
  EXPECT_EQ(status.errors, 0);
  EXPECT_EQ(status.warnings, 1);

  auto programming = runWith({S::failed}, {diagnostic(Severity::error, "unable to open ftdi device")});
  programming.reports[0].phase = BuildReport::Phase::program;
  m.lastProgramming.set(programming);
  // lastRun and lastProgramming are now both set, and lastActivity decides which of them the
  // status and the problems describe.
  m.lastActivity.set(WorkspaceModel::Activity::programming);
  status = BuildPresentation::status(m, m.problems());
  EXPECT_EQ(status.kind, BuildPresentation::Status::Kind::programming);
  EXPECT_EQ(status.title, "Programming Failed");
  EXPECT_EQ(status.errors, 1);
  EXPECT_EQ(status.warnings, 0) << "the build's warning is the build's";
  EXPECT_EQ(status.opens, WorkspaceModelBottomTab::problems);
  EXPECT_EQ(m.problems().sortedProblems(), programming.reports[0].diagnostics);

  // An error message goes before the run: the failed lastProgramming is still there, but the kind
  // changes from programming to error.
  m.programmingError.set("openFPGALoader isn't installed. Install the toolchain in Settings ▸ Toolchains.");
  EXPECT_EQ(BuildPresentation::status(m, m.problems()).kind, BuildPresentation::Status::Kind::error);
  EXPECT_EQ(m.problems().lastRunError(), m.programmingError.get());
  EXPECT_EQ(m.buildError.get(), std::nullopt) << "a programming's failure is no build's";

  // Going back to the build hides programmingError without clearing it, so the problems have no
  // run error to show for the build.
  m.lastActivity.set(WorkspaceModel::Activity::build);
  EXPECT_EQ(BuildPresentation::status(m, m.problems()).title, "Build Succeeded");
  EXPECT_EQ(m.problems().lastRunError(), std::nullopt);
}

// The severities are interleaved so that an unstable sort or a plain reversal would show: e1 must
// stay before e2 and w1 before w2.
TEST(BuildPresentation, ProblemsAreMostSevereFirstInReportedOrder) {
  WorkspaceFixture f;
  auto& m = *f.model;
  m.lastRun.set(runWith({BuildReport::Status::failed},
                        {diagnostic(Severity::info, "n1"), diagnostic(Severity::warning, "w1"),
                         diagnostic(Severity::error, "e1"), diagnostic(Severity::warning, "w2"),
                         diagnostic(Severity::error, "e2")}));
  std::vector<std::string> order;
  for (const auto& problem : m.problems().sortedProblems()) order.push_back(problem.message);
  EXPECT_EQ(order, (std::vector<std::string>{"e1", "e2", "w1", "w2", "n1"}));
  // Leading empty lines are skipped but the line's own indentation is kept. A text of nothing but
  // line breaks has no such line and comes back unchanged.
  EXPECT_EQ(BuildPresentation::firstLine("\n\n  first\nsecond"), "  first");
  EXPECT_EQ(BuildPresentation::firstLine("\n\n"), "\n\n");
  auto located = diagnostic(Severity::error, "x");
  located.file = "src/top.v";
  located.line = 12;
  EXPECT_EQ(BuildPresentation::locationText(located), "src/top.v:12 · yosys");
  EXPECT_EQ(BuildPresentation::locationText(diagnostic(Severity::error, "x")), "yosys");
}

using ReportRows = InUSEnglish;
// The limits are tried on both sides: 85% keeps the accent, 86% turns orange, 100% is still
// orange, and only more than the capacity is red.
TEST_F(ReportRows, UtilisationTintsAndTimingMarks) {
  const auto rows = BuildPresentation::utilizationRows(
      {{"NONE", 0, 10}, {"AT85", 85, 100}, {"ABOVE85", 86, 100}, {"FULL", 100, 100}, {"OVER", 125, 100},
       {"NOCAP", 7, 0}});
  // Six resources go in and five rows come out, because NONE uses nothing and is dropped. rows[0]
  // is therefore AT85. The assertion stops the test before a shorter list is indexed.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].barTone, Tone::accent);
  EXPECT_EQ(rows[1].barTone, Tone::orange);
  EXPECT_EQ(rows[2].barTone, Tone::orange);
  EXPECT_EQ(rows[2].percentTone, Tone::secondary);
  EXPECT_EQ(rows[3].barTone, Tone::red);
  // The bar stops at full although 125 of 100 are used; the overflow shows in the percentage and
  // its red tone.
  EXPECT_EQ(rows[3].fraction, 1.0);
  EXPECT_EQ(rows[3].percent, "125%");
  EXPECT_EQ(rows[3].percentTone, Tone::red);
  // A capacity of zero must not be divided by. The row stays, since 7 are in use, but its share
  // reads 0%.
  EXPECT_EQ(rows[4].barTone, Tone::accent);
  EXPECT_EQ(rows[4].counts, "7 / 0");
  EXPECT_EQ(rows[4].percent, "0%");

  // Each clock gives its name, the achieved and the required MHz. The first meets its requirement
  // exactly, 60 for 60, and the last has none. The two paths tie at 7.5 ns to show which one
  // longestPath picks.
  const BuildReport::Timing timing{{{"$iopadmap$clk", 60, 60}, {"slow", 10.5, 12}, {"free", 5, std::nullopt}},
                                   {{"a", "b", 7.5, {"x.v:1"}}, {"c", "d", 7.5, {"y.v:2"}}}};
  const auto clocks = BuildPresentation::timingRows(timing);
  EXPECT_TRUE(clocks[0].passed);
  // The $iopadmap$ prefix is taken off for display.
  EXPECT_EQ(clocks[0].displayName, "clk");
  EXPECT_EQ(clocks[1].achieved, "10.50 MHz achieved");
  EXPECT_EQ(clocks[1].required, "12.00 MHz required");
  EXPECT_FALSE(clocks[1].passed);
  // A clock without a requirement can't miss it: it passes, and its required text is absent.
  EXPECT_TRUE(clocks[2].passed);
  EXPECT_FALSE(clocks[2].required);
  EXPECT_FALSE(clocks[0].onTheBoard);

  // Timed at 40 MHz where the board runs it at 48: a warning that fails.
  const BuildReport::Timing mistimed{{{"pll48_clk", 44.12, 40.01, "u_pll48.uut", 48}, {"clk", 90, 12, {}, 12}}, {}};
  const auto board = BuildPresentation::timingRows(mistimed);
  // 44.12 MHz is above the 40.01 it was timed for but below the 48 the board gives it, so meeting
  // the requirement alone isn't enough to pass.
  EXPECT_FALSE(board[0].passed);
  EXPECT_EQ(board[0].required, "40.01 MHz required");
  EXPECT_EQ(board[0].onTheBoard, "48.00 MHz on the board");
  EXPECT_TRUE(board[1].passed);
  EXPECT_FALSE(board[1].onTheBoard) << "timed at the board's own frequency";
  // The part's own oscillator runs it, not the board: named as such.
  BuildReport::ClockTiming oscillated{"osc", 30, 24, {}, 48};
  // Assigning the whole BoardClock replaces the plain 48 MHz given above. With an oscillator
  // named, the wording changes from "on the board" to "from its SB_HFOSC".
  oscillated.boardClock = BuildReport::ClockTiming::BoardClock{.port = "u_hfosc", .mhz = 48, .oscillator = "SB_HFOSC"};
  EXPECT_EQ(BuildPresentation::timingRows(BuildReport::Timing{{oscillated}, {}})[0].onTheBoard, "48.00 MHz from its SB_HFOSC");
  // Of two paths with the same delay the first reported wins, so the place is x.v:1 and not y.v:2.
  EXPECT_EQ(BuildPresentation::longestPath(timing), (BuildPresentation::LongestPath{"Longest path: 7.50 ns", "x.v:1"}));
}

// The clause ends at a semicolon or at a full stop that closes a sentence, and that mark is
// dropped. A colon doesn't end it, because the reason follows it.
TEST(BuildPresentation, TheToolbarShowsAnErrorsFirstClause) {
  EXPECT_EQ(BuildPresentation::errorClause("Quarnel doesn't build this project until you trust it: its project file's "
                                           "synthesis arguments hold “-m x”; if you trust that, choose Trust Project."),
            "Quarnel doesn't build this project until you trust it: its project file's synthesis arguments hold “-m x”");
  EXPECT_EQ(BuildPresentation::errorClause("The logic analyzer can't be built in: the probe “q” isn't a signal of top; "
                                           "the board has no clock."),
            "The logic analyzer can't be built in: the probe “q” isn't a signal of top")
      << "a lead keeps the reason it leads to";
  EXPECT_EQ(BuildPresentation::errorClause("yosys wasn't found. Install the toolchain."), "yosys wasn't found");
  EXPECT_EQ(BuildPresentation::errorClause("The build folder is busy."), "The build folder is busy");
  // The point in "v1.2" has no space after it and so doesn't end the clause.
  EXPECT_EQ(BuildPresentation::errorClause("v1.2 of x isn't there"), "v1.2 of x isn't there");
}

// An analyzer build's wrapper names the user's clock la_rclk when a UART
// reads out on it, and quarnel_la_clk when it lies inside the top; the
// Report gave those names where the design has its own.
TEST(BuildPresentation, AnAnalyzerBuildsClocksHaveTheDesignsNames) {
  const BuildReport::Timing timing{{{"la_rclk", 80, 12}, {"quarnel_la_clk$glb_clk", 60, 48}, {"other", 90, 12}}, {}};
  // Gives the displayed names for one transport. The layout is handed over as JSON, the form in
  // which timingRows takes it; "other" belongs to the design and must come through unchanged.
  const auto names = [&](LogicAnalyzerLayout::Transport transport) {
    LogicAnalyzerLayout layout;
    layout.transport = transport;
    layout.clock = "pll_clk";
    std::vector<std::string> shown;
    for (const auto& row : BuildPresentation::timingRows(timing, encodeJson(layout))) shown.push_back(row.displayName);
    return shown;
  };
  // Over UART both wrapper names stand for the layout's clock, so pll_clk appears twice. The
  // $glb_clk suffix doesn't hinder the match.
  EXPECT_EQ(names(LogicAnalyzerLayout::Transport::uart), (std::vector<std::string>{"pll_clk", "pll_clk", "other"}));
  // Over JTAG la_rclk is the readout's clock and not the design's, so it gets a description; only
  // quarnel_la_clk still maps to pll_clk.
  EXPECT_EQ(names(LogicAnalyzerLayout::Transport::jtag),
            (std::vector<std::string>{"Logic analyzer readout (JTAG)", "pll_clk", "other"}));
  EXPECT_EQ(BuildPresentation::timingRows(timing).front().displayName, "la_rclk") << "a build without the analyzer";
}

// Writes a small project to load. The programmer text is pasted into the JSON before the closing
// brace, so it must be empty or begin with its own comma.
void writeProject(const std::filesystem::path& folder, std::string_view programmer) {
  std::ofstream(folder / "p.quarnel")
      << R"({"schema":1,"name":"p","target":{"family":"ice40","device":"hx1k","package":"tq144"},"top":"blink")"
      << programmer << "}";
  // An ofstream doesn't create missing folders, so src has to exist before the source is written.
  // Each stream is a temporary that closes at the end of its statement, so the files are complete
  // when the caller loads them.
  std::filesystem::create_directories(folder / "src");
  std::ofstream(folder / "src/blink.v") << "module blink(output led); assign led = 1; endmodule\n";
}

// Turns the menu's entries into title and enabled state by item. The result is a snapshot: after a
// change to the model it has to be taken again.
std::map<Item, std::pair<std::string, bool>> matrix(const WorkspaceModel* model) {
  std::map<Item, std::pair<std::string, bool>> entries;
  for (const auto& entry : ProjectCommands::entries(model)) entries[entry.item] = {entry.title, entry.enabled};
  return entries;
}

TEST(ProjectCommands, MatrixWithoutWindowFolderProjectAndRuns) {
  auto none = matrix(nullptr);
  // Without a window's model the board item alone is enabled. The comparison checks both
  // directions at once.
  for (const auto& [item, entry] : none) EXPECT_EQ(entry.second, item == Item::board) << entry.first;
  EXPECT_EQ(none[Item::cancel].first, "Cancel Build");
  EXPECT_EQ(none[Item::programDefault].first, "Program SRAM");
  EXPECT_EQ(none[Item::programOther].first, "Program Flash");

  // A loaded folder without a project file: it can be set up as a project, and whatever needs a
  // project stays disabled.
  WorkspaceFixture folder;
  ASSERT_TRUE(folder.load());
  auto plain = matrix(folder.model.get());
  EXPECT_TRUE(plain[Item::setUpAsProject].second);
  for (auto item : {Item::build, Item::seedSweep, Item::simulate, Item::simulateTestbench, Item::buildAndProgram,
                    Item::addCore, Item::addMemory, Item::importSchematic, Item::projectSettings})
    EXPECT_FALSE(plain[item].second);

  WorkspaceFixture f;
  writeProject(f.folder.path(), R"(,"programmer":{"tool":"icesprog","target":"flash"})");
  ASSERT_TRUE(f.load());
  auto& m = *f.model;
  auto loaded = matrix(&m);
  EXPECT_TRUE(loaded[Item::build].second);
  EXPECT_FALSE(loaded[Item::setUpAsProject].second);
  EXPECT_TRUE(loaded[Item::projectSettings].second);
  // The project's target decides which entry is the default: flash here, so SRAM becomes the other
  // one, the reverse of the titles without a model.
  EXPECT_EQ(loaded[Item::programDefault].first, "Program Flash");
  EXPECT_EQ(loaded[Item::programOther].first, "Program SRAM");
  EXPECT_EQ(m.programming().programBlockReason(ProgrammingTarget::sram), "icesprog only writes the flash.");

  // The cancel entry takes the name of what is running, and a running simulation blocks both
  // another one and a build.
  m.isSimulating.set(true);
  auto simulating = matrix(&m);
  EXPECT_EQ(simulating[Item::cancel], (std::pair<std::string, bool>{"Cancel Simulation", true}));
  EXPECT_FALSE(simulating[Item::build].second);
  EXPECT_FALSE(simulating[Item::simulate].second);
  m.isSimulating.set(false);
  m.isProgramming.set(true);
  auto programming = matrix(&m);
  // The menu's cancel entry is off while programming, although the toolbar's button has a form for
  // cancelling it.
  EXPECT_FALSE(programming[Item::cancel].second);
  EXPECT_FALSE(programming[Item::simulate].second);
  EXPECT_FALSE(programming[Item::programDefault].second);
}

TEST(ProjectCommands, EveryProgrammingRoadAsksOnceBeforeTheFlash) {
  WorkspaceFixture f;
  writeProject(f.folder.path(), R"(,"programmer":{"tool":"openFPGALoader","target":"flash"})");
  ASSERT_TRUE(f.load());
  auto& m = *f.model;
  // Build & Program on a flash target asks first, like Program Flash does.
  EXPECT_TRUE(ProjectCommands::canProgram(m));
  ProjectCommands::perform(Item::buildAndProgram, m);
  // The request must exist before the next line looks into it. Its build flag remembers that a
  // build comes first, and nothing has started while the question is open.
  ASSERT_TRUE(m.programming().flashRequest.get());
  EXPECT_TRUE(m.programming().flashRequest.get()->build);
  EXPECT_FALSE(m.isBuilding.get());
  // Declining drops the request, so neither the build nor the programming follows and no
  // confirmation is left over for a later run.
  m.programming().answerFlashRequest(false);
  m.programming().answerFlashRequest(false);  // a second dismissal answers nothing more
  EXPECT_FALSE(m.isBuilding.get());
  EXPECT_FALSE(m.programming().flashRequest.get());
  EXPECT_FALSE(m.programming().flashConfirmed);
}

TEST(ProjectCommands, TryAgainRepeatsTheFailedRunsOwnTarget) {
  WorkspaceFixture f;
  writeProject(f.folder.path(), R"(,"programmer":{"tool":"openFPGALoader","target":"flash"})");
  ASSERT_TRUE(f.load());
  auto& m = *f.model;
  // The project's default is flash, so the two targets differ. Were the default used for the
  // retry, the target would change or a flash request would appear.
  m.programming().lastProgramTarget = ProgrammingTarget::sram;  // the SRAM run that failed
  // Without a bitstream nothing may start; the target is still the run's own.
  m.problems().performFix(ProblemFix{ProblemFix::ProgramAgain{}});
  EXPECT_FALSE(m.isProgramming.get());
  EXPECT_FALSE(m.programming().flashRequest.get());
  EXPECT_EQ(m.programming().lastProgramTarget, ProgrammingTarget::sram);
}

TEST(ProblemsModel, EachFixLeadsWhereItSays) {
  WorkspaceFixture f;
  writeProject(f.folder.path(), "");
  ASSERT_TRUE(f.load());
  auto& m = *f.model;
  using Kind = ProblemFix::Instrument::Kind;
  // Pairs each fix with a check of where it should lead. The cases share one model and run in
  // order, so the logic analyzer's case also shows that it closes the virtual inputs opened just
  // before.
  const struct {
    ProblemFix fix;
    std::function<bool()> reached;
  } cases[] = {
      {{ProblemFix::Settings{ProjectSettingsTab::programmer}},
       [&] { return m.isProjectSettingsPresented.get() && m.projectSettingsTab.get() == ProjectSettingsTab::programmer; }},
      {{ProblemFix::Report{}},
       [&] { return m.isConsoleVisible.get() && m.bottomTab.get() == WorkspaceModelBottomTab::report; }},
      {{ProblemFix::Console{}}, [&] { return m.bottomTab.get() == WorkspaceModelBottomTab::console; }},
      {{ProblemFix::Instrument{Kind::virtualInputs}},
       [&] { return m.showsVirtualInputs.get() && !m.showsLogicAnalyzer.get(); }},
      {{ProblemFix::Instrument{Kind::logicAnalyzer}},
       [&] { return m.showsLogicAnalyzer.get() && !m.showsVirtualInputs.get(); }},
      {{ProblemFix::Pins{}}, [&] { return m.showsPinPlanner.get(); }},
      {{ProblemFix::Open{"src/blink.v", 3}},
       [&] { return m.document.get() && m.document.get()->url.filename() == "blink.v"; }},
  };
  // performFix returns true when the model itself could carry out the fix; false, as for the
  // toolchains below, leaves it to the caller.
  for (const auto& [fix, reached] : cases) {
    EXPECT_TRUE(m.problems().performFix(fix)) << fix.label();
    EXPECT_TRUE(reached()) << fix.label();
  }
  // The toolchains live in the application's settings, which the view opens.
  EXPECT_FALSE(m.problems().performFix(ProblemFix{ProblemFix::Toolchains{}}));
}

// A project without pins is sent where its first pin makes the file; the
// other refused plans to the settings that refused them.
TEST(ProblemsModel, ARefusedPlanOffersWhereToMendIt) {
  using Plan = BuildController::Failure::Plan;
  using Refusal = FlowBuilder::Failure;
  // Wraps a refusal the way the build controller reports it, as a failed plan inside its own
  // failure, so the test goes through the same mapping as a real build.
  const auto fixOf = [](Refusal refusal) {
    return BuildModel::buildFailureFix(BuildController::Failure{Plan{std::move(refusal)}});
  };
  EXPECT_EQ(fixOf(Refusal{Refusal::NoConstraints{}}), ProblemFix{ProblemFix::Pins{}});
  EXPECT_EQ(fixOf(Refusal{Refusal::NoConstraints{}})->label(), "Show the Pin Planner");
  // A default Settings fix names no particular tab.
  EXPECT_EQ(fixOf(Refusal{Refusal::NoSources{}}), ProblemFix{ProblemFix::Settings{}});
}

TEST(WorkspacePanel, FilesNamedByToolsOpenInsideOrReadOnly) {
  WorkspaceFixture f;
  writeProject(f.folder.path(), "");
  ASSERT_TRUE(f.load());
  auto& m = *f.model;
  // Resolved first, so that the comparisons with the document's url also hold where the temporary
  // folder is reached through a symbolic link.
  const auto root = std::filesystem::path(canonicalPath(f.folder.path()));
  // A sibling folder whose name starts like the project's is outside it.
  const auto sibling = std::filesystem::path(root.string() + "2");
  // The sibling lies beside the temporary folder and not in it, so the test has to remove it
  // itself further down.
  std::filesystem::create_directories(sibling);
  std::ofstream(sibling / "a.v") << "module a; endmodule\n";
  m.problems().openProblemFile((sibling / "a.v").string(), 1);
  ASSERT_TRUE(m.document.get());
  EXPECT_TRUE(m.document.get()->readOnly);
  // Typing and then forcing the autosave shows that nothing reaches a read-only document's file.
  // Without the flush the file could be unchanged merely because no save was due yet.
  f.type("// typed\n");
  m.flushAutosave();
  EXPECT_EQ(readFile(sibling / "a.v").value(), "module a; endmodule\n");
  std::filesystem::remove_all(sibling);

  // "../" leading back in, and a remote host's path of the same project.
  m.problems().openProblemFile("../" + root.filename().string() + "/src/blink.v", 1);
  EXPECT_EQ(m.document.get()->url, root / "src/blink.v");
  EXPECT_FALSE(m.document.get()->readOnly);
  // Closes the document first; otherwise blink.v would still be open from the step above and the
  // next checks would pass without the call doing anything.
  m.select(std::nullopt);
  // The leading folders belong to another machine. The project folder's name within the path is
  // what ties the rest, src/blink.v, to the local project.
  m.problems().openProblemFile("/home/builder/work/" + root.filename().string() + "/src/blink.v", 1);
  ASSERT_TRUE(m.document.get());
  EXPECT_EQ(m.document.get()->url, root / "src/blink.v");
  EXPECT_FALSE(m.document.get()->readOnly);
  EXPECT_EQ(m.revealedLine.get(), 1);
}

}  // namespace
}  // namespace quarnel
