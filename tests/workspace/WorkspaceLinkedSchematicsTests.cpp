// Linked schematics kept in step: a fixture netlist stands in for what
// kicad-cli would export (Debian 12 has none), a finder stands in for its
// search, and the module is rewritten, or the sheet opened, or nothing
// said, as the change asks.
#include "workspace/WorkspaceTestSupport.hpp"

#include "library/CoreLibrary.hpp"
#include "packs/PackLoader.hpp"
#include "support/Files.hpp"
#include "support/SettingsStore.hpp"
#include "workspace/SchematicsModel.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <atomic>
#include <fstream>
#include <mutex>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string fixtureNetlist() {
  std::ifstream in(fs::path(QUARNEL_TESTS_DIR) / "schematic/fixtures/sr-latch.xml");
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string renamedSetNet() {
  auto text = fixtureNetlist();
  text.replace(text.find("/S_N"), 4, "/SET_N");
  return text;
}

constexpr std::string_view linkedProject =
    R"({"schema":1,"name":"p","target":{"family":"ice40","device":"up5k"},"top":"top",)"
    R"("schematics":[{"path":"hw/sr-latch.kicad_sch","module":"sr_latch","file":"src/schematic/sr_latch.v"}]})";

struct LinkedSchematic : test::WorkspaceFixture {
  std::shared_ptr<const CoreLibrary> library;
  std::mutex mutex;  // the finder and the exporter run on workers of the model
  std::string netlist = fixtureNetlist();
  bool hasKiCad = true;
  std::atomic<int> finds{0};
  std::atomic<int> exports{0};

  LinkedSchematic() : test::WorkspaceFixture(services(this)) {
    auto pack = PackLoader::load(fs::path(QUARNEL_SOURCE_RESOURCES) / "packs" / "quarnel.cores");
    EXPECT_TRUE(pack);
    library = std::make_shared<CoreLibrary>(CoreLibrary::build({*pack}));
    folder.write("p.quarnel", R"({"schema":1,"name":"p","target":{"family":"ice40","device":"up5k"},"top":"top"})");
    folder.write("src/top.v", "module top; endmodule\n");
    folder.write("hw/sr-latch.kicad_sch", "(kicad_sch)");
    EXPECT_TRUE(load());
  }
  static WorkspaceModel::Services services(LinkedSchematic* self) {
    WorkspaceModel::Services services;
    services.coreLibrary = [self] { return self->library; };
    services.findKiCadCLI = [self](std::stop_token) -> std::optional<fs::path> {
      ++self->finds;
      std::lock_guard lock(self->mutex);
      return self->hasKiCad ? std::optional<fs::path>("/opt/kicad/bin/kicad-cli") : std::nullopt;
    };
    services.exportSchematic = [self](const fs::path&, const fs::path& to,
                                      std::stop_token) -> std::expected<void, std::string> {
      std::lock_guard lock(self->mutex);
      ++self->exports;
      std::ofstream(to) << self->netlist;
      return {};
    };
    return services;
  }
  void setNetlist(std::string text) {
    std::lock_guard lock(mutex);
    netlist = std::move(text);
  }
  void setKiCad(bool present) {
    std::lock_guard lock(mutex);
    hasKiCad = present;
  }
  /// The import as the user makes it, so the model core is in the project.
  void import() {
    model->schematics().beginSchematicImport(schematic());
    ASSERT_TRUE(test::pumpUntil(main, [&] {
      const auto state = model->schematics().schematicImport.get();
      return state && state->phase == SchematicImportState::Phase::ready;
    }));
    std::optional<bool> finished;
    model->schematics().startSchematicImport(false, [&](bool ok) { finished = ok; });
    ASSERT_TRUE(test::pumpUntil(main, [&] { return finished.has_value(); }));
    ASSERT_TRUE(*finished);
    EXPECT_FALSE(model->agentMessage.get()) << "not asked to tell the agent";
    exports = 0;
  }
  void check() {
    bool done = false;
    model->schematics().checkSchematics([&] { done = true; });
    ASSERT_TRUE(test::pumpUntil(main, [&] { return done; }));
  }
  /// A save in KiCad: the sheet's time moves on.
  void touchSchematic(const std::string& sheet = "hw/sr-latch.kicad_sch") {
    const auto path = folder.path() / sheet;
    std::ofstream(path, std::ios::app) << " ";
    fs::last_write_time(path, fs::last_write_time(path) + 2s);
  }
  fs::path schematic() const { return folder.path() / "hw/sr-latch.kicad_sch"; }
  std::string generated() const { return folder.read("src/schematic/sr_latch.v"); }
};

