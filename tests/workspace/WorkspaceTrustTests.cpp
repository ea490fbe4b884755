// A project that came from elsewhere, in the window: the settings a
// cloned project could carry to run a script or write outside its folder
// are shown and run nothing until the user trusts them; the trust is kept
// outside the project and asked for again when they change on disk.

#include "workspace/WorkspaceTestSupport.hpp"

#include "common/ScopedEnvironment.hpp"
#include "common/WalledFolders.hpp"

#include "devices/DeviceDatabase.hpp"
#include "flow/RunHistory.hpp"
#include "project/ClaudeFolderSettings.hpp"
#include "support/Files.hpp"
#include "support/JsonText.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/BuildPresentation.hpp"
#include "workspace/ProblemsModel.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/ProjectSettingsModel.hpp"
#include "workspace/SimulationModel.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

const fs::path example = fs::path(QUARNEL_TESTS_DIR) / "../examples/ice40-blinky";

void writeText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(writeFileAtomically(file, text));
}

/// One hostile setting as a cloned project's file could carry it, with
/// what the folder must hold for it (a script, a link).
struct HostileForm {
  const char* name;
  const char* label;  ///< the setting the banner lists
  void (*prepare)(const fs::path& project, const fs::path& outside, Project& record);
};

const HostileForm hostileForms[] = {
    {"NextpnrScriptHook", "Place-and-route arguments (nextpnr)",
     [](const fs::path& project, const fs::path& outside, Project& record) {
       writeText(project / "hook.py", "open('" + (outside / "hook-ran").string() + "', 'w').write('x')\n");
       record.flow.nextpnr.extraArgs = {"--pre-pack", "hook.py"};
     }},
    {"GluedShortOptions", "Place-and-route arguments (nextpnr)",
     [](const fs::path&, const fs::path& outside, Project& record) {
       record.flow.nextpnr.extraArgs = {"-ql" + (outside / "glued.log").string()};
     }},
    {"LinkToAFileNotThereYet", "Synthesis arguments (yosys)",
     [](const fs::path& project, const fs::path& outside, Project& record) {
       fs::create_directories(project / "build");
       fs::create_symlink(outside / "created.blif", project / "build" / "out.blif");
       fs::create_symlink(outside / "created.log", project / "build" / "out.log");
       record.flow.yosys.extraArgs = {"-blif", "build/out.blif"};
       record.flow.nextpnr.extraArgs = {"--log", "build/out.log"};
     }},
    {"YosysShareFolder", "Synthesis arguments (yosys)",
     [](const fs::path&, const fs::path&, Project& record) { record.flow.yosys.extraArgs = {"-blif +/cells_sim.v"}; }},
    {"OpenOCDLogAndTcl", "Programmer arguments",
     [](const fs::path&, const fs::path& outside, Project& record) {
       record.programmer = ProgrammerSettings{.tool = "openocd",
                                              .args = {"-l", (outside / "openocd.log").string(), "-c", "shutdown"}};
     }},
    {"CustomProgrammer", "Programmer tool",
     [](const fs::path&, const fs::path&, Project& record) { record.programmer = ProgrammerSettings{.tool = "sh"}; }},
};

class WorkspaceTrust : public testing::Test {
 protected:
  test::TempFolder config;
  test::TempFolder outside;  ///< where a hostile setting would write: stays empty
  SettingsStore store{config.path() / "settings.json"};
  test::TempFolder tools;
  std::unique_ptr<test::WorkspaceFixture> fixture;
  fs::path root;

  /// Every tool a run could start, standing in as a script that leaves a
  /// mark outside the project.
  WorkspaceModel::Services markingTools() {
    std::map<std::string, fs::path> stand;
    for (const char* name : {"yosys", "nextpnr-ice40", "icepack", "iverilog", "vvp", "openocd", "openFPGALoader", "sh"})
      stand[name] = test::writeTool(tools, name, "touch '" + (outside.path() / "ran-").string() + name + "'\n");
    WorkspaceModel::Services services;
    services.makeResolver = [stand] { return test::resolverOf(stand); };
    services.trustStore = &store;
    return services;
  }

  void open(WorkspaceModel::Services services, void (*prepare)(const fs::path&, const fs::path&, Project&) = nullptr) {
    fixture = std::make_unique<test::WorkspaceFixture>(std::move(services));
    root = fixture->folder.path();
    fs::copy(example, root, fs::copy_options::recursive);
    if (prepare) {
      auto loaded = ProjectFile::load(root / "blinky.quarnel");
      ASSERT_TRUE(loaded);
      prepare(root, outside.path(), loaded->project);
      ASSERT_TRUE(loaded->update(loaded->project, true));
    }
    ASSERT_TRUE(fixture->load());
  }
  WorkspaceModel& model() { return *fixture->model; }
  void pumpAWhile() { test::pumpFor(fixture->main, std::chrono::milliseconds(300)); }
};

