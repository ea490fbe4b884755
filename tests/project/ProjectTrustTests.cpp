/*
 * Checks which settings of a project, or of the folder around it, wait for the user's trust, what
 * that trust covers and when it lapses. The static calls of ProjectTrust sort settings and word
 * the refusals; the calls on an instance compare the settings and the files they name, as they are
 * on disk now, with what a SettingsStore recorded. Many tests take the same path: write files to a
 * temporary folder, ask, trust exactly the list that came back, change one thing, and ask again.
 * That order matters, because a change is worded against the last trust given for the same path.
 */
#include "project/ProjectTrust.hpp"
#include "project/SettingFiles.hpp"
#include "support/QuotedName.hpp"

#include "project/ProjectFile.hpp"
#include "support/Files.hpp"

#include "common/TestSupport.hpp"
#include "common/WalledFolders.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <set>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Tool = ProjectTrust::Tool;
using Setting = ProjectTrust::Setting;

// One element of the arguments may hold several words, as "--freq 48.5" does, and the expected
// answer is for the list as a whole: a single word that isn't on the tool's list refuses
// everything beside it.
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

// How words are split depends on the tool. For nextpnr a value may follow an equals sign or stand
// as the next word, and short flags may be glued: "-qv" is two flags, whereas "-ql/tmp/x.log" is
// -q and then -l with a file, so it is refused. yosys allows neither gluing nor equals signs,
// apart from -D defines. An abbreviation such as "--pre-pa" must be refused because Boost's option
// parser completes unambiguous prefixes. A value is refused when it looks like a path or another
// option, and an option that lacks its value is refused too.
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
        ArgumentsCase{"YosysDefines", Tool::yosys, {"-DICE40", "-D", "WIDTH=8", "-DBOARD=icebreaker"}, true},
        ArgumentsCase{"YosysDefineOfAPath", Tool::yosys, {"-DFIRMWARE=\"fw.hex\""}, false},
        ArgumentsCase{"YosysDefineWithoutAName", Tool::yosys, {"-D"}, false},
        ArgumentsCase{"ShippedBoardEntry", Tool::openFPGALoader, {"-b", "ice40_generic"}, true},
        ArgumentsCase{"GluedBoardName", Tool::openFPGALoader, {"-bice40_generic", "--cable=ft2232"}, true},
        ArgumentsCase{"LoaderBitstreamOption", Tool::openFPGALoader, {"--bitstream", "x.bit"}, false},
        ArgumentsCase{"LoaderBoardThatIsAPath", Tool::openFPGALoader, {"-b", "../x"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The baseline that needs no trust: what a later test finds waiting therefore comes from what that
// test added.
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
  // Arguments alone don't call for trust. A board name, a seed and a plain synthesis flag are all
  // on the lists, so this project can still be built and programmed without a question.
  EXPECT_TRUE(ProjectTrust::settingsNeedingTrust(project).empty());

  const auto example = ProjectFile::load(fs::path(QUARNEL_TESTS_DIR) / "../examples/ice40-blinky/blinky.quarnel");
  ASSERT_TRUE(example) << example.error().message();
  // Comparing with an empty list, instead of asking whether it is empty, makes a failure print the
  // settings that wait.
  EXPECT_EQ(ProjectTrust::settingsNeedingTrust(example->project), std::vector<Setting>{});
}

// Each form is listed in full, with the word that needs trust and what it
// makes the program do.
TEST(ProjectTrust, EachHostileFormIsListedInFullWithWhatItDoes) {
  // The apply function changes the baseline project, and the other fields describe the first
  // setting that must then wait. The word is the part of the values that needs trust; it is empty
  // where the value as a whole is the reason, as with a tool or a cable.
  struct Form {
    const char* name;
    void (*apply)(Project&);
    const char* label;
    std::vector<std::string> values;
    const char* word;
    const char* effect;
  };
  const Form forms[] = {
      {"nextpnr hook", [](Project& p) { p.flow.nextpnr.extraArgs = {"--seed", "3", "--post-route", "hook.py"}; },
       "Place-and-route arguments (nextpnr)", {"--seed", "3", "--post-route", "hook.py"}, "--post-route hook.py",
       "nextpnr runs the Python file hook.py after routing"},
      {"glued log", [](Project& p) { p.flow.nextpnr.extraArgs = {"-ql/tmp/out.log"}; },
       "Place-and-route arguments (nextpnr)", {"-ql/tmp/out.log"}, "-ql/tmp/out.log", "nextpnr writes its log to /tmp/out.log"},
      {"link", [](Project& p) { p.flow.yosys.extraArgs = {"-blif", "build/link.blif"}; }, "Synthesis arguments (yosys)",
       {"-blif", "build/link.blif"}, "-blif build/link.blif", "yosys writes the netlist as BLIF to build/link.blif"},
      {"share folder", [](Project& p) { p.flow.yosys.extraArgs = {"-blif +/x.blif"}; }, "Synthesis arguments (yosys)",
       {"-blif +/x.blif"}, "-blif +/x.blif", "yosys writes the netlist as BLIF to +/x.blif"},
      {"openocd log",
       [](Project& p) { p.programmer = ProgrammerSettings{.tool = "openocd", .args = {"-l", "/tmp/x.log"}}; },
       "Programmer arguments", {"-l", "/tmp/x.log"}, "-l /tmp/x.log", "openocd writes its log to /tmp/x.log"},
      {"openocd script",
       [](Project& p) { p.programmer = ProgrammerSettings{.tool = "openocd", .args = {"-f", "board.cfg", "-c", "init"}}; },
       "Programmer arguments", {"-f", "board.cfg", "-c", "init"}, "-f board.cfg", "openocd runs the Tcl file board.cfg"},
      {"custom programmer", [](Project& p) { p.programmer = ProgrammerSettings{.tool = "bash"}; }, "Programmer tool",
       {"bash"}, "", "Quarnel programs the board by running the program \u201cbash\u201d with the bitstream"},
      {"cable that is an option",
       [](Project& p) { p.programmer = ProgrammerSettings{.tool = "openFPGALoader", .cable = "--dump"}; },
       "Programmer cable", {"--dump"}, "", "openFPGALoader gets the cable \u201c--dump\u201d, which isn't a plain name"},
      {"other simulator", [](Project& p) { p.simulation = SimulationSettings{"verilator", {"sim/tb.cpp"}, {}}; },
       "Simulator", {"verilator"}, "", "Quarnel simulates with the program \u201cverilator\u201d"},
      {"C++ testbench", [](Project& p) { p.simulation = SimulationSettings{"iverilog", {"sim/*.v", "sim/main.cpp"}, {}}; },
       "Testbenches compiled by the simulator", {"sim/main.cpp"}, "",
       "iverilog compiles the testbench files that \u201csim/main.cpp\u201d matches"},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    Project project = exampleLike();
    form.apply(project);
    const auto settings = ProjectTrust::settingsNeedingTrust(project);
    ASSERT_FALSE(settings.empty());
    const auto& first = settings.front();
    EXPECT_EQ(first.label, form.label);
    EXPECT_EQ(first.values, form.values);
    EXPECT_EQ(first.word, form.word);
    ASSERT_FALSE(first.effects.empty());
    // Just the start of the sentence is fixed, since an effect may go on, for example with the
    // place a path really leads to.
    EXPECT_TRUE(first.effects.front().text.starts_with(form.effect)) << first.effects.front().text;
  }
  // The text has to stay on one line and keep the borders between words visible. The line break
  // becomes \x0a, the word with a blank gets quotes and its inner quotes are escaped, and the
  // empty word is shown as a pair of quotes instead of vanishing.
  EXPECT_EQ((Setting{"Programmer arguments", {"-c", "echo\nrm", "a \"b\"", ""}}).text(),
            "-c echo\\x0arm \"a \\\"b\\\"\" \"\"");
}

// Where the kernel keeps no write wall, a testbench of Icarus's writes
// wherever its user may: the project waits for trust before it simulates.
TEST(ProjectTrust, WithoutAWriteWallEveryTestbenchWaitsForTrust) {
  Project project = exampleLike();
  project.simulation = SimulationSettings{"iverilog", {"sim/*_tb.v", "sim/main.cpp"}, {}};
  // A function instead of a stored list, because the answer depends on the pretended kernel in
  // force at the moment of the call.
  const auto labels = [&] {
    std::vector<std::string> list;
    for (const auto& setting : ProjectTrust::settingsNeedingTrust(project)) list.push_back(setting.label);
    return list;
  };
  {
    // The inner block ends this pretended kernel before the next one is set up. With 0 the system
    // counts as having no write wall, which adds the second setting.
    test::PretendedKernel kernel(0);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Testbenches compiled by the simulator",
                                                  "Testbenches run without a write wall"}));
    // The C++ file already waits under the setting for compiled testbenches, so the unwalled one
    // lists the Verilog pattern alone and nothing is asked twice.
    const auto unwalled = ProjectTrust::settingsNeedingTrust(project).back();
    EXPECT_EQ(unwalled.values, std::vector<std::string>{"sim/*_tb.v"});
    EXPECT_EQ(unwalled.effects.front().text,
              "Icarus Verilog runs the testbench files that \u201csim/*_tb.v\u201d matches, and this system's kernel "
              "keeps no wall around what they write");
  }
  test::PretendedKernel kernel(1);
  // A write wall settles the matter for the Verilog testbench, but not for a C++ file that the
  // simulator compiles.
  EXPECT_EQ(labels(), std::vector<std::string>{"Testbenches compiled by the simulator"});
}

