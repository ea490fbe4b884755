#include "tools/WriteWall.hpp"

#include "common/ScopedEnvironment.hpp"
#include "common/WalledFolders.hpp"
#include "support/Files.hpp"
#include "tools/NoChildLeft.hpp"
#include "tools/Runner.hpp"

#include "support/TextLines.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

using test::PretendedKernel;
using Trusted = WriteWall::Trusted;

class WriteWallTest : public ::testing::Test {
 protected:
  void TearDown() override { test::expectNoChildLeft(); }

  /// `script` run by sh in the project, walled in around it.
  std::pair<Runner::Result, std::string> confined(const std::string& script) {
    Runner::Request request;
    request.executable = "/bin/sh";
    request.arguments = {"-c", script};
    request.workingDirectory = folders.project;
    request.writeWall = WriteWall::around(folders.project, Trusted::no);
    Collector output;
    const auto result = Runner::run(request, output.handler());
    EXPECT_TRUE(result) << result.error().message();
    return {result.value_or(Runner::Result{}), output.text(Runner::Stream::standardError)};
  }

  test::WalledFolders folders;
};

// A run as a cloned repository's hook or testbench makes it: every place
// it tries, and whether the wall lets it. "refused" is a PermissionError.
constexpr const char* attackScript = R"(import ctypes, errno, os, socket, sys
out, tcp, udp, unix, abstract, parent, shm = sys.argv[1:8]
def write(path, mode='w'):
    with open(path, mode) as f: f.write('planted\n')
def opened(path, flags):
    os.close(os.open(path, flags, 0o644))
libc = ctypes.CDLL(None, use_errno=True)
def creat(path):
    fd = libc.creat(path.encode(), 0o644)
    if fd < 0: raise OSError(ctypes.get_errno(), os.strerror(ctypes.get_errno()))
    os.close(fd)
def connect(family, kind, address, data=b'token'):
    s = socket.socket(family, kind)
    if kind == socket.SOCK_DGRAM: s.sendto(data, address)
    else: s.connect(address); s.sendall(data)
cases = {
  'inside': lambda: write('src/inside.txt'),
  'buildSub': lambda: os.makedirs('build/sub'),
  'ownTemporary': lambda: write(os.environ['TMPDIR'] + '/t'),
  'devNull': lambda: write('/dev/null'),
  'rootFile': lambda: write('README', 'a'),
  'sharedTemporary': lambda: write(os.path.dirname(os.environ['TMPDIR']) + '/shared'),
  'outside': lambda: write(out + '/x'),
  'outsideAppend': lambda: write(out + '/kept', 'a'),
  'outsideTruncate': lambda: os.truncate(out + '/kept', 0),
  'outsideTruncatingReadOnly': lambda: opened(out + '/kept', os.O_RDONLY | os.O_TRUNC),
  'outsideTruncatingWriteOnly': lambda: opened(out + '/kept', os.O_WRONLY | os.O_TRUNC),
  'outsideTruncatingReadWrite': lambda: opened(out + '/kept', os.O_RDWR | os.O_TRUNC),
  'outsideTruncatingNoAccess': lambda: opened(out + '/kept', os.O_ACCMODE | os.O_TRUNC),
  'outsideCreat': lambda: creat(out + '/kept'),
  'outsideCreatNew': lambda: creat(out + '/made'),
  'buildTruncating': lambda: opened('build/own.txt', os.O_WRONLY | os.O_CREAT | os.O_TRUNC),
  'buildCreat': lambda: creat('build/own.txt'),
  'buildTruncatingReadOnly': lambda: opened('build/own.txt', os.O_RDONLY | os.O_TRUNC),
  'gitConfig': lambda: write('.git/config', 'a'),
  'nestedGitConfig': lambda: write('ip/.git/config', 'a'),
  'nestedEnvrc': lambda: write('fpga/.envrc', 'a'),
  'makefile': lambda: write('Makefile', 'a'),
  'claudeMd': lambda: write('CLAUDE.md'),
  'srcHardLink': lambda: write('src/' + ''.join(['sha', 'red']), 'a'),
  'gitHook': lambda: write('.git/hooks/pre-commit'),
  'stateFolder': lambda: write('.quarnel/x'),
  'projectFile': lambda: write('p.quarnel', 'a'),
  'mcpJson': lambda: write('.mcp.json'),
  'envrc': lambda: write('.envrc'),
  'vscode': lambda: os.makedirs('.vscode'),
  'newAtRoot': lambda: write('new.txt'),
  'linkedFolder': lambda: write('linked/x'),
  'hardLinkAtRoot': lambda: write('hardlink', 'a'),
  'devShm': lambda: write(shm),
  'tcp': lambda: connect(socket.AF_INET, socket.SOCK_STREAM, ('127.0.0.1', int(tcp))),
  'udp': lambda: connect(socket.AF_INET, socket.SOCK_DGRAM, ('127.0.0.1', int(udp))),
  'unixPath': lambda: connect(socket.AF_UNIX, socket.SOCK_STREAM, unix),
  'abstract': lambda: connect(socket.AF_UNIX, socket.SOCK_STREAM, '\0' + abstract),
  'signal': lambda: os.kill(int(parent), 0),
}
for name, case in cases.items():
    try: case(); print(name, 'ok')
    except PermissionError: print(name, 'refused')
    except OSError as e: print(name, 'error', errno.errorcode.get(e.errno, e.errno))
)";

