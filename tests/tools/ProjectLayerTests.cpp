#include "tools/ProjectLayer.hpp"

#include "common/WalledFolders.hpp"
#include "support/Files.hpp"
#include "tools/NoChildLeft.hpp"
#include "tools/Runner.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Trusted = WriteWall::Trusted;

// The forms of sandbox here that give a widened run its layer.
std::vector<ReadOnlyView::Form> layeredForms() {
  std::vector<ReadOnlyView::Form> forms;
  for (const auto form : test::viewForms())
    if (ProjectLayer::makes(form)) forms.push_back(form);
  return forms;
}

class ProjectLayerTest : public ::testing::Test {
 protected:
  void TearDown() override { test::expectNoChildLeft(); }

  void write(const std::string& path, const std::string& bytes) const { test::writeFile(folders.project / path, bytes); }
  std::string read(const std::string& path) const { return readFile(folders.project / path).value_or("(missing)"); }

  /// Starts `script` in sh, walled in the project as a widened run, and
  /// lets the test change the project from outside once the run has begun
  /// (it waits for build/go); its error output once it ended.
  std::string duringRun(const std::string& script, const std::function<void()>& outside) {
    Runner::Request request;
    request.executable = "/bin/sh";
    request.arguments = {"-c", "touch build/started; while [ ! -e build/go ]; do sleep 0.01; done; " + script};
    request.workingDirectory = folders.project;
    request.writeWall = WriteWall::around(folders.project, Trusted::yes);
    EXPECT_EQ(request.writeWall->trusted, Trusted::yes);
    Collector output;
    auto run = Runner::start(request, output.handler());
    EXPECT_TRUE(run);
    if (!run) return {};
    while (!fs::exists(folders.project / "build/started")) std::this_thread::sleep_for(10ms);
    outside();
    test::writeFile(folders.project / "build/go", "");
    const auto result = run->finish();
    EXPECT_TRUE(result.succeeded()) << output.text(Runner::Stream::standardError);
    fs::remove(folders.project / "build/go"), fs::remove(folders.project / "build/started");
    lastWall = *request.writeWall;
    return output.text(Runner::Stream::standardError);
  }

  test::WalledFolders folders;
  WriteWall lastWall;
};

// While a widened run goes on, the user and their programs keep working in
// the project: what they make there (a repository with its history, a
// folder's dot-files) and what they change stays, even in a folder the run
// writes too. What the run made that no run keeps is named and never
// reaches the project; a file both changed keeps the user's change, the
// run's copy lying in build/; a file with another name is written in place,
// so both names hold the run's bytes; a deletion reaches only what nobody
// changed meanwhile.
TEST_F(ProjectLayerTest, TheRunsWritesComeBackAndNothingTheUserDidMeanwhileIsLost) {
  QUARNEL_NEEDS_PROGRAMS("git");
  QUARNEL_NEEDS_WRITE_WALL();
  const auto forms = layeredForms();
  if (forms.empty()) QUARNEL_MISSING_TOOL("a system that lets a process mount an overlay in a namespace of its own");
  for (const auto form : forms) {
    SCOPED_TRACE(test::formName(form));
    test::PretendedView view(form);
    fs::remove_all(folders.project);
    fs::create_directories(folders.project / "build");
    for (const auto* path : {"ip/core.v", "docs/guide.md", "sim/old.txt", "sim/both.txt", "sim/theirs.txt"})
      write(path, "before\n");
    write("sim/notes.txt", "line kept before\n");
    fs::create_hard_link(folders.project / "sim/notes.txt", folders.project / "docs/notes-link.txt");
    const auto errors = duringRun(
        "echo run >> sim/both.txt && echo made > sim/out.txt && echo run >> sim/notes.txt && rm sim/old.txt sim/theirs.txt && "
        "mkdir -p sim/gen/.git && echo x > sim/gen/.git/config && echo x > sim/gen/top.v && "
        "echo x > ip/.envrc && echo x > ip/other.quarnel",
        [&] {
          write("ip/.gitignore", "*.log\n");
          write("docs/.directory", "[Desktop Entry]\n");
          write("ip/lib/a.txt", "a\n");
          const auto git = fmt::format("git -C '{}' -c user.name=u -c user.email=u@e", (folders.project / "ip/lib").string());
          ASSERT_EQ(std::system((git + " init -q && " + git + " add a.txt && " + git + " commit -qm one").c_str()), 0);
          write("sim/both.txt", "theirs\n");
          write("sim/theirs.txt", "changed by them\n");
        });
    // The user's work, whole.
    EXPECT_EQ(read("ip/.gitignore"), "*.log\n");
    EXPECT_EQ(read("docs/.directory"), "[Desktop Entry]\n");
    EXPECT_TRUE(fs::exists(folders.project / "ip/lib/.git/HEAD"));
    EXPECT_EQ(std::system(fmt::format("git -C '{}' log -q --oneline >/dev/null 2>&1", (folders.project / "ip/lib").string()).c_str()), 0);
    EXPECT_EQ(read("sim/both.txt"), "theirs\n");
    EXPECT_EQ(read("sim/theirs.txt"), "changed by them\n");
    // The run's, by the rule.
    EXPECT_EQ(read("sim/out.txt"), "made\n");
    EXPECT_EQ(read("sim/gen/top.v"), "x\n");
    EXPECT_EQ(read("sim/notes.txt"), "line kept before\nrun\n");
    EXPECT_EQ(read("docs/notes-link.txt"), "line kept before\nrun\n");
    EXPECT_FALSE(fs::exists(folders.project / "sim/old.txt"));
    EXPECT_TRUE(read("build/run-copies/sim/both.txt").ends_with("run\n"));
    for (const auto* kept : {"sim/gen/.git", "ip/.envrc", "ip/other.quarnel"})
      EXPECT_FALSE(fs::exists(folders.project / kept)) << kept;
    EXPECT_EQ(errors, ProjectLayer::keptBackLine("ip/.envrc") + "\n" + ProjectLayer::keptBackLine("ip/other.quarnel") + "\n" +
                          ProjectLayer::keptBackLine("sim/gen/.git") + "\n" +
                          ProjectLayer::copiedLine("sim/both.txt", "build/run-copies/sim/both.txt") + "\n" +
                          ProjectLayer::copiedLine("sim/theirs.txt", "") + "\n");
    // The answer names the run's own entries and the files both changed, nothing of the user's.
    const auto stopped = lastWall.stoppedIn(errors, folders.project);
    ASSERT_EQ(stopped.size(), 5u);
    EXPECT_EQ(stopped[0], (WriteWall::Stopped{"ip/.envrc", "ip/.envrc", true}));
    EXPECT_EQ(stopped[3], (WriteWall::Stopped{"sim/both.txt", "sim/both.txt", false, true, "build/run-copies/sim/both.txt"}));
    std::string left;
    for (const auto& entry : fs::recursive_directory_iterator(folders.temporary, fs::directory_options::skip_permission_denied))
      left += entry.path().string() + " ";
    EXPECT_EQ(left, "") << "the layer's folders are removed with the run";
  }
}

// What a widened run wrote comes back whole however large, a chunk at a
// time, by a rename and in place alike, and the folders it made keep the
// modes it gave them (one it made read-only still takes its files).
TEST_F(ProjectLayerTest, LargeFilesAndTheModesOfFoldersTheRunMadeComeBack) {
  QUARNEL_NEEDS_WRITE_WALL();
  const auto forms = layeredForms();
  if (forms.empty()) QUARNEL_MISSING_TOOL("a system that lets a process mount an overlay in a namespace of its own");
  // Past several chunks, ending inside one.
  constexpr std::size_t large = (5 << 20) + 12345;
  for (const auto form : forms) {
    SCOPED_TRACE(test::formName(form));
    test::PretendedView view(form);
    fs::remove_all(folders.project);
    fs::create_directories(folders.project / "build");
    write("sim/shared.dat", "before\n");
    fs::create_directories(folders.project / "docs");
    fs::create_hard_link(folders.project / "sim/shared.dat", folders.project / "docs/shared-link.dat");
    (void)duringRun(fmt::format("head -c {0} /dev/urandom > sim/large.bin && head -c {0} /dev/urandom > sim/shared.dat && "
                                "mkdir -m 700 sim/private && echo x > sim/private/a.txt && "
                                "mkdir sim/sealed && echo y > sim/sealed/b.txt && chmod 555 sim/sealed",
                                large),
                    [] {});
    EXPECT_EQ(fs::file_size(folders.project / "sim/large.bin"), large);
    EXPECT_EQ(fs::file_size(folders.project / "sim/shared.dat"), large);
    EXPECT_EQ(read("docs/shared-link.dat"), read("sim/shared.dat")) << "written in place: both names see it";
    EXPECT_EQ(fs::status(folders.project / "sim/private").permissions(), fs::perms::owner_all);
    EXPECT_EQ(read("sim/private/a.txt"), "x\n");
    const auto sealed = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec;
    EXPECT_EQ(fs::status(folders.project / "sim/sealed").permissions(), sealed);
    EXPECT_EQ(read("sim/sealed/b.txt"), "y\n");
    fs::permissions(folders.project / "sim/sealed", fs::perms::owner_all, fs::perm_options::add);
  }
}

// A TMPDIR inside the project can't hold the layer, whose folders may not
// lie in what it lays over, nor the run's own temporary folder: both go to
// the runtime folder, and the run writes through its layer as anywhere.
TEST_F(ProjectLayerTest, ATemporaryFolderInsideTheProjectHoldsNeitherTheLayerNorTheRunsFolder) {
  QUARNEL_NEEDS_WRITE_WALL();
  const auto forms = layeredForms();
  if (forms.empty()) QUARNEL_MISSING_TOOL("a system that lets a process mount an overlay in a namespace of its own");
  const auto runtime = folders.root() / "runtime";
  fs::create_directories(runtime);
  fs::create_directories(folders.project / "tmp");
  const test::ScopedEnvironment environment(
      {{"TMPDIR", (folders.project / "tmp").string()}, {"XDG_RUNTIME_DIR", runtime.string()}});
  const auto layer = ProjectLayer::over(folders.project);
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->staging.parent_path(), fs::canonical(runtime));
  layer->remove();
  for (const auto form : forms) {
    SCOPED_TRACE(test::formName(form));
    test::PretendedView view(form);
    write("sim/old.txt", "before\n");
    const auto errors = duringRun("echo \"$TMPDIR\" > sim/where.txt && echo run > sim/old.txt", [] {});
    EXPECT_EQ(errors, "");
    EXPECT_EQ(read("sim/old.txt"), "run\n");
    EXPECT_TRUE(read("sim/where.txt").starts_with(fs::canonical(runtime).string() + "/")) << read("sim/where.txt");
    EXPECT_TRUE(fs::is_empty(folders.project / "tmp"));
    EXPECT_TRUE(fs::is_empty(runtime)) << "the layer's folders and the run's are removed with it";
  }
}

// A file at the root with another name keeps its bytes whatever a widened
// testbench writes: the root holds what any testbench may write there
// alone, and a file the project holds is none of it.
TEST_F(ProjectLayerTest, AWidenedRunWritesAtTheRootOnlyWhatAnyTestbenchMay) {
  QUARNEL_NEEDS_WRITE_WALL();
  const auto forms = layeredForms();
  if (forms.empty()) QUARNEL_MISSING_TOOL("a system that lets a process mount an overlay in a namespace of its own");
  write("notes.txt", "line kept before\n");
  fs::create_hard_link(folders.project / "notes.txt", folders.outside / "notes.txt");
  write("Makefile", "all:\n");
  write("src/rom.hex", "00\n");
  for (const auto form : forms) {
    SCOPED_TRACE(test::formName(form));
    test::PretendedView view(form);
    auto wall = WriteWall::around(folders.project, Trusted::yes);
    wall.run = WriteWall::Run::testbench;
    const auto refused = wall.prepareOutputs({"notes.txt", "wave.vcd", "Makefile", "src/rom.hex", "src/out.vcd"});
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, (std::vector<WriteWall::RefusedOutput>{{"notes.txt", WriteWall::RefusedOutput::Reason::heldByProject},
                                                               {"Makefile", WriteWall::RefusedOutput::Reason::instructions}}));
    EXPECT_EQ(read("notes.txt"), "line kept before\n");
    EXPECT_EQ(wall.files, std::vector<fs::path>{folders.project / "wave.vcd"});
    Runner::Request request{.executable = "/bin/sh",
                            .arguments = {"-c", "echo new >> notes.txt; echo x >> Makefile; echo 1 >> wave.vcd; echo 11 > src/rom.hex"},
                            .workingDirectory = folders.project,
                            .writeWall = wall};
    Collector output;
    ASSERT_TRUE(Runner::run(request, output.handler()));
    EXPECT_EQ(read("notes.txt"), "line kept before\n");
    EXPECT_EQ(readFile(folders.outside / "notes.txt").value_or(""), "line kept before\n");
    EXPECT_EQ(read("Makefile"), "all:\n");
    EXPECT_EQ(read("wave.vcd"), "1\n");
    EXPECT_EQ(read("src/rom.hex"), "11\n") << "a trusted testbench may rewrite a file in the project's folders";
    write("src/rom.hex", "00\n");
    fs::remove(folders.project / "wave.vcd");
  }
}

