/*
 * Each test builds a temporary project folder with a live workspace model, selects paths in it,
 * and checks which viewer, document or error the model then publishes. A selection takes effect in
 * two steps. The viewer or error is set inside the select call, while netlist, waveform and text
 * contents arrive later through the fixture's main queue. Tests therefore pump that queue before
 * they read loaded data. Where something must not happen, they pump for a fixed time and then
 * check that the old state still stands.
 */
#include "workspace/WorkspaceTestSupport.hpp"

#include "flow/RunHistory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// The smallest drawable netlist: no cells, and input a and output y share net 2, so the one module
// is a plain wire.
constexpr std::string_view netlistText = R"({"creator":"Yosys","modules":{"top":{"attributes":{"top":"00000000000000000000000000000001"},
  "ports":{"a":{"direction":"input","bits":[2]},"y":{"direction":"output","bits":[2]}},
  "cells":{},"netnames":{"a":{"hide_name":0,"bits":[2]},"y":{"hide_name":0,"bits":[2]}}}}})";

// One single-bit signal, clk, that is 0 at time 0 and 1 at time 5, which leaves time 1 free as a
// cursor position inside the trace.
constexpr std::string_view vcdText =
    "$timescale 1ns $end\n$scope module tb $end\n$var wire 1 ! clk $end\n$upscope $end\n$enddefinitions $end\n"
    "#0\n0!\n#5\n1!\n";

struct Selection : test::WorkspaceFixture {
  // Runs queued main work until the condition holds and returns false if it never does. Callers
  // wrap it in ASSERT_TRUE, because the lines after it dereference what was loaded.
  bool loaded(const std::function<bool()>& shown) { return test::pumpUntil(main, shown); }
};

TEST(WorkspaceSelection, AModuleChosenInTheHierarchyWhileTheDiagramShowsKeepsTheWayBack) {
  Selection fixture;
  const auto source = fixture.folder.write("src/alu.v", "module alu;\nendmodule\n");
  const auto diagram = fixture.folder.write("build/top.json", netlistText);
  auto& model = *fixture.model;
  // Without a diagram the source opens, with no way back.
  model.openModuleFromHierarchy("alu", source, 1);
  EXPECT_EQ(model.selection.get(), source);
  EXPECT_EQ(model.diagramToReturnTo.get(), std::nullopt);

  model.select(diagram);
  // The pointer is tested before isLoading because the condition may run while no netlist viewer
  // is set.
  ASSERT_TRUE(fixture.loaded([&] { return model.netlist.get() && !model.netlist.get()->isLoading(); }));
  // A module the netlist draws stays in the viewer.
  model.openModuleFromHierarchy("top", source, 1);
  EXPECT_EQ(model.netlistModuleRequest.get(), "top");
  EXPECT_EQ(model.selection.get(), diagram);
  // Cleared by hand, standing in for the viewer that would consume the request.
  model.netlistModuleRequest.set(std::nullopt);
  // One it doesn't draw opens its source, and Back returns to the diagram.
  model.openModuleFromHierarchy("alu", source, 1);
  EXPECT_EQ(model.selection.get(), source);
  EXPECT_EQ(model.diagramToReturnTo.get(), diagram);
  model.returnToDiagram();
  EXPECT_EQ(model.selection.get(), diagram);
  EXPECT_EQ(model.diagramToReturnTo.get(), std::nullopt);
}

// A build rewrites the netlist in steps: the diagram shown stays the last
// one while it runs and takes the new file when it has ended.
TEST(WorkspaceSelection, ADiagramShownDuringABuildReloadsWhenTheBuildEnds) {
  Selection fixture;
  auto& model = *fixture.model;
  model.select(fixture.folder.write("build/top.json", netlistText));
  ASSERT_TRUE(fixture.loaded([&] { return model.netlist.get() && !model.netlist.get()->isLoading(); }));
  // The same viewer object is watched throughout, so the checks below show that it reloads in
  // place and keeps its identity.
  const auto shown = model.netlist.get();
  const auto revision = shown->revision();
  model.isBuilding.set(true);
  // Cut off inside a string, so parsing it would set an error on the viewer. That makes a
  // premature read visible.
  fixture.folder.write("build/top.json", "{\"creator\":\"Yo");
  // A reload that must not happen can only be ruled out by giving the file watcher time to notice
  // the write.
  test::pumpFor(fixture.main, std::chrono::milliseconds(600));
  EXPECT_EQ(shown->error(), std::nullopt) << "the half-written file isn't read";
  EXPECT_FALSE(shown->isLoading());
  std::string renamed(netlistText);
  // The pattern is seven characters long and includes the brace, so it matches the module's key
  // and not the attribute named top, whose value starts with a quote. The module name then tells
  // the new content from the old.
  renamed.replace(renamed.find("\"top\":{"), 7, "\"soc\":{");
  fixture.folder.write("build/top.json", renamed);
  test::pumpFor(fixture.main, std::chrono::milliseconds(300));
  // Even a complete, valid file is left unread while isBuilding is set. Clearing the flag is what
  // starts the reload.
  EXPECT_EQ(shown->revision(), revision);
  model.isBuilding.set(false);
  ASSERT_TRUE(fixture.loaded([&] { return shown->revision() > revision && !shown->isLoading(); }));
  EXPECT_EQ(shown->error(), std::nullopt);
  EXPECT_EQ(shown->drawings().front()->graph().moduleName, "soc");
}

