// Library cores in a project through the workspace: adding with the
// licence question, updating and removing without losing the user's edits,
// and an update that fails part-way leaving the project as it was.
#include "workspace/ProjectCoresModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Adds, updates and removes library cores through the workspace, with packs built in memory
// instead of installed ones. corePack makes the packs, CoreLibrary::build joins them, and
// LibraryProject hands the result to the model through a service callback that reads its library
// member on each call, so a test changes what is installed by replacing that pointer. Updates and
// removals go in two steps: a plan is made from the files on disk and then applied. Results arrive
// through callbacks, so the helpers pump the main loop, and some tests alter files between plan
// and apply to make the second step fail.
struct PackCore {
  std::string id, version, licence = "MIT", dependencies = "[]";
};

/// A library pack of small cores: the top module in rtl/<id>.v, a second
/// file rtl/<id>_extra.v and a testbench.
Pack corePack(const std::string& id, const std::vector<PackCore>& cores) {
  Pack pack{{1, id, "Pack", "2.0", PackType::library, {}, {}, {}}, {}, {}};
  for (const auto& core : cores) {
    const auto folder = "cores/" + core.id + "/";
    // licence and the other strings go between quotes, but dependencies is inserted as it stands.
    // It must therefore already be a JSON array, such as [] or ["crc"].
    pack.contents[folder + "core.json"] =
        R"({"schema": 1, "id": ")" + core.id + R"(", "version": ")" + core.version + R"(", "name": "Core )" +
        core.id + R"(", "description": "d", "licence": ")" + core.licence + R"(", "top": ")" + core.id +
        R"(", "ports": [{"name": "clk", "dir": "in"}], "dependencies": )" + core.dependencies + "}";
    pack.contents[folder + "rtl/" + core.id + ".v"] = "module " + core.id + " (input clk);\nendmodule\n";
    pack.contents[folder + "rtl/" + core.id + "_extra.v"] = "module " + core.id + "_extra;\nendmodule\n";
    pack.contents[folder + "tb/" + core.id + "_tb.v"] = "module " + core.id + "_tb;\nendmodule\n";
  }
  return pack;
}

// The packs cover three cases: crc stands alone, uart brings crc in as a dependency, and gpl has a
// licence that must be asked about.
const Pack firstPack = corePack("acme", {{"crc", "1.0"},
                                         {"uart", "1.9", "MIT", R"(["crc"])"},
                                         {"gpl", "2.0", "GPL-3.0-or-later"}});
// 1.10 is newer than 1.9 only if the parts are compared as numbers; compared as text, "1.10" sorts
// before "1.9".
const Pack laterPack = corePack("acme2", {{"uart", "1.10", "MIT", R"(["crc"])"}});

struct LibraryProject : test::WorkspaceFixture {
  std::shared_ptr<const CoreLibrary> library = std::make_shared<CoreLibrary>(CoreLibrary::build({firstPack}));
  test::TempFolder trash;

  // The base is constructed before library exists, so services() may capture the pointer but must
  // not read through it yet.
  LibraryProject() : test::WorkspaceFixture(services(this)) {
    // Catches a mistake in the packs' generated JSON here, before it shows up as a core that can't
    // be found.
    EXPECT_TRUE(library->problems.empty());
    folder.write("p.quarnel", test::minimalProject);
    folder.write("src/blink.v", "module blink(input clk); endmodule\n");
    model->trashFolder = trash.path() / "Trash";
    EXPECT_TRUE(load());
  }
  static WorkspaceModel::Services services(LibraryProject* self) {
    WorkspaceModel::Services services;
    // Captures the project and not the library, so a library assigned later is seen at the next
    // call.
    services.coreLibrary = [self] { return self->library; };
    return services;
  }
  // Keeps firstPack beside the newer one: the text of the recorded version must still be available
  // to tell the user's edits from the core's own files.
  void offerUpdate() { library = std::make_shared<CoreLibrary>(CoreLibrary::build({firstPack, laterPack})); }

