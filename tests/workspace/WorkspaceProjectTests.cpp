/*
 * Drives a workspace model against real temporary folders: choosing a project file, opening a
 * default top file, saving, indexing the design, reloading and releasing the model. Most tests
 * write files through the fixture's folder, call load() and then read the model's observable
 * fields, so what lies on disk at that moment decides the outcome. Results that arrive later are
 * waited for by pumping the fixture's main executor until a callback has set a local flag. The
 * last tests work on the registry and on creation itself, where ownership and stored settings
 * matter more than folder contents.
 */
#include "workspace/WorkspaceTestSupport.hpp"

#include "project/FolderScanner.hpp"
#include "workspace/HIDInputModel.hpp"
#include "workspace/WorkspaceRegistry.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// One folder and the project file expected to win in it. The name becomes part of the gtest name,
// so it has to be unique and made of letters and digits.
struct CandidateCase {
  std::string name;
  // Written in this order. Where there are two files the loser comes first, so taking the first
  // one written would fail.
  std::vector<std::string> files;
  std::string loaded;
};

class WorkspaceProjectCandidates : public testing::TestWithParam<CandidateCase> {};

TEST_P(WorkspaceProjectCandidates, LoadsTheBestProjectFile) {
  test::WorkspaceFixture fixture;
  for (const auto& name : GetParam().files) fixture.folder.write(name, test::minimalProject);
  ASSERT_TRUE(fixture.load());
  // load() succeeds even when no project could be read, so the project is checked separately and
  // its error text is printed on failure.
  ASSERT_TRUE(fixture.model->project.get()) << fixture.model->projectError.get().value_or("");
  EXPECT_EQ(fixture.model->project->value().file.url.filename(), GetParam().loaded);
  EXPECT_TRUE(fixture.model->projectFiles.get());
}

INSTANTIATE_TEST_SUITE_P(Folders, WorkspaceProjectCandidates,
                         testing::Values(CandidateCase{"currentBeforeOlder", {"b.vintrop", "a.quarnel"}, "a.quarnel"},
                                         CandidateCase{"byName", {"b.quarnel", "a.quarnel"}, "a.quarnel"},
                                         CandidateCase{"olderAlone", {"b.vintrop"}, "b.vintrop"}),
                         [](const auto& info) { return info.param.name; });

// Having no project file is not an error: the tree is still loaded and both project and
// projectError stay empty. A file with schema 2 also lets load() succeed, but it leaves its reason
// in projectError, which is how the two cases are told apart.
TEST(WorkspaceProject, NoProjectFileLoadsNothingAndNewerSchemaIsWorded) {
  test::WorkspaceFixture empty;
  ASSERT_TRUE(empty.load());
  EXPECT_FALSE(empty.model->project.get());
  EXPECT_FALSE(empty.model->projectError.get());
  ASSERT_TRUE(empty.model->tree.get());
  EXPECT_EQ(empty.model->tree->value().url, empty.folder.path());

  test::WorkspaceFixture newer;
  newer.folder.write("p.quarnel", R"({"schema":2,"name":"p"})");
  ASSERT_TRUE(newer.load());
  EXPECT_FALSE(newer.model->project.get());
  EXPECT_FALSE(newer.model->projectFiles.get());
  EXPECT_EQ(newer.model->projectError.get(), "The project file was written by a newer version of Quarnel.");
}

struct TopCase {
  std::string name;
  std::vector<std::string> sources;
  // Relative to the folder; nullopt means that there is no default top file and the selection
  // stays empty.
  std::optional<std::string> expected;
};

class WorkspaceDefaultTop : public testing::TestWithParam<TopCase> {};

TEST_P(WorkspaceDefaultTop, PicksTheTopModulesFile) {
  test::WorkspaceFixture fixture;
  fixture.folder.write("p.quarnel", test::minimalProject);  // top: blink
  // Each source declares the same module m, so the choice cannot come from finding a module called
  // blink and has to rest on the file names.
  for (const auto& source : GetParam().sources) fixture.folder.write(source, "module m; endmodule\n");
  ASSERT_TRUE(fixture.load());
  const auto top = fixture.model->defaultTopFile();
  EXPECT_EQ(top, GetParam().expected ? std::optional(fixture.folder.path() / *GetParam().expected) : std::nullopt);
  EXPECT_EQ(fixture.model->selection.get(), top) << "the default top file is opened after loading";
}