TEST(WorkspaceSelection, OpensTheViewerForTheExtensionInAnyCase) {
  Selection fixture;
  fixture.model->select(fixture.folder.write("design.JSON", netlistText));
  ASSERT_TRUE(fixture.loaded([&] { return fixture.model->netlist.get() && !fixture.model->netlist.get()->isLoading(); }));
  EXPECT_EQ(fixture.model->netlist.get()->drawings().size(), 1u);
  EXPECT_TRUE(fixture.model->watcher.get());

  fixture.model->select(fixture.folder.write("wave.VCD", vcdText));
  // Checked without pumping: the old viewer is gone as soon as select returns, before the waveform
  // has loaded.
  EXPECT_FALSE(fixture.model->netlist.get());
  // Two levels: the viewer exists at once, but the waveform pointer inside it stays null until
  // parsing is done.
  ASSERT_TRUE(fixture.loaded([&] { return fixture.model->waveform.get() && *fixture.model->waveform.get()->waveform; }));

  // The content is no image, so the extension alone decides that the path goes to imageFile.
  fixture.model->select(fixture.folder.write("photo.PNG", "not really"));
  EXPECT_FALSE(fixture.model->waveform.get());
  EXPECT_EQ(fixture.model->imageFile.get(), fixture.folder.path() / "photo.PNG");
}

// The json extension alone doesn't make a netlist. The content has to be looked at first, so the
// document appears only after pumping.
TEST(WorkspaceSelection, JsonThatIsNoNetlistOpensAsWatchedText) {
  Selection fixture;
  const fs::path settings = fixture.folder.write("settings.json", R"({"editor":{"tabs":2}})");
  fixture.model->select(settings);
  ASSERT_TRUE(fixture.loaded([&] { return fixture.model->document.get().has_value(); }));
  EXPECT_FALSE(fixture.model->netlist.get());
  EXPECT_EQ(fixture.model->document->value().url, settings);
  ASSERT_TRUE(fixture.model->watcher.get());
  EXPECT_EQ(fixture.model->watcher.get()->file(), settings);
}

TEST(WorkspaceSelection, SameSelectionDoesNothingAndNoneFlushes) {
  Selection fixture;
  const fs::path file = fixture.folder.write("a.v", "");
  fixture.model->select(file);
  // Observing doesn't itself call the observer, so any count above zero comes from the repeated
  // selection.
  int documentWrites = 0;
  auto subscription = fixture.model->document.observe([&] { ++documentWrites; });
  // Leaves an unsaved edit. The file on disk stays empty until the selection really changes, and
  // only then is "x" written.
  fixture.type("x");
  fixture.model->select(file);
  EXPECT_EQ(documentWrites, 0);
  EXPECT_EQ(fixture.folder.read("a.v"), "") << "no flush either";
  fixture.model->select(std::nullopt);
  EXPECT_EQ(fixture.folder.read("a.v"), "x");
  EXPECT_FALSE(fixture.model->document.get());
}

TEST(WorkspaceSelection, FilesHidePanelsFoldersDoNot) {
  Selection fixture;
  fixture.model->showPanel(WorkspaceModel::Panel::serialMonitor);
  fixture.model->select(fixture.folder.path());
  EXPECT_TRUE(fixture.model->showsSerialMonitor.get());
  fixture.model->select(fixture.folder.write("a.v", ""));
  EXPECT_FALSE(fixture.model->showsSerialMonitor.get());
}