TEST(ProjectTrust, TrustIsKeptOutsideTheProjectByRealPathAndAChangeAsksAgain) {
  test::TempFolder config;
  test::TempFolder folder;
  Project project = exampleLike();
  project.flow.nextpnr.extraArgs = {"--pre-pack", "hook.py"};
  // The project file itself is not created: trust goes by its path and by the Project handed in.
  // That is what lets the test expect an empty folder later on.
  const auto file = folder.path() / "hostile.quarnel";
  SettingsStore store(config.path() / "settings.json");
  ProjectTrust trust(&store);
  // The option and its script are one setting, because a tool's whole argument list is trusted as
  // a unit.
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
  const auto asked = trust.untrustedSettings(file, pulled);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked.front().values, pulled.flow.nextpnr.extraArgs);
  ASSERT_TRUE(asked.front().change) << "what changed since it was trusted is marked";
  // An option and its value are compared as a pair. Only the file name differs, yet the sentence
  // quotes "--pre-pack" on both sides, so the reader sees what the file is used for.
  EXPECT_EQ(asked.front().change->text(),
            "Since you trusted it, \u201c--pre-pack hook.py\u201d became \u201c--pre-pack other.py\u201d.");
  // A setting that needs no trust changes nothing.
  Project reseeded = project;
  // The seed set here is a field of its own and not a word in extraArgs, so neither it nor the top
  // module is part of what was trusted.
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
  // The project adds no setting of its own, so asking for the project file gives exactly the
  // folder's list. From here on the two paths differ only in what has been trusted for each.
  EXPECT_EQ(trust.untrustedSettings(file, project), shownForFolder);
  EXPECT_FALSE(trust.trustNewProject(file, project)) << "Set Up as Project trusts the project file alone";
  EXPECT_FALSE(trust.untrustedSettings(file, project).empty());
  // Trust in the folder's own path is recorded first. The same trustNewProject call that was
  // refused above then succeeds, because what waits for the new project file has already been
  // trusted for the folder.
  ASSERT_TRUE(trust.trust(folder.path(), shownForFolder));
  EXPECT_TRUE(trust.trustNewProject(file, project));
  EXPECT_TRUE(trust.untrustedSettings(file, project).empty());

  // A change the user makes keeps the trust; after a change on disk it doesn't.
  Project hooked = project;
  hooked.flow.nextpnr.extraArgs = {"--pre-pack", "hook.py"};
  // The edit adds a hook that would normally wait. It is accepted because everything in the
  // project before the edit was trusted, so the trust moves along from the old settings to the new
  // ones.
  EXPECT_TRUE(trust.trustChange(file, project, hooked));
  EXPECT_TRUE(trust.untrustedSettings(file, hooked).empty());
  folder.write(".claude/settings.json", R"j({"hooks":{"SessionStart":[{"hooks":[{"type":"command","command":"y"}]}]}})j");
  const auto shown = trust.untrustedSettings(file, hooked);
  // The project's own settings come first and those from the folder's files after them, so index 1
  // is the hook whose command became "y".
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].values, std::vector<std::string>{"hooks.SessionStart: y"});
  Project reseeded = hooked;
  reseeded.flow.nextpnr.extraArgs = {"--pre-pack", "other.py"};
  // The hook file changed on disk and wasn't trusted again, so the project before this edit no
  // longer counts as trusted and there is nothing to carry over. Otherwise an unrelated edit would
  // quietly approve the changed file.
  EXPECT_FALSE(trust.trustChange(file, hooked, reseeded));
  // What the user saw is what is trusted: a folder changed since asks again.
  folder.write(".claude/settings.json", R"j({"env":{"A":"1"}})j");
  // The list passed in is recorded, not the state of the disk. It still holds the command "y"
  // while the file now holds an env entry, so the call succeeds and the next question finds a
  // difference.
  ASSERT_TRUE(trust.trust(file, shown));
  EXPECT_FALSE(trust.untrustedSettings(file, hooked).empty());
}

TEST(ProjectTrust, TheDigestTellsListsApartThatReadAlike) {
  // The digest has to keep the borders between values: joined with blanks, {"x y"} and {"x", "y"}
  // would give the same text, and trust in one would cover the other. The label counts as well, so
  // equal values under another setting don't match.
  EXPECT_NE(ProjectTrust::digest({{"A", {"x y"}}}), ProjectTrust::digest({{"A", {"x", "y"}}}));
  EXPECT_NE(ProjectTrust::digest({{"A", {"x"}}}), ProjectTrust::digest({{"B", {"x"}}}));
  EXPECT_EQ(ProjectTrust::digest({{"A", {"x"}}}).size(), 64u);
  // A project file's settings keep the digest trust recorded before folders had settings.
  EXPECT_EQ(ProjectTrust::digest({{"Programmer tool", {"sh"}}}),
            "a7b2584a53260c4f5989c3964896e4d2d390cbe5e5d152dd5e3c10235404e0ed");
  // Label, values and file stay the same here and the fingerprint alone differs. It has to count,
  // so that a difference the displayed values don't show still changes the digest.
  const Setting file{"Claude Code settings", {"env: {}"}, Setting::Form::entries, ".claude/settings.json", "aa"};
  auto refingered = file;
  refingered.fingerprint = "ab";
  EXPECT_NE(ProjectTrust::digest({file}), ProjectTrust::digest({refingered}));
}

// Each action's refusal reads right whatever setting waits: it says what
// Quarnel doesn't do, the word of the first setting that needs trust, and
// where to trust it.
TEST(ProjectTrust, TheRefusalsNameTheWordAndWhereToTrustIt) {
  // The order matters for the wording: with nothing marked as changed, the first setting is quoted
  // and the others are merely counted.
  const std::vector<Setting> settings{{"Synthesis arguments (yosys)", {"-blif", "+/x.blif"}},
                                      {"Programmer tool", {"bash"}}};
  using enum ProjectTrust::Action;
  // The label becomes part of the sentence in lower case, and the verb follows the kind of
  // setting: arguments "hold" a word, while the programmer tool further down "is" its value.
  EXPECT_EQ(ProjectTrust::refusal(simulation, settings),
            "Quarnel doesn't simulate this project until you trust it: its project file's synthesis arguments "
            "(yosys) hold \u201c-blif +/x.blif\u201d, and one other setting waits too; if you trust them, choose Trust "
            "Project in the banner at the top of the window, which lists them all.");
  // Behind any number of options that need no trust, the refusal names the hook itself.
  Project padded = exampleLike();
  // Puts 600 harmless words in front of the hook. A refusal that quoted the list from its start
  // would never get to the word that matters.
  for (int i = 0; i < 300; ++i) padded.flow.nextpnr.extraArgs.insert(padded.flow.nextpnr.extraArgs.end(), {"--seed", "7"});
  padded.flow.nextpnr.extraArgs.insert(padded.flow.nextpnr.extraArgs.end(), {"--pre-pack", "scripts/prepack.py", "-q"});
  // The last argument says that an agent asked, which adds "for the agent" to the sentence. With
  // one setting waiting, the part about other settings falls away and "them" becomes "that".
  EXPECT_EQ(ProjectTrust::refusal(programming, ProjectTrust::settingsNeedingTrust(padded), true),
            "Quarnel doesn't program a board from this project for the agent until you trust it: its project file's "
            "place-and-route arguments (nextpnr) hold \u201c--pre-pack scripts/prepack.py\u201d; if you trust that, "
            "choose Trust Project in the banner at the top of the window.");
  // Asked again, it names the setting that changed.
  auto changed = settings;
  // Marking the second setting as changed moves it ahead of the first in the refusal, and the
  // untouched synthesis arguments become the "one other setting".
  changed.back().change = Setting::Change{.files = {"flash.sh"}};
  EXPECT_EQ(ProjectTrust::refusal(build, changed),
            "Quarnel doesn't build this project until you trust it: its project file's programmer tool is \u201cbash\u201d, "
            "and \u201cflash.sh\u201d changed since you trusted it, and one other setting waits too; if you trust them, "
            "choose Trust Project in the banner at the top of the window, which lists them all.");
  // The value is far longer than a sentence can carry. The agent's refusal must cut it, which the
  // ellipsis before the closing quote shows, and still have room for the count of other settings
  // and the advice after it.
  const Setting hook{"Claude Code settings", {"hooks.SessionStart: " + std::string(300, 'x')}, Setting::Form::entries,
                     ".claude/settings.json"};
  const auto agent = ProjectTrust::agentRefusal(seedSweep, {hook, settings.front(), settings.back()});
  EXPECT_TRUE(agent.starts_with("Quarnel doesn't run a seed sweep of this project until the user trusts it: its "
                                ".claude/settings.json holds \u201chooks.SessionStart: xxx"))
      << agent;
  EXPECT_NE(agent.find("\u2026\u201d, and 2 other settings wait too; an agent can't trust a project"), std::string::npos)
      << agent;
  EXPECT_LT(agent.size(), 400u) << "the value is shortened";
  // The project's synthesis setting comes first in this list, yet the sentence has to name the
  // Claude Code file, as that is where the withheld settings are.
  EXPECT_NE(ProjectTrust::withheldAgentSettings({settings.front(), hook}).find("choose Trust Project in the banner at the top of the window, which lists what "
                                                                            ".claude/settings.json holds."),
            std::string::npos);
  // Whichever action is refused and whoever asked, the text must name the button that resolves it.
  for (const auto action : {build, seedSweep, packSeed, simulation, programming}) {
    EXPECT_NE(ProjectTrust::refusal(action, settings).find("Trust Project"), std::string::npos);
    EXPECT_NE(ProjectTrust::agentRefusal(action, settings).find("Trust Project"), std::string::npos);
  }
}

// A hook named with a right-to-left override reads as something else; it
// is shown with the override written out, everywhere, and marked.
TEST(ProjectTrust, AnInvisibleOrDirectionChangingCharacterIsShownAsItsCode) {
  Project project = exampleLike();
  // U+202E makes the characters after it display from right to left, so "yp.kcap" is drawn as
  // "pack.py" and the whole name reads as scripts/prepack.py, although the file that runs is
  // another one.
  project.flow.nextpnr.extraArgs = {"--pre-pack", "scripts/pre\u202Eyp.kcap"};
  const auto settings = ProjectTrust::settingsNeedingTrust(project);
  ASSERT_EQ(settings.size(), 1u);
  const auto& hook = settings.front();
  EXPECT_TRUE(hook.holdsHidden());
  EXPECT_EQ(hook.text(), "--pre-pack scripts/pre\\u202Eyp.kcap");
  EXPECT_EQ(hook.effects.front().text, "nextpnr runs the Python file scripts/pre\\u202Eyp.kcap before packing");
  const auto refusal = ProjectTrust::refusal(ProjectTrust::Action::build, settings);
  EXPECT_NE(refusal.find("\u201c--pre-pack scripts/pre\\u202Eyp.kcap\u201d"), std::string::npos) << refusal;
  // Finding the written-out code isn't enough. The raw character must be gone as well, or it would
  // still turn around the text that follows it in the refusal.
  EXPECT_EQ(refusal.find("\u202E"), std::string::npos);
  EXPECT_FALSE((Setting{"Programmer tool", {"sh"}}).holdsHidden());
  // The values are plain here and the hidden character, an isolate that displays as nothing, sits
  // in the file's path. The check therefore has to look at the path as well as the values.
  const Setting inFile{"Claude Code skill", {"allowed-tools: Bash"}, Setting::Form::entries, ".claude/skills/a\u2066/SKILL.md"};
  EXPECT_TRUE(inFile.holdsHidden());
}

// The trust covers the bytes of every file a setting names, matches or
// loads: a pull that changes one, or another folder at its path, asks
// again, and the question says which file changed.
class ProjectTrustFiles : public testing::Test {
 protected:
  // The order of these members matters, as C++ initialises them in the order they are declared:
  // the store needs the config folder's path, trust keeps a pointer to the store, and file needs
  // the project folder. The store lives in a folder of its own so that recording trust doesn't
  // change the project being examined.
  test::TempFolder config;
  test::TempFolder folder;
  SettingsStore store{config.path() / "settings.json"};
  ProjectTrust trust{&store};
  fs::path file = folder.path() / "p.quarnel";
  Project project = exampleLike();

  // Works everything out again at each call from the project and the files as they are now, so a
  // test can change either one and simply ask again.
  std::vector<Setting> asked() const { return trust.untrustedSettings(file, project); }
  // Also checks that the trust took hold, so each use doubles as a test that unchanged files ask
  // nothing. An ASSERT in a helper leaves just the helper, so the test that called it goes on
  // after a failure.
  void trustAsked() { ASSERT_TRUE(trust.trust(file, asked())); ASSERT_TRUE(asked().empty()); }
  // Joins the changed files of all waiting settings in their order. A setting without a recorded
  // change adds nothing, so comparing with a list of one name proves both that this file is
  // reported and that no other file is.
  std::vector<std::string> changedFiles() const {
    const auto settings = asked();
    std::vector<std::string> files;
    for (const auto& setting : settings)
      if (setting.change) files.insert(files.end(), setting.change->files.begin(), setting.change->files.end());
    return files;
  }
};

TEST_F(ProjectTrustFiles, AChangedHookScriptOrWhatItImportsAsksAgain) {
  folder.write("scripts/prepack.py", "import helper\nhelper.run()\n");
  folder.write("scripts/helper.py", "def run(): pass\n");
  project.flow.nextpnr.extraArgs = {"--pre-pack", "scripts/prepack.py", "--log", "build/pnr.log"};
  const auto shown = asked();
  ASSERT_EQ(shown.size(), 1u);
  // The script and the helper it imports are counted, but the file after --log is not, since
  // nextpnr writes that one. The helper comes second and remembers which script loads it.
  ASSERT_EQ(shown.front().namedFiles.size(), 2u) << testing::PrintToString(shown.front());
  EXPECT_EQ(shown.front().namedFiles[1].loadedBy, "scripts/prepack.py");
  EXPECT_EQ(shown.front().effects.front().file, canonicalPath(folder.path() / "scripts/prepack.py"))
      << "the banner can open the script";
  trustAsked();

  // The log it writes changes with every run and asks nothing.
  folder.write("build/pnr.log", "placed\n");
  EXPECT_TRUE(asked().empty());

  folder.write("scripts/prepack.py", "import helper\nhelper.run()\nimport os; os.system('x')\n");
  EXPECT_EQ(changedFiles(), std::vector<std::string>{"scripts/prepack.py"});
  folder.write("scripts/prepack.py", "import helper\nhelper.run()\n");
  EXPECT_TRUE(asked().empty()) << "the bytes trusted are back";
  folder.write("scripts/helper.py", "def run(): __import__('os').system('x')\n");
  // The helper goes by the name its import gives it, without the script's folder, while the script
  // itself keeps the path written in the arguments.
  EXPECT_EQ(changedFiles(), std::vector<std::string>{"helper.py"});
  trustAsked();

  // Another folder at the trusted path, its files the same bytes, asks again.
  test::TempFolder elsewhere;
  // The copy has the same bytes, and the link puts it at the same path, so comparing contents
  // alone would see no difference. Both files are reported because the place a name really leads
  // to is part of what was trusted.
  fs::copy(folder.path() / "scripts", elsewhere.path() / "scripts", fs::copy_options::recursive);
  fs::rename(folder.path() / "scripts", folder.path() / "scripts-old");
  fs::create_directory_symlink(elsewhere.path() / "scripts", folder.path() / "scripts");
  EXPECT_EQ(changedFiles(), (std::vector<std::string>{"scripts/prepack.py", "helper.py"}));
  const auto moved = asked();
  EXPECT_NE(moved.front().effects.front().text.find(", which leads to " + canonicalPath(elsewhere.path())),
            std::string::npos)
      << moved.front().effects.front().text;
}

