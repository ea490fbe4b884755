#include "project/ProjectTrust.hpp"
#include "support/QuotedName.hpp"

#include "project/ProjectFile.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Tool = ProjectTrust::Tool;
using Setting = ProjectTrust::Setting;

struct ArgumentsCase {
  const char* name;
  Tool tool;
  std::vector<std::string> arguments;
  bool allowed;
};

class ProjectTrustArguments : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(ProjectTrustArguments, OnlyWholeWordsOfTheListPass) {
  EXPECT_EQ(ProjectTrust::allowsArguments(GetParam().tool, GetParam().arguments), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProjectTrustArguments,
    testing::Values(
        ArgumentsCase{"NoArguments", Tool::nextpnr, {}, true},
        ArgumentsCase{"NextpnrPlainOptions", Tool::nextpnr,
                      {"--seed", "7", "--freq 48.5", "--timing-allow-fail", "--placer=heap", "--router router2",
                       "--ignore-loops", "--pcf-allow-unconstrained", "--no-promote-globals"},
                      true},
        ArgumentsCase{"GluedShortFlags", Tool::nextpnr, {"-qv"}, true},
        ArgumentsCase{"ScriptHook", Tool::nextpnr, {"--pre-pack", "hook.py"}, false},
        ArgumentsCase{"EveryHook", Tool::nextpnr, {"--seed 1 --post-route=x.py"}, false},
        ArgumentsCase{"AbbreviatedHookBoostWouldComplete", Tool::nextpnr, {"--pre-pa", "x.py"}, false},
        ArgumentsCase{"GluedLogFile", Tool::nextpnr, {"-ql/tmp/x.log"}, false},
        ArgumentsCase{"GluedLogFileInside", Tool::nextpnr, {"-qlbuild/x.log"}, false},
        ArgumentsCase{"ValueThatIsAPath", Tool::nextpnr, {"--placer", "/tmp/x"}, false},
        ArgumentsCase{"ValueThatIsAnOption", Tool::nextpnr, {"--seed", "--run"}, false},
        ArgumentsCase{"MissingValue", Tool::nextpnr, {"--seed"}, false},
        ArgumentsCase{"FlagGivenAValue", Tool::nextpnr, {"--ignore-loops=x.py"}, false},
        ArgumentsCase{"Positional", Tool::nextpnr, {"x.py"}, false},
        ArgumentsCase{"YosysPlainOptions", Tool::yosys,
                      {"-abc9", "-dsp", "-noflatten", "-retime", "-nobram", "-spram", "-relut", "-device hx"}, true},
        ArgumentsCase{"YosysOutput", Tool::yosys, {"-blif", "+/x"}, false},
        ArgumentsCase{"YosysNoGluing", Tool::yosys, {"-abc9dsp"}, false},
        ArgumentsCase{"YosysNoEquals", Tool::yosys, {"-device=hx"}, false},
        ArgumentsCase{"ShippedBoardEntry", Tool::openFPGALoader, {"-b", "ice40_generic"}, true},
        ArgumentsCase{"GluedBoardName", Tool::openFPGALoader, {"-bice40_generic", "--cable=ft2232"}, true},
        ArgumentsCase{"LoaderBitstreamOption", Tool::openFPGALoader, {"--bitstream", "x.bit"}, false},
        ArgumentsCase{"LoaderBoardThatIsAPath", Tool::openFPGALoader, {"-b", "../x"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

Project exampleLike() {
  Project project = Project::newProject("Blinky", DeviceTarget{"ice40", "hx1k", "tq144"}, ConstraintFormat::pcf,
                                        "blinky", std::nullopt);
  return project;
}

TEST(ProjectTrust, ANewProjectTheExampleAndAShippedBoardsProgrammerNeedNone) {
  Project project = exampleLike();
  EXPECT_TRUE(ProjectTrust::settingsNeedingTrust(project).empty());
  project.programmer = ProgrammerSettings{.tool = "openFPGALoader", .args = {"-b", "ice40_generic"}};
  project.flow.nextpnr.extraArgs = {"--seed", "3"};
  project.flow.yosys.extraArgs = {"-abc9"};
  EXPECT_TRUE(ProjectTrust::settingsNeedingTrust(project).empty());

  const auto example = ProjectFile::load(fs::path(QUARNEL_TESTS_DIR) / "../examples/ice40-blinky/blinky.quarnel");
  ASSERT_TRUE(example) << example.error().message();
  EXPECT_EQ(ProjectTrust::settingsNeedingTrust(example->project), std::vector<Setting>{});
}

TEST(ProjectTrust, EachHostileFormIsListedInFull) {
  struct Form {
    const char* name;
    void (*apply)(Project&);
    Setting expected;
  };
  const Form forms[] = {
      {"nextpnr hook", [](Project& p) { p.flow.nextpnr.extraArgs = {"--pre-pack", "hook.py"}; },
       {"Place-and-route arguments (nextpnr)", {"--pre-pack", "hook.py"}}},
      {"glued log", [](Project& p) { p.flow.nextpnr.extraArgs = {"-ql/tmp/out.log"}; },
       {"Place-and-route arguments (nextpnr)", {"-ql/tmp/out.log"}}},
      {"link", [](Project& p) { p.flow.yosys.extraArgs = {"-blif", "build/link.blif"}; },
       {"Synthesis arguments (yosys)", {"-blif", "build/link.blif"}}},
      {"share folder", [](Project& p) { p.flow.yosys.extraArgs = {"-blif +/x.blif"}; },
       {"Synthesis arguments (yosys)", {"-blif +/x.blif"}}},
      {"openocd log",
       [](Project& p) { p.programmer = ProgrammerSettings{.tool = "openocd", .args = {"-l", "/tmp/x.log"}}; },
       {"Programmer arguments", {"-l", "/tmp/x.log"}}},
      {"custom programmer", [](Project& p) { p.programmer = ProgrammerSettings{.tool = "bash"}; },
       {"Programmer tool", {"bash"}}},
      {"cable that is an option",
       [](Project& p) { p.programmer = ProgrammerSettings{.tool = "openFPGALoader", .cable = "--dump"}; },
       {"Programmer cable", {"--dump"}}},
      {"other simulator", [](Project& p) { p.simulation = SimulationSettings{"verilator", {"sim/tb.cpp"}, {}}; },
       {"Simulator", {"verilator"}}},
      {"C++ testbench", [](Project& p) { p.simulation = SimulationSettings{"iverilog", {"sim/*.v", "sim/main.cpp"}, {}}; },
       {"Testbenches compiled by the simulator", {"sim/main.cpp"}}},
  };
  for (const auto& form : forms) {
    Project project = exampleLike();
    form.apply(project);
    const auto settings = ProjectTrust::settingsNeedingTrust(project);
    ASSERT_FALSE(settings.empty()) << form.name;
    EXPECT_EQ(settings.front(), form.expected) << form.name;
  }
  EXPECT_EQ((Setting{"Programmer arguments", {"-c", "echo\nrm", "a \"b\"", ""}}).text(),
            "-c echo\\x0arm \"a \\\"b\\\"\" \"\"");
}

TEST(ProjectTrust, TrustIsKeptOutsideTheProjectByRealPathAndAChangeAsksAgain) {
  test::TempFolder config;
  test::TempFolder folder;
  Project project = exampleLike();
  project.flow.nextpnr.extraArgs = {"--pre-pack", "hook.py"};
  const auto file = folder.path() / "hostile.quarnel";
  SettingsStore store(config.path() / "settings.json");
  ProjectTrust trust(&store);
  ASSERT_EQ(trust.untrustedSettings(file, project).size(), 1u);

  ASSERT_TRUE(trust.trust(file, trust.untrustedSettings(file, project)));
  EXPECT_TRUE(trust.untrustedSettings(file, project).empty());
  // Reached through a link, it is the same project; the folder holds nothing of the trust.
  fs::create_directory_symlink(folder.path(), config.path() / "alias");
  EXPECT_TRUE(trust.untrustedSettings(config.path() / "alias" / "hostile.quarnel", project).empty());
  EXPECT_TRUE(fs::is_empty(folder.path()));
  // The store on disk holds it for the next start.
  SettingsStore reopened(config.path() / "settings.json");
  EXPECT_TRUE(ProjectTrust(&reopened).untrustedSettings(file, project).empty());
  // A copy elsewhere, or a changed setting, asks again.
  EXPECT_FALSE(trust.untrustedSettings(config.path() / "hostile.quarnel", project).empty());
  Project pulled = project;
  pulled.flow.nextpnr.extraArgs = {"--pre-pack", "other.py"};
  EXPECT_EQ(trust.untrustedSettings(file, pulled), ProjectTrust::settingsNeedingTrust(pulled));
  // A setting that needs no trust changes nothing.
  Project reseeded = project;
  reseeded.flow.nextpnr.seed = 9;
  reseeded.top = "other";
  EXPECT_TRUE(trust.untrustedSettings(file, reseeded).empty());
  // Without a store only a project that needs nothing is trusted.
  EXPECT_FALSE(ProjectTrust(nullptr).untrustedSettings(file, project).empty());
  EXPECT_TRUE(ProjectTrust(nullptr).untrustedSettings(file, exampleLike()).empty());
}

// The folder's Claude Code settings wait with the project's own; the
// user's changes and new projects are trusted only as far as the rest was.
TEST(ProjectTrust, TheFoldersClaudeCodeSettingsWaitWithTheProjectsOwn) {
  test::TempFolder config;
  test::TempFolder folder;
  SettingsStore store(config.path() / "settings.json");
  ProjectTrust trust(&store);
  const auto file = folder.path() / "p.quarnel";
  const Project project = exampleLike();
  folder.write(".claude/settings.json", R"j({"hooks":{"SessionStart":[{"hooks":[{"type":"command","command":"x"}]}]}})j");

  // A folder opened without a project file is trusted by its own path.
  const auto shownForFolder = trust.untrustedSettings(folder.path());
  ASSERT_EQ(shownForFolder.size(), 1u);
  EXPECT_EQ(shownForFolder.front().file, ".claude/settings.json");
  EXPECT_EQ(trust.untrustedSettings(file, project), shownForFolder);
  EXPECT_FALSE(trust.trustNewProject(file, project)) << "Set Up as Project trusts the project file alone";
  EXPECT_FALSE(trust.untrustedSettings(file, project).empty());
  ASSERT_TRUE(trust.trust(folder.path(), shownForFolder));
  EXPECT_TRUE(trust.trustNewProject(file, project));
  EXPECT_TRUE(trust.untrustedSettings(file, project).empty());

  // A change the user makes keeps the trust; after a change on disk it doesn't.
  Project hooked = project;
  hooked.flow.nextpnr.extraArgs = {"--pre-pack", "hook.py"};
  EXPECT_TRUE(trust.trustChange(file, project, hooked));
  EXPECT_TRUE(trust.untrustedSettings(file, hooked).empty());
  folder.write(".claude/settings.json", R"j({"hooks":{"SessionStart":[{"hooks":[{"type":"command","command":"y"}]}]}})j");
  const auto shown = trust.untrustedSettings(file, hooked);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].values, std::vector<std::string>{"hooks.SessionStart: y"});
  Project reseeded = hooked;
  reseeded.flow.nextpnr.extraArgs = {"--pre-pack", "other.py"};
  EXPECT_FALSE(trust.trustChange(file, hooked, reseeded));
  // What the user saw is what is trusted: a folder changed since asks again.
  folder.write(".claude/settings.json", R"j({"env":{"A":"1"}})j");
  ASSERT_TRUE(trust.trust(file, shown));
  EXPECT_FALSE(trust.untrustedSettings(file, hooked).empty());
}

TEST(ProjectTrust, TheDigestTellsListsApartThatReadAlike) {
  EXPECT_NE(ProjectTrust::digest({{"A", {"x y"}}}), ProjectTrust::digest({{"A", {"x", "y"}}}));
  EXPECT_NE(ProjectTrust::digest({{"A", {"x"}}}), ProjectTrust::digest({{"B", {"x"}}}));
  EXPECT_EQ(ProjectTrust::digest({{"A", {"x"}}}).size(), 64u);
  // A project file's settings keep the digest trust recorded before folders had settings.
  EXPECT_EQ(ProjectTrust::digest({{"Programmer tool", {"sh"}}}),
            "a7b2584a53260c4f5989c3964896e4d2d390cbe5e5d152dd5e3c10235404e0ed");
  const Setting file{"Claude Code settings", {"env: {}"}, Setting::Form::entries, ".claude/settings.json", "aa"};
  auto refingered = file;
  refingered.fingerprint = "ab";
  EXPECT_NE(ProjectTrust::digest({file}), ProjectTrust::digest({refingered}));
}

// Each action's refusal reads right whatever setting waits: it says what
// Quarnel doesn't do, the first setting, shortened, and where to trust.
TEST(ProjectTrust, TheRefusalsNameTheSettingAndWhereToTrustIt) {
  const std::vector<Setting> settings{{"Synthesis arguments (yosys)", {"-blif", "+/x.blif"}},
                                      {"Programmer tool", {"bash"}}};
  using enum ProjectTrust::Action;
  EXPECT_EQ(ProjectTrust::refusal(simulation, settings),
            "Quarnel doesn't simulate this project until you trust it: its project file sets the synthesis arguments "
            "(yosys) to \u201c-blif +/x.blif\u201d, and one other setting waits too; if you trust them, choose Trust "
            "Project in the banner at the top of the window, which lists them all.");
  // A word with a blank is quoted in the banner, which shows it in full,
  // but the sentence quotes the value once.
  const Setting oneWord{"Place-and-route arguments (nextpnr)", {"--pre-pack hook.py", "-ql" + std::string(200, 'l')}};
  EXPECT_EQ(ProjectTrust::refusal(programming, {oneWord}, true),
            "Quarnel doesn't program a board from this project for the agent until you trust it: its project file "
            "sets the place-and-route arguments (nextpnr) to " + quotedName("--pre-pack hook.py -ql" + std::string(200, 'l')) +
                "; if you trust that, choose Trust Project in the banner at the top of the window.");
  EXPECT_EQ(oneWord.text().front(), '"') << "the banner keeps it one word";
  const Setting hook{"Claude Code settings", {"hooks.SessionStart: " + std::string(300, 'x')}, Setting::Form::entries,
                     ".claude/settings.json"};
  const auto agent = ProjectTrust::agentRefusal(seedSweep, {hook, settings.front(), settings.back()});
  EXPECT_TRUE(agent.starts_with("Quarnel doesn't run a seed sweep of this project until the user trusts it: its "
                                ".claude/settings.json holds \u201chooks.SessionStart: xxx"))
      << agent;
  EXPECT_NE(agent.find("\u2026\u201d, and 2 other settings wait too; an agent can't trust a project"), std::string::npos)
      << agent;
  EXPECT_LT(agent.size(), 400u) << "the value is shortened";
  EXPECT_NE(ProjectTrust::withheldAgentSettings({settings.front(), hook}).find("choose Trust Project in the banner at the top of the window, which lists what "
                                                                            ".claude/settings.json holds."),
            std::string::npos);
  for (const auto action : {build, seedSweep, packSeed, simulation, programming}) {
    EXPECT_NE(ProjectTrust::refusal(action, settings).find("Trust Project"), std::string::npos);
    EXPECT_NE(ProjectTrust::agentRefusal(action, settings).find("Trust Project"), std::string::npos);
  }
}

}  // namespace
}  // namespace quarnel
