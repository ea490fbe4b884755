#include "tools/ProjectLayer.hpp"

#include "common/WalledFolders.hpp"
#include "support/Files.hpp"
#include "tools/NoChildLeft.hpp"
#include "tools/Runner.hpp"
#include "tools/RunLeftovers.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stop_token>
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
  void TearDown() override {
    ProjectLayer::settle();
    test::expectNoChildLeft();
  }

  void write(const std::string& path, const std::string& bytes) const { test::writeFile(folders.project / path, bytes); }
  std::string read(const std::string& path) const { return readFile(folders.project / path).value_or("(missing)"); }
  /// The folders of the runs' copies, by the project's path ("build/run-copies/<run>").
  std::vector<std::string> runCopies() const {
    std::vector<std::string> runs;
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator(folders.project / ProjectLayer::copiesFolder, missing))
      runs.push_back((fs::path(ProjectLayer::copiesFolder) / entry.path().filename()).string());
    std::ranges::sort(runs);
    return runs;
  }
  std::string onlyRunCopies() const {
    const auto runs = runCopies();
    EXPECT_EQ(runs.size(), 1u);
    return runs.empty() ? std::string("(none)") : runs.front();
  }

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

  /// A widened run of `script` in sh, in the project.
  Runner::Request widenedRun(std::string script) const {
    return {.executable = "/bin/sh",
            .arguments = {"-c", std::move(script)},
            .workingDirectory = folders.project,
            .writeWall = WriteWall::around(folders.project, Trusted::yes)};
  }

  /// `body` in each form that gives a layer, in a project made anew.
  void inEachForm(const std::function<void(ReadOnlyView::Form)>& body) {
    for (const auto form : layeredForms()) {
      SCOPED_TRACE(test::formName(form));
      test::PretendedView view(form);
      fs::remove_all(folders.project);
      fs::create_directories(folders.project / "build");
      body(form);
    }
  }

  test::WalledFolders folders;
  WriteWall lastWall;
};

// Ends the test where this system gives no widened run its layer.
#define QUARNEL_NEEDS_LAYER()                                                                              \
  do {                                                                                                    \
    QUARNEL_NEEDS_WRITE_WALL();                                                                           \
    if (layeredForms().empty())                                                                           \
      QUARNEL_MISSING_TOOL("a system that lets a process mount an overlay in a namespace of its own");    \
  } while (false)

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
  QUARNEL_NEEDS_LAYER();
  inEachForm([&](ReadOnlyView::Form) {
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
    const auto copy = onlyRunCopies() + "/sim/both.txt";
    EXPECT_TRUE(read(copy).ends_with("run\n"));
    for (const auto* kept : {"sim/gen/.git", "ip/.envrc", "ip/other.quarnel"})
      EXPECT_FALSE(fs::exists(folders.project / kept)) << kept;
    EXPECT_EQ(errors, ProjectLayer::keptBackLine("ip/.envrc") + "\n" + ProjectLayer::keptBackLine("ip/other.quarnel") + "\n" +
                          ProjectLayer::keptBackLine("sim/gen/.git") + "\n" + ProjectLayer::copiedLine("sim/both.txt", {copy}) +
                          "\n" + ProjectLayer::copiedLine("sim/theirs.txt", {}) + "\n");
    // The answer names the run's own entries and the files both changed, nothing of the user's.
    const auto stopped = lastWall.stoppedIn(errors, folders.project);
    ASSERT_EQ(stopped.size(), 5u);
    EXPECT_EQ(stopped[0], (WriteWall::Stopped{"ip/.envrc", "ip/.envrc", true}));
    EXPECT_EQ(stopped[3], (WriteWall::Stopped{"sim/both.txt", "sim/both.txt", false, true, copy}));
    ProjectLayer::settle();
    std::string left;
    for (const auto& entry : fs::recursive_directory_iterator(folders.temporary, fs::directory_options::skip_permission_denied))
      left += entry.path().string() + " ";
    EXPECT_EQ(left, "") << "the layer's folders are removed with the run";
  });
}