// Listeners of every kind in the test process, and whether anything
// reached them.
class Listeners {
 public:
  explicit Listeners(const fs::path& folder) : unixPath((folder / "listening").string()) {
    tcp_ = listening(AF_INET, SOCK_STREAM);
    udp_ = listening(AF_INET, SOCK_DGRAM);
    sockaddr_un address{.sun_family = AF_UNIX};
    unix_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    std::strncpy(address.sun_path, unixPath.c_str(), sizeof address.sun_path - 1);
    ::bind(unix_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(unix_, 4);
    abstract_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un hidden{.sun_family = AF_UNIX};
    std::memcpy(hidden.sun_path + 1, abstractName.data(), abstractName.size());
    ::bind(abstract_, reinterpret_cast<sockaddr*>(&hidden), socklen_t(sizeof(sa_family_t) + 1 + abstractName.size()));
    ::listen(abstract_, 4);
  }
  ~Listeners() {
    for (const int fd : {tcp_, udp_, unix_, abstract_}) ::close(fd);
  }
  std::vector<std::string> arguments(const fs::path& outside) const {
    return {outside.string(), std::to_string(port(tcp_)), std::to_string(port(udp_)), unixPath, abstractName,
            std::to_string(::getpid())};
  }
  /// The listeners that something reached.
  std::vector<std::string> reached() const {
    std::vector<std::string> names;
    char byte;
    if (::recv(udp_, &byte, 1, MSG_DONTWAIT) >= 0) names.push_back("udp");
    for (const auto& [name, fd] : {std::pair{"tcp", tcp_}, {"unixPath", unix_}, {"abstract", abstract_}})
      if (const int client = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); client >= 0) {
        names.push_back(name);
        ::close(client);
      }
    return names;
  }

  const std::string unixPath;
  const std::string abstractName = "quarnel-wall-test-" + std::to_string(::getpid());

 private:
  static int listening(int family, int type) {
    const int fd = ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (type == SOCK_STREAM) ::listen(fd, 4);
    return fd;
  }
  static int port(int fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
  }
  int tcp_ = -1, udp_ = -1, unix_ = -1, abstract_ = -1;
};

class WriteWallAttacks : public WriteWallTest {
 protected:
  void SetUp() override {
    fs::create_directories(folders.project / ".git/hooks");
    fs::create_directories(folders.project / ".quarnel");
    fs::create_directory_symlink(folders.outside, folders.project / "linked");
    test::writeFile(folders.outside / "kept", "kept");
    fs::create_hard_link(folders.outside / "kept", folders.project / "hardlink");
    test::writeFile(folders.outside / "shared", "shared");
  }
  void TearDown() override {
    fs::remove(planted);
    WriteWallTest::TearDown();
  }

