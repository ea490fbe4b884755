#include "tools/WriteWall.hpp"

#include "common/ScopedEnvironment.hpp"
#include "common/WalledFolders.hpp"
#include "support/Files.hpp"
#include "tools/NoChildLeft.hpp"
#include "tools/Runner.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

using test::PretendedKernel;

class WriteWallTest : public ::testing::Test {
 protected:
  void TearDown() override { test::expectNoChildLeft(); }

  /// `script` run by sh in the project, walled in around it.
  std::pair<Runner::Result, std::string> confined(const std::string& script) {
    Runner::Request request;
    request.executable = "/bin/sh";
    request.arguments = {"-c", script};
    request.workingDirectory = folders.project;
    request.writeWall = WriteWall::around(folders.project);
    Collector output;
    const auto result = Runner::run(request, output.handler());
    EXPECT_TRUE(result) << result.error().message();
    return {result.value_or(Runner::Result{}), output.text(Runner::Stream::standardError)};
  }

  test::WalledFolders folders;
};

// Every write right the running version knows is walled in, and the
// versions before it (Debian 12's kernel has the second) hold the same way.
TEST_F(WriteWallTest, AConfinedShellWritesInsideTheTemporaryFolderAndDevicesAndNowhereElse) {
  QUARNEL_NEEDS_WRITE_WALL();
  for (const std::optional<int> version : {std::optional<int>(), std::optional(1), std::optional(2), std::optional(3)}) {
    SCOPED_TRACE(version ? fmt::format("version {}", *version) : "the kernel's own version");
    PretendedKernel kernel(version);
    fs::remove_all(folders.outside);
    fs::create_directories(folders.outside);
    test::writeFile(folders.outside / "kept", "kept");
    const auto [result, errors] = confined(fmt::format(
        "echo a > inside.txt && echo b > \"$TMPDIR/t\" && echo c > /dev/null && mkdir -p build/sub || exit 3\n"
        "cd '{0}'; echo d > x; mkdir d; ln -s /etc/passwd l; rm -f kept; echo e >> kept; touch t\n"
        "mv '{1}/inside.txt' '{0}/moved'\n",
        folders.outside.string(), folders.project.string()));
    EXPECT_TRUE(std::holds_alternative<Runner::Exited>(result.termination));
    EXPECT_NE(result.termination, (Runner::Termination{Runner::Exited{3}})) << errors;
    EXPECT_EQ(folders.outsideFiles(), std::vector<std::string>{"kept"}) << errors;
    EXPECT_EQ(readFile(folders.outside / "kept").value_or(""), "kept");
    EXPECT_TRUE(fs::exists(folders.project / "inside.txt"));
    EXPECT_TRUE(fs::is_directory(folders.project / "build/sub"));
    EXPECT_TRUE(fs::exists(folders.temporary / "t"));
    EXPECT_NE(errors.find("cannot create x: Permission denied"), std::string::npos) << errors;
    fs::remove(folders.project / "inside.txt");
  }
}

TEST_F(WriteWallTest, ALinkInsideTheProjectLeadsNoWriteOutAndTheRefusalNamesWhereItLed) {
  QUARNEL_NEEDS_WRITE_WALL();
  fs::create_directory_symlink(folders.outside, folders.project / "build");
  const auto [result, errors] = confined("echo x > build/out.txt");
  EXPECT_FALSE(result.succeeded());
  EXPECT_TRUE(folders.outsideFiles().empty());
  const auto wall = WriteWall::around(folders.project);
  EXPECT_EQ(wall.stoppedIn(errors, folders.project),
            (std::vector<WriteWall::Stopped>{{"build/out.txt", (folders.outside / "out.txt").string()}}))
      << errors;
  // A project opened through a link is walled in at its real folder.
  fs::create_directory_symlink(folders.project, folders.outside / "through");
  EXPECT_EQ(WriteWall::around(folders.outside / "through").folders.front(), folders.project);
}

class WriteWallRealTools : public WriteWallTest {};