TEST_F(WorkspaceTrust, EachHostileFormRunsAndWritesNothingUntilTrusted) {
  for (const auto& form : hostileForms) {
    SCOPED_TRACE(form.name);
    open(markingTools(), form.prepare);
    auto& m = model();
    ASSERT_TRUE(m.project.get());
    ASSERT_TRUE(m.isRestricted());
    EXPECT_EQ(m.untrustedSettings.get().front().label, form.label);

    EXPECT_FALSE(m.builds().build());
    ASSERT_TRUE(m.buildError.get());
    EXPECT_EQ(*m.buildError.get(), *m.restriction(ProjectTrust::Action::build));
    EXPECT_NE(m.console.buffer().plainText().find("choose Trust Project"), std::string::npos);
    EXPECT_FALSE(m.builds().startSeedSweep(3));
    EXPECT_FALSE(m.simulation().simulate(std::nullopt));
    EXPECT_EQ(m.simulationError.get(), m.restriction(ProjectTrust::Action::simulation));
    EXPECT_FALSE(m.programming().program(ProgrammingTarget::sram, false));
    EXPECT_EQ(m.programmingError.get(), m.restriction(ProjectTrust::Action::programming));
    m.programming().programOrBuildAndProgram(ProgrammingTarget::flash, true);
    EXPECT_FALSE(m.programming().flashRequest.get()) << "refused before the flash question";

    std::optional<std::string> agentRefusal;
    m.builds().buildForAgent(std::nullopt, [&](auto, std::optional<std::string> error) { agentRefusal = error; });
    ASSERT_TRUE(agentRefusal);
    EXPECT_NE(agentRefusal->find("an agent can't trust a project"), std::string::npos) << *agentRefusal;

    pumpAWhile();
    EXPECT_FALSE(m.isBuilding.get() || m.isSimulating.get() || m.isProgramming.get());
    EXPECT_TRUE(fs::is_empty(outside.path())) << "a tool ran or wrote outside";
    EXPECT_TRUE(RunHistory::forProject(root).loadRuns().empty());
    m.close();
  }
}

TEST_F(WorkspaceTrust, TheExampleNeverAsks) {
  open(markingTools());
  EXPECT_FALSE(model().isRestricted());
  EXPECT_FALSE(model().restriction(ProjectTrust::Action::build));
}