// The order of preference with top set to blink: src/blink.sv wins over src/top.v; with no blink
// file, src/top.sv wins over src/a.v; with neither, src/a.v comes before src/b.v although it was
// written second.
INSTANTIATE_TEST_SUITE_P(Sources, WorkspaceDefaultTop,
                         testing::Values(TopCase{"topModuleName", {"src/top.v", "src/blink.sv"}, "src/blink.sv"},
                                         TopCase{"topFallback", {"src/a.v", "src/top.sv"}, "src/top.sv"},
                                         TopCase{"firstSource", {"src/b.v", "src/a.v"}, "src/a.v"},
                                         TopCase{"noSources", {}, std::nullopt}),
                         [](const auto& info) { return info.param.name; });

// A write killed midway leaves ".p.quarnel.tmp-XXXXXX" beside the project
// file; opening the folder removes such stale ones, here and in the state
// folder, and leaves a fresh one, which may be a write under way.
TEST(WorkspaceProject, OpeningAFolderRemovesStaleTemporaries) {
  test::WorkspaceFixture f;
  f.folder.write("p.quarnel", R"({"schema":1,"name":"p","target":{"family":"ice40","device":"up5k"},"top":"top"})");
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
  // The time is set back after the write, since writing stamps the file with the current time. Two
  // hours counts as stale, while the file written below keeps its fresh time.
  for (const char* stale : {".p.quarnel.tmp-Ab3xZ9", ".quarnel/.session.json.tmp-k2LmQ0"})
    std::filesystem::last_write_time(f.folder.write(stale, "{\"half"), old);
  f.folder.write(".p.quarnel.tmp-Qw8rT2", "a write under way");
  ASSERT_TRUE(f.load());
  EXPECT_FALSE(std::filesystem::exists(f.folder.path() / ".p.quarnel.tmp-Ab3xZ9"));
  EXPECT_FALSE(std::filesystem::exists(f.folder.path() / ".quarnel/.session.json.tmp-k2LmQ0"));
  EXPECT_TRUE(std::filesystem::exists(f.folder.path() / ".p.quarnel.tmp-Qw8rT2"));
}

TEST(WorkspaceProject, NothingIsSelectedOverASelectionOrAPanel) {
  test::WorkspaceFixture fixture;
  fixture.folder.write("p.quarnel", test::minimalProject);
  fixture.folder.write("src/blink.v", "module blink; endmodule\n");
  const fs::path notes = fixture.folder.write("notes.txt", "");
  // Selected before the first load, so the default top file, src/blink.v, must not replace it.
  fixture.model->select(notes);
  ASSERT_TRUE(fixture.load());
  EXPECT_EQ(fixture.model->selection.get(), notes);
  // With a panel shown the selection is empty, so a reload that tested only for an empty selection
  // would open src/blink.v over the panel.
  fixture.model->showPanel(WorkspaceModel::Panel::programmer);
  ASSERT_TRUE(fixture.load());
  EXPECT_FALSE(fixture.model->selection.get());
}

TEST(WorkspaceProject, SaveProjectRefusesAFileChangedOnDisk) {
  test::WorkspaceFixture fixture;
  fixture.folder.write("p.quarnel", test::minimalProject);
  ASSERT_TRUE(fixture.load());
  const auto before = fixture.model->project.get();
  Project changed = before->project;
  changed.top = "other";
  // The added space changes the bytes but not the meaning of the JSON, so comparing parsed
  // projects would miss this change.
  fixture.folder.write("p.quarnel", std::string(test::minimalProject) + " ");
  // The outer optional tells whether the callback ran, the inner expected whether the save worked.
  // The refusal is checked without pumping, so it has to arrive before saveProject returns.
  std::optional<std::expected<void, ProjectFile::Failure>> result;
  fixture.model->saveProject(changed, [&](auto outcome) { result = outcome; });
  ASSERT_TRUE(result && !*result);
  EXPECT_EQ(fixture.model->project.get(), before);

  // Reloading takes the file on disk as the new base, after which the very same edit is accepted.
  fixture.model->reloadProject();
  bool saved = false;
  fixture.model->saveProject(changed, [&](auto outcome) { saved = outcome.has_value(); });
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return saved; }));
  EXPECT_EQ(fixture.model->project->value().project.top, "other");
}

