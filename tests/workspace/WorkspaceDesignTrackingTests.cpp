// Keeping the design in step: changes on disk seen through the real folder
// watcher, the newest index winning, modules outside the build, the open
// file's design issues and line actions, and the usage's staleness.
#include "workspace/WorkspaceTestSupport.hpp"

#include "project/FolderChanges.hpp"
#include "workspace/SimulationModel.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// A small project with one flaw of each kind the tests look for. The files are written before
// load(), so the first index already sees them all.
struct Design : test::WorkspaceFixture {
  explicit Design(WorkspaceModel::Services services = {}) : test::WorkspaceFixture(std::move(services)) {
    folder.write("p.quarnel", test::minimalProject);
    folder.write("src/blink.v",
                 "module blink(input clk, output led);\n  counter u_count(.clk(clk));\n"
                 "  uart u_uart(.clk(clk), .tx(led)); uart u_again(.clk(clk));\nendmodule\n");
    folder.write("src/counter.v", "module counter(input clk); endmodule\n");
    // Declares counter twice, while counter.v declares it as well, so each of the two lines gets
    // an issue of its own.
    folder.write("src/twice.v", "module counter(input clk); endmodule\nmodule counter; endmodule\n");
    folder.write("src/spare.v", "// nothing used\nmodule spare; endmodule\n");
    // A uart is declared in the folder, but not where the project takes its sources from: blink.v
    // still counts it as missing, and it is offered as a module outside the build.
    folder.write("extra/uart.v", "module uart(input clk, output tx); endmodule\n");
    folder.write("extra/also.v", "module uart; endmodule\n");
    // This build folder lies inside another folder, the one below at the top. Only the second is
    // left out of the search.
    folder.write("rtl/build/deep.v", "module deep; endmodule\n");
    folder.write("build/gen.v", "module gen; endmodule\n");
    EXPECT_TRUE(load());
  }
  fs::path at(std::string_view relative) const { return folder.path() / relative; }
  std::vector<std::string> issuesOf(std::string_view file) const {
    std::vector<std::string> lines;
    // Each line reads as the line number and the message. The number is read without a check, so
    // this helper is for files whose issues all have a line.
    for (const auto& issue : model->fileDesignIssues(at(file)))
      lines.push_back(std::to_string(*issue.line) + " " + issue.message);
    return lines;
  }
};

TEST(WorkspaceDesignTracking, TheOpenFilesDesignIssuesAndLineActions) {
  Design design;
  EXPECT_EQ(design.issuesOf("src/blink.v"),
            (std::vector<std::string>{"3 Module \u201Cuart\u201D isn't declared in any source file.",
                                      "3 Module \u201Cuart\u201D isn't declared in any source file."}));
  EXPECT_EQ(design.issuesOf("src/twice.v"),
            (std::vector<std::string>{"1 Module \u201Ccounter\u201D is also declared in counter.v.",
                                      "2 Module \u201Ccounter\u201D is also declared in counter.v."}));
  EXPECT_EQ(design.issuesOf("src/spare.v"),
            std::vector<std::string>{"2 Nothing in this file is used by the top module \u201Cblink\u201D."});

  // Line 3 counts from 1; the editor's line 2 from 0. Two instances of one
  // missing module give one item.
  const auto actions = design.model->editorLineActions(2, std::nullopt, design.at("src/blink.v"));
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].title, "Create Module \u201Cuart\u201D");
  // The counter instance has a declared module, so its line offers nothing to create.
  EXPECT_TRUE(design.model->editorLineActions(1, "u_count", design.at("src/blink.v")).empty());
  // Creating the module works through the main queue, so its effects are awaited one by one: the
  // file appears, the index learns of it and clears both issues, and the editor opens it.
  actions[0].perform();
  ASSERT_TRUE(test::pumpUntil(design.main, [&] { return fs::exists(design.at("src/uart.v")); }));
  ASSERT_TRUE(test::pumpUntil(design.main, [&] { return design.issuesOf("src/blink.v").empty(); }));
  EXPECT_TRUE(test::pumpUntil(design.main, [&] {
    return design.model->document.get() && design.model->document->value().url == design.at("src/uart.v");
  })) << "the new module opens";
}

TEST(WorkspaceDesignTracking, ModulesOutsideTheBuildAreOffered) {
  Design design;
  ASSERT_TRUE(test::pumpUntil(design.main, [&] { return !design.model->unbuiltModules.get().empty(); }));
  const auto& unbuilt = design.model->unbuiltModules.get();
  // The paths come in alphabetical order, although uart.v was written before also.v.
  EXPECT_EQ(unbuilt.at("uart"), (std::vector<std::string>{"extra/also.v", "extra/uart.v"}));
  EXPECT_TRUE(unbuilt.contains("deep")) << "only the top-level build folder is left out";
  EXPECT_FALSE(unbuilt.contains("gen"));
  EXPECT_FALSE(unbuilt.contains("counter")) << "sources are the index's";
}