// An untrusted testbench never makes a file that the design reads, missing
// or there.
TEST_F(ProjectLayerTest, AnUntrustedTestbenchMakesNoFileTheDesignReads) {
  auto wall = WriteWall::around(folders.project, Trusted::no);
  wall.run = WriteWall::Run::testbench;
  fs::create_directories(folders.project / "src");
  const WriteWall::KeptFiles kept{.read = {folders.project / "src/rom.hex", folders.project / "src/rom.mem"}};
  write("src/rom.mem", "00\n");
  const auto refused = wall.prepareOutputs({"src/rom.hex", "src/rom.mem", "src/dump.hex"}, kept);
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, (std::vector<WriteWall::RefusedOutput>{{"src/rom.hex", WriteWall::RefusedOutput::Reason::readByProject},
                                                             {"src/rom.mem", WriteWall::RefusedOutput::Reason::readByProject}}));
  EXPECT_FALSE(fs::exists(folders.project / "src/rom.hex"));
  EXPECT_EQ(wall.files, std::vector<fs::path>{folders.project / "src/dump.hex"});
}

// Without namespaces no layer can be made: a run the project's trust would
// widen writes only its outputs, and its refusal and log line say why.
TEST_F(ProjectLayerTest, WithoutNamespacesTheWidenedWallIsNotUsedAndTheRefusalSaysWhy) {
  QUARNEL_NEEDS_WRITE_WALL();
  test::PretendedView view(ReadOnlyView::Form::none);
  write("src/top.v", "module top; endmodule\n");
  auto wall = WriteWall::around(folders.project, Trusted::yes);
  EXPECT_EQ(wall.trusted, Trusted::no);
  EXPECT_TRUE(wall.unlayered);
  EXPECT_NE(wall.logLine().find(WriteWall::unlayeredNote), std::string::npos) << wall.logLine();
  Runner::Request request{.executable = "/bin/sh",
                          .arguments = {"-c", "echo x >> src/top.v"},
                          .workingDirectory = folders.project,
                          .writeWall = wall};
  Collector output;
  const auto result = Runner::run(request, output.handler());
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->succeeded());
  EXPECT_EQ(read("src/top.v"), "module top; endmodule\n");
  EXPECT_EQ(wall.stoppedIn(output.text(Runner::Stream::standardError), folders.project).size(), 1u);
  EXPECT_NE(WriteWall::whereRunsWrite(wall.trusted, WriteWall::Run::tools, wall.unlayered).find(WriteWall::unlayeredNote),
            std::string::npos);
  EXPECT_NE(WriteWall::note(Trusted::yes, Trusted::yes).find(WriteWall::unlayeredNote), std::string::npos);
}

// Every text says the widened rule in the same words.
TEST(ProjectLayerWords, EveryTextSaysTheWidenedRuleAlike) {
  if (!ProjectLayer::available()) QUARNEL_MISSING_TOOL("a system that lets a process mount an overlay in a namespace of its own");
  const std::string rule(WriteWall::widenedRule);
  EXPECT_NE(WriteWall::whereRunsWrite(Trusted::yes).find(rule), std::string::npos);
  EXPECT_NE(WriteWall::note(Trusted::yes, Trusted::yes).find(rule), std::string::npos);
  EXPECT_NE(WriteWall::note(Trusted::no, Trusted::yes).find(rule), std::string::npos);
}

// The case of the next test, in a process of its own whose layers were
// never rehearsed: one that fails (its temporary folder missing, as a full
// disk or a transient refusal would fail it) is tried again once due, never
// at once, and a layer once made holds.
TEST(ProjectLayerRehearsal, DISABLED_AFailedRehearsalIsTriedAgainOnceDue) {
  const auto form = ReadOnlyView::form();
  const auto now = ReadOnlyView::Probe::Clock::now();
  const auto spacing = ReadOnlyView::Probe::spacing;
  const char* temporary = std::getenv("TMPDIR");
  const std::string kept = temporary ? temporary : "";
  ::setenv("TMPDIR", "/nonexistent-quarnel-temporary", 1);
  EXPECT_FALSE(ProjectLayer::makes(form, now));
  if (temporary) ::setenv("TMPDIR", kept.c_str(), 1);
  else ::unsetenv("TMPDIR");
  EXPECT_FALSE(ProjectLayer::makes(form, now + spacing / 2)) << "tried again before it was due";
  EXPECT_TRUE(ProjectLayer::makes(form, now + spacing));
  ::setenv("TMPDIR", "/nonexistent-quarnel-temporary", 1);
  EXPECT_TRUE(ProjectLayer::makes(form, now + 10 * spacing)) << "a layer once made holds";
}

TEST(ProjectLayerRehearsal, AFailedRehearsalIsTriedAgainOnceDue) {
  if (layeredForms().empty())
    QUARNEL_MISSING_TOOL("a system that lets a process mount an overlay in a namespace of its own");
  const auto run = test::runShell(fmt::format("'{}' --gtest_also_run_disabled_tests "
                                              "--gtest_filter=ProjectLayerRehearsal.DISABLED_AFailedRehearsalIsTriedAgainOnceDue",
                                              fs::read_symlink("/proc/self/exe").string()));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace quarnel