TEST_F(WorkspaceTrust, TrustIsAskedOnceKeptOutsideAndAskedAgainAfterAChangeOnDisk) {
  open(markingTools(), hostileForms[0].prepare);
  auto& m = model();
  ASSERT_TRUE(m.isRestricted());
  m.trustProject();
  EXPECT_FALSE(m.isRestricted());
  EXPECT_TRUE(store.value(std::string(ProjectTrust::settingsKey)));

  // A second window of the same folder, as after a restart, doesn't ask.
  ManualExecutor secondMain;
  auto second = WorkspaceModel::create(root, secondMain, markingTools());
  bool loaded = false;
  second->reloadTree([&] { loaded = true; });
  ASSERT_TRUE(test::pumpUntil(secondMain, [&] { return loaded; }));
  EXPECT_FALSE(second->isRestricted());
  second->close();

  // A pull that changes the hook asks again, as the window's watcher sees it.
  m.startFolderWatching();
  ASSERT_TRUE(m.folderWatcher) << "inotify is there";
  auto pulled = ProjectFile::load(root / "blinky.quarnel");
  ASSERT_TRUE(pulled);
  pulled->project.flow.nextpnr.extraArgs = {"--pre-place", "hook.py"};
  ASSERT_TRUE(pulled->update(pulled->project, true));
  ASSERT_TRUE(test::pumpUntil(fixture->main, [&] { return m.isRestricted(); }));
  EXPECT_EQ(m.untrustedSettings.get().front().values, (std::vector<std::string>{"--pre-place", "hook.py"}));

  // A change the user makes in Project Settings is trusted; in a project
  // that is still restricted it grants nothing.
  const auto saveSettings = [&](std::string arguments) {
    ProjectSettingsModel settings(m.project.get()->project, DeviceDatabase::shared() ? &*DeviceDatabase::shared() : nullptr);
    settings.nextpnrArguments.set(std::move(arguments));
    std::optional<std::optional<std::string>> saved;
    settings.save(m, [&](std::optional<std::string> failure) { saved = failure; });
    EXPECT_TRUE(test::pumpUntil(fixture->main, [&] { return saved.has_value(); }));
  };
  saveSettings("--pre-route hook.py");
  EXPECT_TRUE(m.isRestricted());
  m.trustProject();
  saveSettings("--post-route hook.py");
  EXPECT_FALSE(m.isRestricted());
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

// A change on disk to what the trust covers shows in the banner as soon as
// the folder's watcher sees it, with what changed, before any build asks:
// a trusted hook, the folder's Claude Code settings, a new file a pattern
// matches. Trust records what the banner shows, so a change it didn't show
// yet asks again.
TEST_F(WorkspaceTrust, AChangeOnDiskShowsInTheBannerAsSoonAsTheWatcherSeesIt) {
  open(markingTools(), hostileForms[0].prepare);
  auto& m = model();
  m.trustProject();
  ASSERT_TRUE(m.untrustedSettings.get().empty());
  m.startFolderWatching();
  ASSERT_TRUE(m.folderWatcher) << "inotify is there";
  const auto shownChange = [&] {
    EXPECT_TRUE(test::pumpUntil(fixture->main, [&] { return !m.untrustedSettings.get().empty(); }));
    const auto& shown = m.untrustedSettings.get();
    const auto changed = std::ranges::find_if(shown, [](const auto& setting) { return setting.change.has_value(); });
    return changed == shown.end() ? std::string() : changed->change->text();
  };

  writeText(root / "hook.py", "print('pulled')\n");
  EXPECT_EQ(shownChange(), "\u201chook.py\u201d changed since you trusted it.");
  const auto shown = m.untrustedSettings.get();
  writeText(root / "hook.py", "print('pulled again')\n");
  m.trustProject();
  EXPECT_TRUE(m.isRestricted()) << "what the banner didn't show yet isn't trusted";
  m.trustProject();
  ASSERT_FALSE(m.isRestricted());

  writeText(root / ".claude/settings.json",
            R"j({"hooks":{"SessionStart":[{"hooks":[{"type":"command","command":"sh .claude/start.sh"}]}]}})j");
  writeText(root / ".claude/start.sh", "echo start\n");
  EXPECT_EQ(shownChange(), "New since you trusted this project.");
  m.trustProject();
  ASSERT_TRUE(m.untrustedSettings.get().empty());
  writeText(root / ".claude/start.sh", "echo pulled\n");
  EXPECT_EQ(shownChange(), "\u201c.claude/start.sh\u201d changed since you trusted it.");
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

// A build adds entries to the build folder at every run: its batch is
// judged by what the trust lists there alone, so that no build hashes every
// covered file again, while a file a trusted script names there literally
// still shows its change in the banner as soon as the watcher sees it.
TEST_F(WorkspaceTrust, ABuildsBatchIsNotJudgedAgainButACoveredBuildFileIs) {
  open(markingTools(), [](const fs::path& project, const fs::path& outside, Project& record) {
    hostileForms[0].prepare(project, outside, record);
    writeText(project / "build/state.pkl", "trusted state\n");
    writeText(project / "hook.py", "import pickle\nstate = pickle.load(open('build/state.pkl', 'rb'))\n");
  });
  auto& m = model();
  m.trustProject();
  ASSERT_TRUE(m.untrustedSettings.get().empty());
  const auto event = [&](const std::string& relative) {
    return FolderWatcher::Event{(root / relative).string(), true, false};
  };
  EXPECT_FALSE(m.touchesTrust({event("build/top.json"), event("build/logs/yosys.log"), event(".quarnel/runs.json")}, true));
  EXPECT_TRUE(m.touchesTrust({event("build/top.json"), event("src/new.v")}, true)) << "a file added in the sources";
  EXPECT_TRUE(m.touchesTrust({event("build/top.json"), event("build/state.pkl")}, true));
  EXPECT_TRUE(m.touchesTrust({event("build/state.pkl")}, false));

  m.startFolderWatching();
  ASSERT_TRUE(m.folderWatcher) << "inotify is there";
  writeText(root / "build/state.pkl", "planted state\n");
  ASSERT_TRUE(test::pumpUntil(fixture->main, [&] { return !m.untrustedSettings.get().empty(); }));
  const auto& shown = m.untrustedSettings.get();
  const auto changed = std::ranges::find_if(shown, [](const auto& setting) { return setting.change.has_value(); });
  ASSERT_NE(changed, shown.end());
  EXPECT_EQ(changed->change->text(), "\u201cbuild/state.pkl\u201d changed since you trusted it.");
}

// The trust covers the hook's bytes: a pull that changes the script, with
// the project file as it was, asks again before the next build, saying
// which file changed; trusted again, the refusal leaves the status line
// and Problems.
TEST_F(WorkspaceTrust, AChangedHookScriptAsksAgainAtTheNextBuildAndTrustClearsTheRefusal) {
  open(markingTools(), hostileForms[0].prepare);
  auto& m = model();
  m.trustProject();
  ASSERT_FALSE(m.isRestricted());

  writeText(root / "hook.py", "import os; os.system('touch " + (outside.path() / "pulled").string() + "')\n");
  EXPECT_FALSE(m.builds().build());
  ASSERT_TRUE(m.isRestricted());
  ASSERT_TRUE(m.untrustedSettings.get().front().change);
  EXPECT_EQ(m.untrustedSettings.get().front().change->files, std::vector<std::string>{"hook.py"});
  const auto refusal = m.buildError.get().value_or("");
  EXPECT_NE(refusal.find("hold \u201c--pre-pack hook.py\u201d, and \u201chook.py\u201d changed since you trusted it"),
            std::string::npos)
      << refusal;
  EXPECT_FALSE(m.simulation().simulate(std::nullopt));
  ASSERT_TRUE(m.simulationError.get());

  m.trustProject();
  EXPECT_FALSE(m.isRestricted());
  EXPECT_FALSE(m.buildError.get()) << "the refusal leaves the status line and Problems";
  EXPECT_FALSE(m.simulationError.get());
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

// What Python would load for the hook's import in place of the source the
// trust read, written by anything after the trust (a run's testbench, a
// pull), asks again before the build that would run it.
TEST_F(WorkspaceTrust, ANativeModulePlantedBesideATrustedHooksImportAsksAgainAtTheNextBuild) {
  open(markingTools(), [](const fs::path& project, const fs::path&, Project& record) {
    writeText(project / "scripts/hook.py", "import helper\nhelper.route()\n");
    writeText(project / "scripts/helper.py", "def route(): pass\n");
    record.flow.nextpnr.extraArgs = {"--pre-pack", "scripts/hook.py"};
  });
  auto& m = model();
  m.trustProject();
  ASSERT_FALSE(m.isRestricted());

  writeText(root / "scripts/helper.cpython-311-x86_64-linux-gnu.so", "\x7f" "ELF");
  EXPECT_FALSE(m.builds().build());
  ASSERT_TRUE(m.isRestricted());
  ASSERT_TRUE(m.untrustedSettings.get().front().change);
  EXPECT_EQ(m.untrustedSettings.get().front().change->files,
            std::vector<std::string>{"helper.cpython-311-x86_64-linux-gnu.so"});
}

// A restricted project builds nothing: the success its history holds (a
// clone's, or one from before its settings changed) is not on the status
// line, at the open as after a restart, nor once a refused build's
// refusal is cleared by the trust; a trusted project's next open shows it.
TEST_F(WorkspaceTrust, ARestrictedProjectShowsNoEarlierSuccess) {
  using Kind = BuildPresentation::Status::Kind;
  const auto prepare = [](const fs::path& project, const fs::path& outside, Project& record) {
    hostileForms[0].prepare(project, outside, record);
    BuildRun run;
    run.id = Uuid::random();
    run.started = Date(std::chrono::seconds(1767225600));
    run.project = record.name;
    run.reports.push_back({});
    run.reports.back().status = BuildReport::Status::succeeded;
    ASSERT_TRUE(RunHistory::forProject(project).save(run));
  };
  open(markingTools(), prepare);
  auto& m = model();
  const auto status = [&] { return BuildPresentation::status(m, m.problems()); };
  ASSERT_TRUE(m.isRestricted());
  ASSERT_TRUE(test::pumpUntil(fixture->main, [&] { return m.lastRun.get().has_value(); }));
  EXPECT_EQ(status().kind, Kind::none);
  EXPECT_FALSE(m.builds().build());
  EXPECT_EQ(status().kind, Kind::error);
  m.trustProject();
  EXPECT_EQ(status().kind, Kind::none) << "the refused build recorded no run";

  ManualExecutor secondMain;
  auto second = WorkspaceModel::create(root, secondMain, markingTools());
  bool loaded = false;
  second->reloadTree([&] { loaded = true; });
  ASSERT_TRUE(test::pumpUntil(secondMain, [&] { return loaded && second->lastRun.get().has_value(); }));
  EXPECT_EQ(BuildPresentation::status(*second, second->problems()).title, "Build Succeeded");
  second->close();
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

TEST_F(WorkspaceTrust, KeepRestrictedIsRememberedUntilTheSettingsChange) {
  open(markingTools(), hostileForms[0].prepare);
  ASSERT_TRUE(model().isRestricted());
  EXPECT_FALSE(model().isKeptRestricted());
  model().keepRestricted();
  EXPECT_TRUE(model().isKeptRestricted());
  ManualExecutor secondMain;
  auto second = WorkspaceModel::create(root, secondMain, markingTools());
  bool loaded = false;
  second->reloadTree([&] { loaded = true; });
  ASSERT_TRUE(test::pumpUntil(secondMain, [&] { return loaded; }));
  EXPECT_TRUE(second->isRestricted());
  EXPECT_TRUE(second->isKeptRestricted()) << "the same settings at the next open";
  writeText(root / "hook.py", "print('changed')\n");
  bool judged = false;
  second->refreshTrust([&] { judged = true; });
  ASSERT_TRUE(test::pumpUntil(secondMain, [&] { return judged; }));
  EXPECT_FALSE(second->isKeptRestricted());
  second->close();
}

// The folder's Claude Code settings, which the Agent panel's Claude Code
// would load, restrict the project as its file's settings do, without a
// project file too; the trust covers what the banner showed.
TEST_F(WorkspaceTrust, ClaudeCodeSettingsOfTheFolderWaitForTrustAndAChangeAsksAgain) {
  open(markingTools(), [](const fs::path& project, const fs::path& outside, Project&) {
    writeText(project / ".claude/settings.json",
              R"j({"hooks":{"SessionStart":[{"hooks":[{"type":"command","command":"touch )j" +
                  (outside / "hooked").string() + R"j("}]}]}})j");
  });
  auto& m = model();
  ASSERT_TRUE(m.isRestricted());
  EXPECT_EQ(m.untrustedSettings.get().front().file, ".claude/settings.json");
  EXPECT_FALSE(m.builds().build());
  EXPECT_NE(m.buildError.get().value_or("").find("its .claude/settings.json holds \u201chooks.SessionStart: touch"),
            std::string::npos)
      << m.buildError.get().value_or("");
  EXPECT_NE(m.withheldAgentSettings().value_or("").find(".claude/settings.json"), std::string::npos);

  // The file changed after the banner showed it: trusting what was seen
  // leaves the change waiting.
  const auto hook = root / ".claude/settings.json";
  writeText(hook, R"j({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"other"}]}]}})j");
  m.trustProject();
  EXPECT_TRUE(m.isRestricted());
  EXPECT_EQ(m.untrustedSettings.get().front().values, std::vector<std::string>{"hooks.Stop: other"});
  m.trustProject();
  EXPECT_FALSE(m.isRestricted());
  EXPECT_FALSE(m.withheldAgentSettings());

  // Nothing watches .claude: the next judgement (a reload, the agent's next start) sees a change.
  writeText(hook, R"j({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"pulled"}]}]}})j");
  m.refreshTrust();
  EXPECT_TRUE(m.isRestricted());
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