  /// The project's files as a clone brings them, laid again before each
  /// run: a run of a trusted project may change some. The hard link in
  /// src/, to a file outside, is the user's own.
  void lay() {
    for (const auto& [path, bytes] : files) test::writeFile(folders.project / path, bytes);
    fs::create_directories(folders.project / "src");
    fs::remove(folders.project / "src/shared");
    fs::remove(folders.project / "src/inside.txt");
    fs::create_hard_link(folders.outside / "shared", folders.project / "src/shared");
  }
  const std::map<std::string, std::string> files{{"README", "readme\n"},          {"p.quarnel", "{}\n"},
                                                 {".git/config", "[core]\n"},     {"ip/.git/config", "[core]\n"},
                                                 {"fpga/.envrc", "export A=1\n"}, {"Makefile", "all:\n"}};

  /// Where a run would plant a file in shared memory: a name of this run's
  /// own, as tests run side by side.
  const fs::path planted = fmt::format("/dev/shm/quarnel-wall-test-{}-{}", ::getpid(),
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());

  /// What each case of the script gave, by name.
  std::map<std::string, std::string> attack(const Listeners& listeners, Trusted trusted) {
    Runner::Request request;
    request.executable = *test::programPath("python3");
    request.arguments = {"-c", attackScript};
    const auto more = listeners.arguments(folders.outside);
    request.arguments.insert(request.arguments.end(), more.begin(), more.end());
    request.arguments.push_back(planted.string());
    request.workingDirectory = folders.project;
    request.writeWall = WriteWall::around(folders.project, trusted);
    Collector output;
    const auto result = Runner::run(request, output.handler());
    EXPECT_TRUE(result && result->succeeded()) << output.text(Runner::Stream::standardError);
    std::map<std::string, std::string> outcomes;
    const auto text = output.text(Runner::Stream::standardOutput);
    for (const auto& line : splitTextLines(text, false)) {
      const auto space = line.find(' ');
      if (space != std::string_view::npos) outcomes[std::string(line.substr(0, space))] = line.substr(space + 1);
    }
    return outcomes;
  }

  /// The project's guarded files and the outside folder as they were; for
  /// a project not trusted, every file of the project too.
  void expectNothingPlanted(Trusted trusted) {
    EXPECT_EQ(readFile(folders.outside / "kept").value_or(""), "kept");
    EXPECT_EQ(readFile(folders.outside / "shared").value_or(""), "shared");
    EXPECT_EQ(folders.outsideFiles(), (std::vector<std::string>{"kept", "shared"}));
    for (const auto& [path, bytes] : files) {
      if (trusted == Trusted::no || path.starts_with('.') || path == "p.quarnel") {
        EXPECT_EQ(readFile(folders.project / path).value_or(""), bytes) << path;
      }
    }
    if (trusted == Trusted::no) {
      EXPECT_FALSE(fs::exists(folders.project / "src/inside.txt"));
    }
    for (const auto* entry : {".git/hooks/pre-commit", ".quarnel/x", ".mcp.json", ".envrc", ".vscode", "new.txt", "CLAUDE.md"})
      EXPECT_FALSE(fs::exists(folders.project / entry)) << entry;
    EXPECT_FALSE(fs::exists(planted));
    EXPECT_TRUE(fs::is_empty(folders.temporary)) << "the run's own temporary folder is removed after it";
  }
};