TEST(WorkspaceProject, DesignIndexFollowsTheSources) {
  test::WorkspaceFixture fixture;
  fixture.folder.write("p.quarnel", test::minimalProject);
  const fs::path blink = fixture.folder.write("src/blink.v", "module blink(input clk); endmodule\n");
  ASSERT_TRUE(fixture.load());
  EXPECT_TRUE(fixture.model->indexedSources.get()->contains(blink));
  EXPECT_TRUE(fixture.model->moduleIndex.get()->ports("blink"));
  EXPECT_TRUE(fixture.model->hierarchy.get());
}

// A reindex that finds the same design keeps the nodes views point into.
TEST(WorkspaceProject, AnEqualHierarchyKeepsTheNodesInPlace) {
  test::WorkspaceFixture fixture;
  fixture.folder.write("p.quarnel", test::minimalProject);
  // Nothing instantiates spare and it is not the top module, so it lands in unused and gives the
  // test a node whose address can be compared.
  fixture.folder.write("src/blink.v", "module blink(input clk); endmodule\nmodule spare; endmodule\n");
  ASSERT_TRUE(fixture.load());
  ASSERT_TRUE(fixture.model->hierarchy.get() && !fixture.model->hierarchy->value().unused.empty());
  const auto* spare = &fixture.model->hierarchy->value().unused.front();
  bool done = false;
  fixture.model->reindex([&] { done = true; });
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return done; }));
  // Only addresses are compared. Reading through spare would be wrong if the hierarchy had been
  // replaced, because the pointer does not keep its node alive.
  EXPECT_EQ(&fixture.model->hierarchy->value().unused.front(), spare);
}

// The views and workers share the model's values: a reload that finds the
// same folder, files and design keeps each copy and tells nobody, and one
// that finds a new file tells each field once with a new copy.
TEST(WorkspaceProject, AReloadKeepsEqualValuesAndReplacesChangedOnes) {
  test::WorkspaceFixture fixture;
  fixture.folder.write("p.quarnel", test::minimalProject);
  fixture.folder.write("src/blink.v", "module blink(input clk); endmodule\n");
  ASSERT_TRUE(fixture.load());
  auto& model = *fixture.model;
  const auto tree = model.tree.get();
  const auto files = model.projectFiles.get();
  const auto index = model.moduleIndex.get();
  const auto sources = model.indexedSources.get();
  int told = 0;
  // Declared after told and the fixture, so the subscriptions are destroyed before the counter and
  // the fields they refer to.
  std::vector<ObserverList::Subscription> subscriptions;
  const auto count = [&](auto&... fields) { (subscriptions.push_back(fields.observe([&] { ++told; })), ...); };
  count(model.tree, model.projectFiles, model.moduleIndex, model.indexedSources);

  ASSERT_TRUE(fixture.load());
  EXPECT_EQ(told, 0);
  EXPECT_TRUE(model.tree.get().isSameAs(tree));
  EXPECT_TRUE(model.projectFiles.get().isSameAs(files));
  EXPECT_TRUE(model.moduleIndex.get().isSameAs(index));
  EXPECT_TRUE(model.indexedSources.get().isSameAs(sources));

  const fs::path added = fixture.folder.write("src/added.v", "module added; endmodule\n");
  ASSERT_TRUE(fixture.load());
  // One call for each of the four observed fields; the count was still 0 after the equal reload.
  EXPECT_EQ(told, 4);
  EXPECT_TRUE(model.tree->value().contains(added));
  EXPECT_TRUE(model.indexedSources.get()->contains(added));
  EXPECT_FALSE(tree->contains(added)) << "a copy already handed out never changes";
}