  // Waits until the add is finished, so it doesn't suit a core whose licence needs an answer:
  // nothing would give that answer while the loop is pumped. Such tests call addCore directly. If
  // no outcome arrives, the test fails and the result is a Failed saying "no answer".
  CoreAddOutcome add(std::string id, std::optional<std::string> version = {},
                     std::optional<std::string> requester = {}) {
    std::optional<CoreAddOutcome> outcome;
    model->projectCores().addCore(std::move(id), std::move(version), std::move(requester), [&](auto o) { outcome = std::move(o); });
    EXPECT_TRUE(test::pumpUntil(main, [&] { return outcome.has_value(); }));
    return outcome.value_or(CoreAddOutcome{CoreAddOutcome::Failed{"no answer"}});
  }
  // start receives the callback to pass on as done, which lets one helper serve both applying an
  // update and applying a removal.
  std::expected<void, std::string> run(auto start) {
    std::optional<std::expected<void, std::string>> result;
    start([&](auto r) { result = std::move(r); });
    EXPECT_TRUE(test::pumpUntil(main, [&] { return result.has_value(); }));
    return result.value_or(std::unexpected(std::string("no answer")));
  }
  // A project that has no list of cores counts as one with an empty list.
  std::vector<CoreEntry> cores() const { return model->project->value().project.cores.value_or(std::vector<CoreEntry>{}); }
  bool exists(std::string_view relative) const { return fs::exists(folder.path() / relative); }
  std::string savedProject() const { return folder.read("p.quarnel"); }
};

// Returns an empty string for an added or declined core, so comparing with a message also checks
// that the add failed.
std::string failureOf(const CoreAddOutcome& outcome) {
  const auto* failed = std::get_if<CoreAddOutcome::Failed>(&outcome.result);
  return failed ? failed->message : "";
}

TEST(WorkspaceLibrary, AddRefusesBadInputBeforeLookingAndAddsWithDependencies) {
  LibraryProject p;
  // The first four are refused for their form alone; the last two are well formed and fail at the
  // lookup. An empty version is an error, unlike an absent one, which leaves the choice of version
  // to the library.
  const struct {
    std::string id;
    std::optional<std::string> version;
    std::string sentence;
  } refused[] = {
      {"../uart", {}, "“../uart” is not a core id."},
      {"Uart", {}, "“Uart” is not a core id."},
      {"uart", "1.9/../../x", "“1.9/../../x” is not a core version."},
      {"uart", "", "“” is not a core version."},
      {"spi", {}, "There is no core “spi” in the installed library packs."},
      {"uart", "1.2", "Core “uart” is available in version 1.9, not 1.2."},
  };
  for (const auto& c : refused) EXPECT_EQ(failureOf(p.add(c.id, c.version, "Claude")), c.sentence) << c.id;
  EXPECT_FALSE(p.exists("src/lib"));

  // A file the user works in keeps its place; an empty editor shows the core.
  p.model->select(p.folder.path() / "src/blink.v");
  const auto outcome = p.add("uart", "1.9");
  EXPECT_EQ(p.model->selection.get(), p.folder.path() / "src/blink.v") << "the user's file stays";
  const auto* added = std::get_if<AddedCore>(&outcome.result);
  ASSERT_TRUE(added) << failureOf(outcome);
  // The dependency comes before the core that needs it, and the project records it as an entry of
  // its own.
  EXPECT_EQ(added->cores, (std::vector<CoreEntry>{{"crc", "acme", "1.0", "MIT"}, {"uart", "acme", "1.9", "MIT"}}));
  EXPECT_EQ(added->files.front(), "sim/lib/crc/crc_tb.v");
  EXPECT_EQ(p.cores(), added->cores);
  EXPECT_FALSE(p.model->coreLicenceRequest.get()) << "permissive licences ask nothing";
  EXPECT_EQ(failureOf(p.add("uart")),
            "Core “uart” is already in the project (version 1.9). Update it in Project Settings ▸ Libraries.");
  EXPECT_NE(p.model->projectCores().libraryLicenceList()->find("| Core uart (`uart`) | 1.9 | acme | MIT | — |"), std::string::npos);
}