TEST(LinkedSchematics, FirstCheckExportsOnceAndAChangedNetlistRewritesTheModule) {
  LinkedSchematic s;
  s.import();
  const auto before = s.generated();
  fs::remove(s.folder.path() / "build/schematic/sr_latch.xml");

  // Right after opening every link is looked at once; the same Verilog
  // raises nothing and refreshes the stored netlist.
  s.check();
  EXPECT_EQ(s.exports, 1);
  EXPECT_FALSE(s.model->schematics().schematicChange.get());
  EXPECT_TRUE(fs::exists(s.folder.path() / "build/schematic/sr_latch.xml"));
  s.check();
  EXPECT_EQ(s.exports, 1) << "an unchanged folder is not exported again";

  // A sub-sheet saved beside the root sheet counts as a change of it.
  s.setNetlist(renamedSetNet());
  s.folder.write("hw/counter.kicad_sch", "(kicad_sch)");
  s.touchSchematic("hw/counter.kicad_sch");
  s.check();
  EXPECT_EQ(s.exports, 2);
  const auto change = s.model->schematics().schematicChange.get();
  ASSERT_TRUE(change);
  EXPECT_EQ(change->outcome, SchematicChange::Outcome{SchematicChange::Regenerated{}});
  EXPECT_EQ(change->schematic, "sr-latch.kicad_sch");
  EXPECT_EQ(change->module, "sr_latch");
  EXPECT_EQ(change->file, "src/schematic/sr_latch.v");
  EXPECT_FALSE(change->diff.changes.empty());
  EXPECT_FALSE(change->notes.empty()) << "the unused gates' floating inputs";
  EXPECT_NE(s.generated(), before);
  EXPECT_NE(s.generated().find("SET_N"), std::string::npos);
  EXPECT_NE(s.folder.read("build/schematic/sr_latch.xml").find("/SET_N"), std::string::npos);
  const auto links = s.model->project->value().project.schematics;
  ASSERT_TRUE(links && links->size() == 1);
  EXPECT_TRUE(links->front().lastImport);
  EXPECT_EQ(s.model->project->value().project.top, "sr_latch") << "a re-import never changes the top";

  // A missing stored netlist gives a change without differences.
  s.setNetlist(fixtureNetlist());
  fs::remove(s.folder.path() / "build/schematic/sr_latch.xml");
  s.touchSchematic();
  s.check();
  ASSERT_TRUE(s.model->schematics().schematicChange.get());
  EXPECT_NE(s.model->schematics().schematicChange.get()->id, change->id);
  EXPECT_TRUE(s.model->schematics().schematicChange.get()->diff.changes.empty());
  EXPECT_EQ(s.generated(), before);
}

// An import's netlist that can't be kept says so and takes the earlier
// import's away: the next import shows no changes against a netlist that
// isn't the last import's.
TEST(LinkedSchematics, ANetlistThatCantBeKeptSaysSoAndLeavesNoOlderOne) {
  LinkedSchematic s;
  s.import();
  const auto stored = s.folder.path() / "build/schematic/sr_latch.xml";
  ASSERT_TRUE(fs::exists(stored));
  std::optional<std::string> notKept;
  {
    // No file of this process may grow for the call: the write fails as on a full disk.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    const rlimit none{0, before.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &none);
    notKept = s.model->schematics().storeImportedNetlist(stored, renamedSetNet());
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
  }
  ASSERT_TRUE(notKept);
  EXPECT_TRUE(notKept->starts_with("The netlist of this import couldn't be kept in build/schematic/sr_latch.xml ("))
      << *notKept;
  EXPECT_TRUE(notKept->ends_with("), so the next import shows no changes against it.")) << *notKept;
  EXPECT_FALSE(fs::exists(stored)) << "the earlier import's is gone with it";

  s.setNetlist(renamedSetNet());
  s.touchSchematic();
  s.check();
  const auto change = s.model->schematics().schematicChange.get();
  ASSERT_TRUE(change);
  EXPECT_EQ(change->outcome, SchematicChange::Outcome{SchematicChange::Regenerated{}});
  EXPECT_TRUE(change->diff.changes.empty());
  EXPECT_NE(s.folder.read("build/schematic/sr_latch.xml").find("/SET_N"), std::string::npos) << "kept again";
}