TEST(WorkspaceSelection, NothingOutsideTheProjectFolderOpens) {
  test::TempFolder outside;
  Selection fixture;
  // The sibling's path begins with the project's path, as in /tmp/p and /tmp/p2, so comparing the
  // paths as plain strings would wrongly take it as inside.
  const fs::path sibling = fixture.folder.path().string() + "2";
  fs::create_directories(sibling);
  const fs::path secret = sibling / "secret.v";
  std::ofstream(secret) << "secret";
  // The link itself lies in the project but its target doesn't, so the decision must rest on the
  // resolved path.
  fs::create_symlink(outside.write("key.v", "key"), fixture.folder.path() / "link.v");
  // The last path climbs out with a dot-dot and names a file that was never created; it gets the
  // same error as the existing ones.
  for (const fs::path& path : {secret, fixture.folder.path() / "link.v", fixture.folder.path() / ".." / "x.v"}) {
    fixture.model->select(path);
    EXPECT_FALSE(fixture.model->document.get()) << path;
    EXPECT_EQ(fixture.model->openError.get(), "This file isn't inside the project folder.") << path;
  }
  // The sibling lies beside the temporary folder, not in it, so it is removed explicitly.
  fs::remove_all(sibling);
}

TEST(WorkspaceSelection, CaptureGetsTheTriggerOfTheNewestBitstream) {
  Selection fixture;
  BuildRun run;
  run.id = Uuid::random();
  BuildReport pack;
  pack.phase = BuildReport::Phase::pack;
  run.reports.push_back(pack);
  run.logicAnalyzer = Json{{"trigger", {{"probe", "count"}, {"condition", "rising"}}}};
  // Saved before the capture is selected, since the hint is expected as soon as select returns.
  ASSERT_TRUE(RunHistory::forProject(fixture.folder.path()).save(run));

  fixture.model->select(fixture.folder.write("la/capture-1.vcd", vcdText));
  ASSERT_TRUE(fixture.model->waveform.get());
  EXPECT_EQ(fixture.model->waveform.get()->alignmentHint,
            (WaveformComparison::Alignment{WaveformComparison::Alignment::Condition{
                "count", LogicAnalyzerSettings::Trigger::Condition::rising, std::nullopt}}));
  // The same waveform text under sim gets no hint: the location or name of the file matters, not
  // its content.
  fixture.model->select(fixture.folder.write("sim/tb.vcd", vcdText));
  EXPECT_FALSE(fixture.model->waveform.get()->alignmentHint);
}

TEST(WorkspaceSelection, SwitchingAwayFromAWaveformSavesItsView) {
  Selection fixture;
  fixture.model->select(fixture.folder.write("build/sim/tb.vcd", vcdText));
  ASSERT_TRUE(fixture.model->waveform.get());
  const auto shown = fixture.model->waveform.get();
  ASSERT_TRUE(fixture.loaded([&] { return *shown->waveform != nullptr; }));
  // Closing within the save delay still writes the view.
  shown->setCursor(1);
  fixture.model->select(std::nullopt);
  // The view file repeats the waveform's path relative to the project, with .json appended:
  // build/sim/tb.vcd becomes build/sim/tb.vcd.json under .quarnel/waves.
  EXPECT_TRUE(fs::exists(fixture.folder.path() / ".quarnel" / "waves" / "build" / "sim" / "tb.vcd.json"));
}

TEST(WorkspaceSelection, ALateLoadNeverReachesANewerViewer) {
  Selection fixture;
  fixture.model->select(fixture.folder.write("a.json", netlistText));
  const auto first = fixture.model->netlist.get();
  // Selected without pumping in between, so the first load has had no chance to deliver its
  // result.
  fixture.model->select(fixture.folder.write("b.json", netlistText));
  const auto second = fixture.model->netlist.get();
  ASSERT_TRUE(fixture.loaded([&] { return !second->isLoading(); }));
  // The second load may finish first. The extra time lets a late result of the first one arrive
  // and do its damage, if it could.
  test::pumpFor(fixture.main, std::chrono::milliseconds(50));
  EXPECT_EQ(fixture.model->netlist.get(), second);
  EXPECT_EQ(fixture.model->watcher.get()->file(), fixture.folder.path() / "b.json");
  EXPECT_NE(first, second);
}

TEST(WorkspaceSelection, AViewerLoadOutlivingItsModelDoesNothing) {
  Selection fixture;
  fixture.model->select(fixture.folder.write("a.json", netlistText));
  fixture.model->select(fixture.folder.write("b.vcd", vcdText));
  // Destroys the model while its loads may still be under way. The queue outlives it, so their
  // completions run against a model that is gone; the test passes by not crashing.
  fixture.model.reset();
  test::pumpFor(fixture.main, std::chrono::milliseconds(50));
}

}  // namespace
}  // namespace quarnel