// What a widened run wrote comes back whole however large, a chunk at a
// time, by a rename and in place alike, and the folders it made keep the
// modes it gave them (one it made read-only still takes its files).
TEST_F(ProjectLayerTest, LargeFilesAndTheModesOfFoldersTheRunMadeComeBack) {
  QUARNEL_NEEDS_LAYER();
  // Past several chunks, ending inside one.
  constexpr std::size_t large = (5 << 20) + 12345;
  inEachForm([&](ReadOnlyView::Form) {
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
  });
}

// A file comes back as the run left it: a sparse one sparse, its mode,
// group and extended attributes (those it had and those the run gave it),
// and a file the run only appended to keeps its group and mode.
TEST_F(ProjectLayerTest, AFileComesBackWithItsHolesModeGroupAndAttributes) {
  QUARNEL_NEEDS_PROGRAMS("python3");
  QUARNEL_NEEDS_LAYER();
  inEachForm([&](ReadOnlyView::Form form) {
    write("sim/log.txt", "before\n");
    fs::permissions(folders.project / "sim/log.txt", fs::perms(0664));
    // A group other than the one a new file gets, where the run sees one (a
    // user namespace maps the user's own alone).
    const gid_t group = ::geteuid() == 0 && form == ReadOnlyView::Form::mountNamespace ? 100 : ::getegid();
    ASSERT_EQ(::chown((folders.project / "sim/log.txt").c_str(), uid_t(-1), group), 0);
    ASSERT_EQ(::setxattr((folders.project / "sim/log.txt").c_str(), "user.origin", "kept", 4, 0), 0);
    const auto errors = duringRun(
        "echo run >> sim/log.txt && truncate -s 1G sim/sparse.bin && printf x | dd of=sim/sparse.bin bs=1 seek=536870912 "
        "conv=notrunc 2>/dev/null && echo made > sim/made.txt && chmod 664 sim/made.txt && "
        "python3 -c \"import os; os.setxattr('sim/made.txt', 'user.note', b'run')\"",
        [] {});
    EXPECT_EQ(errors, "");
    struct stat log {}, sparse {}, made {};
    ASSERT_EQ(::stat((folders.project / "sim/log.txt").c_str(), &log), 0);
    EXPECT_EQ(read("sim/log.txt"), "before\nrun\n");
    EXPECT_EQ(log.st_mode & 07777, 0664u);
    EXPECT_EQ(log.st_gid, group);
    char value[16] = {};
    EXPECT_EQ(::getxattr((folders.project / "sim/log.txt").c_str(), "user.origin", value, sizeof value), 4);
    EXPECT_EQ(std::string(value), "kept");
    ASSERT_EQ(::stat((folders.project / "sim/sparse.bin").c_str(), &sparse), 0);
    EXPECT_EQ(sparse.st_size, std::int64_t(1) << 30);
    EXPECT_LT(sparse.st_blocks * 512, 1 << 20) << "a sparse file stays sparse";
    ASSERT_EQ(::stat((folders.project / "sim/made.txt").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0664u);
    std::fill(std::begin(value), std::end(value), 0);
    EXPECT_EQ(::getxattr((folders.project / "sim/made.txt").c_str(), "user.note", value, sizeof value), 3);
    EXPECT_EQ(std::string(value), "run");
  });
}

// What a run does to folders comes back as on a plain disk: a folder it
// deleted and made again loses what it held at every depth, a folder it
// replaced by a file (and a file by a folder) is replaced, unless
// something beneath it changed meanwhile, a file 70 folders deep comes
// back; a link it made that leads outside the project, and a FIFO, are
// kept out and named.
TEST_F(ProjectLayerTest, FoldersComeBackAsThePlainDiskWouldHoldThem) {
  QUARNEL_NEEDS_LAYER();
  std::string deep;
  for (int i = 0; i < 70; ++i) deep += "d/";
  inEachForm([&](ReadOnlyView::Form) {
    for (const auto* path : {"src/gen/top.txt", "src/gen/sub/old.txt", "src/gen/sub/.keep", "docs/old/a.txt", "docs/kept/a.txt",
                             "sim/f.txt", "sim/inside.txt"})
      write(path, "before\n");
    const auto errors = duringRun(
        "rm -rf src/gen && mkdir -p src/gen/sub && echo new > src/gen/sub/new.txt && "
        "rm -rf docs/old && echo file > docs/old && rm -rf docs/kept && echo file > docs/kept && "
        "rm sim/f.txt && mkdir sim/f.txt && echo in > sim/f.txt/x && "
        "ln -s " + (folders.outside / "secret.v").string() + " sim/leak.v && ln -s ../sim/inside.txt sim/inside.lnk && "
        "mkfifo sim/pipe && mkdir -p sim/" + deep + " && echo deep > sim/" + deep + "f.txt",
        [&] { write("docs/kept/theirs.txt", "the user's\n"); });
    EXPECT_FALSE(fs::exists(folders.project / "src/gen/top.txt"));
    EXPECT_FALSE(fs::exists(folders.project / "src/gen/sub/old.txt"));
    EXPECT_EQ(read("src/gen/sub/new.txt"), "new\n");
    EXPECT_EQ(read("src/gen/sub/.keep"), "before\n") << "a guarded entry the run deleted stays";
    EXPECT_EQ(read("docs/old"), "file\n");
    EXPECT_EQ(read("docs/kept/theirs.txt"), "the user's\n") << "a folder that changed meanwhile stays";
    EXPECT_EQ(read("sim/f.txt/x"), "in\n");
    EXPECT_EQ(fs::read_symlink(folders.project / "sim/inside.lnk"), "../sim/inside.txt");
    EXPECT_FALSE(fs::exists(fs::symlink_status(folders.project / "sim/leak.v")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folders.project / "sim/pipe")));
    EXPECT_EQ(read("sim/" + deep + "f.txt"), "deep\n");
    const auto copy = onlyRunCopies() + "/docs/kept";
    EXPECT_EQ(read(copy), "file\n");
    EXPECT_EQ(errors, ProjectLayer::keptBackLine("sim/leak.v", ProjectLayer::Kept::Why::linkOut) + "\n" +
                          ProjectLayer::keptBackLine("sim/pipe", ProjectLayer::Kept::Why::special) + "\n" +
                          ProjectLayer::copiedLine("docs/kept", {copy}) + "\n");
  });
}