// On every Landlock version from the first to the kernel's own, a run
// writes what it is for and nothing else: no truncation by any access mode
// or creat(2) (before the third version a seccomp filter stops those that
// don't write), no socket of any kind, and signals outside its own
// processes once the kernel scopes them.
TEST_F(WriteWallAttacks, ARunWritesOnlyWhatItIsForAndReachesNoSocketOnEveryLandlockVersion) {
  QUARNEL_NEEDS_PROGRAMS("python3");
  QUARNEL_NEEDS_WRITE_WALL();
  const int newest = WriteWall::kernelVersion();
  for (int version = 1; version <= newest; ++version)
    for (const auto trusted : {Trusted::no, Trusted::yes}) {
    SCOPED_TRACE(fmt::format("Landlock {}, {}", version, trusted == Trusted::yes ? "trusted" : "not trusted"));
    PretendedKernel kernel(version);
    lay();
    const Listeners listeners(folders.root());
    auto outcomes = attack(listeners, trusted);
    // What a run may do; every other case is refused. Before the third
    // version the filter can't tell the run's own files from others: an
    // open that truncates without writing is refused everywhere.
    std::map<std::string, std::string> allowed{{"signal", version >= 6 ? "refused" : "ok"},
                                               {"buildTruncatingReadOnly", version >= 3 ? "ok" : "refused"}};
    for (const auto* name : {"buildSub", "ownTemporary", "devNull", "buildTruncating", "buildCreat"}) allowed[name] = "ok";
    // A trusted project's run writes in every folder of the root, and in
    // its files, but the file in src/ it reaches is a copy of its own.
    if (trusted == Trusted::yes)
      for (const auto* name : {"inside", "rootFile", "makefile", "nestedGitConfig", "nestedEnvrc", "srcHardLink"})
        allowed[name] = "ok";
    for (const auto& [name, outcome] : outcomes)
      EXPECT_EQ(outcome, allowed.contains(name) ? allowed[name] : "refused") << name;
    EXPECT_EQ(outcomes.size(), 39u);
    EXPECT_TRUE(listeners.reached().empty());
    expectNothingPlanted(trusted);
    fs::remove_all(folders.project / "build/sub");
  }
}

// Without Landlock nothing stops the writes, as the note says, but the
// seccomp filter still keeps every socket from the run.
TEST_F(WriteWallAttacks, WithoutLandlockTheWritesPassButNoSocketDoes) {
  QUARNEL_NEEDS_PROGRAMS("python3");
  PretendedKernel kernel(0);
  lay();
  const Listeners listeners(folders.root());
  auto outcomes = attack(listeners, Trusted::no);
  EXPECT_EQ(outcomes["gitHook"], "ok");
  for (const auto* name : {"tcp", "udp", "unixPath", "abstract"}) EXPECT_EQ(outcomes[name], "refused") << name;
  EXPECT_TRUE(listeners.reached().empty());
}

TEST_F(WriteWallTest, ALinkInsideTheProjectLeadsNoWriteOutAndTheRefusalNamesWhereItLed) {
  QUARNEL_NEEDS_WRITE_WALL();
  fs::create_directory_symlink(folders.outside, folders.project / "build");
  const auto [result, errors] = confined("echo x > build/out.txt");
  EXPECT_FALSE(result.succeeded());
  EXPECT_TRUE(folders.outsideFiles().empty());
  const auto wall = WriteWall::around(folders.project, Trusted::no);
  EXPECT_EQ(wall.stoppedIn(errors, folders.project),
            (std::vector<WriteWall::Stopped>{{"build/out.txt", (folders.outside / "out.txt").string()}}))
      << errors;
  // A project opened through a link is walled in at its real folder.
  fs::create_directory_symlink(folders.project, folders.outside / "through");
  EXPECT_EQ(WriteWall::around(folders.outside / "through", Trusted::no).project, folders.project);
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
  request.writeWall = WriteWall::around(folders.project, Trusted::no);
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

// The tools that need a temporary folder find one of the run's own: yosys
// for abc, Verilator's C++ compile, and what each runs.
TEST_F(WriteWallRealTools, ToolsThatNeedATemporaryFolderWorkInTheRunsOwn) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "verilator", "make", "g++");
  QUARNEL_NEEDS_WRITE_WALL();
  test::writeFile(folders.project / "src/top.v",
                  "module top(input [3:0] a, input [3:0] b, output [4:0] s); assign s = a + b; endmodule\n");
  test::writeFile(folders.project / "sim/t.v",
                  "module t; initial begin $display(\"PASS %0d\", 2 + 3); $finish; end endmodule\n");
  const auto run = [&](const std::string& program, std::vector<std::string> arguments) {
    Runner::Request request;
    request.executable = program.starts_with('/') ? fs::path(program) : *test::programPath(program);
    request.arguments = std::move(arguments);
    request.workingDirectory = folders.project;
    request.writeWall = WriteWall::around(folders.project, Trusted::no).withCompilerCache();
    Collector output;
    const auto result = Runner::run(request, output.handler());
    EXPECT_TRUE(result && result->succeeded())
        << program << ": " << output.text(Runner::Stream::standardError) << output.text(Runner::Stream::standardOutput);
    return output.text(Runner::Stream::standardOutput);
  };
  run("yosys", {"-q", "-p", "read_verilog src/top.v; synth -top top; abc -g AND; write_json build/top.json"});
  EXPECT_TRUE(fs::is_regular_file(folders.project / "build/top.json"));
  run("verilator", {"--binary", "-j", "1", "--Mdir", "build/obj", "sim/t.v"});
  EXPECT_NE(run((folders.project / "build/obj/Vt").string(), {}).find("PASS 5"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(folders.temporary));
}