// Each reindex supersedes the one before: its result is dropped and its
// waiter hears only when the newest index is in place.
TEST(WorkspaceDesignTracking, TheNewestIndexWins) {
  Design design;
  bool firstDone = false, secondDone = false, sawNewest = false;
  // Both requests are made before the queue runs, with the source changed in between. The first
  // waiter looks at the index inside its own callback; finding "renamed" there shows that it was
  // not called for an older result.
  design.model->reindex([&] {
    firstDone = true;
    sawNewest = design.model->moduleIndex.get()->declarationsByModule().contains("renamed");
  });
  design.folder.write("src/counter.v", "module renamed(input clk); endmodule\n");
  design.model->reindex([&] { secondDone = true; });
  ASSERT_TRUE(test::pumpUntil(design.main, [&] { return firstDone && secondDone; }));
  EXPECT_TRUE(sawNewest);
  EXPECT_TRUE(design.model->moduleIndex.get()->declarationsByModule().contains("renamed"));
}

TEST(WorkspaceDesignTracking, TheRealWatcherReparsesChangedSourcesAndIgnoresTheBuildFolder) {
  Design design;
  int projectLoads = 0;
  // Counts how often the project is published, so that a reload caused by a mere build output
  // would show.
  const auto counting = design.model->project.observe([&] { ++projectLoads; });
  design.model->startFolderWatching();
  ASSERT_TRUE(design.model->folderWatcher) << "inotify is there";
  design.model->startFolderWatching();  // twice is harmless

  // The module goes from one port to two, which the wait below can recognise as the new text
  // having been parsed.
  design.folder.write("src/counter.v", "module counter(input clk, input rst); endmodule\n");
  ASSERT_TRUE(test::pumpUntil(design.main, [&] {
    const auto ports = design.model->moduleIndex.get()->ports("counter");
    return ports && ports->size() == 2;
  })) << "a source written by another program is read again";
  design.folder.write("build/top.bit", "bits");
  // Waiting for the new file in the tree shows that the change has been handled. Without this, the
  // count of zero below could simply mean that nothing had been noticed yet.
  ASSERT_TRUE(test::pumpUntil(design.main, [&] {
    std::set<std::string> known;
    FolderChanges::knownPaths(*design.model->tree.get(), design.folder.path().string(), known);
    return known.contains("build/top.bit");
  })) << "the tree is rescanned";
  EXPECT_EQ(projectLoads, 0) << "build outputs reload nothing";
  design.folder.write("src/new.v", "module fresh(input clk); endmodule\n");
  EXPECT_TRUE(test::pumpUntil(design.main, [&] { return design.model->moduleIndex.get()->ports("fresh").has_value(); }))
      << "a new source joins the design";
  design.model->close();
  EXPECT_FALSE(design.model->folderWatcher);
}

TEST(WorkspaceDesignTracking, TypingInADesignFileMakesTheUsageStale) {
  Design design;
  // No delay before reindexing, so the edit's effect on the usage follows promptly.
  design.model->reindexDelay.set(WorkspaceModel::Duration{0});
  BuildRun run;
  run.started = Date::clock::now() + std::chrono::hours(1);  // every file older than the build
  BuildReport synthesis;
  // The run needs a report with instance usage, even an empty one, so that there is a usage that
  // can become stale.
  synthesis.instances = InstanceUsage{};
  run.reports = {synthesis};
  design.model->lastRun.set(run);
  design.model->refreshUsage();
  EXPECT_FALSE(design.model->usageIsStale.get());
  design.model->openFile(design.at("src/blink.v"));
  // The edit is what makes the usage stale: with the build dated an hour ahead, the files' own
  // dates could not.
  design.type("\n// edited");
  ASSERT_TRUE(test::pumpUntil(design.main, [&] { return design.model->usageIsStale.get(); }));
  design.model->lastRun.set(std::nullopt);
  design.model->refreshUsage();
  EXPECT_FALSE(design.model->usageIsStale.get()) << "no build, nothing stale";
}

TEST(WorkspaceDesignTracking, AnInitFileProblemOpensTheFileAtItsLine) {
  using F = SimulationController::Failure;
  // With a line known, the fix opens the file there. Without one there is no place to point at, so
  // the fix leads to the settings where the memory is configured.
  EXPECT_EQ(SimulationModel::simulationFailureFix((F{F::Memory{"rom", "data/rom.hex", "Bad value.", 7}})),
            ProblemFix{(ProblemFix::Open{"data/rom.hex", 7})});
  EXPECT_EQ(SimulationModel::simulationFailureFix((F{F::Memory{"rom", "data/rom.hex", "Unreadable.", std::nullopt}})),
            ProblemFix{ProblemFix::Settings{ProjectSettingsTab::blocks}})
      << "the memory's own settings, not General";
}

}  // namespace
}  // namespace quarnel
