/*
 * Checks the description of a project that an agent receives: its files, part, board, tools, last
 * build, trust and the wall around writes. The fixture copies an example project into a temporary
 * folder and decodes it. A test then changes the project in memory or files on disk and calls
 * projectInfo with the inputs it cares about. Inputs left out are part of what is tested, since
 * they lead to fallbacks or absent fields. Several answers are also decoded again, some with keys
 * removed as an older answer would lack them.
 */
#include "answers/AnswerEncoding.hpp"
#include "answers/ProjectInfo.hpp"
#include "common/TestSupport.hpp"
#include "project/ProjectFile.hpp"
#include "support/QuotedName.hpp"
#include "tools/WriteWall.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace quarnel::AgentSummary {
namespace {

namespace fs = std::filesystem;

// The test framework builds a new fixture for each test, so each has its own copy of the example
// and may change it freely. Changes to the project stay in memory; the project file in the folder
// keeps its first content.
class AgentProjectInfo : public testing::Test {
 protected:
  AgentProjectInfo() {
    // The copy must be recursive, because the sources, constraints and testbenches lie in
    // subfolders.
    fs::copy(fs::path(QUARNEL_TESTS_DIR) / "../examples/ice40-blinky", folder.path() / "blinky",
             fs::copy_options::recursive);
    project = ProjectFile::decode(folder.read("blinky/blinky.quarnel")).value();
  }

  // A run whose phases take the given statuses in build order. The table below has three phases,
  // so pass at most three statuses; an empty list gives a run with no reports.
  static BuildRun run(std::vector<BuildReport::Status> statuses) {
    BuildRun r;
    r.id = *Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    // The date is a day count plus five hours, which the first test expects as
    // 2026-03-04T05:00:00Z.
    r.started = Date(std::chrono::sys_days(std::chrono::year(2026) / 3 / 4) + std::chrono::hours(5));
    const BuildReport::Phase phases[] = {BuildReport::Phase::synthesis, BuildReport::Phase::placeAndRoute,
                                         BuildReport::Phase::pack};
    for (std::size_t i = 0; i < statuses.size(); ++i) {
      BuildReport report;
      report.phase = phases[i];
      report.status = statuses[i];
      r.reports.push_back(report);
    }
    return r;
  }

  fs::path root() const { return folder.path() / "blinky"; }

  test::TempFolder folder;
  Project project;
};

TEST_F(AgentProjectInfo, DescribesTheExampleProject) {
  const auto files = ProjectLayout::files(project, root()).value();
  BoardLibrary::Entry board;
  board.board.id = "icestick";
  board.board.name = "iCEstick";
  const std::vector<ToolInfo> tools{{"yosys", "0.23", "Debian"}, {"icepack", std::nullopt, "not installed"}};
  auto last = run({BuildReport::Status::succeeded, BuildReport::Status::succeeded, BuildReport::Status::succeeded});
  // Index 2 is the pack report. The log and the bitstream are there to show that neither appears
  // in the summary of the last build.
  last.reports[2].artifacts = {{BuildReport::Artifact::Kind::log, "build/pack.log"},
                               {BuildReport::Artifact::Kind::bitstream, "build/blinky.bin"}};
  // The inputs are given by position: files, board, devices, tools and last run. No list of
  // untrusted settings is among them, and the project is told as trusted.
  const auto info = projectInfo(project, root(), {&files, &board, &DeviceDatabase::shared().value(), &tools, &last});
  // The whole text is compared, so the order of keys and the omission of absent ones count too:
  // the tool without a version has no version key. The empty flow is still written as an object.
  // The root is pasted in as it is, which holds for a path that needs no JSON escapes.
  EXPECT_EQ(answerText(info).value(),
            R"({"board":{"clocks":[],"id":"icestick","name":"iCEstick","signals":[]},)"
            R"("constraintFormat":"pcf","constraints":["constraints/icestick.pcf"],"flow":{},)"
            R"("lastBuild":{"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","started":"2026-03-04T05:00:00Z",)"
            R"("status":"succeeded"},"name":"Blinky",)"
            R"("part":{"device":"hx1k","deviceName":"iCE40HX1K","family":"ice40","familyName":"iCE40","package":"tq144"},)"
            R"("root":")" + root().string() +
                R"(","sources":["src/blinky.v"],"testbenches":["sim/**/*_tb.v"],)"
                R"("tools":[{"name":"yosys","source":"Debian","version":"0.23"},)"
                R"({"name":"icepack","source":"not installed"}],"top":"blinky","trust":"trusted"})");
  // The date strategy has to match the written form, or the start of the last build can't be read
  // back.
  EXPECT_EQ(decodeJson<ProjectInfo>(answerJson(info).value(), DateStrategy::iso8601).value(), info);
}

// A hook's name that mixes scripts reads as another: the setting says so.
TEST_F(AgentProjectInfo, ANameThatMixesScriptsIsMarked) {
  const std::vector<ProjectTrust::Setting> untrusted{
      {"Place-and-route arguments (nextpnr)", {"--post-route", "scripts/timing_p\u0430ss.py"}}};
  const auto info = projectInfo(project, root(), {.untrusted = &untrusted});
  ASSERT_TRUE(info.restriction);
  // The mark quotes the file name without its folder, and names the first script, the odd one and
  // the character at fault.
  const std::string mark = "\u201ctiming_p\u0430ss.py\u201d mixes Latin with Cyrillic (U+0430 \u201c\u0430\u201d), so it "
                           "can read as another name.";
  EXPECT_EQ(info.restriction->settings.front().mixedScripts, mark);
  EXPECT_EQ(answerJson(info).value()["restriction"]["settings"][0]["mixedScripts"], mark);
}

// A restricted project says so, with its settings shortened as answers
// shorten names, and what the agent can do; an answer from before trust
// was told reads as trusted.
TEST_F(AgentProjectInfo, ARestrictedProjectListsWhatWaitsAndThatOnlyTheUserCanTrustIt) {
  std::vector<ProjectTrust::Setting> untrusted{
      {"Place-and-route arguments (nextpnr)", {"--pre-pack", std::string(300, 'h') + ".py"}},
      {"Claude Code settings", {"hooks.Stop: ./x", "permissions.allow: Bash(*)"}, ProjectTrust::Setting::Form::entries,
       ".claude/settings.json", "ab"}};
  // The word is the setting as it would be run. When present it supplies the value shown; the
  // second setting has none, and its entries are joined with "; " instead.
  untrusted.front().word = "--pre-pack " + std::string(300, 'h') + ".py";
  // U+202E reverses the direction of the text after it, so printed raw it could make the name look
  // like a different one.
  ProjectTrust::Setting hidden{"Place-and-route arguments (nextpnr)", {"--post-route", "a\u202Eb.py"}};
  hidden.word = "--post-route a\u202Eb.py";
  hidden.effects.push_back({"nextpnr runs the Python file a\\u202Eb.py after routing", "a\u202Eb.py", "/p/a\u202Eb.py"});
  // Naming the file as changed is what produces the sentence about a change since the user's
  // trust.
  hidden.change = ProjectTrust::Setting::Change{.files = {"a\u202Eb.py"}};
  untrusted.push_back(hidden);
  // With the three above this makes 22 settings, 2 more than the answer lists.
  for (int i = 0; i < 19; ++i) untrusted.push_back({"Programmer tool", {"sh"}});
  const auto info = projectInfo(project, root(), {.untrusted = &untrusted});
  EXPECT_EQ(info.trust, Trust::restricted);
  ASSERT_TRUE(info.restriction);
  const auto& restriction = *info.restriction;
  ASSERT_EQ(restriction.settings.size(), Restriction::listedSettings);
  EXPECT_EQ(restriction.more, 2);
  // The long value is expected through shownName, which keeps this in step with how other answers
  // shorten names. The next line makes sure that it really was cut.
  EXPECT_EQ(restriction.settings[0].value, shownName("--pre-pack " + std::string(300, 'h') + ".py"));
  EXPECT_TRUE(restriction.settings[0].value.ends_with("\u2026"));
  EXPECT_EQ(restriction.settings[0].needsTrust, restriction.settings[0].value);
  // No word was set, so what needs trust stays empty here, while the file the setting came from is
  // told.
  EXPECT_EQ(restriction.settings[1], (UntrustedSetting{"Claude Code settings", ".claude/settings.json",
                                                       "hooks.Stop: ./x; permissions.allow: Bash(*)"}));
  // What runs is written as it is, the override shown as its code and marked.
  EXPECT_EQ(restriction.settings[2],
            (UntrustedSetting{"Place-and-route arguments (nextpnr)", std::nullopt, "--post-route a\\u202Eb.py",
                              "--post-route a\\u202Eb.py", {"nextpnr runs the Python file a\\u202Eb.py after routing"},
                              true, "\u201ca\\u202Eb.py\u201d changed since you trusted it.", std::nullopt}));
  EXPECT_NE(restriction.note.find("an agent can't trust a project"), std::string::npos);
  EXPECT_NE(restriction.note.find("Trust Project"), std::string::npos);
  const auto json = answerJson(info).value();
  EXPECT_EQ(json["trust"], "restricted");
  EXPECT_EQ(json["restriction"]["settings"][0]["name"], "Place-and-route arguments (nextpnr)");
  EXPECT_FALSE(json["restriction"]["settings"][0].contains("file"));
  EXPECT_EQ(decodeJson<ProjectInfo>(json, DateStrategy::iso8601).value(), info);

  // An empty list means that nothing waits for trust, so the project isn't restricted.
  const std::vector<ProjectTrust::Setting> none;
  EXPECT_EQ(projectInfo(project, root(), {.untrusted = &none}).trust, Trust::trusted);
  auto older = answerJson(projectInfo(project, root(), {})).value();
  older.erase("trust");
  EXPECT_EQ(decodeJson<ProjectInfo>(older, DateStrategy::iso8601).value().trust, Trust::trusted);
}

// The wall around the tools' writes is told kept or missing, each with
// what it means for the agent, the builds' and the testbenches' apart:
// trusting a hook widens no testbench's.
TEST_F(AgentProjectInfo, SaysWhetherTheKernelWallsInTheToolsWrites) {
  using Trusted = WriteWall::Trusted;
  // The trust of the builds and of the testbenches is given separately, and both default to no.
  // Each of the next two calls raises one of them, and the other must stay at "outputs".
  const auto kept = answerJson(projectInfo(project, root(), {.writeWall = true})).value();
  EXPECT_EQ(kept["writeWall"]["enforced"], true);
  EXPECT_EQ(kept["writeWall"]["writes"], "outputs");
  EXPECT_EQ(kept["writeWall"]["testbenchesWrite"], "outputs");
  // The expected note is built by the same function, so these lines check that the right pair of
  // trusts reaches it, in the right order.
  EXPECT_EQ(kept["writeWall"]["note"].get<std::string>(), WriteWall::note(Trusted::no, Trusted::no));
  const auto trusted = answerJson(projectInfo(project, root(), {.writeWall = true, .trusted = Trusted::yes})).value();
  EXPECT_EQ(trusted["writeWall"]["writes"], "projectFolders");
  EXPECT_EQ(trusted["writeWall"]["testbenchesWrite"], "outputs");
  EXPECT_EQ(trusted["writeWall"]["note"].get<std::string>(), WriteWall::note(Trusted::yes, Trusted::no));
  const auto letting = projectInfo(project, root(), {.writeWall = true, .testbenchesTrusted = Trusted::yes});
  EXPECT_EQ(answerJson(letting).value()["writeWall"]["testbenchesWrite"], "projectFolders");
  // Either way the note names the kinds of data a testbench writes, its JSON and CSV results among them.
  for (const auto& note : {kept["writeWall"]["note"].get<std::string>(), letting.writeWall->note})
    EXPECT_NE(note.find("tables and results such as .csv, .tsv and .json"), std::string::npos) << note;
  // False is not the same as leaving the input out: a missing wall is told with a note of its own,
  // while without the input the last check finds no key at all.
  const auto missing = projectInfo(project, root(), {.writeWall = false});
  ASSERT_TRUE(missing.writeWall);
  EXPECT_EQ(missing.writeWall->note, WriteWall::note(0, Trusted::no, Trusted::no));
  EXPECT_EQ(decodeJson<ProjectInfo>(answerJson(missing).value(), DateStrategy::iso8601).value(), missing);
  // The answer being trimmed did let testbenches write more. Once the key is gone it must read as
  // the narrower choice, so an older answer never seems to grant more than it said.
  auto older = answerJson(letting).value();
  older["writeWall"].erase("testbenchesWrite");
  EXPECT_EQ(decodeJson<ProjectInfo>(older, DateStrategy::iso8601).value().writeWall->testbenchesWrite, Trusted::no);
  EXPECT_FALSE(answerJson(projectInfo(project, root(), {})).value().contains("writeWall"));

  // The setting on, its trust waiting: the note says what it waits for, not to turn it on.
  project.simulation->testbenchesWriteFolders = true;
  const std::vector<ProjectTrust::Setting> waiting{{"Testbenches", {"tb/tb.v"}}};
  // With the wall and without it, the note must not tell the user to turn on a setting that is
  // already on. What the setting waits for is checked just where the wall is kept.
  for (const bool enforced : {true, false}) {
    const auto note = projectInfo(project, root(), {.untrusted = &waiting, .writeWall = enforced}).writeWall->note;
    if (enforced) {
      EXPECT_NE(note.find("until the user trusts the project"), std::string::npos) << note;
    }
    EXPECT_EQ(note.find("as long as the project doesn't let"), std::string::npos) << note;
  }
}