// Every name a run may write of a file with several sees every write the
// run made through any of them; a name it may not (at the root) keeps its
// bytes. Where the layer kept the writes through two names apart (no
// index without root), every name holds the last and the answer says so.
TEST_F(ProjectLayerTest, EveryNameOfAFileSeesTheRunsWritesButOneAtTheRoot) {
  QUARNEL_NEEDS_LAYER();
  inEachForm([&](ReadOnlyView::Form form) {
    write("sim/a.txt", "before\n");
    fs::create_directories(folders.project / "docs");
    fs::create_hard_link(folders.project / "sim/a.txt", folders.project / "docs/a.txt");
    write("Makefile", "all:\n");
    fs::create_hard_link(folders.project / "Makefile", folders.project / "docs/Makefile.txt");
    const auto errors = duringRun("echo one >> sim/a.txt && sleep 0.02 && echo two >> docs/a.txt && echo x >> docs/Makefile.txt",
                                  [] {});
    EXPECT_EQ(read("Makefile"), "all:\n");
    EXPECT_EQ(read("docs/Makefile.txt"), "all:\nx\n");
    EXPECT_FALSE(fs::equivalent(folders.project / "Makefile", folders.project / "docs/Makefile.txt"));
    EXPECT_TRUE(fs::equivalent(folders.project / "sim/a.txt", folders.project / "docs/a.txt"));
    // As root the overlay's index keeps one file for both names.
    if (form == ReadOnlyView::Form::mountNamespace && ::geteuid() == 0) {
      EXPECT_EQ(read("sim/a.txt"), "before\none\ntwo\n");
      EXPECT_EQ(errors, "");
    } else {
      EXPECT_EQ(read("sim/a.txt"), "before\ntwo\n");
      const auto copy = onlyRunCopies() + "/sim/a.txt";
      EXPECT_EQ(read(copy), "before\none\n");
      EXPECT_EQ(errors, ProjectLayer::copiedLine("sim/a.txt", {copy, {}, "docs/a.txt"}) + "\n");
    }
  });
}

