// A cloned project may hold a link out of its folder anywhere (git stores
// links): the window's lint, build and simulation, run with the real tools,
// write and remove nothing outside through it, and say which link stopped
// them.

#include "workspace/WorkspaceTestSupport.hpp"

#include "support/FolderBoundary.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/SimulationModel.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

struct Placement {
  std::string name;
  std::string link;  ///< under the project, to the outside folder
};

class WorkspaceFolderBoundaryRealTools : public testing::TestWithParam<Placement> {
 protected:
  test::TempFolder elsewhere;
  fs::path outside = elsewhere.path() / "someone-elses";
  std::unique_ptr<test::WorkspaceFixture> fixture;

  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack", "iverilog", "vvp", "verilator");
    // What a build used to empty: the folders it clears before it writes.
    for (const char* kept : {"la/kept.txt", ".usage/kept.txt", "inout/kept.txt", "sim/kept.txt", "quarnel.vlt"})
      test::writeFile(outside / kept, "theirs");
    fixture = std::make_unique<test::WorkspaceFixture>(test::installedToolServices());
    const auto root = fixture->folder.path();
    fs::copy(fs::path(QUARNEL_TESTS_DIR) / "../examples/ice40-blinky", root, fs::copy_options::recursive);
    fs::create_directories((root / GetParam().link).parent_path());
    fs::create_symlink(outside, root / GetParam().link);
    ASSERT_TRUE(fixture->load());
  }

  WorkspaceModel& model() const { return *fixture->model; }
  bool idle() const {
    return test::pumpUntil(
        fixture->main, [&] { return !model().isBuilding.get() && !model().isSimulating.get(); },
        std::chrono::seconds(180));
  }
  std::string linkText() const { return "\u201c" + (fixture->folder.path() / GetParam().link).string() + "\u201d"; }
};

TEST_P(WorkspaceFolderBoundaryRealTools, NothingOutsideIsWrittenOrRemoved) {
  const auto before = test::folderContents(outside);
  model().runLint();
  if (GetParam().link == "build/.lint")
    EXPECT_TRUE(test::pumpUntil(fixture->main, [&] { return !model().lintDiagnostics.get().empty(); },
                                std::chrono::seconds(30)));
  else
    test::pumpFor(fixture->main, std::chrono::milliseconds(1500));
  ASSERT_TRUE(model().builds().build());
  ASSERT_TRUE(idle());
  ASSERT_TRUE(model().simulation().simulate(std::nullopt));
  ASSERT_TRUE(idle());
  EXPECT_EQ(test::folderContents(outside), before);

  // Where the link stood in the way, the step says which link it was.
  const auto& link = GetParam().link;
  if (link == "build") {
    ASSERT_TRUE(model().buildError.get());
    EXPECT_NE(model().buildError.get()->find(linkText()), std::string::npos) << *model().buildError.get();
  }
  if (link == "build/.reports") {
    // The build itself is the tools'; its record couldn't be kept.
    ASSERT_TRUE(model().lastRun.get());
    const auto& diagnostics = model().lastRun.get()->reports.back().diagnostics;
    EXPECT_TRUE(std::ranges::any_of(diagnostics, [&](const BuildDiagnostic& d) {
      return d.message.find("couldn't save this build") != std::string::npos &&
             d.message.find(linkText()) != std::string::npos;
    })) << model().console.buffer().plainText();
  }
  if (link == "build/.lint") {
    const auto& findings = model().lintDiagnostics.get();
    EXPECT_TRUE(std::ranges::any_of(findings, [&](const BuildDiagnostic& d) {
      return d.message.starts_with("Lint didn't run: " + linkText());
    }));
  }
  if (link == "build" || link == "build/sim") {
    ASSERT_TRUE(model().simulationError.get());
    EXPECT_NE(model().simulationError.get()->find(linkText()), std::string::npos) << *model().simulationError.get();
  }
}

INSTANTIATE_TEST_SUITE_P(Links, WorkspaceFolderBoundaryRealTools,
                         testing::Values(Placement{"BuildFolder", "build"}, Placement{"Simulation", "build/sim"},
                                         Placement{"Lint", "build/.lint"}, Placement{"Reports", "build/.reports"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quarnel