// yosys writes its netlist through a link out of the project: the write
// stops at the wall, and its refusal reads as the wall's.
TEST_F(WriteWallRealTools, YosysWritingThroughALinkOutOfTheProjectStopsAtTheWall) {
  QUARNEL_NEEDS_PROGRAMS("yosys");
  QUARNEL_NEEDS_WRITE_WALL();
  test::writeFile(folders.project / "top.v", "module top(input a, output b); assign b = a; endmodule\n");
  fs::create_directory_symlink(folders.outside, folders.project / "build");
  Runner::Request request;
  request.executable = *test::programPath("yosys");
  request.arguments = {"-q", "-p", "read_verilog top.v; synth -top top; write_json build/top.json"};
  request.workingDirectory = folders.project;
  request.writeWall = WriteWall::around(folders.project);
  Collector output;
  const auto result = Runner::run(request, output.handler());
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_FALSE(result->succeeded());
  EXPECT_TRUE(folders.outsideFiles().empty());
  const auto said = output.text(Runner::Stream::standardError) + output.text(Runner::Stream::standardOutput);
  EXPECT_EQ(request.writeWall->stoppedIn(said, folders.project),
            (std::vector<WriteWall::Stopped>{{"build/top.json", (folders.outside / "top.json").string()}}))
      << said;

  fs::remove(folders.project / "build");
  fs::create_directory(folders.project / "build");
  const auto inside = Runner::run(request, nullptr);
  ASSERT_TRUE(inside);
  EXPECT_TRUE(inside->succeeded());
  EXPECT_TRUE(fs::is_regular_file(folders.project / "build/top.json"));
}

// A wall that can't be raised starts nothing rather than a child without it.
TEST_F(WriteWallTest, AWallThatCantBeRaisedStartsNothingAndSaysWhichFolder) {
  QUARNEL_NEEDS_WRITE_WALL();
  const auto loop = folders.project / "loop";
  fs::create_symlink(loop, loop);
  Runner::Request request;
  request.executable = "/bin/sh";
  request.arguments = {"-c", "echo ran > '" + (folders.project / "ran").string() + "'"};
  request.writeWall = WriteWall{{loop}};
  const auto result = Runner::run(request, nullptr);
  ASSERT_FALSE(result);
  using Launch = Runner::Failure::LaunchFailed;
  EXPECT_EQ(result.error(), (Runner::Failure{Launch{loop.string(), ELOOP, Launch::Step::writeWall}}));
  EXPECT_EQ(result.error().message(), "the wall around its writes could not take in \"" + loop.string() +
                                          "\": Too many levels of symbolic links.");
  EXPECT_FALSE(fs::exists(folders.project / "ran"));
}

TEST_F(WriteWallTest, WithoutLandlockToolsRunAsTodayAndTheNoteSaysSo) {
  PretendedKernel kernel(0);
  EXPECT_FALSE(WriteWall::enforced());
  EXPECT_EQ(WriteWall::note(WriteWall::enforced()), WriteWall::missingNote);
  auto ruleset = WriteWall::around(folders.project).ruleset();
  ASSERT_TRUE(ruleset);
  EXPECT_FALSE(ruleset->valid());
  const auto [result, errors] = confined("echo x > '" + (folders.outside / "x").string() + "'");
  EXPECT_TRUE(result.succeeded()) << errors;
  EXPECT_EQ(folders.outsideFiles(), std::vector<std::string>{"x"});
  EXPECT_TRUE(WriteWall::around(folders.project)
                  .stoppedIn("sh: 1: cannot create " + (folders.outside / "y").string() + ": Permission denied",
                             folders.project)
                  .empty());
}