TEST(WorkspaceProject, LargeFolderGivesATruncatedTree) {
  test::WorkspaceFixture fixture;
  const fs::path many = fixture.folder.path() / "many";
  fs::create_directories(many);
  // The bound is inclusive, which makes one file more than the limit: a limit of 10 would give
  // files 0 to 10, eleven in all. Each temporary stream closes at the end of its statement, so no
  // handles pile up.
  for (int i = 0; i <= FolderScanner::nodeLimit; ++i) std::ofstream(many / std::to_string(i));
  ASSERT_TRUE(fixture.load());
  EXPECT_TRUE(fixture.model->isTreeTruncated.get());
}

TEST(WorkspaceRegistry, HoldsModelsWeakly) {
  ManualExecutor main;
  test::TempFolder folder;
  auto closed = WorkspaceModel::create(folder.path() / "a", main);
  auto freed = WorkspaceModel::create(folder.path() / "b", main);
  auto& registry = WorkspaceRegistry::shared();
  registry.add(closed);
  registry.add(freed);
  // The path with a trailing dot has to find the model created for the plain one.
  EXPECT_EQ(registry.modelFor(folder.path() / "b" / "."), freed);
  closed->close();
  freed.reset();
  // The registry is shared by the whole process, so the test looks for this model only and does
  // not expect an empty list. The model is still owned here, so it is close() that takes it off
  // the list, not expiry.
  for (const auto& model : registry.all()) EXPECT_NE(model, closed);
  EXPECT_EQ(registry.modelFor(folder.path() / "b"), nullptr);
  EXPECT_EQ(closed.use_count(), 1) << "the registry never keeps a model alive";
}

TEST(WorkspaceModelCreation, ALastReferenceDroppedElsewhereIsReleasedOnTheMainThread) {
  test::WorkspaceFixture fixture;
  std::weak_ptr<WorkspaceModel> weak = fixture.model;
  // The capture takes over the last reference, and mutable lets the lambda reset it. Joining makes
  // sure the drop has happened before the checks.
  std::thread([model = std::move(fixture.model)]() mutable { model.reset(); }).join();
  // The weak pointer expires as soon as the count reaches zero, while the release itself is still
  // queued as the one task run below.
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(fixture.main.runPending(), 1u) << "the release waited for the main thread";
}

TEST(WorkspaceModelCreation, ReadsTheMouseModeAndNoProjectFile) {
  test::TempFolder config;
  SettingsStore settings(config.path() / "settings.json");
  for (const auto& [stored, expected] :
       std::vector<std::pair<std::optional<std::string>, HIDInputModel::MouseMode>>{
           {"absolute", HIDInputModel::MouseMode::absolute},
           {"relative", HIDInputModel::MouseMode::relative},
           {"other", HIDInputModel::MouseMode::relative},
           {std::nullopt, HIDInputModel::MouseMode::relative}}) {
    // The store outlives each pass, so the key must be removed for the nullopt case or the value
    // "other" would still be there.
    if (stored) settings.set("hidInputMouseMode", *stored); else settings.remove("hidInputMouseMode");
    test::WorkspaceFixture fixture({.settings = &settings, .isTestRun = false});
    EXPECT_EQ(fixture.model->hidInputModel().hidInput->mouseMode.get(), expected) << stored.value_or("none");
    EXPECT_TRUE(fixture.model->lintsAutomatically);
    // Creating the model does not load the folder, so tree and project stay empty until load().
    EXPECT_FALSE(fixture.model->tree.get());
    EXPECT_FALSE(fixture.model->project.get());
  }
  test::WorkspaceFixture testRun({.settings = &settings});
  EXPECT_FALSE(testRun.model->lintsAutomatically);
  EXPECT_EQ(testRun.model->hidInputModel().hidInput->mouseMode.get(), HIDInputModel::MouseMode::relative) << "no settings in test runs";
}

}  // namespace
}  // namespace quarnel