TEST_F(AgentProjectInfo, WithoutInputsFallsBackToTheProjectsEntries) {
  // Changed before the call so that two fields have nothing to fall back on: no testbench entries,
  // and a family the device database doesn't know.
  project.simulation->testbenches.clear();
  project.target.family = "nosuch";
  // The device database is the one input given. The files are null, so the project's own entries
  // are told.
  const auto info = projectInfo(project, root(), {nullptr, nullptr, &DeviceDatabase::shared().value(), nullptr, nullptr});
  EXPECT_EQ(info.sources, project.sources);
  // This is the pattern as the project writes it; with the files given, the first test gets the
  // file it matches.
  EXPECT_EQ(info.constraints, (std::vector<std::string>{"constraints/*.pcf"}));
  EXPECT_EQ(info.constraintFormat, std::nullopt);
  EXPECT_EQ(info.testbenches, std::nullopt);
  // An unknown family is still told as written, though no constraint format can be found for it.
  EXPECT_EQ(info.part.family, "nosuch");
  EXPECT_FALSE(info.board || info.tools || info.lastBuild || info.programmer || info.flashData);
}

TEST_F(AgentProjectInfo, FlowShowsOnlyWhatIsSet) {
  auto& flow = project.flow;
  // In order: extra arguments, seed, frequency in MHz and whether missed timing is allowed. The
  // flow untouched is an empty object in the first test, so each key below comes from a value set
  // here.
  flow.nextpnr = {{"--opt-timing"}, 7, 48.5, true};
  flow.yosys.extraArgs = {"-abc2"};
  flow.configPinsAsGPIO = {ConfigurationPin::sspi, ConfigurationPin::reconfign};
  EXPECT_EQ(answerText(flowSummary(project)).value(),
            R"({"configPinsAsGPIO":["sspi","reconfign"],"freqMHz":48.5,"nextpnrExtraArgs":["--opt-timing"],)"
            R"("seed":7,"timingAllowFail":true,"yosysExtraArgs":["-abc2"]})");
}