TEST_F(WriteWallTest, TheWallHoldsTheRealProjectTheTemporaryFolderDevicesAndACompilerCacheTheUserNames) {
  const std::map<std::string, std::string> plain{{"PATH", "/usr/bin:/bin"}, {"OBJCACHE", ""}, {"CC", ""}, {"CXX", ""},
                                                 {"CCACHE_DIR", ""}};
  const fs::path cache = folders.temporary.parent_path() / "cache";
  {
    test::ScopedEnvironment environment(plain);
    EXPECT_EQ(WriteWall::around(folders.project).folders,
              (std::vector<fs::path>{folders.project, folders.temporary, "/dev"}));
  }
  {
    auto through = plain;
    through["OBJCACHE"] = "ccache";
    through["XDG_CACHE_HOME"] = cache.string();
    test::ScopedEnvironment environment(through);
    EXPECT_EQ(WriteWall::around(folders.project).folders.back(), cache / "ccache");
    EXPECT_TRUE(fs::is_directory(cache / "ccache"));
  }
  {
    auto throughPath = plain;
    throughPath["PATH"] = "/usr/lib/ccache:/usr/bin";
    throughPath["CCACHE_DIR"] = (cache / "named").string();
    test::ScopedEnvironment environment(throughPath);
    EXPECT_EQ(WriteWall::around(folders.project).folders.back(), cache / "named");
  }
  for (const std::string& notTemporary : {std::string("/"), folders.outside.string()}) {
    auto home = plain;
    home["TMPDIR"] = notTemporary;
    home["HOME"] = (folders.outside / "home").string();
    test::ScopedEnvironment environment(home);
    EXPECT_EQ(WriteWall::around(folders.project).folders.at(1), fs::canonical("/tmp")) << notTemporary;
  }
}

struct RefusalRow {
  const char* name;
  std::string line;  ///< "OUT" stands for the outside folder
  std::vector<std::string> stopped;
  std::vector<std::string> arguments = {};
};

class WriteWallRefusals : public WriteWallTest, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(WriteWallRefusals, AreReadFromWhatTheToolSaidAndJudgedByTheWall) {
  QUARNEL_NEEDS_WRITE_WALL();
  fs::create_directory_symlink(folders.outside, folders.project / "build");
  const auto outside = folders.outside.string();
  const auto expand = [&](std::string text) {
    for (auto at = text.find("OUT"); at != std::string::npos; at = text.find("OUT", at + outside.size()))
      text.replace(at, 3, outside);
    return text;
  };
  std::vector<std::string> expected;
  for (const auto& path : GetParam().stopped) expected.push_back(expand(path));
  std::vector<std::string> found;
  for (const auto& stopped : WriteWall::around(folders.project)
                                 .stoppedIn(expand(GetParam().line), folders.project, GetParam().arguments))
    found.push_back(stopped.path);
  EXPECT_EQ(found, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, WriteWallRefusals,
    ::testing::Values(
        RefusalRow{"Yosys", "ERROR: Can't open output file `OUT/b.json' for writing: Permission denied", {"OUT/b.json"}},
        RefusalRow{"NextpnrLog", "ERROR: Failed to open log file 'OUT/l.log' for writing.", {"OUT/l.log"}},
        RefusalRow{"PythonHook", "PermissionError: [Errno 13] Permission denied: 'OUT/p'", {"OUT/p"}},
        RefusalRow{"Shell", "sh: 1: cannot create OUT/x: Permission denied", {"OUT/x"}},
        RefusalRow{"Mkdir", "mkdir: cannot create directory ‘OUT/d’: Permission denied", {"OUT/d"}},
        RefusalRow{"VvpDumpfile", "VCD Error: tb.v:10: Unable to open OUT/d.vcd for output.", {"OUT/d.vcd"}},
        RefusalRow{"ThroughTheLink", "ERROR: Can't open output file `build/b.json' for writing: Permission denied",
                   {"build/b.json"}},
        RefusalRow{"PathlessThroughTheLink", "Error: Failed to open output file.", {"build/b.bin"},
                   {"-q", "src/top.v", "build/b.bin"}},
        RefusalRow{"PathlessOutsideArgumentsAreNoProjectFiles", "Error: Failed to open output file.", {},
                   {"OUT/b.bin", "../elsewhere/b.bin"}},
        RefusalRow{"NoSuchFolder", "ERROR: Can't open output file `OUT/no/x' for writing: No such file or directory", {}},
        RefusalRow{"Reading", "ERROR: Can't open input file `OUT/x' for reading: Permission denied", {}},
        RefusalRow{"Inside", "sh: 1: cannot create src/x: Permission denied", {}},
        RefusalRow{"NoRefusal", "Reading OUT/x and writing build/y", {}},
        RefusalRow{"Devices", "sh: 1: cannot create /dev/full/x: Permission denied", {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarnel
