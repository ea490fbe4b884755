// Setting a folder up as a project: the board, the top and the files the
// sheet proposes for a small SoC, and the project it writes, which builds
// and simulates; attaching a board to a project that has none.
#include "workspace/ProjectSetupModel.hpp"

#include "common/SoCFolder.hpp"
#include "common/TestSupport.hpp"
#include "packs/BoardScanner.hpp"
#include "support/UserFolders.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/SimulationModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

constexpr std::string_view icebreaker = "1bitsquared.icebreaker";

std::shared_ptr<const BoardLibrary> shippedBoards() {
  BoardScanner::Locations locations;
  locations.builtInPacks = {resourcesFolder() / "packs" / "quarnel.boards"};
  return std::make_shared<const BoardLibrary>(BoardScanner::scan(locations).library);
}

struct SetupFixture {
  test::TempFolder place;
  ManualExecutor main;
  std::shared_ptr<const BoardLibrary> boards = shippedBoards();
  std::shared_ptr<WorkspaceModel> workspace;
  const DeviceDatabase& database = DeviceDatabase::shared().value();

  explicit SetupFixture(bool withConstraints = true) {
    test::writeSoCFolder(place, "soc");
    if (!withConstraints) fs::remove(place.path() / "soc/icebreaker.pcf");
    auto services = test::installedToolServices();
    services.boards = [boards = boards] { return boards; };
    workspace = WorkspaceModel::create(place.path() / "soc", main, std::move(services));
    bool loaded = false;
    workspace->reloadTree([&] { loaded = true; });
    EXPECT_TRUE(test::pumpUntil(main, [&] { return loaded; }));
  }
  ~SetupFixture() { workspace->close(); }

  bool setUp(ProjectSetupModel& model) {
    std::optional<bool> finished;
    model.setUp([&](bool done) { finished = done; });
    EXPECT_TRUE(test::pumpUntil(main, [&] { return finished.has_value(); }, 20s));
    return finished.value_or(false);
  }
  const BoardDefinition& board() const { return boards->entry(icebreaker)->board; }
};

TEST(ProjectSetupModel, TheSoCFolderGetsItsBoardItsTopAndOnlyTheFilesItBuilds) {
  SetupFixture fixture;
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  // The board whose pins the folder's constraints name.
  EXPECT_EQ(model.boardID.get(), std::string(icebreaker));
  EXPECT_EQ(model.target.get(), (DeviceTarget{"ice40", "up5k", std::string("sg48"), std::nullopt}));
  EXPECT_EQ(model.top.get(), "soc");
  EXPECT_EQ(model.topCandidates(), (Strings{"soc", "lfsr_demo"}));
  ASSERT_TRUE(model.topQuestion());
  EXPECT_NE(model.topQuestion()->find("soc or lfsr_demo"), std::string::npos) << *model.topQuestion();
  EXPECT_EQ(model.reading(), (ProjectSetupModel::Reading{{"rtl/flash_reader.v", "rtl/soc.v", "rtl/uart_sender.v"},
                                                         {"icebreaker.pcf"},
                                                         std::nullopt,
                                                         {"sim/soc_tb.v"},
                                                         {"sim/spiflash.v"},
                                                         {"tools/lfsr_demo.v"}}));
  EXPECT_TRUE(model.canSetUp());
  const auto project = model.project();
  ASSERT_TRUE(project);
  EXPECT_EQ(project->boardId, std::string(icebreaker));
  EXPECT_EQ(project->programmer, fixture.board().programmer);
  EXPECT_EQ(project->flow.nextpnr.freqMHz, 12.0);

  // A top that no file declares can't be set up.
  model.setTop(" top ");
  EXPECT_TRUE(model.topProblem());
  EXPECT_FALSE(model.canSetUp());
  model.setTop("lfsr_demo");
  EXPECT_EQ(model.reading().sources, (Strings{"tools/lfsr_demo.v"}));
  // A part chosen by hand lets the board go; choosing the board brings its part back.
  model.setTarget({"ice40", "hx8k", std::string("ct256"), std::nullopt});
  EXPECT_EQ(model.boardID.get(), std::nullopt);
  model.setBoardID(std::string(icebreaker));
  EXPECT_EQ(model.target->device, "up5k");
}