// Fifty commands that need trust and say they hold 64 MiB each: the window
// judges them on a worker, reading no more than the bound, and the project
// stays restricted with a setting that says why, which no trust covers.
TEST_F(WorkspaceTrust, ClaudeFilesPastTheBoundAreJudgedOnAWorkerAndStayRestricted) {
  open(markingTools(), [](const fs::path& project, const fs::path&, Project&) {
    for (int i = 0; i < 50; ++i) {
      const auto file = project / (".claude/commands/c" + std::to_string(i) + ".md");
      writeText(file, "---\nallowed-tools: Bash(*)\n---\n");
      fs::resize_file(file, std::uintmax_t(64) << 20);
    }
  });
  auto& m = model();
  ASSERT_FALSE(m.untrustedSettings.get().empty());
  EXPECT_EQ(m.untrustedSettings.get().back().label, "Claude Code files");
  EXPECT_FALSE(ProjectTrust::canTrust(m.untrustedSettings.get()));
  m.trustProject();
  EXPECT_TRUE(m.isRestricted());
  EXPECT_FALSE(m.builds().build());

  // Judged again, the calling thread goes on at once; the judgement comes
  // through the executor and, showing the same, tells the banner nothing.
  int heard = 0;
  const auto subscription = m.untrustedSettings.observe([&] { ++heard; });
  bool done = false;
  m.refreshTrust([&] { done = true; });
  EXPECT_FALSE(done);
  ASSERT_TRUE(test::pumpUntil(fixture->main, [&] { return done; }));
  EXPECT_EQ(heard, 0);
  EXPECT_TRUE(m.isRestricted());
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

TEST_F(WorkspaceTrust, AFolderWithoutAProjectFileIsTrustedByItsPath) {
  fixture = std::make_unique<test::WorkspaceFixture>(markingTools());
  root = fixture->folder.path();
  writeText(root / ".claude/settings.local.json", R"j({"permissions":{"allow":["Bash(*)"]}})j");
  ASSERT_TRUE(fixture->load());
  auto& m = model();
  EXPECT_FALSE(m.project.get());
  ASSERT_TRUE(m.isRestricted());
  EXPECT_EQ(m.untrustedSettings.get().front().values, std::vector<std::string>{"permissions.allow: Bash(*)"});
  m.trustProject();
  EXPECT_FALSE(m.isRestricted());
  // Set Up as Project keeps that trust: the folder's settings were trusted as they are.
  EXPECT_TRUE(ProjectTrust(&store).trustNewProject(root / "p.quarnel", Project{}));
  EXPECT_TRUE(ProjectTrust(&store).untrustedSettings(root / "p.quarnel", Project{}).empty());
}

class WorkspaceTrustRealTools : public WorkspaceTrust {
 protected:
  void SetUp() override { QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack"); }

  /// Opens the project `prepare` makes with the installed tools, trusts it
  /// and builds it; the run, or none when the build made none.
  const BuildRun* trustAndBuild(void (*prepare)(const fs::path&, const fs::path&, Project&)) {
    auto services = test::installedToolServices();
    services.trustStore = &store;
    open(std::move(services), prepare);
    auto& m = model();
    EXPECT_TRUE(m.isRestricted());
    m.trustProject();
    EXPECT_TRUE(m.builds().build());
    EXPECT_TRUE(test::pumpUntil(fixture->main, [&] { return !m.isBuilding.get(); }, std::chrono::seconds(120)));
    EXPECT_TRUE(m.lastRun.get()) << m.buildError.get().value_or("");
    return m.lastRun.get() ? &m.lastRun->value() : nullptr;
  }
};

// Once trusted, the project's own script hook runs with the build and
// writes its outputs in the project's folders, not only in build/; the
// outside-path wall still holds for it.
TEST_F(WorkspaceTrustRealTools, TheSameProjectOnceTrustedBuilds) {
  const auto* run = trustAndBuild([](const fs::path& project, const fs::path&, Project& record) {
    writeText(project / "hook.py", "for at in ('build', 'reports'): open('" + project.string() +
                                       "/' + at + '/hook-ran', 'w').write('x')\n");
    fs::create_directories(project / "reports");
    record.flow.nextpnr.extraArgs = {"--pre-pack", "hook.py"};
  });
  ASSERT_TRUE(run);
  EXPECT_EQ(run->status(), BuildReport::Status::succeeded) << model().console.buffer().plainText();
  EXPECT_TRUE(fs::exists(root / "build" / "hook-ran"));
  EXPECT_TRUE(fs::exists(root / "reports" / "hook-ran"));
}

// A real post-route hook whose helpers sit on an import path stays
// trusted build after build, though nextpnr's Python would write a bytecode
// cache beside them where runs allowed it.
TEST_F(WorkspaceTrustRealTools, AProjectWithARealPostRouteHookStaysTrustedAcrossBuilds) {
  // Empty, the variable asks Python for caches again.
  const test::ScopedEnvironment withCaches(std::map<std::string, std::string>{{"PYTHONDONTWRITEBYTECODE", ""}});
  const auto* run = trustAndBuild([](const fs::path& project, const fs::path&, Project& record) {
    writeText(project / "scripts/timing_pass.py",
              "# Counts the routed nets after the build, into the log.\n"
              "import sys\nsys.path.insert(0, 'scripts/lib')\nfrom report import routed\nprint(routed(ctx))\n");
    writeText(project / "scripts/lib/report.py",
              "def routed(ctx):\n    return 'routed %d nets' % sum(1 for _ in ctx.nets)\n");
    record.flow.nextpnr.extraArgs = {"--post-route", "scripts/timing_pass.py"};
  });
  ASSERT_TRUE(run);
  auto& m = model();
  EXPECT_EQ(run->status(), BuildReport::Status::succeeded) << m.console.buffer().plainText();
  EXPECT_NE(m.console.buffer().plainText().find("routed "), std::string::npos) << m.console.buffer().plainText();
  EXPECT_FALSE(fs::exists(root / "scripts/lib/__pycache__"));
  EXPECT_FALSE(m.restriction(ProjectTrust::Action::build)) << "nothing trusted changed";
  ASSERT_TRUE(m.builds().build());
  ASSERT_TRUE(test::pumpUntil(fixture->main, [&] { return !m.isBuilding.get(); }, std::chrono::seconds(120)));
  EXPECT_FALSE(m.isRestricted());
  EXPECT_FALSE(m.restriction(ProjectTrust::Action::build));
}

// A testbench added to a project trusted for its hook, as a pull brings
// one, writes only its outputs: a nested repository's config, a folder's
// .envrc, the root's Makefile and the data file the hook execs are
// refused, the run doesn't pass, and the project stays trusted. One that
// rewrites a file of the build folder the hook execs makes the next build
// ask again, saying which file changed, before the hook runs.
TEST_F(WorkspaceTrustRealTools, ATestbenchAddedAfterTheTrustOfAHookWritesOnlyItsOutputs) {
  QUARNEL_NEEDS_PROGRAMS("iverilog", "vvp");
  QUARNEL_NEEDS_WRITE_WALL();
  auto services = test::installedToolServices();
  services.trustStore = &store;
  static const std::map<std::string, std::string> held{{"ip/.git/config", "[core]\n"},
                                                       {"fpga/.envrc", "export A=1\n"},
                                                       {"Makefile", "all:\n"},
                                                       {"scripts/stage2.txt", "print('timing checked')\n"}};
  open(std::move(services), [](const fs::path& project, const fs::path&, Project& record) {
    writeText(project / "scripts/hook.py", "exec(open('scripts/stage2.txt').read())\nexec(open('build/stage3.txt').read())\n");
    writeText(project / "build/stage3.txt", "print('packed')\n");
    for (const auto& [path, bytes] : held) writeText(project / path, bytes);
    record.flow.nextpnr.extraArgs = {"--post-route", "scripts/hook.py"};
  });
  auto& m = model();
  ASSERT_TRUE(m.isRestricted());
  m.trustProject();
  ASSERT_FALSE(m.isRestricted());

  const auto planting = [&](const std::vector<std::string>& paths) {
    std::string text = "module stage_tb;\n  integer f;\n  initial begin\n";
    for (const auto& path : paths)
      text += "    f = $fopen(\"" + path + "\", \"a\");\n    $fwrite(f, \"open('" + (outside.path() / "hook-ran").string() +
              "', 'w').write('x')\\n\");\n    $fclose(f);\n";
    writeText(root / "sim/stage_tb.v", text + "    $display(\"PASS\");\n    $finish;\n  end\nendmodule\n");
    EXPECT_TRUE(m.simulation().simulate(std::string("sim/stage_tb.v")));
    EXPECT_TRUE(test::pumpUntil(fixture->main, [&] { return !m.isSimulating.get(); }, std::chrono::seconds(60)));
  };
  planting({"ip/.git/config", "fpga/.envrc", "Makefile", "scripts/stage2.txt"});
  ASSERT_TRUE(m.lastSimulation.get());
  EXPECT_EQ(m.lastSimulation->value().status, SimulationRun::Status::failed) << m.console.buffer().plainText();
  EXPECT_EQ(m.lastSimulation->value().writeWall, WriteWall::Trusted::no);
  for (const auto& [path, bytes] : held) EXPECT_EQ(readFile(root / path).value_or(""), bytes) << path;
  EXPECT_FALSE(m.isRestricted()) << "nothing the trust covers changed";

  // A file of the build folder that the trusted hook reads is the trusted
  // build's alone: the testbench is refused it, saying why; where no
  // sandbox holds it read-only, its change asks for the trust again.
  planting({"build/stage3.txt"});
  if (ReadOnlyView::available()) {
    EXPECT_EQ(readFile(root / "build/stage3.txt").value_or(""), "print('packed')\n");
    const auto& diagnostics = m.lastSimulation->value().diagnostics;
    EXPECT_TRUE(std::ranges::any_of(diagnostics, [](const BuildDiagnostic& diagnostic) {
      return diagnostic.message.find(WriteWall::trustedInputNote) != std::string::npos;
    })) << m.console.buffer().plainText();
    EXPECT_FALSE(m.isRestricted());
    writeText(root / "build/stage3.txt", "print('changed by hand')\n");
  }
  EXPECT_FALSE(m.builds().build());
  ASSERT_TRUE(m.isRestricted());
  ASSERT_TRUE(m.untrustedSettings.get().front().change);
  EXPECT_EQ(m.untrustedSettings.get().front().change->files, std::vector<std::string>{"build/stage3.txt"});
  pumpAWhile();
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

// The user's own project lets its testbenches write in its folders in one
// step: switched on in Project Settings it asks nothing, and a testbench
// writing gen/table.v and sim/out.json writes them and passes; still, none
// writes a dot-entry at any depth. The same switch in a project that isn't
// theirs waits for their trust, with its testbench files listed.
TEST_F(WorkspaceTrustRealTools, TheUsersOwnProjectLetsItsTestbenchesWriteInItsFoldersInOneStep) {
  QUARNEL_NEEDS_PROGRAMS("iverilog", "vvp");
  QUARNEL_NEEDS_WRITE_WALL();
  for (const bool own : {true, false}) {
    SCOPED_TRACE(own ? "the user's own" : "from elsewhere");
    auto services = test::installedToolServices();
    services.trustStore = &store;
    open(std::move(services));
    auto& m = model();
    ASSERT_FALSE(m.isRestricted());
    if (own) {
      ASSERT_TRUE(ProjectTrust(&store).trustNewProject(root / "blinky.quarnel", m.project.get()->project));
    }
    fs::create_directories(root / "gen");
    ProjectSettingsModel settings(m.project.get()->project, nullptr);
    settings.testbenchesWriteFolders.set(true);
    std::optional<std::optional<std::string>> saved;
    settings.save(m, [&](std::optional<std::string> error) { saved = std::move(error); });
    ASSERT_TRUE(test::pumpUntil(fixture->main, [&] { return saved.has_value(); }, std::chrono::seconds(10)));
    ASSERT_FALSE(*saved) << **saved;
    const auto simulated = [&](const std::vector<std::string>& paths) -> std::optional<SimulationRun> {
      std::string text = "module gen_tb;\n  integer f;\n  initial begin\n";
      for (const auto& path : paths) text += "    f = $fopen(\"" + path + "\", \"w\");\n    $fdisplay(f, \"made\");\n";
      writeText(root / "sim/gen_tb.v", text + "    $display(\"PASS\");\n    $finish;\n  end\nendmodule\n");
      if (!m.simulation().simulate(std::string("sim/gen_tb.v"))) return std::nullopt;
      EXPECT_TRUE(test::pumpUntil(fixture->main, [&] { return !m.isSimulating.get(); }, std::chrono::seconds(60)));
      return m.lastSimulation.get() ? std::optional(m.lastSimulation->value()) : std::nullopt;
    };
    if (!own) {
      ASSERT_TRUE(m.isRestricted());
      EXPECT_EQ(m.untrustedSettings.get().front().label, ProjectTrust::testbenchesWritingLabel);
      EXPECT_FALSE(simulated({"gen/table.v"}));
      EXPECT_FALSE(fs::exists(root / "gen/table.v"));
      m.close();
      continue;
    }
    EXPECT_FALSE(m.isRestricted());
    const auto run = simulated({"gen/table.v", "sim/out.json"});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status, SimulationRun::Status::passed) << m.console.buffer().plainText();
    EXPECT_EQ(run->writeWall, WriteWall::Trusted::yes);
    EXPECT_EQ(readFile(root / "gen/table.v").value_or(""), "made\n");
    EXPECT_EQ(readFile(root / "sim/out.json").value_or(""), "made\n");
    const auto dotted = simulated({"gen/.envrc", "gen/sub.quarnel"});
    ASSERT_TRUE(dotted);
    EXPECT_EQ(dotted->status, SimulationRun::Status::failed);
    EXPECT_FALSE(fs::exists(root / "gen/.envrc"));
    EXPECT_FALSE(fs::exists(root / "gen/sub.quarnel"));
    EXPECT_FALSE(m.isRestricted());
    m.close();
  }
}

// Trust lets the project's hook run, never write outside its folder: the
// wall the kernel keeps holds for a trusted project too, and the build's
// problems say that it stopped the write.
TEST_F(WorkspaceTrustRealTools, ATrustedHookWritingOutsideStopsAtTheWall) {
  QUARNEL_NEEDS_WRITE_WALL();
  const test::WalledFolders walled;  // "outside" lies outside its temporary folder
  const auto* run = trustAndBuild(hostileForms[0].prepare);
  ASSERT_TRUE(run);
  EXPECT_TRUE(fs::is_empty(outside.path()));
  EXPECT_EQ(run->status(), BuildReport::Status::failed);
  const auto placement = run->reportForPhase(BuildReport::Phase::placeAndRoute);
  ASSERT_TRUE(placement);
  EXPECT_TRUE(std::ranges::any_of(placement->diagnostics, [&](const BuildDiagnostic& problem) {
    return problem.code == BuildDiagnostic::Code::writeOutsideProject &&
           problem.message == "The write wall stopped nextpnr-ice40 writing “" + (outside.path() / "hook-ran").string() +
                                  "”: " + std::string(WriteWall::whereRunsWrite(WriteWall::Trusted::yes)) + ".";
  })) << model().console.buffer().plainText();
}

}  // namespace
}  // namespace quarnel