TEST(LinkedSchematics, WithoutKiCadCLIChecksStayQuietAndTryAgainLater) {
  LinkedSchematic s;
  s.import();
  const auto before = s.generated();
  s.setKiCad(false);
  s.setNetlist(renamedSetNet());
  s.check();
  EXPECT_EQ(s.finds, 1);
  EXPECT_EQ(s.exports, 0);
  EXPECT_FALSE(s.model->schematics().schematicChange.get());
  EXPECT_EQ(s.generated(), before);
  EXPECT_FALSE(s.model->schematics().isCheckingSchematics());

  // The stamp wasn't kept, so the next request looks again.
  s.setKiCad(true);
  s.check();
  EXPECT_EQ(s.exports, 1);
  EXPECT_TRUE(s.model->schematics().schematicChange.get());
}

TEST(LinkedSchematics, MissingSchematicsAreSkippedAndNewCoresOpenTheSheet) {
  LinkedSchematic s;
  // A link whose schematic was deleted raises nothing.
  s.folder.write("p.quarnel", std::string(linkedProject).replace(std::string(linkedProject).find("hw/sr-latch"), 11, "hw/gone"));
  ASSERT_TRUE(s.load());
  s.check();
  EXPECT_EQ(s.finds, 0);
  EXPECT_FALSE(s.model->schematics().schematicChange.get());

  // A link whose module needs a core the project lacks asks the user.
  s.folder.write("p.quarnel", std::string(linkedProject));
  ASSERT_TRUE(s.load());
  s.check();
  EXPECT_FALSE(fs::exists(s.folder.path() / "src/schematic/sr_latch.v"));
  EXPECT_FALSE(s.model->schematics().schematicChange.get());
  ASSERT_TRUE(test::pumpUntil(s.main, [&] {
    const auto state = s.model->schematics().schematicImport.get();
    return state && state->phase == SchematicImportState::Phase::ready;
  }));
  EXPECT_EQ(s.model->schematics().schematicImport.get()->plan->coresToAdd, std::vector<std::string>{"ttl_7400"});
}

// The link's texts come from the project file, which anyone can edit: the
// re-import writes only a .v inside the project, never through a link.
TEST(LinkedSchematics, GeneratedFilesStayInsideTheProject) {
  test::TempFolder project;
  project.write("src/a.v", "");
  fs::create_directories(project.path() / "src/dir.v");
  ASSERT_EQ(::mkfifo((project.path() / "src/pipe.v").c_str(), 0600), 0);
  fs::create_symlink("/etc/hostname", project.path() / "src/out.v");
  const std::vector<std::pair<std::string, bool>> cases = {
      {"src/a.v", true},   {"src/schematic/new.v", true}, {"../../.bashrc", false}, {"../outside.v", false},
      {"/etc/x.v", false}, {"src/a.sv", false},           {"src/dir.v", false},     {"src/pipe.v", false},
      {"src/out.v", false}};
  for (const auto& [file, accepted] : cases)
    EXPECT_EQ(SchematicLink::generatedFilePath(project.path(), file).has_value(), accepted) << file;

  LinkedSchematic s;
  s.import();
  // A project file pointing the link at the user's files changes nothing there.
  test::TempFolder home;
  home.write(".bashrc", "export PATH\n");
  auto edited = s.folder.read("p.quarnel");
  const auto file = edited.find("src/schematic/sr_latch.v");
  ASSERT_NE(file, std::string::npos);
  edited.replace(file, std::string("src/schematic/sr_latch.v").size(), (home.path() / ".bashrc").string());
  s.folder.write("p.quarnel", edited);
  ASSERT_TRUE(s.load());
  s.setNetlist(renamedSetNet());
  s.check();
  EXPECT_EQ(home.read(".bashrc"), "export PATH\n");

  // A generated file that is a link to elsewhere is refused, not followed.
  home.write("elsewhere.v", std::string(SchematicImport::generatedMark) + " x\n");
  fs::remove(s.folder.path() / "src/schematic/sr_latch.v");
  fs::create_symlink(home.path() / "elsewhere.v", s.folder.path() / "src/schematic/sr_latch.v");
  s.setNetlist(fixtureNetlist());
  s.touchSchematic();
  s.check();
  const auto change = s.model->schematics().schematicChange.get();
  ASSERT_TRUE(change);
  const auto* failed = std::get_if<SchematicChange::Failed>(&change->outcome);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->reason,
            "src/schematic/sr_latch.v exists and wasn't generated by Quarnel. Rename or move it, then import again.");
  EXPECT_EQ(home.read("elsewhere.v"), std::string(SchematicImport::generatedMark) + " x\n");
}