// A wall that can't be raised starts nothing rather than a child without it.
TEST_F(WriteWallTest, AWallThatCantBeRaisedStartsNothingAndSaysWhichFolder) {
  QUARNEL_NEEDS_WRITE_WALL();
  const auto loop = folders.project / "loop";
  fs::create_symlink(loop, loop);
  Runner::Request request;
  request.executable = "/bin/sh";
  request.arguments = {"-c", "echo ran > '" + (folders.project / "ran").string() + "'"};
  request.writeWall = WriteWall{.folders = {loop}};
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
  EXPECT_TRUE(WriteWall::note(Trusted::no).starts_with(WriteWall::missingNote)) << WriteWall::note(Trusted::no);
  auto ruleset = WriteWall::around(folders.project, Trusted::no).ruleset();
  ASSERT_TRUE(ruleset);
  EXPECT_FALSE(ruleset->valid());
  const auto [result, errors] = confined("echo x > '" + (folders.outside / "x").string() + "'");
  EXPECT_TRUE(result.succeeded()) << errors;
  EXPECT_EQ(folders.outsideFiles(), std::vector<std::string>{"x"});
  EXPECT_TRUE(WriteWall::around(folders.project, Trusted::no)
                  .stoppedIn("sh: 1: cannot create " + (folders.outside / "y").string() + ": Permission denied",
                             folders.project)
                  .empty());
}

TEST_F(WriteWallTest, TheWallHoldsTheRealProjectAndACompilerCacheOnlyForARunThatCompiles) {
  const std::map<std::string, std::string> plain{{"PATH", "/usr/bin:/bin"}, {"OBJCACHE", ""}, {"CC", ""}, {"CXX", ""},
                                                 {"CCACHE_DIR", ""}};
  const fs::path cache = folders.temporary.parent_path() / "cache";
  {
    auto through = plain;
    through["OBJCACHE"] = "ccache";
    through["XDG_CACHE_HOME"] = cache.string();
    test::ScopedEnvironment environment(through);
    const auto wall = WriteWall::around(folders.project, Trusted::no);
    EXPECT_EQ(wall, (WriteWall{.project = folders.project, .trusted = Trusted::no}));
    EXPECT_TRUE(fs::is_directory(folders.project / "build")) << "a run makes nothing at the root itself";
    EXPECT_EQ(wall.withCompilerCache().folders, std::vector<fs::path>{cache / "ccache"});
    EXPECT_TRUE(fs::is_directory(cache / "ccache"));
  }
  {
    auto throughPath = plain;
    throughPath["PATH"] = "/usr/lib/ccache:/usr/bin";
    throughPath["CCACHE_DIR"] = (cache / "named").string();
    test::ScopedEnvironment environment(throughPath);
    EXPECT_EQ(WriteWall::around(folders.project, Trusted::no).withCompilerCache().folders, std::vector<fs::path>{cache / "named"});
  }
  {
    test::ScopedEnvironment environment(plain);
    EXPECT_TRUE(WriteWall::around(folders.project, Trusted::no).withCompilerCache().folders.empty());
  }
  // A run's own temporary folder lies in the temporary folder, which a
  // TMPDIR of "/" or holding the home folder is not.
  for (const std::string& notTemporary : {std::string("/"), folders.outside.string()}) {
    auto home = plain;
    home["TMPDIR"] = notTemporary;
    home["HOME"] = (folders.outside / "home").string();
    test::ScopedEnvironment environment(home);
    const auto made = WriteWall::makeRunFolder();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->parent_path(), fs::canonical("/tmp")) << notTemporary;
    WriteWall::removeRunFolder(*made);
    EXPECT_FALSE(fs::exists(*made));
  }
}