TEST_F(AgentProjectInfo, ProgrammerNamesTheMemoryItWrites) {
  // The lambda describes the project anew at each call, so each edit below shows in the next
  // check.
  const auto programmer = [&] { return projectInfo(project, root(), {}).programmer; };
  EXPECT_EQ(programmer(), std::nullopt);
  project.programmer = ProgrammerSettings{};
  project.programmer->tool = "openFPGALoader";
  EXPECT_EQ(programmer(), "openFPGALoader");
  // Without a target the tool's name stands alone; with one, the target follows it.
  project.programmer->target = ProgrammingTarget::flash;
  EXPECT_EQ(programmer(), "openFPGALoader flash");
  // Programmer settings that list no data for the flash give no flash section.
  EXPECT_EQ(projectInfo(project, root(), {}).flashData, std::nullopt);
}

TEST_F(AgentProjectInfo, LastBuildStatusAndTheBitstreamOfFlashData) {
  const auto status = [&](const BuildRun& r) { return projectInfo(project, root(), {.lastRun = &r}).lastBuild->status; };
  using S = BuildReport::Status;
  // A run with no reports has nothing that failed and counts as succeeded.
  EXPECT_EQ(status(run({})), S::succeeded);
  EXPECT_EQ(status(run({S::succeeded, S::failed})), S::failed);
  // A cancelled phase after a failed one makes the whole run cancelled.
  EXPECT_EQ(status(run({S::failed, S::cancelled})), S::cancelled);

  project.programmer = ProgrammerSettings{};
  project.programmer->tool = "openFPGALoader";
  // The data starts at 0x010000, which is 65536. The bitstream written below is 70000 bytes long
  // and runs past that, so the two overlap.
  project.programmer->flashData = {{"data/rom.bin", 0x010000, std::nullopt}};
  folder.write("blinky/data/rom.bin", "x");
  folder.write("blinky/build/blinky.bin", std::string(70000, 'x'));
  auto last = run({S::succeeded, S::succeeded, S::succeeded});
  // The file is in build/, but the run lists no bitstream among its artifacts, so its end is
  // unknown. It is the artifact that counts, not the file alone.
  EXPECT_EQ(projectInfo(project, root(), {.lastRun = &last}).flashData->bitstreamEnd, std::nullopt);
  last.reports[2].artifacts = {{BuildReport::Artifact::Kind::bitstream, "build/blinky.bin"}};
  const auto info = projectInfo(project, root(), {.lastRun = &last});
  // 70000 is 0x11170, so the end told is rounded up from the last byte, not the exact size.
  EXPECT_EQ(info.flashData->bitstreamEnd, "0x020000");
  // The one problem is the overlap with the data at 0x010000.
  EXPECT_EQ(info.flashData->problems->size(), 1u);
  // A cancelled build leaves the bitstream of the one before in build/.
  const auto cancelled = run({S::cancelled});
  // The status comes from the last run and the bitstream from the run given as built, so a
  // cancelled build doesn't hide what is still in the flash's way.
  const auto after = projectInfo(project, root(), {.lastRun = &cancelled, .built = &last});
  EXPECT_EQ(after.lastBuild->status, S::cancelled);
  EXPECT_EQ(after.flashData->bitstreamEnd, "0x020000");
}

TEST_F(AgentProjectInfo, FilesAreRelativeThroughLinksAndFullOutside) {
  test::TempFolder other;
  const auto outside = other.write("lib/extra.v", "module extra; endmodule\n");
  // The project is reached through this link, while the second source is itself a link inside the
  // project. Paths have to be resolved on both sides before one can be told relative to the other.
  fs::create_directory_symlink(root(), folder.path() / "link");
  fs::create_symlink(root() / "src/blinky.v", root() / "src/alias.v");
  ProjectLayout::Files files;
  files.sources = {folder.path() / "link/src/blinky.v", root() / "src/alias.v", outside};
  const auto info = projectInfo(project, folder.path() / "link", {.files = &files});
  // The alias is told as the file it points to, so the same path appears twice; duplicates stay.
  // The file outside the project keeps its full path.
  EXPECT_EQ(info.sources, (std::vector<std::string>{"src/blinky.v", "src/blinky.v", outside.string()}));
  // The files were given and hold no constraints, so the list is empty and doesn't fall back to
  // the project's pattern as it does when the files are null.
  EXPECT_TRUE(info.constraints.empty());
}

}  // namespace
}  // namespace quarnel::AgentSummary