TEST(WorkspaceLibrary, TheWindowsAddShowsTheCoreOnlyInAnEmptyEditor) {
  LibraryProject p;
  // Clears the selection so that the add finds an empty editor.
  p.model->select(std::nullopt);
  ASSERT_TRUE(std::holds_alternative<AddedCore>(p.add("crc").result));
  // The pack holds three files for crc; the one shown is the source of its top module.
  EXPECT_EQ(p.model->selection.get(), p.folder.path() / "src/lib/crc/crc.v");
}

TEST(WorkspaceLibrary, ACopyleftCoreWaitsForOneLicenceAnswer) {
  LibraryProject p;
  std::optional<CoreAddOutcome> first;
  p.model->projectCores().addCore("gpl", std::nullopt, "Claude", [&](auto o) { first = std::move(o); });
  // The add can't finish before the licence is answered, so the loop runs for a fixed time instead
  // of waiting for an outcome.
  test::pumpFor(p.main, std::chrono::milliseconds(20));
  ASSERT_TRUE(p.model->coreLicenceRequest.get());
  const auto& request = *p.model->coreLicenceRequest.get();
  EXPECT_EQ(request.requester, "Claude");
  EXPECT_EQ(request.licences, (std::vector<CoreLicenceRequest::Licence>{
                                  {"gpl", "Core gpl", "GPL-3.0-or-later", "strongCopyleft"}}));
  // crc has a permissive licence and would ask nothing, yet it is refused too: a pending question
  // blocks other adds.
  EXPECT_EQ(failureOf(p.add("crc")), "Another core is waiting for a licence answer.");
  p.model->answerCoreLicence(false);
  ASSERT_TRUE(test::pumpUntil(p.main, [&] { return first.has_value(); }));
  EXPECT_TRUE(std::holds_alternative<CoreAddOutcome::Declined>(first->result));
  EXPECT_FALSE(p.exists("src/lib/gpl"));
  EXPECT_TRUE(p.cores().empty());

  // Taken before the second request, to compare with the selection after the agent's add. That
  // request also shows that a declined one no longer blocks.
  const auto shown = p.model->selection.get();
  std::optional<CoreAddOutcome> second;
  p.model->projectCores().addCore("gpl", std::nullopt, "Claude", [&](auto o) { second = std::move(o); });
  test::pumpFor(p.main, std::chrono::milliseconds(20));
  p.model->answerCoreLicence(true);
  ASSERT_TRUE(test::pumpUntil(p.main, [&] { return second.has_value(); }));
  EXPECT_TRUE(std::holds_alternative<AddedCore>(second->result)) << failureOf(*second);
  EXPECT_TRUE(p.exists("src/lib/gpl/gpl.v"));
  EXPECT_EQ(p.model->selection.get(), shown) << "an agent's add opens nothing";
}

TEST(WorkspaceLibrary, UpdateKeepsEditedAndUnreadableFiles) {
  LibraryProject p;
  ASSERT_TRUE(std::holds_alternative<AddedCore>(p.add("uart").result));
  EXPECT_TRUE(p.model->projectCores().availableCoreUpdates().empty());
  // Differs from the text the library holds for 1.9, which is what marks the file as edited.
  p.folder.write("src/lib/uart/uart_extra.v", "// mine\nmodule uart_extra; endmodule\n");
  // The byte E9 is é in Latin-1. In UTF-8 it would have to be followed by continuation bytes, and
  // a newline isn't one, so the file can't be read as UTF-8 text.
  const std::string latin1 = "// caf\xe9\nmodule uart_tb; endmodule\n";
  p.folder.write("sim/lib/uart/uart_tb.v", latin1);
  p.offerUpdate();
  ASSERT_EQ(p.model->projectCores().availableCoreUpdates().size(), 1u);
  const auto plan = p.model->projectCores().coreUpdatePlan("uart");
  ASSERT_TRUE(plan);
  // A file that can't be read can't be compared, so it is reported apart and isn't among those to
  // be trashed.
  EXPECT_EQ(plan->unreadable, std::vector<std::string>{"sim/lib/uart/uart_tb.v"});
  EXPECT_EQ(plan->trashed(), std::vector<std::string>{"src/lib/uart/uart_extra.v"});

  ASSERT_TRUE(p.run([&](auto done) { p.model->projectCores().applyCoreUpdate(*plan, done); }));
  EXPECT_EQ(p.folder.read("sim/lib/uart/uart_tb.v"), latin1) << "a file that couldn't be read is left alone";
  // The last change is uart_extra.v, as changes are in path order and "." sorts before "_". The
  // edited file gets the new text, and the user's version goes to the Trash.
  EXPECT_EQ(p.folder.read("src/lib/uart/uart_extra.v"), plan->changes.back().newText);
  EXPECT_EQ(readFile(p.trash.path() / "Trash/files/uart_extra.v"), "// mine\nmodule uart_extra; endmodule\n");
  // The pack's own source has no such line: the installed file names its core, version and pack.
  EXPECT_NE(p.folder.read("src/lib/uart/uart.v").find("uart 1.10 (pack acme2)"), std::string::npos);
  EXPECT_EQ(p.cores().back(), (CoreEntry{"uart", "acme2", "1.10", "MIT"}));
}

TEST(WorkspaceLibrary, AnUpdateFailingAtItsThirdWritePutsTheFirstTwoBack) {
  LibraryProject p;
  ASSERT_TRUE(std::holds_alternative<AddedCore>(p.add("uart").result));
  const std::map<std::string, std::string> before = {
      {"sim/lib/uart/uart_tb.v", p.folder.read("sim/lib/uart/uart_tb.v")},
      {"src/lib/uart/uart.v", p.folder.read("src/lib/uart/uart.v")}};
  const auto project = p.savedProject();
  p.offerUpdate();
  const auto plan = p.model->projectCores().coreUpdatePlan("uart");
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->changes.size(), 3u);
  // The test depends on this order: the two files saved in before are written first, and the third
  // is the one made to fail.
  ASSERT_EQ(plan->changes[2].path, "src/lib/uart/uart_extra.v");
  // The third file became a folder after the plan was made: its write fails.
  fs::remove(p.folder.path() / "src/lib/uart/uart_extra.v");
  // The folder has something in it, so it can't simply be replaced by a file.
  fs::create_directories(p.folder.path() / "src/lib/uart/uart_extra.v/x");

  const auto applied = p.run([&](auto done) { p.model->projectCores().applyCoreUpdate(*plan, done); });
  ASSERT_FALSE(applied);
  EXPECT_TRUE(applied.error().starts_with("The core couldn't be updated: ")) << applied.error();
  for (const auto& [path, text] : before) EXPECT_EQ(p.folder.read(path), text) << path;
  // The saved project must still record 1.9, or it would name a version whose files were put back
  // to the old text.
  EXPECT_EQ(p.savedProject(), project);
  EXPECT_EQ(p.cores().back().version, "1.9");
}

TEST(WorkspaceLibrary, RemovalTrashesEditsKeepsUserFilesAndWarnsOfDependants) {
  LibraryProject p;
  ASSERT_TRUE(std::holds_alternative<AddedCore>(p.add("uart").result));
  EXPECT_EQ(p.model->projectCores().coreRemovalPlan("crc")->neededBy, std::vector<std::string>{"uart"});
  p.folder.write("src/lib/uart/uart_extra.v", "// mine\n");
  // This file isn't part of the core, so the plan must leave it out although it lies in the core's
  // folder.
  p.folder.write("src/lib/uart/notes.txt", "user\n");
  const auto plan = p.model->projectCores().coreRemovalPlan("uart");
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->deletes, (std::vector<std::string>{"sim/lib/uart/uart_tb.v", "src/lib/uart/uart.v",
                                                      "src/lib/uart/uart_extra.v"}));
  // trashed is a part of deletes: the edited file leaves the project like the others but can be
  // recovered.
  EXPECT_EQ(plan->trashed, std::vector<std::string>{"src/lib/uart/uart_extra.v"});
  ASSERT_TRUE(p.run([&](auto done) { p.model->projectCores().applyCoreRemoval(*plan, "uart", done); }));
  EXPECT_EQ(readFile(p.trash.path() / "Trash/files/uart_extra.v"), "// mine\n");
  EXPECT_FALSE(p.exists("src/lib/uart/uart.v"));
  EXPECT_EQ(p.folder.read("src/lib/uart/notes.txt"), "user\n");
  // This folder goes because removing the testbench empties it; src/lib/uart stays, since
  // notes.txt is still in it.
  EXPECT_FALSE(p.exists("sim/lib/uart"));
  // crc came in only as uart's dependency, but removing uart doesn't remove it.
  EXPECT_EQ(p.cores(), (std::vector<CoreEntry>{{"crc", "acme", "1.0", "MIT"}}));

  // With the recorded version gone from the library, edits can't be told:
  // every file of the core goes to the Trash.
  p.library = std::make_shared<CoreLibrary>(CoreLibrary::build({laterPack, corePack("acme3", {{"crc", "2.0"}})}));
  const auto blind = p.model->projectCores().coreRemovalPlan("crc");
  ASSERT_TRUE(blind);
  EXPECT_EQ(blind->trashed, blind->deletes);
  ASSERT_TRUE(p.run([&](auto done) { p.model->projectCores().applyCoreRemoval(*blind, "crc", done); }));
  EXPECT_TRUE(fs::exists(p.trash.path() / "Trash/files/crc.v"));
  EXPECT_FALSE(p.exists("src/lib/crc"));
}

// A file of the core's that lies behind a link out of the project is never
// passed over as if removed: the removal stops before any file goes, says
// which link, and the project still lists the core.
TEST(WorkspaceLibrary, ARemovalThatMeetsALinkOutChangesNothingAndSaysSo) {
  LibraryProject p;
  ASSERT_TRUE(std::holds_alternative<AddedCore>(p.add("uart").result));
  // Made while sim/lib/uart is still a real folder, so it is applying the plan that has to notice
  // the link.
  const auto plan = p.model->projectCores().coreRemovalPlan("uart");
  ASSERT_TRUE(plan);
  test::TempFolder outside;
  // The same text as the core's own file, so the contents give no reason to refuse; only the place
  // does.
  outside.write("uart_tb.v", p.folder.read("sim/lib/uart/uart_tb.v"));
  fs::remove_all(p.folder.path() / "sim/lib/uart");
  fs::create_directory_symlink(outside.path(), p.folder.path() / "sim/lib/uart");
  const auto cores = p.cores();

  const auto removed = p.run([&](auto done) { p.model->projectCores().applyCoreRemoval(*plan, "uart", done); });
  ASSERT_FALSE(removed);
  // The message names the linked folder itself and not the testbench behind it.
  EXPECT_EQ(removed.error(), "The core couldn't be removed: \u201c" + (p.folder.path() / "sim/lib/uart").string() +
                                 "\u201d: It's a link that leads out of the project's folder, so Quarnel writes "
                                 "nothing through it.");
  EXPECT_TRUE(fs::exists(outside.path() / "uart_tb.v"));
  // This file is inside the project and could have been deleted. Finding it still there shows that
  // the removal stopped as a whole.
  EXPECT_TRUE(p.exists("src/lib/uart/uart.v"));
  EXPECT_EQ(p.cores(), cores);
}

}  // namespace
}  // namespace quarnel