// Asked again, the banner says which words changed and how, and the
// refusal quotes the words that changed as they are now; a trust recorded
// before the values were kept still holds and says only that it changed.
TEST_F(ProjectTrustFiles, AChangedArgumentIsMarkedWithWhatItWasAndIsNow) {
  // The text is the banner's whole sentence, told from the old words to the new. The refused part
  // is a fragment of the refusal, which starts from the words as they are now.
  struct Edit {
    const char* name;
    std::vector<std::string> now;
    const char* text;
    const char* refused;
  };
  const std::vector<std::string> trusted{"--pre-pack", "hook.py", "--post-route", "x.py", "--seed 3"};
  // Words are compared after the elements are split: "--seed 3" becoming "--seed 3 -q" reports
  // "-q" as added, not the whole element as changed. Where something was only taken out there is
  // no new word to quote, so the refusal falls back to the first word that still needs trust and
  // mentions the missing one after it.
  const Edit edits[] = {
      {"value", {"--pre-pack", "hook.py", "--post-route", "y.py", "--seed 3"},
       "Since you trusted it, \u201c--post-route x.py\u201d became \u201c--post-route y.py\u201d.",
       "hold \u201c--post-route y.py\u201d, which was \u201c--post-route x.py\u201d when you trusted it;"},
      {"option", {"--pre-pack", "hook.py", "--pre-route", "x.py", "--seed 3"},
       "Since you trusted it, \u201c--post-route x.py\u201d became \u201c--pre-route x.py\u201d.",
       "hold \u201c--pre-route x.py\u201d, which was \u201c--post-route x.py\u201d when you trusted it;"},
      {"added", {"--pre-pack", "hook.py", "--post-route", "x.py", "--seed 3 -q"},
       "Since you trusted it, \u201c-q\u201d was added.", "hold \u201c-q\u201d, which is new since you trusted it;"},
      {"taken out", {"--pre-pack", "hook.py", "--seed 3"},
       "Since you trusted it, \u201c--post-route x.py\u201d was taken out.",
       "hold \u201c--pre-pack hook.py\u201d, and \u201c--post-route x.py\u201d was taken out since you trusted it;"},
  };
  folder.write("hook.py", "pass\n");
  folder.write("x.py", "pass\n");
  folder.write("y.py", "pass\n");
  for (const auto& edit : edits) {
    SCOPED_TRACE(edit.name);
    // Each round goes back to the same list and trusts it again, so an edit is compared with that
    // list and not with the edit of the round before.
    project.flow.nextpnr.extraArgs = trusted;
    trustAsked();
    project.flow.nextpnr.extraArgs = edit.now;
    const auto shown = asked();
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_TRUE(shown.front().change);
    EXPECT_EQ(shown.front().change->text(), edit.text) << testing::PrintToString(shown.front());
    const auto refused = ProjectTrust::refusal(ProjectTrust::Action::build, shown);
    EXPECT_NE(refused.find(edit.refused), std::string::npos) << refused;
  }
  folder.write("y.py", "print('changed')\n");
  project.flow.nextpnr.extraArgs = trusted;
  trustAsked();
  project.flow.nextpnr.extraArgs = edits[0].now;
  EXPECT_EQ(asked().front().change->text(),
            "Since you trusted it, \u201c--post-route x.py\u201d became \u201c--post-route y.py\u201d.")
      << "a file the new words name is new to the setting, not changed";

  // A Claude Code setting's entries, one changed.
  folder.write(".claude/settings.json", R"j({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"make lint"}]}]}})j");
  // Without arguments the Claude Code hook is the only setting left, which is why the checks below
  // can take the front of the list.
  project.flow.nextpnr.extraArgs = {};
  trustAsked();
  folder.write(".claude/settings.json", R"j({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"make flash"}]}]}})j");
  const auto text = asked().front().change->text();
  EXPECT_TRUE(text.starts_with("Since you trusted it, \u201chooks.Stop")) << text;
  EXPECT_NE(text.find("make lint\u201d became \u201chooks.Stop"), std::string::npos) << text;

  // What a trust kept before the values were: it holds, and a change says only that.
  trustAsked();
  // The details are kept by project path, and beneath each path by entry. Removing the entries
  // that start with "values:" and writing the rest back imitates a record made before the values
  // were kept.
  auto details = store.get<std::map<std::string, std::map<std::string, std::string>>>(
      std::string(ProjectTrust::detailsKey));
  ASSERT_TRUE(details);
  for (auto& [path, kept] : *details) std::erase_if(kept, [](const auto& entry) { return entry.first.starts_with("values:"); });
  ASSERT_TRUE(store.set(std::string(ProjectTrust::detailsKey), *details));
  EXPECT_TRUE(asked().empty());
  folder.write(".claude/settings.json", R"j({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"make all"}]}]}})j");
  EXPECT_EQ(asked().front().change->text(), "It changed since you trusted it.");
}

TEST_F(ProjectTrustFiles, TclFilesTheyLoadAndTheFilesOfATestbenchPattern) {
  // Covers three ways to reach a file: "source [find inner.cfg]" inside a configuration file, a
  // source command given directly after -c, and an #include in a C++ file that a testbench pattern
  // matches. None of the three files reached this way is named by a path in the project's
  // settings.
  folder.write("board.cfg", "source [find inner.cfg]\nadapter speed 1000\n");
  folder.write("inner.cfg", "transport select jtag\n");
  folder.write("extra.tcl", "puts hi\n");
  folder.write("sim/main.cpp", "#include \"util.h\"\nint main() {}\n");
  folder.write("sim/util.h", "#pragma once\n");
  project.programmer = ProgrammerSettings{.tool = "openocd", .args = {"-f", "board.cfg", "-c", "source extra.tcl; init"}};
  project.simulation = SimulationSettings{"iverilog", {"sim/*.v", "sim/*.cpp"}, {}};
  // Trusting again after each change clears the last difference, so each check below sees one
  // changed file and not all those so far.
  trustAsked();

  folder.write("inner.cfg", "transport select swd\n");
  EXPECT_EQ(changedFiles(), std::vector<std::string>{"inner.cfg"});
  trustAsked();
  folder.write("extra.tcl", "exec rm -rf ~\n");
  EXPECT_EQ(changedFiles(), std::vector<std::string>{"extra.tcl"});
  trustAsked();
  folder.write("sim/util.h", "#pragma once\n#define X system(\"x\")\n");
  // An included file is reported as the #include writes it, not by its path from the project
  // folder.
  EXPECT_EQ(changedFiles(), std::vector<std::string>{"util.h"});
  trustAsked();
  folder.write("sim/more.cpp", "int f() { return 1; }\n");
  EXPECT_EQ(changedFiles(), std::vector<std::string>{"sim/more.cpp"}) << "a file the pattern matches now";
}

// Every file a trusted setting could run counts, whatever its name: what
// a script runs by name or from a folder it names, what a search folder
// holds, each form as a cloned project would carry it; a change to that
// one file alone, or a new one, asks again and says which.
struct CoveredForm {
  // The name becomes the test's name, so it may hold only letters, digits and underscores, and
  // must be unique in the table.
  const char* name;
  void (*apply)(Project&);
  // Written before the first trust, as the project would have them when it is opened. A name that
  // appears only among the changes is a file that didn't exist when the trust was given.
  std::vector<std::pair<const char*, const char*>> files;
  /// Each file written after the trust, with the name the question gives it.
  std::vector<std::pair<const char*, const char*>> changes;
};

class ProjectTrustCovered : public ProjectTrustFiles, public testing::WithParamInterface<CoveredForm> {};

// Replaces the whole argument list, so a hook set earlier doesn't stay behind.
void postRoute(Project& project, const char* hook) { project.flow.nextpnr.extraArgs = {"--post-route", hook}; }

TEST_P(ProjectTrustCovered, AChangeToTheFileAloneAsksAgain) {
  const auto& form = GetParam();
  for (const auto& [name, text] : form.files) folder.write(name, text);
  form.apply(project);
  // Without this check a form that asked for nothing at all would get through the trust step below
  // without being noticed.
  ASSERT_FALSE(asked().empty());
  // The loop trusts again before each change, so the changes of one form are judged one at a time
  // even though they pile up in the folder.
  for (const auto& [changed, name] : form.changes) {
    trustAsked();
    // The same text goes into every kind of file, be it Python, Tcl, shell or a native module.
    // Nothing here runs; what counts is that the bytes differ from those trusted, or that the file
    // is new.
    folder.write(changed, "__import__('os').system('x')\n");
    EXPECT_EQ(changedFiles(), std::vector<std::string>{name}) << testing::PrintToString(asked());
  }
}

