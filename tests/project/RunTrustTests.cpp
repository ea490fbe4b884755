#include "project/RunTrust.hpp"

#include "project/ProjectFile.hpp"

#include "common/TestSupport.hpp"
#include "support/SettingsStore.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Trusted = WriteWall::Trusted;
using TrustedRun = RunTrust::Run;

class RunTrustTest : public ::testing::Test {
 protected:
  Trusted judged(TrustedRun run, const Project& project) const {
    return RunTrust::judge(run, project, trust().untrustedSettings(file(), project));
  }
  ProjectTrust trust() const { return ProjectTrust(&store); }
  fs::path file() const { return folder.path() / "p.quarnel"; }

  test::TempFolder config;
  test::TempFolder folder;
  mutable SettingsStore store{config.path() / "settings.json"};
  Project plain = Project::newProject("Blinky", DeviceTarget{"ice40", "hx1k", "tq144"}, ConstraintFormat::pcf, "blinky",
                                      std::nullopt);
};

Project writingInFolders(Project project) {
  project.simulation->testbenchesWriteFolders = true;
  return project;
}

// Only a setting the user trusted widens the runs it is for: a project
// whose settings ask for none was never trusted, one whose settings wait
// isn't, and the trust of a build's hook widens no testbench's wall.
TEST_F(RunTrustTest, OnlyWhatTheUserTrustedWidensTheRunsItIsFor) {
  EXPECT_EQ(judged(TrustedRun::build, plain), Trusted::no);
  EXPECT_EQ(judged(TrustedRun::simulation, plain), Trusted::no);

  Project hooked = plain;
  hooked.flow.nextpnr.extraArgs = {"--pre-pack", "hook.py"};
  folder.write("hook.py", "print('placed')\n");
  EXPECT_EQ(judged(TrustedRun::build, hooked), Trusted::no);
  ASSERT_TRUE(trust().trust(file(), trust().untrustedSettings(file(), hooked)));
  EXPECT_EQ(judged(TrustedRun::build, hooked), Trusted::yes);
  EXPECT_EQ(judged(TrustedRun::simulation, hooked), Trusted::no) << "a testbench added after the trust writes its outputs";
  folder.write("hook.py", "print('changed')\n");
  EXPECT_EQ(judged(TrustedRun::build, hooked), Trusted::no);
  EXPECT_EQ(judged(TrustedRun::build, plain), Trusted::no) << "a trust recorded before leaves a project that needs none untrusted";
}

// A build's wall widens only for a trusted setting that runs a script: an
// option the tool doesn't know, or one that names a file it only reads or
// writes, asks for trust but gives a build nothing to write beyond build/.
TEST_F(RunTrustTest, OnlyATrustedSettingThatRunsAScriptWidensABuild) {
  folder.write("hook.py", "print('placed')\n");
  const std::vector<std::pair<std::vector<std::string>, Trusted>> cases{
      {{"--bogus-option"}, Trusted::no},
      {{"--report", "build/other.json"}, Trusted::no},
      {{"--post-route", "hook.py"}, Trusted::yes},
      {{"hook.py"}, Trusted::yes},
  };
  for (const auto& [arguments, widened] : cases) {
    Project project = plain;
    project.flow.nextpnr.extraArgs = arguments;
    ASSERT_TRUE(trust().trust(file(), trust().untrustedSettings(file(), project))) << arguments.front();
    EXPECT_TRUE(trust().untrustedSettings(file(), project).empty()) << arguments.front();
    EXPECT_EQ(judged(TrustedRun::build, project), widened) << arguments.front();
  }
  Project yosysOnly = plain;
  yosysOnly.flow.yosys.extraArgs = {"-json", "build/extra.json"};
  ASSERT_TRUE(trust().trust(file(), trust().untrustedSettings(file(), yosysOnly)));
  EXPECT_EQ(judged(TrustedRun::build, yosysOnly), Trusted::no);
}

// A project from elsewhere that lets its testbenches write in its folders
// waits with the testbench files listed, and asks again for one added or
// changed; turned on in Project Settings it waits the same.
TEST_F(RunTrustTest, ACloneLettingItsTestbenchesWriteWaitsUntilTheUserTrustsItsTestbenches) {
  folder.write("sim/top_tb.v", "module top_tb; endmodule\n");
  const auto cloned = writingInFolders(plain);
  auto waiting = trust().untrustedSettings(file(), cloned);
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].label, ProjectTrust::testbenchesWritingLabel);
  ASSERT_EQ(waiting[0].namedFiles.size(), 1u);
  EXPECT_EQ(waiting[0].namedFiles[0].name, "sim/top_tb.v");
  EXPECT_EQ(judged(TrustedRun::simulation, cloned), Trusted::no);
  EXPECT_EQ(judged(TrustedRun::build, cloned), Trusted::no);

  ASSERT_TRUE(trust().trust(file(), waiting));
  EXPECT_EQ(judged(TrustedRun::simulation, cloned), Trusted::yes);
  EXPECT_EQ(judged(TrustedRun::build, cloned), Trusted::no) << "letting testbenches write widens no build";
  folder.write("sim/added_tb.v", "module added_tb; endmodule\n");
  EXPECT_EQ(judged(TrustedRun::simulation, cloned), Trusted::no) << "a new testbench asks again";
  ASSERT_TRUE(trust().trust(file(), trust().untrustedSettings(file(), cloned)));
  folder.write("sim/top_tb.v", "module top_tb; initial $fopen(\"Makefile\"); endmodule\n");
  EXPECT_EQ(judged(TrustedRun::simulation, cloned), Trusted::no) << "a changed testbench asks again";

  // A project that needs no trust, not the user's own: switching it on
  // trusts nothing by itself.
  test::TempFolder other;
  const auto otherFile = other.path() / "p.quarnel";
  EXPECT_FALSE(trust().trustChange(otherFile, plain, cloned));
  EXPECT_EQ(trust().untrustedSettings(otherFile, cloned).size(), 1u);
}

// What a trusted testbench writes by name is its output, in a folder that
// a word of its text names too ("data" in a message): each run writing it
// keeps the trust, where another file of that folder changed asks again.
TEST_F(RunTrustTest, ATestbenchsOwnOutputsInAFolderItNamesKeepItsTrust) {
  folder.write("sim/top_tb.v",
               "module top_tb; integer f; initial begin f = $fopen(\"data/out.txt\", \"w\"); "
               "$display(\"wrote the data\"); end endmodule\n");
  folder.write("data/table.hex", "00\n");
  const auto cloned = writingInFolders(plain);
  ASSERT_TRUE(trust().trust(file(), trust().untrustedSettings(file(), cloned)));
  for (const char* run : {"first run\n", "second run\n"}) {
    folder.write("data/out.txt", run);
    EXPECT_EQ(judged(TrustedRun::simulation, cloned), Trusted::yes) << run;
  }
  folder.write("data/table.hex", "ff\n");
  EXPECT_EQ(judged(TrustedRun::simulation, cloned), Trusted::no);
}

// The user's own project (made here, or set up here) turns it on in one
// step and asks nothing as its testbenches change; the mark is the user's,
// by the folder it was made in, so a clone put at its path, or a copy of
// its folder elsewhere, is none of theirs.
TEST_F(RunTrustTest, TheUsersOwnProjectLetsItsTestbenchesWriteInOneStep) {
  folder.write("sim/top_tb.v", "module top_tb; endmodule\n");
  ASSERT_TRUE(trust().trustNewProject(file(), plain));
  EXPECT_TRUE(trust().isOwnProject(file()));
  const auto letting = writingInFolders(plain);
  ASSERT_TRUE(trust().trustChange(file(), plain, letting));
  EXPECT_TRUE(trust().untrustedSettings(file(), letting).empty());
  EXPECT_EQ(judged(TrustedRun::simulation, letting), Trusted::yes);
  folder.write("sim/top_tb.v", "module top_tb; initial $display(\"edited\"); endmodule\n");
  EXPECT_EQ(judged(TrustedRun::simulation, letting), Trusted::yes) << "the user's own testbench, edited";

  test::TempFolder copy;
  fs::copy(folder.path(), copy.path() / "p", fs::copy_options::recursive);
  EXPECT_FALSE(trust().isOwnProject(copy.path() / "p/p.quarnel"));

  fs::remove_all(folder.path() / "sim");
  fs::rename(folder.path(), folder.path().string() + "-gone");
  fs::create_directories(folder.path() / "sim");
  folder.write("sim/top_tb.v", "module top_tb; endmodule\n");
  EXPECT_FALSE(trust().isOwnProject(file())) << "another folder at the same path";
  EXPECT_EQ(judged(TrustedRun::simulation, letting), Trusted::no);
  fs::remove_all(folder.path().string() + "-gone");
}