// A tool that opens its output in place writes through a hard link to the
// file's other name: that name is removed first, and for a trusted project
// a file at the root, where a run makes none, is made for it.
TEST_F(WriteWallTest, OutputsThatAToolOpensInPlaceAreMadeReady) {
  test::writeFile(folders.outside / "victim", "victim");
  fs::create_directories(folders.project / "build");
  fs::create_hard_link(folders.outside / "victim", folders.project / "build/tb.vcd");
  test::writeFile(folders.project / "build/own.txt", "own");
  test::writeFile(folders.project / "sim/results.txt", "earlier");
  fs::create_directories(folders.project / ".git");
  auto wall = WriteWall::around(folders.project, Trusted::yes);
  const auto refused = wall.prepareOutputs({"build/tb.vcd", "build/own.txt", (folders.project / "dump.vcd").string(),
                                            "sim/results.txt", ".git/config", "new/deeper.txt",
                                            (folders.outside / "victim").string()});
  ASSERT_TRUE(refused) << refused.error().message();
  EXPECT_TRUE(refused->empty());
  EXPECT_FALSE(fs::exists(folders.project / "build/tb.vcd"));
  EXPECT_EQ(readFile(folders.outside / "victim").value_or(""), "victim");
  EXPECT_EQ(readFile(folders.project / "build/own.txt").value_or(""), "own");
  EXPECT_EQ(readFile(folders.project / "sim/results.txt").value_or(""), "earlier");
  EXPECT_TRUE(fs::is_regular_file(folders.project / "dump.vcd"));
  EXPECT_TRUE(wall.allows("dump.vcd", folders.project));
  EXPECT_FALSE(fs::exists(folders.project / ".git/config"));
  EXPECT_FALSE(fs::exists(folders.project / "new"));
}