TEST(ProjectSetupModel, AFolderWithoutConstraintsGetsTheBoardsPinsOnce) {
  SetupFixture fixture(false);
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  // Nothing names the board: the user picks it.
  EXPECT_EQ(model.boardID.get(), std::nullopt);
  EXPECT_EQ(model.reading().boardConstraints, std::nullopt);
  model.setBoardID(std::string(icebreaker));
  EXPECT_EQ(model.reading().boardConstraints, "constraints/icebreaker.pcf");
  ASSERT_TRUE(fixture.setUp(model)) << model.error.get().value_or("");
  const fs::path folder = fixture.place.path() / "soc";
  EXPECT_NE(fixture.place.read("soc/constraints/icebreaker.pcf").find("set_io"), std::string::npos);
  ASSERT_TRUE(fixture.workspace->project.get());
  EXPECT_EQ(fixture.workspace->project.get()->project.constraints, (Strings{"constraints/icebreaker.pcf"}));
  EXPECT_EQ(fixture.workspace->project.get()->file.url, folder / "soc.quarnel");

  // A second attempt replaces nothing and says why.
  const auto written = fixture.place.read("soc/soc.quarnel");
  EXPECT_FALSE(fixture.setUp(model));
  EXPECT_TRUE(model.error.get());
  EXPECT_EQ(fixture.place.read("soc/soc.quarnel"), written);
  EXPECT_TRUE(fs::exists(folder / "constraints/icebreaker.pcf"));
}

TEST(ProjectBoardModel, AttachingABoardSetsThePartAndKeepsTheProjectsPins) {
  SetupFixture fixture;
  fixture.place.write("soc/soc.quarnel",
                      R"({"schema":1,"name":"soc","target":{"family":"ice40","device":"lp384","package":"qn32"},)"
                      R"("top":"soc","sources":["rtl/*.v"],"constraints":["icebreaker.pcf"]})");
  bool loaded = false;
  fixture.workspace->reloadTree([&] { loaded = true; });
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return loaded && fixture.workspace->project.get(); }));
  auto& boards = fixture.workspace->projectBoard();
  EXPECT_TRUE(std::ranges::any_of(boards.attachableBoards(), [](const auto& e) { return e.board.id == icebreaker; }));
  std::optional<std::optional<std::string>> outcome;
  boards.attachBoard(fixture.board(), [&](std::optional<std::string> failure) { outcome = failure; });
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return outcome.has_value(); }));
  EXPECT_EQ(*outcome, std::nullopt);
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return fixture.workspace->project.get()->project.boardId.has_value(); }));
  const auto& project = fixture.workspace->project.get()->project;
  EXPECT_EQ(project.boardId, std::string(icebreaker));
  EXPECT_EQ(project.target, fixture.board().target);
  EXPECT_EQ(project.programmer, fixture.board().programmer);
  EXPECT_EQ(project.constraints, (Strings{"icebreaker.pcf"}));
  EXPECT_FALSE(fs::exists(fixture.place.path() / "soc/constraints"));
}

TEST(ProjectBoardModel, AttachingABoardToAProjectWithoutPinsWritesTheBoards) {
  SetupFixture fixture(false);
  fixture.place.write("soc/soc.quarnel",
                      R"({"schema":1,"name":"soc","target":{"family":"ice40","device":"hx1k","package":"tq144"},)"
                      R"("top":"soc","sources":["rtl/*.v"],"constraints":["constraints/*.pcf"]})");
  bool loaded = false;
  fixture.workspace->reloadTree([&] { loaded = true; });
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return loaded && fixture.workspace->project.get(); }));
  std::optional<std::optional<std::string>> outcome;
  fixture.workspace->projectBoard().attachBoard(fixture.board(), [&](auto failure) { outcome = failure; });
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return outcome.has_value(); }));
  EXPECT_EQ(*outcome, std::nullopt);
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return fixture.workspace->project.get()->project.boardId.has_value(); }));
  EXPECT_EQ(fixture.workspace->project.get()->project.constraints, (Strings{"constraints/icebreaker.pcf"}));
  EXPECT_NE(fixture.place.read("soc/constraints/icebreaker.pcf").find("set_io"), std::string::npos);
}

TEST(ProjectSetupRealTools, TheSoCFolderBuildsAndItsTestbenchPassesWithNoFileEdited) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack", "iverilog", "vvp");
  SetupFixture fixture;
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  ASSERT_TRUE(fixture.setUp(model)) << model.error.get().value_or("");
  auto& workspace = *fixture.workspace;
  ASSERT_TRUE(workspace.project.get());
  const auto idle = [&] { return !workspace.isBuilding.get() && !workspace.isSimulating.get(); };
  ASSERT_TRUE(workspace.builds().build());
  ASSERT_TRUE(test::pumpUntil(fixture.main, idle, 180s));
  ASSERT_TRUE(workspace.lastRun.get()) << workspace.console.buffer().plainText();
  ASSERT_EQ(workspace.lastRun->value().status(), BuildReport::Status::succeeded) << workspace.console.buffer().plainText();

  // The testbench reads the flash model, which reads its contents through the plusarg's default.
  EXPECT_EQ(workspace.simulation().testbenches(), (Strings{"sim/soc_tb.v"}));
  ASSERT_TRUE(workspace.simulation().simulate("sim/soc_tb.v"));
  ASSERT_TRUE(test::pumpUntil(fixture.main, idle, 120s));
  ASSERT_TRUE(workspace.lastSimulation.get());
  EXPECT_EQ(workspace.lastSimulation->value().status, SimulationRun::Status::passed)
      << workspace.console.buffer().plainText();
}

}  // namespace
}  // namespace quarnel