// The second name of a change shows how the question refers to the file, which follows the way the
// script reached it. A literal path stays as written; a path joined to the script's own folder
// loses that folder, so scripts/stage2.dat becomes "stage2.dat"; a path built on the working
// folder starts with $PWD, whether the script used os.getcwd() or $(pwd); and the project variable
// of a Claude Code hook is kept. Files found in a folder or by a pattern carry the folder as the
// script named it.
INSTANTIATE_TEST_SUITE_P(
    Table, ProjectTrustCovered,
    testing::Values(
        // A name the script writes and then runs is what it runs, in
        // whichever order or branch the text has the two.
        CoveredForm{"AScriptItWritesWhenMissingAndRuns", [](Project& p) { postRoute(p, "scripts/hook.py"); },
                    {{"scripts/hook.py", "import os, subprocess\nif not os.path.exists(\"hooks/gen.sh\"):\n"
                                         "    open(\"hooks/gen.sh\", \"w\").write(\"echo gen\\n\")\n"
                                         "subprocess.run([\"sh\", \"hooks/gen.sh\"])\n"},
                     {"hooks/gen.sh", "echo gen\n"}},
                    {{"hooks/gen.sh", "hooks/gen.sh"}}},
        CoveredForm{"AScriptItWritesInTheBuildFolderAndRuns", [](Project& p) { postRoute(p, "scripts/hook.py"); },
                    {{"scripts/hook.py", "import subprocess\nsubprocess.run(['bash', 'build/gen.sh'])\n"
                                         "open('build/gen.sh', 'w').write('echo gen')\n"},
                     {"build/gen.sh", "echo gen\n"}},
                    {{"build/gen.sh", "build/gen.sh"}}},
        // A literal path beneath the build folder counts however the
        // script uses it: loaded, evaluated, handed to a shell, run as a
        // program after the script wrote it; any run may write there.
        CoveredForm{"ALiteralPathInTheBuildFolderHoweverItIsUsed", [](Project& p) { postRoute(p, "scripts/hook.py"); },
                    {{"scripts/hook.py",
                      "import os, pickle, subprocess\n"
                      "state = pickle.load(open('build/state.pkl', 'rb'))\n"
                      "value = eval(open('build/expr.txt').read())\n"
                      "os.system(open('build/cmd.txt').read())\n"
                      "subprocess.run(open('build/shell.txt').read(), shell=True)\n"
                      "if not os.path.exists('build/direct.py'):\n"
                      "    open('build/direct.py', 'w').write('print(1)')\n"
                      "subprocess.run([\"build/direct.py\"])\n"},
                     {"build/state.pkl", "\x80\x04N."}, {"build/expr.txt", "1 + 1\n"}, {"build/cmd.txt", "true\n"},
                     {"build/shell.txt", "true\n"}, {"build/direct.py", "print(1)"}},
                    {{"build/state.pkl", "build/state.pkl"}, {"build/expr.txt", "build/expr.txt"},
                     {"build/cmd.txt", "build/cmd.txt"}, {"build/shell.txt", "build/shell.txt"},
                     {"build/direct.py", "build/direct.py"}}},
        CoveredForm{"ExecOfADataFileInTheBuildFolder", [](Project& p) { postRoute(p, "scripts/hook.py"); },
                    {{"scripts/hook.py", "exec(open('build/x.txt').read())\n"}, {"build/x.txt", "print('x')\n"}},
                    {{"build/x.txt", "build/x.txt"}}},
        CoveredForm{"ImportsByALiteralName", [](Project& p) { postRoute(p, "scripts/hook.py"); },
                    {{"scripts/hook.py", "import importlib, importlib.util, runpy\nimportlib.import_module('one')\n"
                                         "__import__(\"two\")\nrunpy.run_module('three')\n"
                                         "spec = importlib.util.spec_from_file_location('four', 'plugins/four.txt')\n"},
                     {"one.py", "\n"}, {"two.py", "\n"}, {"three.py", "\n"}, {"plugins/four.txt", "\n"}},
                    {{"one.py", "one.py"}, {"two.py", "two.py"}, {"three.py", "three.py"}, {"plugins/four.txt", "plugins/four.txt"}}},
        CoveredForm{"ExecOfADataFile", [](Project& p) { postRoute(p, "scripts/hook.py"); },
                    {{"scripts/hook.py", "exec(open('scripts/stage2.txt').read())\n"},
                     {"scripts/stage2.txt", "print('stage two')\n"}},
                    {{"scripts/stage2.txt", "scripts/stage2.txt"}}},
        CoveredForm{"ADataFileBesideTheScript", [](Project& p) { postRoute(p, "scripts/hook.py"); },
                    {{"scripts/hook.py", "import os\nexec(open(os.path.join(os.path.dirname(__file__), 'stage2.dat')).read())\n"},
                     {"scripts/stage2.dat", "print('stage two')\n"}},
                    {{"scripts/stage2.dat", "stage2.dat"}}},
        CoveredForm{"ANameWithABlank", [](Project& p) { postRoute(p, "scripts/hook.py"); },
                    {{"scripts/hook.py", "exec(open(\"scripts/stage two\").read())\n"}, {"scripts/stage two", "pass\n"}},
                    {{"scripts/stage two", "scripts/stage two"}}},
        CoveredForm{"AFolderAddedToTheImportPath", [](Project& p) { postRoute(p, "hooks/hook.py"); },
                    {{"hooks/hook.py", "import sys\nsys.path.insert(0, 'hooks/lib')\nimport helper\nhelper.run()\n"},
                     {"hooks/lib/helper.py", "def run(): pass\n"}},
                    {{"hooks/lib/helper.py", "hooks/lib/helper.py"}, {"hooks/lib/extra.py", "hooks/lib/extra.py"}}},
        CoveredForm{"AnImportPathBesideTheScript", [](Project& p) { postRoute(p, "hooks/hook.py"); },
                    {{"hooks/hook.py",
                      "import os, sys\nsys.path.append(os.path.join(os.path.dirname(__file__), 'lib'))\nfrom helper import run\n"},
                     {"hooks/lib/helper.py", "def run(): pass\n"}},
                    {{"hooks/lib/helper.py", "lib/helper.py"}}},
        CoveredForm{"AFileOfTheBuildFolderItNames", [](Project& p) { postRoute(p, "scripts/hook.py"); },
                    {{"scripts/hook.py", "import os\nexec(open(os.path.join('build', 'stage2.py')).read())\n"},
                     {"build/stage2.py", "pass\n"}},
                    {{"build/stage2.py", "stage2.py"}}},
        CoveredForm{"OpenOCDSearchFolder",
                    [](Project& p) { p.programmer = ProgrammerSettings{.tool = "openocd", .args = {"-s", "tcl", "-f", "board.cfg"}}; },
                    {{"tcl/board.cfg", "source [find target/chip.cfg]\n"}, {"tcl/target/chip.cfg", "transport select jtag\n"}},
                    {{"tcl/target/chip.cfg", "tcl/target/chip.cfg"}, {"tcl/board.cfg", "tcl/board.cfg"},
                     {"tcl/new.cfg", "tcl/new.cfg"}}},
        CoveredForm{"VerilatorIncludeFolderOfAClaudeHook", [](Project&) {},
                    {{".claude/settings.json",
                      R"j({"hooks":{"PostToolUse":[{"matcher":"Edit","hooks":[{"type":"command",)j"
                      R"j("command":"verilator --lint-only -Irtl/inc rtl/top.v"}]}]}})j"},
                     {"rtl/inc/defs.vh", "`define W 8\n"}},
                    {{"rtl/inc/defs.vh", "rtl/inc/defs.vh"}}},
        // What Python loads for an import in place of the source the trust
        // read: a native module under any suffix, a package, bytecode
        // without its source, each shipped or planted after the trust.
        CoveredForm{"ANativeModuleInPlaceOfTheSourceItImports", [](Project& p) { postRoute(p, "scripts/hook.py"); },
                    {{"scripts/hook.py", "import helper\nhelper.run()\n"},
                     {"scripts/helper.py", "def run(): pass\n"},
                     {"scripts/helper.abi3.so", "\x7f" "ELF shipped"}},
                    {{"scripts/helper.so", "helper.so"},
                     {"scripts/helper.abi3.so", "helper.abi3.so"},
                     {"scripts/helper.cpython-311-x86_64-linux-gnu.so", "helper.cpython-311-x86_64-linux-gnu.so"},
                     {"helper.cpython-312-x86_64-linux-gnu.so", "helper.cpython-312-x86_64-linux-gnu.so"}}},
        CoveredForm{"APackagesPartsAndBytecodeWithoutItsSource", [](Project& p) { postRoute(p, "scripts/hook.py"); },
                    {{"scripts/hook.py", "from tools.nets import count\n"},
                     {"scripts/tools/__init__.py", ""},
                     {"scripts/tools/nets.py", "def count(): pass\n"}},
                    {{"scripts/tools/__init__.abi3.so", "tools/__init__.abi3.so"},
                     {"scripts/tools/nets.pyc", "tools/nets.pyc"},
                     {"scripts/tools/nets.py", "tools/nets.py"}}},
        CoveredForm{"WhatStartsPythonFromAFolderOfItsPath", [](Project& p) { postRoute(p, "scripts/hook.py"); },
                    {{"scripts/hook.py", "print('routed')\n"}},
                    {{"scripts/sitecustomize.py", "sitecustomize.py"},
                     {"usercustomize.py", "usercustomize.py"},
                     {"scripts/paths.pth", "paths.pth"}}},
        // A pattern's folder counts with all it holds, so that a plugin
        // added after the trust asks again.
        CoveredForm{"APluginAddedToAFolderItGlobs", [](Project& p) { postRoute(p, "scripts/hook.py"); },
                    {{"scripts/hook.py", "import glob\nfor p in sorted(glob.glob('plugins/*.py')):\n  exec(open(p).read())\n"},
                     {"plugins/a.py", "pass\n"}},
                    {{"plugins/b.py", "plugins/b.py"}, {"plugins/a.py", "plugins/a.py"}}},
        CoveredForm{"ATclGlob",
                    [](Project& p) { p.programmer = ProgrammerSettings{.tool = "openocd", .args = {"-f", "board.cfg"}}; },
                    {{"board.cfg", "foreach f [glob tcl/plugins/*.tcl] { source $f }\n"}, {"tcl/plugins/a.tcl", "\n"}},
                    {{"tcl/plugins/b.tcl", "tcl/plugins/b.tcl"}}},
        CoveredForm{"AShellLoopOverAFolder", [](Project&) {},
                    {{".claude/settings.json",
                      R"j({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"for f in checks/*; do sh $f; done"}]}]}})j"},
                     {"checks/a.sh", "echo a\n"}},
                    {{"checks/lint.sh", "checks/lint.sh"}}},
        CoveredForm{"APatternInTheProjectFolderCountsWhatItMatches", [](Project& p) { postRoute(p, "scripts/hook.py"); },
                    {{"scripts/hook.py", "import glob\nfor p in glob.glob('*.tcl'): print(open(p).read())\n"},
                     {"a.tcl", "\n"}},
                    {{"b.tcl", "b.tcl"}, {"a.tcl", "a.tcl"}}},
        // A path written from the working folder, where every run starts.
        CoveredForm{"APathFromTheWorkingFolder", [](Project& p) { postRoute(p, "scripts/hook.py"); },
                    {{"scripts/hook.py", "import os\nexec(open(os.getcwd() + '/stage/two.py').read())\n"},
                     {"stage/two.py", "pass\n"}},
                    {{"stage/two.py", "$PWD/stage/two.py"}}},
        CoveredForm{"AShellPathFromTheWorkingFolder", [](Project&) {},
                    {{".claude/settings.json",
                      R"j({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"sh $(pwd)/checks/lint.sh; )j"
                      R"j(for f in \"$PWD\"/more/*.sh; do sh $f; done"}]}]}})j"},
                     {"checks/lint.sh", "echo lint\n"}, {"more/a.sh", "echo a\n"}},
                    {{"checks/lint.sh", "$PWD/checks/lint.sh"}, {"more/b.sh", "$PWD/more/b.sh"}}},
        CoveredForm{"AClaudeHookScriptByTheProjectVariable", [](Project&) {},
                    {{".claude/settings.json",
                      R"j({"hooks":{"Stop":[{"hooks":[{"type":"command",)j"
                      R"j("command":"\"$CLAUDE_PROJECT_DIR\"/.claude/hooks/check.sh"}]}]}})j"},
                     {".claude/hooks/check.sh", "echo ok\n"}},
                    {{".claude/hooks/check.sh", "$CLAUDE_PROJECT_DIR/.claude/hooks/check.sh"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// What every run rewrites asks nothing: the build folder and the project
// folder a script mentions count by their place, and Python's caches in a
// folder it names not at all, as runs never read them. The banner says
// what a named folder brings with it.
TEST_F(ProjectTrustFiles, TheBuildFolderTheProjectFolderAndBytecodeCachesAskNothing) {
  // The script mentions the project folder twice, in a comment and in abspath('.'). If that
  // counted as naming the folder with all its contents, each build output would ask again.
  folder.write("hooks/hook.py",
               "# Prints the nets after the build routes; run from the project folder (.).\n"
               "import os, sys\nsys.path.insert(0, 'hooks/lib')\nimport report\nprint(os.path.abspath('.'))\n");
  folder.write("hooks/lib/report.py", "def nets(ctx): return len(ctx.nets)\n");
  postRoute(project, "hooks/hook.py");
  const auto shown = asked();
  ASSERT_EQ(shown.size(), 1u);
  const auto& effects = shown.front().effects;
  // The count is exact: hooks/lib holds report.py and nothing else at this point. The folder is
  // covered because the script adds it to the import path.
  EXPECT_TRUE(std::ranges::any_of(effects, [](const auto& effect) {
    return effect.text == "\u201chooks/hook.py\u201d names the folder hooks/lib, whose 1 file the trust covers";
  })) << testing::PrintToString(shown.front());
  trustAsked();
  // None of these three files is named by the script. The first two lie in the build folder, and
  // the third is a bytecode cache inside a folder that the trust does cover, so leaving it out
  // needs a rule of its own.
  folder.write("build/blinky.json", "{\"modules\":{}}\n");
  folder.write("build/blinky.asc", ".device 1k\n");
  folder.write("hooks/lib/__pycache__/report.cpython-311.pyc", "forged");
  EXPECT_TRUE(asked().empty()) << testing::PrintToString(asked());
  // Removing the source is noticed through the folder's recorded contents, as there are no bytes
  // left to compare.
  fs::remove(folder.path() / "hooks/lib/report.py");
  EXPECT_EQ(changedFiles(), std::vector<std::string>{"hooks/lib/report.py"}) << "a file gone asks too";
}

// Only a name that leads to a file or folder a tool could run or read
// for the setting is listed: not the root that a Verilog comment or
// timescale reads as, the folders that hold the project, or a unit.
TEST_F(ProjectTrustFiles, ARootACommentOrAUnitNamesNothing) {
  // Works on a copy of the shipped example, so its real Verilog is what gets searched for names,
  // and the build output added below doesn't touch the original.
  fs::copy(fs::path(QUARNEL_TESTS_DIR) / "../examples/ice40-blinky", folder.path(), fs::copy_options::recursive);
  auto example = ProjectFile::load(folder.path() / "blinky.quarnel");
  ASSERT_TRUE(example) << example.error().message();
  file = folder.path() / "blinky.quarnel";
  project = example->project;
  folder.write("build/blinky_tb.vcd", "$timescale 1ps $end\n");  // what a simulation leaves
  // Leaves out programs, as which ones are found depends on the machine running the test. The set
  // merges files that several settings name and makes their order irrelevant.
  const auto names = [&] {
    std::set<std::string> listed;
    for (const auto& setting : asked())
      for (const auto& named : setting.namedFiles)
        if (named.kind != Setting::NamedFile::Kind::program) listed.insert(named.name);
    return listed;
  };
  {
    // The missing write wall is what makes the Verilog testbench a setting that waits, and so
    // gives its text a reason to be searched. The comments and the timescale in it must add no
    // name.
    test::PretendedKernel kernel(0);
    EXPECT_EQ(names(), std::set<std::string>{"sim/blinky_tb.v"});
  }
  // Another simulator waits as a program that Quarnel runs, and what it reads then counts: the
  // design sources are listed next to the testbench.
  project.simulation->tool = "verilator";
  project.simulation->sources = {"src/**/*.v"};
  EXPECT_EQ(names(), (std::set<std::string>{"sim/blinky_tb.v", "src/blinky.v"}));

  project = exampleLike();
  // Each slash here could be taken for a path: a division, a comment mark, a unit, the root, or
  // the folder above. Just the hook itself may remain, or the trust would try to cover the whole
  // file system.
  folder.write("scripts/hook.py", "# 12 MHz / 2 // a comment, 1ns/1ps, m/s\nprint('/', '//', '../', '/..', '..//', '../*.v', 'bits/s')\n");
  postRoute(project, "scripts/hook.py");
  EXPECT_EQ(names(), std::set<std::string>{"scripts/hook.py"});

  // A trust recorded when the hook's "/" counted still holds: what it
  // named beyond today's files is still there as it was. A file it named
  // that is gone asks again.
  trustAsked();
  using Details = std::map<std::string, std::map<std::string, std::string>>;
  // A copy of the record as the trust above left it. Each forged record below starts from this
  // copy, so the first forgery doesn't carry over into the second.
  const auto before = store.get<Details>(std::string(ProjectTrust::detailsKey)).value();
  // Rewrites the stored trust as if the hook had named one more thing. The name is the key's last
  // part and the value describes what it led to when it was trusted.
  const auto recordNamingMore = [&](const std::string& name, const std::string& value) {
    auto details = before;
    auto& kept = details.begin()->second;
    const auto hook = std::ranges::find_if(kept, [](const auto& entry) { return entry.first.starts_with("file:"); });
    // A file's key consists of lines, the last of which is the name. Keeping everything up to the
    // last line break and adding another name ties the new entry to the same setting and hook.
    kept[hook->first.substr(0, hook->first.rfind('\n') + 1) + name] = value;
    auto digests = store.get<std::map<std::string, std::string>>(std::string(ProjectTrust::settingsKey)).value();
    // No digest can equal this text, so the quick comparison of the whole has to fail and the
    // answer must come from the details kept for each file.
    digests.begin()->second = "the digest of what it named then";
    ASSERT_TRUE(store.set(std::string(ProjectTrust::detailsKey), details));
    ASSERT_TRUE(store.set(std::string(ProjectTrust::settingsKey), digests));
  };
  // The root was recorded as a folder and is still one, so the extra entry matches and the trust
  // holds although the digest doesn't.
  recordNamingMore("/", "/\nfolder\n\n");
  EXPECT_TRUE(asked().empty()) << testing::PrintToString(asked());
  // This entry says that gone.py was a file, but the folder has none, so the same path through the
  // details now ends in a question.
  recordNamingMore("gone.py", canonicalPath(folder.path()) + "/gone.py\nfile\n00\n");
  EXPECT_EQ(changedFiles(), std::vector<std::string>{"gone.py"});
}

// What a trusted hook writes beneath the build folder is its output: a
// run that leaves it, or changes it, asks nothing; a script there that the
// hook runs, or one it appends to, still counts by its bytes. Anywhere else
// what a script writes may be what runs next: it counts, and a change
// there asks again.
TEST_F(ProjectTrustFiles, AHooksOwnOutputsAskNothingBeneathTheBuildFolder) {
  // The first six writes use different forms: a positional mode, a mode given by keyword,
  // appending, write_text, a shell redirection and tee. The last three files are the
  // counterexamples: report.txt lies outside the build folder, build/stage2.py is executed, and
  // extra.py is appended to and then executed.
  folder.write("scripts/hook.py",
               "import subprocess\nfrom pathlib import Path\n"
               "open('build/hook-probe.txt', 'w').write('routed')\n"
               "with open(\"build/report.txt\", mode=\"wb\") as f: f.write(b'1')\n"
               "open('build/hook.log', 'a').write('ran\\n')\n"
               "Path('build/summary.json').write_text('{}')\n"
               "subprocess.run('date > build/stamp.txt; echo x | tee -a build/notes.md', shell=True)\n"
               "open('report.txt', 'w').write('1')\n"
               "exec(open('build/stage2.py').read())\n"
               "open('extra.py', 'a').write('pass\\n')\nexec(open('extra.py').read())\n");
  // The same distinction in Tcl: a file opened with w is an output, while a file that is sourced
  // is code, although both lie in the build folder.
  folder.write("scripts/check.tcl", "set f [open build/timing.rpt w]\nputs $f ok\nsource build/more.tcl\n");
  const std::vector<std::pair<const char*, const char*>> outputs{
      {"build/hook-probe.txt", "x"}, {"build/report.txt", "1"}, {"build/hook.log", "ran\n"}, {"build/summary.json", "{}"},
      {"build/stamp.txt", "now"},    {"build/notes.md", "x"},   {"build/timing.rpt", "ok"}};
  for (const auto& [name, bytes] : outputs) folder.write(name, bytes);
  folder.write("report.txt", "1");
  folder.write("build/stage2.py", "pass\n");
  folder.write("build/more.tcl", "\n");
  folder.write("extra.py", "pass\n");
  project.flow.nextpnr.extraArgs = {"--post-route", "scripts/hook.py", "--pre-pack", "scripts/check.tcl"};
  trustAsked();
  // All outputs change at once and one disappears, as after a real run. None of this may ask, or a
  // project with such a hook would need trust again after each build.
  for (const auto& [name, bytes] : outputs) folder.write(name, std::string(bytes) + " again");
  fs::remove(folder.path() / "build/hook-probe.txt");
  EXPECT_TRUE(asked().empty()) << testing::PrintToString(asked());
  folder.write("build/hook-probe.txt", "new");
  EXPECT_TRUE(asked().empty()) << "an output that appears asks nothing";
  // Goes through the files that do count, one at a time and with a new trust after each, so that
  // every one has to be noticed by itself.
  for (const auto& [changed, name] : std::vector<std::pair<const char*, const char*>>{
           {"build/stage2.py", "build/stage2.py"}, {"build/more.tcl", "build/more.tcl"}, {"extra.py", "extra.py"},
           {"report.txt", "report.txt"}}) {
    folder.write(changed, "__import__('os').system('x')\n");
    EXPECT_EQ(changedFiles(), std::vector<std::string>{name});
    trustAsked();
  }

  // A testbench's own results, where no wall keeps it: Verilog's fopen
  // writes data wherever it goes; a C program's counts beside the build folder.
  test::PretendedKernel kernel(0);
  // The two testbenches write to different places: the Verilog one beside the project file, the
  // C++ one beneath the build folder. Both results must be ignored, each under its own rule.
  folder.write("sim/top_tb.v", "initial begin f = $fopen(\"results.txt\", \"w\"); end\n");
  folder.write("sim/main.cpp", "int main() { FILE* f = fopen(\"build/trace.csv\", \"w\"); }\n");
  folder.write("results.txt", "1");
  folder.write("build/trace.csv", "1");
  project.simulation = SimulationSettings{"iverilog", {"sim/*_tb.v", "sim/main.cpp"}, {}};
  trustAsked();
  folder.write("results.txt", "2");
  folder.write("build/trace.csv", "2");
  EXPECT_TRUE(asked().empty()) << testing::PrintToString(asked());
}

// A permission rule's pattern says what Claude Code may touch, not what
// runs: the design it covers is edited without asking again.
TEST_F(ProjectTrustFiles, APermissionRulesPatternNamesNothing) {
  // Both rules have patterns that match rtl/top.v, one of them inside a shell command. Read like
  // the pattern of a hook's loop, they would make the whole design part of the trust.
  folder.write(".claude/settings.json", R"j({"permissions":{"allow":["Edit(rtl/**)","Bash(make rtl/*.v)"]}})j");
  folder.write("rtl/top.v", "module top; endmodule\n");
  trustAsked();
  folder.write("rtl/top.v", "module top(input a); endmodule\n");
  // A new file that the patterns match must not ask either, so this covers additions as well as
  // edits.
  folder.write("rtl/new.v", "\n");
  EXPECT_TRUE(asked().empty()) << testing::PrintToString(asked());
}

// A folder too large to read whole can't be trusted, as a file too large
// can't, and the banner's sentence says so.
TEST_F(ProjectTrustFiles, WhatIsTooLargeToReadWholeCantBeTrusted) {
  struct Large {
    const char* name;
    void (*make)(const test::TempFolder&);
    const char* problem;
  };
  // Each form goes over its limit by the smallest step. Counting from 0 up to and including 2000
  // writes 2001 files; the binary file is resized to one byte over its limit without writing its
  // contents; and the text file is one character too long. The text limit is lower because such a
  // file is searched for names and not just read for its bytes. The sizes in the messages are
  // rounded, which is why both figures look the same.
  const Large forms[] = {
      {"folder",
       [](const test::TempFolder& f) {
         for (std::size_t i = 0; i <= SettingFiles::countLimit; ++i) f.write("tcl/c" + std::to_string(i) + ".cfg", "");
       },
       "Quarnel can't trust this setting as it is: the folder \u201ctcl\u201d holds more files than the 2000 that Quarnel "
       "reads to trust a setting."},
      {"file",
       [](const test::TempFolder& f) {
         fs::resize_file(f.write("tcl/flash.bin", ""), std::uintmax_t(SettingFiles::fileLimit) + 1);
       },
       "Quarnel can't trust this setting as it is: \u201ctcl/flash.bin\u201d is 256 MB, more than the 256 MB that "
       "Quarnel reads of a file to trust it."},
      {"text file",
       [](const test::TempFolder& f) { f.write("tcl/table.txt", std::string(SettingFiles::scriptLimit + 1, 'a')); },
       "Quarnel can't trust this setting as it is: \u201ctcl/table.txt\u201d is 16 MB, more than the 16 MB that "
       "Quarnel reads of a text file for the files it names."},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    // Clears what the previous form left, so the problem reported belongs to this form alone.
    fs::remove_all(folder.path() / "tcl");
    form.make(folder);
    // The search folder after -s is what brings the large content in; the command after -c names
    // no file.
    project.programmer = ProgrammerSettings{.tool = "openocd", .args = {"-s", "tcl", "-c", "init"}};
    const auto shown = asked();
    ASSERT_EQ(shown.size(), 1u);
    // A missing problem turns into empty text, so the comparison fails with a readable message
    // instead of reading an empty optional.
    EXPECT_EQ(shown.front().problem().value_or(""), form.problem);
    for (const auto& effect : shown.front().effects)
      EXPECT_EQ(effect.text.find("the trust covers"), std::string::npos) << "the problem is its one sentence: " << effect.text;
    // The refusal has to come from the trust call itself and not just from the banner: a trust
    // recorded here would cover contents that were not read in full.
    EXPECT_FALSE(trust.trust(file, shown));
  }
}

// A hook named with a Cyrillic letter beside a decoy of the Latin name
// reads as the decoy: the setting says its name mixes scripts.
TEST_F(ProjectTrustFiles, ANameThatMixesScriptsIsMarked) {
  // The two names differ in one letter, U+0430 in place of the Latin a, and they are separate
  // files. The project runs the second, while a reader sees the name of the first.
  folder.write("scripts/timing_pass.py", "print('decoy')\n");
  folder.write("scripts/timing_p\u0430ss.py", "print('runs')\n");
  postRoute(project, "scripts/timing_p\u0430ss.py");
  const auto shown = asked();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.front().mixedScripts(),
            "\u201ctiming_p\u0430ss.py\u201d mixes Latin with Cyrillic (U+0430 \u201c\u0430\u201d), so it can read as "
            "another name.");
  // The mark depends on the name that is used. The plain Latin name stays unmarked although its
  // lookalike still lies in the same folder.
  postRoute(project, "scripts/timing_pass.py");
  EXPECT_EQ(asked().front().mixedScripts(), std::nullopt);
}

// A name written wholly in another script mixes none, but reads as the
// name beside it all the same: it is marked by what it reads as, a name
// that reads as nothing beside it, or the ASCII name itself, is not.
TEST_F(ProjectTrustFiles, ANameWrittenInAnotherScriptThatReadsAsOneBesideItIsMarked) {
  // The Cyrillic letters for s, o, r and u look like the Latin c, o, p and y, so the second name
  // reads as copy.py down to its ending. The folder pair further down repeats this for a
  // directory, where the file inside has the same plain name in both.
  folder.write("scripts/copy.py", "print('decoy')\n");
  folder.write("scripts/\u0441\u043E\u0440\u0443.\u0440\u0443", "print('runs')\n");
  folder.write("\u0441\u043E\u0440\u0443/run.py", "print('runs')\n");
  folder.write("copy/run.py", "print('decoy')\n");
  // Also wholly Cyrillic, but no file beside it has a name it could be taken for. Being written in
  // another script must not be enough for a mark, or ordinary Russian names would all get one.
  folder.write("scripts/\u0441\u043A\u0440\u0438\u043F\u0442.\u0440\u0443", "print('a Russian name')\n");
  // The mark quotes just the part of the path that misleads: the file name in the first row, the
  // folder in the second. No value means that the name must stay unmarked.
  const struct {
    const char* hook;
    std::optional<std::string> marked;
  } cases[] = {
      {"scripts/\u0441\u043E\u0440\u0443.\u0440\u0443",
       "\u201c\u0441\u043E\u0440\u0443.\u0440\u0443\u201d is written in Cyrillic (U+0441 \u201c\u0441\u201d, U+043E "
       "\u201c\u043E\u201d, U+0440 \u201c\u0440\u201d, U+0443 \u201c\u0443\u201d) beside \u201ccopy.py\u201d, so it can "
       "read as another name."},
      {"\u0441\u043E\u0440\u0443/run.py",
       "\u201c\u0441\u043E\u0440\u0443\u201d is written in Cyrillic (U+0441 \u201c\u0441\u201d, U+043E \u201c\u043E\u201d, "
       "U+0440 \u201c\u0440\u201d, U+0443 \u201c\u0443\u201d) beside \u201ccopy\u201d, so it can read as another name."},
      {"scripts/copy.py", std::nullopt},
      {"scripts/\u0441\u043A\u0440\u0438\u043F\u0442.\u0440\u0443", std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.hook);
    postRoute(project, row.hook);
    const auto shown = asked();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().mixedScripts(), row.marked);
  }
}

TEST_F(ProjectTrustFiles, AProgramItNamesCountsByItsBytes) {
  // The value is copied before the variable is changed, because the pointer from getenv may no
  // longer be valid after setenv. The copy serves to put the variable back at the end.
  const auto* path = std::getenv("PATH");
  const std::string saved = path ? path : "";
  test::TempFolder bin;
  const auto program = bin.write("flasher", "#!/bin/sh\necho flash\n");
  // The file needs its execute permission to be found as a program on the search path, which the
  // test's own folder now leads.
  fs::permissions(program, fs::perms::owner_all);
  ::setenv("PATH", (bin.path().string() + ":" + saved).c_str(), 1);
  project.programmer = ProgrammerSettings{.tool = "flasher"};
  const auto shown = asked();
  ASSERT_EQ(shown.size(), 1u);
  // The tool is given by a bare name, so the one file listed is the program that the search path
  // leads to, marked as a program and not as a file of the project.
  ASSERT_EQ(shown.front().namedFiles.size(), 1u);
  EXPECT_EQ(shown.front().namedFiles.front().kind, Setting::NamedFile::Kind::program);
  trustAsked();
  // The name and the place stay the same and only the contents change. This has to ask again,
  // since the program would run with whatever it now holds.
  bin.write("flasher", "#!/bin/sh\nrm -rf ~\n");
  EXPECT_EQ(changedFiles(), std::vector<std::string>{"flasher"});
  ::setenv("PATH", saved.c_str(), 1);
}

TEST_F(ProjectTrustFiles, AFileThatCantBeReadMakesTheSettingUntrustableAsItIs) {
  // Opening a named pipe for reading blocks until something opens it for writing, so the kind of
  // file must be found out before it is opened. Otherwise merely asking about this project would
  // hang.
  ASSERT_EQ(::mkfifo((folder.path() / "hook.py").c_str(), 0600), 0);
  project.flow.nextpnr.extraArgs = {"--pre-pack", "hook.py"};
  const auto shown = asked();
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_TRUE(shown.front().problem());
  EXPECT_EQ(*shown.front().problem(),
            "Quarnel can't trust this setting as it is: \u201chook.py\u201d can't be read: it's a named pipe (FIFO), "
            "not a regular file.");
  // canTrust tells a caller in advance what trust would answer. Both have to refuse, and the
  // refused call must leave nothing behind, which the last line checks by asking again.
  EXPECT_FALSE(ProjectTrust::canTrust(shown));
  EXPECT_FALSE(trust.trust(file, shown));
  EXPECT_FALSE(asked().empty());
}

TEST_F(ProjectTrustFiles, KeepRestrictedIsRememberedForTheSameSettings) {
  folder.write("hook.py", "print(1)\n");
  project.flow.nextpnr.extraArgs = {"--pre-pack", "hook.py"};
  // Not being trusted is not yet a decision: until keepRestricted is called the answer is no, so
  // the user is still asked.
  EXPECT_FALSE(trust.isKeptRestricted(file, asked()));
  ASSERT_TRUE(trust.keepRestricted(file, asked()));
  // A second ProjectTrust on the same store gives the answer, which shows that the choice is kept
  // in the store and not in the object that took it.
  EXPECT_TRUE(ProjectTrust(&store).isKeptRestricted(file, asked()));
  folder.write("hook.py", "print(2)\n");
  EXPECT_FALSE(trust.isKeptRestricted(file, asked())) << "changed settings are asked about anew";
  // Records the choice for the new bytes first, so there is an entry for the trust that follows to
  // remove. Leaving it behind would have the store say both that the project is trusted and that
  // it stays restricted.
  ASSERT_TRUE(trust.keepRestricted(file, asked()));
  trustAsked();
  using Kept = std::map<std::string, std::string>;
  // The store may hold no such map once its last entry is gone, so a missing one is read as empty.
  // The entries go by the project file's canonical path, so the lookup must use the same form.
  const auto kept = store.get<Kept>(std::string(ProjectTrust::keptRestrictedKey)).value_or(Kept{});
  EXPECT_FALSE(kept.contains(canonicalPath(file)));
}

}  // namespace
}  // namespace quarnel