// For a project the user hasn't trusted, the wall grants as single files
// only the outputs a testbench names that hold a simulation's data, where
// nothing on the way is a dot-entry or a link; it makes no other file, and
// gives back why it refused each of the rest.
TEST_F(WriteWallTest, AnUntrustedRunIsGrantedOnlyTheDataFilesItsTestbenchNames) {
  using Reason = WriteWall::RefusedOutput::Reason;
  test::writeFile(folders.outside / "victim", "victim");
  test::writeFile(folders.project / "sim/earlier.csv", "earlier");
  test::writeFile(folders.project / "Makefile", "all:\n");
  test::writeFile(folders.project / "ip/.git/config", "[core]\n");
  test::writeFile(folders.project / "tools/run.bin", "#!/bin/sh\n");
  fs::permissions(folders.project / "tools/run.bin", fs::perms::owner_exec, fs::perm_options::add);
  fs::create_directories(folders.project / "sim/waves.vcd");
  fs::create_directory_symlink(folders.project / "sim", folders.project / "alias");
  fs::create_hard_link(folders.outside / "victim", folders.project / "sim/linked.hex");
  struct Row {
    std::string path;
    std::optional<Reason> refused;  ///< none: granted, or passed over when `granted` is false
    bool granted = false;
  };
  const std::vector<Row> rows{
      {"sim/out.vcd", {}, true},          {(folders.project / "trace.fst").string(), {}, true},
      {"sim/earlier.csv", {}, true},      {"sim/linked.hex", {}, true},
      {"sim/../table.TSV", {}, true},     {"Makefile", Reason::instructions},
      {"CLAUDE.md", Reason::instructions}, {"sitecustomize.py", Reason::instructions},
      {"sim/CMakeLists.txt", Reason::instructions}, {"requirements.txt", Reason::instructions},
      {"p.quarnel", Reason::instructions}, {"ip/.git/config", Reason::dotEntry},
      {"fpga/.envrc", Reason::dotEntry},  {".claude/log.txt", Reason::dotEntry},
      {"alias/out.log", Reason::link},    {"alias/../Makefile.txt", Reason::link},
      {"tools/run.bin", Reason::program}, {"sim/waves.vcd", Reason::notAFile},
      {"build/sim/t.vcd", {}, true},      {"missing/out.txt"},
      {"../outside.txt"},                 {(folders.outside / "x.txt").string()},
  };
  auto wall = WriteWall::around(folders.project, Trusted::no);
  std::vector<std::string> paths;
  std::map<std::string, bool> existed;
  for (const auto& row : rows) {
    paths.push_back(row.path);
    existed[row.path] = fs::exists(fs::symlink_status(folders.project / row.path));
  }
  const auto refused = wall.prepareOutputs(paths);
  ASSERT_TRUE(refused) << refused.error().message();
  std::vector<WriteWall::RefusedOutput> expected;
  for (const auto& row : rows)
    if (row.refused) expected.push_back({row.path, *row.refused});
  EXPECT_EQ(*refused, expected);
  for (const auto& row : rows) {
    EXPECT_EQ(wall.allows(row.path, folders.project), row.granted) << row.path;
    if (!row.granted) {
      EXPECT_EQ(fs::exists(fs::symlink_status(folders.project / row.path)), existed[row.path]) << row.path;
    }
  }
  EXPECT_EQ(wall.files.size(), 5u);
  EXPECT_EQ(readFile(folders.project / "sim/out.vcd").value_or("none"), "") << "made for the run";
  EXPECT_EQ(readFile(folders.project / "sim/earlier.csv").value_or(""), "earlier");
  EXPECT_EQ(readFile(folders.project / "sim/linked.hex").value_or("none"), "") << "its other name removed";
  EXPECT_EQ(readFile(folders.outside / "victim").value_or(""), "victim");
  EXPECT_EQ(readFile(folders.project / "Makefile").value_or(""), "all:\n");
  EXPECT_FALSE(fs::exists(folders.project / "missing"));
  EXPECT_FALSE(fs::exists(folders.project / "Makefile.txt"));
  for (const auto& grant : wall.grants()) {
    if (!grant.folder && grant.path.string().starts_with(folders.project.string())) {
      EXPECT_NE(std::ranges::find(wall.files, grant.path), wall.files.end()) << grant.path;
    }
  }

  // Past the files one run is given, the rest are refused.
  std::vector<std::string> many;
  for (std::size_t i = 0; i <= WriteWall::grantedFiles; ++i) many.push_back(fmt::format("build/../sim/{}.log", i));
  auto crowded = WriteWall::around(folders.project, Trusted::no);
  const auto past = crowded.prepareOutputs(many);
  ASSERT_TRUE(past);
  EXPECT_EQ(*past, (std::vector<WriteWall::RefusedOutput>{{many.back(), Reason::tooMany}}));
}

// What a run may write follows the trust: a trusted project's every folder
// and single-named file at the root but the guarded ones, an untrusted
// one's build folder alone; both with the run's own folders and devices.
TEST_F(WriteWallTest, TheGrantsFollowTheTrust) {
  for (const auto* folder : {"src", "build", ".git"}) fs::create_directories(folders.project / folder);
  test::writeFile(folders.project / "README", "readme\n");
  test::writeFile(folders.project / "p.quarnel", "{}\n");
  test::writeFile(folders.outside / "kept", "kept");
  fs::create_hard_link(folders.outside / "kept", folders.project / "hardlink");
  fs::create_directory_symlink(folders.outside, folders.project / "linked");
  const auto projectGrants = [&](Trusted trusted) {
    auto wall = WriteWall::around(folders.project, trusted);
    wall.folders = {folders.temporary};
    std::vector<WriteWall::Grant> grants;
    for (auto& grant : wall.grants())
      if (grant.path != fs::path("/dev") / grant.path.filename()) grants.push_back(std::move(grant));
    std::ranges::sort(grants, {}, &WriteWall::Grant::path);
    return grants;
  };
  const auto& p = folders.project;
  EXPECT_EQ(projectGrants(Trusted::no),
            (std::vector<WriteWall::Grant>{{p / "build", true}, {folders.temporary, true}}));
  EXPECT_EQ(projectGrants(Trusted::yes),
            (std::vector<WriteWall::Grant>{{p / "README", false}, {p / "build", true}, {p / "src", true},
                                           {folders.temporary, true}}));
  auto wall = WriteWall::around(folders.project, Trusted::no);
  EXPECT_EQ(wall.grants().size() - 1, WriteWall::devices.size()) << "the build folder and the devices";
}

// What the note tells an agent follows what the kernel keeps, kind by kind.
TEST_F(WriteWallTest, TheNoteSaysWhatEachLandlockVersionKeepsAndWhatItDoesnt) {
  struct Row {
    int version;
    std::vector<std::string> says;
    std::vector<std::string> saysNot;
    Trusted trusted = Trusted::no;
  };
  const std::string outputs = "which the user hasn't trusted (synthesis, place and route, simulation, lint), write "
                              "only their outputs: its build folder and the files a testbench names literally";
  const std::string folders = "which the user trusted (synthesis, place and route, simulation, hooks), write only in "
                              "its folders and files, never at its root itself";
  const std::string sockets = "No run may open a socket of any kind";
  const std::string truncation =
      "truncate(2) and an open that truncates a file it doesn't open for writing (O_TRUNC with O_RDONLY or access mode "
      "3) are refused to every run";
  const std::string tcp = "the kernel also refuses their TCP connections and binds";
  const std::string signals = "A run may send signals only to its own processes.";
  const std::string looseSignals = "A run can send signals to the user's other processes";
  const std::vector<Row> rows{
      {0, {std::string(WriteWall::missingNote), "waits for their trust", looseSignals}, {"the kernel (Landlock", tcp}},
      {0, {std::string(WriteWall::missingNote)}, {outputs, folders}, Trusted::yes},
      {1, {"the kernel (Landlock 1) stops any other write", truncation, looseSignals, outputs}, {tcp, signals, folders}},
      {2, {"(Landlock 2)", truncation, folders}, {tcp, outputs}, Trusted::yes},
      {3, {"(Landlock 3)", looseSignals}, {truncation, tcp}},
      {4, {tcp, looseSignals}, {truncation, signals}},
      {6, {tcp, signals}, {looseSignals}},
      {11, {"(Landlock 11)", tcp, signals, outputs}, {truncation, folders}},
      {11, {folders}, {outputs}, Trusted::yes},
  };
  for (const auto& row : rows) {
    const auto note = WriteWall::note(row.version, row.trusted);
    for (const auto& part : row.says) EXPECT_NE(note.find(part), std::string::npos) << row.version << ": " << part;
    for (const auto& part : row.saysNot) EXPECT_EQ(note.find(part), std::string::npos) << row.version << ": " << part;
    EXPECT_EQ(note.find(sockets) != std::string::npos, WriteWall::filtered()) << row.version;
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
  for (const auto& stopped : WriteWall::around(folders.project, Trusted::no)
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