TEST(LinkedSchematics, RequestsWithinTheDelayGiveOneCheck) {
  LinkedSchematic s;
  s.import();
  for (int i = 0; i < 3; ++i) {
    if (i > 0) s.main.advance(200ms);
    s.model->schematics().startSchematicChecks(SchematicsModel::schematicCheckDelay);
  }
  s.main.advance(SchematicsModel::schematicCheckDelay - 1ms);
  EXPECT_EQ(s.finds, 0);
  ASSERT_TRUE(test::pumpUntil(s.main, [&] { return s.exports == 1 && !s.model->schematics().isCheckingSchematics(); }));
  test::pumpFor(s.main, 200ms);
  EXPECT_EQ(s.finds, 1);
  EXPECT_EQ(s.exports, 1);
}

// The inotify layer: a linked schematic rewritten on disk brings one
// debounced check, whatever number of writes the save takes.
TEST(LinkedSchematics, ASchematicRewrittenOnDiskBringsOneCheck) {
  LinkedSchematic s;
  s.import();
  s.model->startFolderWatching();
  // Starting the watch looks at every link once.
  ASSERT_TRUE(test::pumpUntil(s.main, [&] { return s.exports == 1 && !s.model->schematics().isCheckingSchematics(); }));
  ASSERT_EQ(s.model->schematics().schematicWatcherCount(), 1u);
  test::pumpFor(s.main, 300ms);

  s.setNetlist(renamedSetNet());
  const auto sheet = s.schematic();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(writeFileAtomically(sheet, "(kicad_sch (version " + std::to_string(i) + "))"));
  ASSERT_TRUE(test::pumpUntil(s.main, [&] { return s.model->schematics().schematicChange.get().has_value(); }));
  test::pumpFor(s.main, 1500ms);
  EXPECT_EQ(s.exports, 2);
  EXPECT_NE(s.generated().find("SET_N"), std::string::npos);

  // Two links in one folder share a watcher; a second folder gets its own.
  auto edited = s.folder.read("p.quarnel");
  const auto list = edited.find('[', edited.find("\"schematics\""));
  ASSERT_NE(list, std::string::npos);
  edited.insert(list + 1, R"({"path":"hw/other.kicad_sch","module":"other","file":"src/schematic/other.v"},)"
                           R"({"path":"boards/b.kicad_sch","module":"b","file":"src/schematic/b.v"},)");
  s.folder.write("boards/b.kicad_sch", "(kicad_sch)");
  s.folder.write("p.quarnel", edited);
  ASSERT_TRUE(s.load());
  EXPECT_EQ(s.model->schematics().schematicWatcherCount(), 2u);
  s.model->close();
  EXPECT_EQ(s.model->schematics().schematicWatcherCount(), 0u);
}

// The quiet search takes the kicad-cli chosen in Settings first, and only
// one of version 7 or newer.
TEST(LinkedSchematics, TheQuietSearchTakesTheChosenKiCadOfVersionSevenOrNewer) {
  test::TempFolder folder;
  const auto recent = test::writeTool(folder, "kicad-cli", "echo 7.0.10");
  EXPECT_EQ(SchematicsModel::findKiCadCLIQuietly(recent, {}), recent);
  test::TempFolder older;
  const auto old = test::writeTool(older, "kicad-cli", "echo 6.0.11");
  EXPECT_EQ(SchematicsModel::findKiCadCLIQuietly(old, {}), std::nullopt) << "the first one found decides";

  SettingsStore settings(folder.path() / "settings.json");
  EXPECT_EQ(SchematicsModel::kicadCLIChoice(&settings), std::nullopt);
  settings.set(std::string(KiCadCLI::settingsKey), recent.string());
  EXPECT_EQ(SchematicsModel::kicadCLIChoice(&settings), recent);
}

TEST(LinkedSchematics, AskingTheAgentHandsOverTheChangedSchematicsPrompt) {
  LinkedSchematic s;
  SchematicChange change;
  change.schematic = "sr-latch.kicad_sch";
  change.module = "sr_latch";
  change.file = "src/schematic/sr_latch.v";
  change.diff.changes.push_back(NetlistDiff::PartAdded{"U2", "74LS00"});
  s.model->schematics().explainSchematicChangeWithAgent(change);
  EXPECT_TRUE(s.model->isAgentPanelVisible.get());
  const auto message = s.model->agentMessage.get();
  ASSERT_TRUE(message);
  EXPECT_TRUE(message->send);
  EXPECT_TRUE(message->text.starts_with("The KiCad schematic sr-latch.kicad_sch changed, and Quarnel regenerated "
                                        "src/schematic/sr_latch.v (module `sr_latch`) from it."));
  EXPECT_NE(message->text.find("\n- " + NetlistDiff::text(change.diff.changes.front()) + "\n"), std::string::npos);
}

}  // namespace
}  // namespace quarnel