// A run stopped midway (cancelled, or past its time limit) brings nothing
// outside the build folder back: the project keeps the file the run was
// rewriting, and the run's files are kept apart, which its output says.
TEST_F(ProjectLayerTest, AStoppedRunBringsNothingBack) {
  QUARNEL_NEEDS_LAYER();
  for (const auto form : layeredForms())
    for (const bool timedOut : {false, true}) {
      SCOPED_TRACE(fmt::format("{}, {}", test::formName(form), timedOut ? "a time limit" : "a cancel"));
      test::PretendedView view(form);
      fs::remove_all(folders.project);
      fs::create_directories(folders.project / "build");
      write("gen/table.v", "the user's table\n");
      auto request = widenedRun("exec 3> gen/table.v; i=0; while [ $i -lt 400 ]; do echo line $i >&3; "
                                                  "echo $i > build/lines; i=$((i+1)); sleep 0.01; done");
      if (timedOut) request.timeout = 500ms;
      Collector output;
      std::stop_source stop;
      std::jthread canceller([&] {
        while (!fs::exists(folders.project / "build/lines")) std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(200ms);
        if (!timedOut) stop.request_stop();
      });
      const auto result = Runner::run(request, output.handler(), stop.get_token());
      ASSERT_TRUE(result);
      EXPECT_EQ(timedOut ? result->timedOut : result->wasCancelled, true);
      EXPECT_EQ(read("gen/table.v"), "the user's table\n");
      const auto kept = onlyRunCopies();
      EXPECT_TRUE(read(kept + "/gen/table.v").starts_with("line 0\n"));
      const auto errors = output.text(Runner::Stream::standardError);
      EXPECT_NE(errors.find(ProjectLayer::heldApartLine({std::string(ProjectLayer::stoppedReason), kept})), std::string::npos)
          << errors;
      const auto stopped = request.writeWall->stoppedIn(errors, folders.project);
      ASSERT_EQ(stopped.size(), 1u);
      EXPECT_TRUE(stopped[0].heldApart);
      EXPECT_EQ(stopped[0].copy, kept);
    }
}

