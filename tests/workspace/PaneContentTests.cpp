/*
 * Checks how the state of a workspace model is turned into the one thing the editor pane shows,
 * and how a stored navigator mode is read back. The pane tests change a fixture's model in steps
 * and call `PaneContent::of` after them, so later expectations build on earlier sets. The kind
 * tells which rule won, and `needsNewView` tells whether the view on screen can stay. The
 * navigator test works on plain values and needs no model.
 */
#include "workspace/PaneContent.hpp"
#include "workspace/NavigatorMode.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using PaneContentKind = PaneContent::Kind;

TEST(PaneContent, FirstMatchingRuleWins) {
  test::WorkspaceFixture fixture;
  auto& model = *fixture.model;
  EXPECT_EQ(PaneContent::of(model),
            (PaneContent{PaneContentKind::noFile, {}, "No File Selected", "Select a file in the navigator."}));

  // The test clears none of these states before the file is selected, so each step adds one that
  // must outrank those already set. Reordering the steps would let a wrong precedence pass.
  model.openError.set("The file isn't text.");
  EXPECT_EQ(PaneContent::of(model), (PaneContent{PaneContentKind::cannotOpen, {}, "Can't Open File", "The file isn't text."}));
  model.imageFile.set(fixture.folder.path() / "a.png");
  EXPECT_EQ(PaneContent::of(model).kind, PaneContentKind::imageFile) << "an image wins over an open error";
  model.waveform.set(std::make_shared<WaveformDocument>(fixture.folder.path() / "w.vcd", std::nullopt));
  EXPECT_EQ(PaneContent::of(model).identity, PaneContent::Identity(fixture.folder.path() / "w.vcd"));
  model.showsSerialMonitor.set(true);
  EXPECT_EQ(PaneContent::of(model).kind, PaneContentKind::serialMonitor);
  model.showsPinPlanner.set(true);
  EXPECT_EQ(PaneContent::of(model).kind, PaneContentKind::pinPlanner) << "the panels in their order";
  model.netlist.set(std::make_shared<NetlistDocument>(fixture.folder.path() / "n.json"));
  EXPECT_EQ(PaneContent::of(model).kind, PaneContentKind::rtlViewer) << "a netlist wins over a panel";

  model.select(fixture.folder.write("top.v", "module top; endmodule\n"));
  model.showsLogicAnalyzer.set(true);
  const auto editor = PaneContent::of(model);
  EXPECT_EQ(editor.kind, PaneContentKind::codeEditor) << "an open text file wins over everything";
  EXPECT_EQ(editor.identity, PaneContent::Identity(std::shared_ptr<const void>(model.document->value().bridge)));
  EXPECT_FALSE(PaneContent::of(model).needsNewView(editor));
  // Deselecting first makes the second select open the same path anew. The path is equal, so a
  // view identity taken from it would wrongly keep the old editor.
  model.select(std::nullopt);
  model.select(fixture.folder.path() / "top.v");
  EXPECT_TRUE(PaneContent::of(model).needsNewView(editor)) << "a new bridge gets a fresh editor";
}

TEST(PaneContent, SameWaveformKeepsItsViewAnotherReplacesIt) {
  test::WorkspaceFixture fixture;
  auto& model = *fixture.model;
  model.waveform.set(std::make_shared<WaveformDocument>(fixture.folder.path() / "a.vcd", std::nullopt));
  const auto shown = PaneContent::of(model);
  // A second document object with an equal path: the identity is the path, not the object.
  model.waveform.set(std::make_shared<WaveformDocument>(fixture.folder.path() / "a.vcd", std::nullopt));
  EXPECT_FALSE(PaneContent::of(model).needsNewView(shown));
  model.waveform.set(std::make_shared<WaveformDocument>(fixture.folder.path() / "b.vcd", std::nullopt));
  EXPECT_TRUE(PaneContent::of(model).needsNewView(shown));
}

TEST(NavigatorModes, StoredTextsAndTheProjectFallback) {
  EXPECT_EQ(NavigatorModes::fromStored(std::nullopt), NavigatorMode::hierarchy);
  // An unknown text and a wrongly capitalised one fall back just as a missing value does.
  EXPECT_EQ(NavigatorModes::fromStored("outline"), NavigatorMode::hierarchy);
  EXPECT_EQ(NavigatorModes::fromStored("Files"), NavigatorMode::hierarchy);
  for (auto mode : {NavigatorMode::project, NavigatorMode::hierarchy, NavigatorMode::files})
    EXPECT_EQ(NavigatorModes::fromStored(std::string(NavigatorModes::text(mode))), mode);
  EXPECT_EQ(NavigatorModes::effective(NavigatorMode::project, false), NavigatorMode::files);
  EXPECT_EQ(NavigatorModes::effective(NavigatorMode::project, true), NavigatorMode::project);
  EXPECT_EQ(NavigatorModes::effective(NavigatorMode::hierarchy, false), NavigatorMode::hierarchy);
}

}  // namespace
}  // namespace quarnel