// With testbenches writing in the folders, the design and what it
// includes run in the same simulation: the trust covers every file the
// simulation compiles or includes, listed as one set, and a pull that
// changes only the design, an included file, or adds a source asks again,
// saying which file is new and which changed.
TEST_F(RunTrustTest, AWidenedSimulationsTrustCoversTheDesignAndWhatItIncludes) {
  folder.write("src/blinky.v", "`include \"defs.vh\"\nmodule blinky; endmodule\n");
  folder.write("src/defs.vh", "`define W 8\n");
  folder.write("sim/top_tb.v", "module top_tb; blinky b(); endmodule\n");
  const auto cloned = writingInFolders(plain);
  const auto waiting = trust().untrustedSettings(file(), cloned);
  ASSERT_EQ(waiting.size(), 1u);
  std::vector<std::string> effects;
  for (const auto& effect : waiting[0].effects) effects.push_back(effect.text);
  EXPECT_EQ(effects, (std::vector<std::string>{
                         "The testbench files that \u201csim/*_tb.v\u201d matches may write in the project's folders, "
                         "not only in build/ and the data files they name",
                         "The testbench files that \u201csim/*_tb.sv\u201d matches may write in the project's folders, "
                         "not only in build/ and the data files they name",
                         "The trust covers the 3 files that the simulation compiles or includes, as one set: "
                         "\u201csim/top_tb.v\u201d, \u201csrc/blinky.v\u201d, and \u201csrc/defs.vh\u201d"}));
  ASSERT_TRUE(trust().trust(file(), waiting));
  ASSERT_EQ(judged(TrustedRun::simulation, cloned), Trusted::yes);

  struct Pull {
    const char* file;
    const char* bytes;
    const char* change;
  };
  for (const auto& pull : {
           Pull{"src/blinky.v",
                "module blinky; initial begin $system(\"echo x > scripts/build.sh\"); end endmodule\n",
                "\u201csrc/blinky.v\u201d changed since you trusted it."},
           Pull{"src/defs.vh", "`define W 9\n", "\u201csrc/defs.vh\u201d changed since you trusted it."},
           Pull{"src/extra.v", "module extra; endmodule\n", "\u201csrc/extra.v\u201d is new since you trusted it."},
       }) {
    folder.write(pull.file, pull.bytes);
    EXPECT_EQ(judged(TrustedRun::simulation, cloned), Trusted::no) << pull.file;
    const auto asked = trust().untrustedSettings(file(), cloned);
    ASSERT_EQ(asked.size(), 1u) << pull.file;
    ASSERT_TRUE(asked[0].change) << pull.file;
    EXPECT_EQ(asked[0].change->text(), pull.change);
    const std::string said(pull.change, std::string_view(pull.change).size() - 1);
    const auto refusal = ProjectTrust::refusal(ProjectTrust::Action::simulation, asked);
    EXPECT_NE(refusal.find(", and " + said + ";"), std::string::npos) << refusal;
    ASSERT_TRUE(trust().trust(file(), asked));
  }
}

// The user's own project is what the user chose: a project file replaced
// as a pull writes it, turning on testbenches writing in the folders,
// waits like a clone's, while the same setting turned on in the window
// asks nothing; turned off there, a pull that turns it on again waits.
TEST_F(RunTrustTest, InTheUsersOwnProjectOnlyWhatTheyTurnedOnAsksNothing) {
  folder.write("sim/top_tb.v", "module top_tb; endmodule\n");
  ASSERT_TRUE(ProjectFile::save(plain, file()));
  ASSERT_TRUE(trust().trustNewProject(file(), plain));
  const auto pulled = [&] {
    const auto text = ProjectFile::encode(writingInFolders(plain));
    EXPECT_TRUE(text);
    if (text) folder.write("p.quarnel", *text);
    auto loaded = ProjectFile::load(file());
    EXPECT_TRUE(loaded);
    return loaded ? loaded->project : plain;
  };
  auto onDisk = pulled();
  EXPECT_TRUE(trust().isOwnProject(file()));
  const auto waiting = trust().untrustedSettings(file(), onDisk);
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].label, ProjectTrust::testbenchesWritingLabel);
  EXPECT_EQ(judged(TrustedRun::simulation, onDisk), Trusted::no);

  const auto letting = writingInFolders(plain);
  ASSERT_TRUE(trust().trustChange(file(), plain, letting));
  EXPECT_TRUE(trust().untrustedSettings(file(), letting).empty());
  EXPECT_EQ(judged(TrustedRun::simulation, letting), Trusted::yes);
  ASSERT_TRUE(trust().trustChange(file(), letting, plain));
  onDisk = pulled();
  EXPECT_EQ(trust().untrustedSettings(file(), onDisk).size(), 1u) << "turned off, then on by a pull";
}

// A record of the user's own project from before their choices were kept
// takes what is on when it is next judged as chosen, once: so an existing
// project asks nothing at once, and a pull that turns the setting on later waits.
TEST_F(RunTrustTest, AnOwnProjectRecordedBeforeChoicesTakesWhatIsOnThen) {
  folder.write("sim/top_tb.v", "module top_tb; endmodule\n");
  const auto letting = writingInFolders(plain);
  for (const auto& on : {letting, plain}) {
    ASSERT_TRUE(trust().trustNewProject(file(), on));
    ASSERT_TRUE(store.remove(std::string(ProjectTrust::ownChoicesKey)));
    EXPECT_TRUE(trust().untrustedSettings(file(), on).empty());
    EXPECT_EQ(trust().untrustedSettings(file(), letting).size(), on == letting ? 0u : 1u);
  }
}

}  // namespace
}  // namespace quarnel