// A full disk met while the run's files are written beside their places
// leaves every file of the project as it was, both names of a file among
// them, and the answer says the disk is full. The case of the next test,
// with the project on a small file system of its own.
TEST_F(ProjectLayerTest, DISABLED_AFullDiskLeavesTheProjectAsItWas) {
  const char* disk = std::getenv("QUARNEL_SMALL_DISK");
  ASSERT_NE(disk, nullptr);
  ASSERT_EQ(::mount("tmpfs", disk, "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
  const fs::path project = fs::path(disk) / "project";
  fs::create_directories(project / "build");
  const std::string before(300 << 10, 'u');
  test::writeFile(project / "docs/a.txt", before);
  fs::create_directories(project / "sim");
  fs::create_hard_link(project / "docs/a.txt", project / "sim/a.txt");
  for (const auto form : layeredForms()) {
    SCOPED_TRACE(test::formName(form));
    test::PretendedView view(form);
    Runner::Request request{.executable = "/bin/sh",
                            .arguments = {"-c", "head -c 600000 /dev/zero > sim/big.bin && head -c 400000 /dev/zero >> docs/a.txt"},
                            .workingDirectory = project,
                            .writeWall = WriteWall::around(project, Trusted::yes)};
    Collector output;
    ASSERT_TRUE(Runner::run(request, output.handler()));
    EXPECT_EQ(readFile(project / "docs/a.txt").value_or(""), before);
    EXPECT_TRUE(fs::equivalent(project / "docs/a.txt", project / "sim/a.txt"));
    EXPECT_FALSE(fs::exists(project / "sim/big.bin"));
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(project))
      if (entry.is_regular_file() && !entry.path().filename().string().starts_with(".quarnel"))
        left.push_back(fs::relative(entry.path(), project).string());
    std::ranges::sort(left);
    EXPECT_EQ(left, (std::vector<std::string>{"docs/a.txt", "sim/a.txt"})) << "no temporary, no copy left";
    const auto stopped = request.writeWall->stoppedIn(output.text(Runner::Stream::standardError), project);
    ASSERT_EQ(stopped.size(), 1u) << output.text(Runner::Stream::standardError);
    EXPECT_TRUE(stopped[0].heldApart);
    EXPECT_TRUE(stopped[0].reason.starts_with("the project's disk is full")) << stopped[0].reason;
  }
}

TEST_F(ProjectLayerTest, AFullDiskLeavesTheProjectAsItWas) {
  QUARNEL_NEEDS_WRITE_WALL();
  QUARNEL_NEEDS_PROGRAMS("unshare");
  if (layeredForms().empty()) QUARNEL_MISSING_TOOL("a system that lets a process mount an overlay in a namespace of its own");
  // A file system of 1 MiB, mounted where only this case sees it: as an
  // ordinary user in a user namespace of its own, mapped to itself.
  const auto disk = folders.root() / "disk";
  fs::create_directories(disk);
  const std::string prefix = ::geteuid() == 0 ? "unshare --mount --propagation private"
                                              : "unshare --map-current-user --keep-caps --mount --propagation private";
  const auto run = test::runShell(fmt::format(
      "QUARNEL_SMALL_DISK='{}' {} '{}' --gtest_also_run_disabled_tests "
      "--gtest_filter=ProjectLayerTest.DISABLED_AFullDiskLeavesTheProjectAsItWas 2>&1",
      disk.string(), prefix, fs::read_symlink("/proc/self/exe").string()));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

// A permission met on the way (the user made a folder read-only during the
// run) leaves every file of the project as it was, the ones put in place
// before it taken back, and says so; root writes there all the same.
TEST_F(ProjectLayerTest, APermissionMetOnTheWayLeavesTheProjectAsItWas) {
  QUARNEL_NEEDS_LAYER();
  inEachForm([&](ReadOnlyView::Form) {
    write("sim/a.txt", "before\n");
    write("docs/guide.md", "before\n");
    const auto errors = duringRun("echo new > docs/new.txt && echo run > sim/a.txt",
                                  [&] { fs::permissions(folders.project / "sim", fs::perms(0555)); });
    fs::permissions(folders.project / "sim", fs::perms(0755));
    if (::geteuid() == 0) {
      EXPECT_EQ(read("docs/new.txt"), "new\n");
      EXPECT_EQ(read("sim/a.txt"), "run\n");
      EXPECT_EQ(errors, "");
      return;
    }
    EXPECT_EQ(read("sim/a.txt"), "before\n");
    EXPECT_FALSE(fs::exists(folders.project / "docs/new.txt"));
    const auto kept = onlyRunCopies();
    EXPECT_EQ(read(kept + "/docs/new.txt"), "new\n");
    EXPECT_EQ(errors, ProjectLayer::heldApartLine({"Quarnel may not write there (writing \u201Csim/a.txt\u201D)", kept}) + "\n");
  });
}

// What the user changes while the run's files are brought back is kept:
// each entry is judged again at the moment it is put in place, and the
// run's copy of one that changed goes aside.
TEST_F(ProjectLayerTest, AChangeMadeWhileTheFilesComeBackIsKept) {
  QUARNEL_NEEDS_LAYER();
  inEachForm([&](ReadOnlyView::Form) {
    write("sim/out.txt", "before\n");
    write("sim/saved.txt", "before\n");
    ProjectLayer::whileStaged([&] {
      std::ofstream(folders.project / "sim/out.txt", std::ios::app) << "the user's\n";
      write("sim/saved.txt", "saved by rename\n");
    });
    const auto errors = duringRun("echo run > sim/out.txt && echo run > sim/saved.txt && echo run > sim/other.txt", [] {});
    ProjectLayer::whileStaged({});
    EXPECT_EQ(read("sim/out.txt"), "before\nthe user's\n");
    EXPECT_EQ(read("sim/saved.txt"), "saved by rename\n");
    EXPECT_EQ(read("sim/other.txt"), "run\n");
    const auto copies = onlyRunCopies();
    EXPECT_EQ(read(copies + "/sim/out.txt"), "run\n");
    EXPECT_EQ(errors, ProjectLayer::copiedLine("sim/out.txt", {copies + "/sim/out.txt"}) + "\n" +
                          ProjectLayer::copiedLine("sim/saved.txt", {copies + "/sim/saved.txt"}) + "\n");
  });
}

// Runs at once (a sweep's placements) keep their copies apart: the first
// brings its file back, the second's copy lies in its own folder, and its
// answer names the run whose file the project holds.
TEST_F(ProjectLayerTest, RunsAtOnceKeepTheirCopiesApart) {
  QUARNEL_NEEDS_LAYER();
  inEachForm([&](ReadOnlyView::Form) {
    write("docs/report.txt", "before\n");
    std::vector<Collector> outputs(2);
    std::vector<Runner::Process> runs;
    for (int seed = 1; seed <= 2; ++seed) {
      auto request = widenedRun(fmt::format("touch build/started{0}; while [ ! -e build/go{0} ]; do sleep 0.01; "
                                                              "done; echo seed {0} > docs/report.txt; [ {0} = 1 ] || sleep 0.3",
                                                              seed));
      auto run = Runner::start(request, outputs[std::size_t(seed - 1)].handler());
      ASSERT_TRUE(run);
      runs.push_back(std::move(*run));
      while (!fs::exists(folders.project / fmt::format("build/started{}", seed))) std::this_thread::sleep_for(10ms);
    }
    // Both wrote before either ended: the first to end brings its file back.
    for (int seed = 1; seed <= 2; ++seed) test::writeFile(folders.project / fmt::format("build/go{}", seed), "");
    std::this_thread::sleep_for(100ms);
    (void)runs[0].finish();
    (void)runs[1].finish();
    EXPECT_EQ(read("docs/report.txt"), "seed 1\n");
    const auto second = outputs[1].text(Runner::Stream::standardError);
    const auto copies = runCopies();
    ASSERT_EQ(copies.size(), 1u) << second;
    EXPECT_EQ(read(copies.front() + "/docs/report.txt"), "seed 2\n");
    const auto stopped = WriteWall::around(folders.project, Trusted::yes).stoppedIn(second, folders.project);
    ASSERT_EQ(stopped.size(), 1u) << second;
    EXPECT_TRUE(stopped[0].changedOutside);
    EXPECT_NE(stopped[0].byRun.find("seed 1"), std::string::npos) << stopped[0].byRun;
    EXPECT_EQ(outputs[0].text(Runner::Stream::standardError), "");
  });
}

// A project moved or renamed while a run goes on gets nothing the run
// wrote in its folders, which are kept apart in its build folder, and the
// run's output says so.
TEST_F(ProjectLayerTest, AProjectMovedDuringTheRunKeepsTheRunsFilesApart) {
  QUARNEL_NEEDS_LAYER();
  const auto moved = folders.root() / "moved";
  inEachForm([&](ReadOnlyView::Form) {
    write("sim/out.txt", "before\n");
    auto request = widenedRun("touch build/started; while [ ! -e build/go ]; do sleep 0.01; done; "
                                                "echo run > sim/out.txt");
    Collector output;
    auto run = Runner::start(request, output.handler());
    ASSERT_TRUE(run);
    while (!fs::exists(folders.project / "build/started")) std::this_thread::sleep_for(10ms);
    fs::rename(folders.project, moved);
    test::writeFile(moved / "build/go", "");
    (void)run->finish();
    EXPECT_EQ(readFile(moved / "sim/out.txt").value_or(""), "before\n");
    const auto kept = fs::path(ProjectLayer::copiesFolder) / (*fs::directory_iterator(moved / ProjectLayer::copiesFolder)).path().filename();
    EXPECT_EQ(readFile(moved / kept / "sim/out.txt").value_or(""), "run\n");
    const auto errors = output.text(Runner::Stream::standardError);
    EXPECT_EQ(errors, ProjectLayer::heldApartLine({std::string(ProjectLayer::movedReason), kept.string()}) + "\n");
    fs::rename(moved, folders.project);
  });
}

// A window killed while a widened run goes on brings nothing of it into
// the project; the next start finds the run's folders, keeps what the run
// wrote in the project's build folder, says so once, and leaves nothing
// in the temporary folder. The killed window of the next test.
TEST_F(ProjectLayerTest, DISABLED_AWindowKilledDuringARun) {
  const char* project = std::getenv("QUARNEL_KILLED_PROJECT");
  const char* form = std::getenv("QUARNEL_KILLED_FORM");
  const char* temporary = std::getenv("QUARNEL_KILLED_TEMPORARY");
  ASSERT_TRUE(project && form && temporary);
  const test::ScopedEnvironment environment(std::map<std::string, std::string>{{"TMPDIR", temporary}});
  test::PretendedView view(std::string_view(form) == "user" ? ReadOnlyView::Form::userNamespace
                                                            : ReadOnlyView::Form::mountNamespace);
  Runner::Request request{.executable = "/bin/sh",
                          .arguments = {"-c", "echo run > sim/out.txt && touch build/written && sleep 30"},
                          .workingDirectory = project,
                          .writeWall = WriteWall::around(project, Trusted::yes)};
  (void)Runner::run(request, nullptr);
}

TEST_F(ProjectLayerTest, AWindowKilledDuringARunLeavesItsFilesApartAndNothingInTheTemporaryFolder) {
  QUARNEL_NEEDS_LAYER();
  // The killed test program's own folders, which a window has none of, lie apart.
  const auto harness = folders.root() / "harness";
  fs::create_directories(harness);
  for (const auto form : layeredForms()) {
    SCOPED_TRACE(test::formName(form));
    fs::remove_all(folders.project);
    fs::create_directories(folders.project / "build");
    write("sim/out.txt", "before\n");
    const auto killed = test::runShell(fmt::format(
        "TMPDIR='{}' QUARNEL_KILLED_TEMPORARY='{}' QUARNEL_KILLED_FORM={} QUARNEL_KILLED_PROJECT='{}' '{}' "
        "--gtest_also_run_disabled_tests "
        "--gtest_filter=ProjectLayerTest.DISABLED_AWindowKilledDuringARun >/dev/null 2>&1 & window=$!; "
        "while [ ! -e '{}' ]; do sleep 0.02; done; kill -9 $window; wait $window; exit 0",
        harness.string(), folders.temporary.string(), form == ReadOnlyView::Form::userNamespace ? "user" : "mount",
        folders.project.string(),
        fs::read_symlink("/proc/self/exe").string(), (folders.project / "build/written").string()));
    ASSERT_EQ(killed.status, 0) << killed.output;
    EXPECT_EQ(read("sim/out.txt"), "before\n");
    // The run's processes end with the window's; its folders stay until a start.
    for (int i = 0; i < 200 && !test::processesRunning({"sleep", "30"}).empty(); ++i) std::this_thread::sleep_for(20ms);
    ProjectLayer::settle();
    EXPECT_FALSE(fs::is_empty(folders.temporary));
    const auto kept = RunLeftovers::sweep({folders.temporary});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read(kept[0].folder + "/sim/out.txt"), "run\n");
    EXPECT_TRUE(fs::is_empty(folders.temporary)) << "nothing accumulates";
    // Said once in the window, and in project_info while this start lasts.
    EXPECT_EQ(RunLeftovers::takeNew(folders.project), kept);
    EXPECT_TRUE(RunLeftovers::takeNew(folders.project).empty());
    EXPECT_EQ(RunLeftovers::keptFor(folders.project).back(), kept.front());
    EXPECT_TRUE(RunLeftovers::sweep({folders.temporary}).empty());
  }
}

// A sweep takes a run's folder for a gone process's only where it can look
// the process up: one of a live process stays, one whose number now names a
// later process goes, and one made in another pid namespace (a container
// sharing the temporary folder, its /proc its own) stays whatever its
// numbers are here. A child forked from this process names its own start.
TEST(RunLeftovers, ASweepRemovesOnlyTheFoldersOfProcessesItFindsGone) {
  test::TempFolder temporary;
  const auto ours = RunLeftovers::folderPrefix("run");
  // "quarnel-run-<namespace>-<process>-<start>-"
  std::vector<std::string> parts;
  for (std::size_t at = 0, dash; (dash = ours.find('-', at)) != std::string::npos; at = dash + 1)
    parts.push_back(ours.substr(at, dash - at));
  ASSERT_EQ(parts.size(), 5u) << ours;
  const auto named = [&](std::uint64_t space, const std::string& process, std::uint64_t start) {
    return fmt::format("quarnel-run-{}-{}-{}-AbC123", space, process, start);
  };
  const auto space = std::stoull(parts[2]);
  const auto start = std::stoull(parts[4]);
  const auto live = ours + "AbC123";
  const auto later = named(space, parts[3], start + 1);
  const auto elsewhere = named(space + 1, "1", 0);
  for (const auto& name : {live, later, elsewhere}) fs::create_directories(temporary.path() / name / "inside");
  EXPECT_TRUE(RunLeftovers::sweep({temporary.path()}).empty()) << "a run folder keeps nothing";
  EXPECT_TRUE(fs::exists(temporary.path() / live));
  EXPECT_FALSE(fs::exists(temporary.path() / later));
  EXPECT_TRUE(fs::exists(temporary.path() / elsewhere));

  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const auto prefix = RunLeftovers::folderPrefix("run");
    [[maybe_unused]] auto written = ::write(pipe[1], prefix.data(), prefix.size());
    ::_exit(0);
  }
  ::close(pipe[1]);
  char text[256] = {};
  const auto read = ::read(pipe[0], text, sizeof text - 1);
  ::close(pipe[0]);
  ::waitpid(child, nullptr, 0);
  ASSERT_GT(read, 0);
  EXPECT_NE(std::string(text), ours);
  EXPECT_TRUE(std::string(text).starts_with(fmt::format("quarnel-run-{}-{}-", space, child))) << text;
}

// A TMPDIR inside the project can't hold the layer, whose folders may not
// lie in what it lays over, nor the run's own temporary folder: both go to
// the runtime folder, and the run writes through its layer as anywhere.
TEST_F(ProjectLayerTest, ATemporaryFolderInsideTheProjectHoldsNeitherTheLayerNorTheRunsFolder) {
  QUARNEL_NEEDS_LAYER();
  const auto runtime = folders.root() / "runtime";
  fs::create_directories(runtime);
  fs::create_directories(folders.project / "tmp");
  const test::ScopedEnvironment environment(
      {{"TMPDIR", (folders.project / "tmp").string()}, {"XDG_RUNTIME_DIR", runtime.string()}});
  const auto layer = ProjectLayer::over(folders.project);
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->staging.parent_path(), fs::canonical(runtime));
  layer->remove();
  for (const auto form : layeredForms()) {
    SCOPED_TRACE(test::formName(form));
    test::PretendedView view(form);
    write("sim/old.txt", "before\n");
    const auto errors = duringRun("echo \"$TMPDIR\" > sim/where.txt && echo run > sim/old.txt", [] {});
    EXPECT_EQ(errors, "");
    EXPECT_EQ(read("sim/old.txt"), "run\n");
    EXPECT_TRUE(read("sim/where.txt").starts_with(fs::canonical(runtime).string() + "/")) << read("sim/where.txt");
    EXPECT_TRUE(fs::is_empty(folders.project / "tmp"));
    ProjectLayer::settle();
    EXPECT_TRUE(fs::is_empty(runtime)) << "the layer's folders and the run's are removed with it";
  }
}

// A file at the root with another name keeps its bytes whatever a widened
// testbench writes: the root holds what any testbench may write there
// alone, and a file the project holds is none of it.
TEST_F(ProjectLayerTest, AWidenedRunWritesAtTheRootOnlyWhatAnyTestbenchMay) {
  QUARNEL_NEEDS_LAYER();
  write("notes.txt", "line kept before\n");
  fs::create_hard_link(folders.project / "notes.txt", folders.outside / "notes.txt");
  write("Makefile", "all:\n");
  write("src/rom.hex", "00\n");
  for (const auto form : layeredForms()) {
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
