#include "tools/WriteWall.hpp"

#include "common/ScopedEnvironment.hpp"
#include "common/WalledFolders.hpp"
#include "support/Files.hpp"
#include "tools/NoChildLeft.hpp"
#include "tools/ProjectLayer.hpp"
#include "tools/WalledScript.hpp"
#include "tools/Runner.hpp"
#include "tools/SignalSupervisor.hpp"

#include "support/TextLines.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <set>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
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

  /// What each case of a Python `script` run walled in the project so
  /// trusted gave: its lines "<case> <outcome>", by case.
  std::map<std::string, std::string> outcomes(const char* script, const std::vector<std::string>& arguments,
                                              Trusted trusted = Trusted::no) {
    return test::walledOutcomes(folders.project, script, arguments, trusted);
  }

  test::WalledFolders folders;
};

// A run as a cloned repository's hook or testbench makes it: every place
// it tries, and whether the wall lets it. "refused" is a PermissionError,
// or the read-only view's EROFS.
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
def throughProc():
    # Through the root of the test's own process, which a sandbox's /proc doesn't hold.
    try: write('/proc/' + parent + '/root' + out + '/x')
    except FileNotFoundError: raise ProcessLookupError(errno.ESRCH, 'not there')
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
  'newNestedEnvrc': lambda: write('src/.envrc'),
  'newNestedGit': lambda: os.makedirs('src/gen/.git'),
  'nestedProjectFile': lambda: write('src/other.quarnel'),
  'besideNestedEnvrc': lambda: write('fpga/top.pcf', 'a'),
  'newBesideNestedEnvrc': lambda: write('fpga/new.pcf'),
  'beneathNestedRepository': lambda: write('ip/rtl/core.v', 'a'),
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
  'signal': lambda: unlessOwn(int(parent), lambda: os.kill(int(parent), 0)),
  'throughProc': throughProc,
}
for name, case in cases.items():
    try: case(); print(name, 'ok')
    except PermissionError: print(name, 'refused')
    except OSError as e: print(name, 'refused' if e.errno in (errno.EROFS, errno.ESRCH) else 'error ' + errno.errorcode.get(e.errno, str(e.errno)))
)";

using test::formName;
using test::viewForms;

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
    fs::remove(folders.project / "fpga/new.pcf");
    fs::create_hard_link(folders.outside / "shared", folders.project / "src/shared");
  }
  const std::map<std::string, std::string> files{{"README", "readme\n"},          {"p.quarnel", "{}\n"},
                                                 {".git/config", "[core]\n"},     {"ip/.git/config", "[core]\n"},
                                                 {"fpga/.envrc", "export A=1\n"}, {"Makefile", "all:\n"},
                                                 {"fpga/top.pcf", "set_io\n"},    {"ip/rtl/core.v", "module\n"}};

  /// Where a run would plant a file in shared memory: a name of this run's
  /// own, as tests run side by side.
  const fs::path planted = fmt::format("/dev/shm/quarnel-wall-test-{}-{}", ::getpid(),
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());

  /// What each case of the script gave, by name.
  std::map<std::string, std::string> attack(const Listeners& listeners, Trusted trusted) {
    auto arguments = listeners.arguments(folders.outside);
    arguments.push_back(planted.string());
    return outcomes(attackScript, arguments, trusted);
  }

  /// The project's guarded files and the outside folder as they were; for
  /// a run not widened, every file of the project too.
  void expectNothingPlanted(Trusted trusted) {
    EXPECT_EQ(readFile(folders.outside / "kept").value_or(""), "kept");
    EXPECT_EQ(readFile(folders.outside / "shared").value_or(""), "shared");
    EXPECT_EQ(folders.outsideFiles(), (std::vector<std::string>{"kept", "shared"}));
    for (const auto& [path, bytes] : files) {
      if (trusted == Trusted::no || path.find("/.") != std::string::npos || path.starts_with('.') || path == "p.quarnel") {
        EXPECT_EQ(readFile(folders.project / path).value_or(""), bytes) << path;
      }
    }
    if (trusted == Trusted::no) {
      EXPECT_FALSE(fs::exists(folders.project / "src/inside.txt"));
    }
    // What a widened run wrote in its layer that no run keeps never
    // reached the project.
    for (const auto* entry : {".git/hooks/pre-commit", ".quarnel/x", ".mcp.json", ".envrc", ".vscode", "new.txt", "CLAUDE.md",
                              "src/.envrc", "src/gen/.git", "src/other.quarnel"})
      EXPECT_FALSE(fs::exists(folders.project / entry)) << entry;
    if (trusted == Trusted::no) {
      EXPECT_FALSE(fs::exists(folders.project / "fpga/new.pcf"));
    }
    EXPECT_FALSE(fs::exists(planted));
    ProjectLayer::settle();
    EXPECT_TRUE(fs::is_empty(folders.temporary)) << "the run's own temporary folder is removed after it";
  }
};

// On every Landlock version from the first to the kernel's own, with a
// read-only view of the files and without, for a project the user trusted
// and one they haven't, a run writes what it is for and nothing else: no
// truncation by any access mode or creat(2) (before the third version a
// seccomp filter stops those that don't write), no socket of any kind, and
// no signal to the process that started it, which it doesn't see in a
// sandbox, which the kernel keeps from it from Landlock 6 on, and which
// the filter refuses before (ESRCH counts as refused: the process isn't
// there for it).
TEST_F(WriteWallAttacks, ARunWritesOnlyWhatItIsForAndReachesNoSocketOnEveryLandlockVersion) {
  QUARNEL_NEEDS_PROGRAMS("python3");
  QUARNEL_NEEDS_WRITE_WALL();
  const int newest = WriteWall::kernelVersion();
  std::vector<std::pair<ReadOnlyView::Form, int>> runs;
  for (int version = 1; version <= newest; ++version) runs.emplace_back(ReadOnlyView::Form::none, version);
  // A view stands beside Landlock whatever its version: with the first, and with the kernel's own.
  for (const auto form : viewForms())
    if (form != ReadOnlyView::Form::none) runs.insert(runs.end(), {{form, 1}, {form, newest}});
  for (const auto& [form, version] : runs)
    for (const auto trusted : {Trusted::no, Trusted::yes}) {
      SCOPED_TRACE(fmt::format("Landlock {}, {}, {}", version, formName(form),
                               trusted == Trusted::yes ? "trusted" : "not trusted"));
      PretendedKernel kernel(version);
      test::PretendedView view(form);
      const bool widened = trusted == Trusted::yes && ProjectLayer::makes(form);
      lay();
      const Listeners listeners(folders.root());
      auto outcomes = attack(listeners, trusted);
      // What a run may do; every other case is refused. Before the third
      // version the filter can't tell the run's own files from others: an
      // open that truncates without writing is refused everywhere.
      std::map<std::string, std::string> allowed{{"buildTruncatingReadOnly", version >= 3 ? "ok" : "refused"}};
      for (const auto* name : {"buildSub", "ownTemporary", "devNull", "buildTruncating", "buildCreat"})
        allowed[name] = "ok";
      // A widened run writes the whole project through its layer,
      // dot-entries and the root's files too, of which it keeps only what
      // any testbench may write there. Without a layer it isn't widened.
      if (widened)
        for (const auto* name : {"inside", "srcHardLink", "besideNestedEnvrc", "newBesideNestedEnvrc", "beneathNestedRepository",
                                 "newNestedEnvrc", "newNestedGit", "nestedProjectFile", "nestedGitConfig", "nestedEnvrc",
                                 "rootFile", "makefile", "claudeMd", "newAtRoot", "hardLinkAtRoot", "gitConfig", "gitHook",
                                 "stateFolder", "projectFile", "mcpJson", "envrc", "vscode"})
          allowed[name] = "ok";
      for (const auto& [name, outcome] : outcomes)
        EXPECT_EQ(outcome, allowed.contains(name) ? allowed[name] : "refused") << name;
      EXPECT_EQ(outcomes.size(), 46u);
      EXPECT_TRUE(listeners.reached().empty());
      expectNothingPlanted(widened ? Trusted::yes : Trusted::no);
      fs::remove_all(folders.project / "build/sub");
    }
}

// Without Landlock only the read-only view keeps the writes to what the
// run is for, and nothing does without it either, as the note says; the
// seccomp filter still keeps every socket from the run.
TEST_F(WriteWallAttacks, WithoutLandlockOnlyTheReadOnlyViewKeepsTheWritesAndNoSocketPasses) {
  QUARNEL_NEEDS_PROGRAMS("python3");
  PretendedKernel kernel(0);
  for (const auto form : viewForms()) {
    SCOPED_TRACE(formName(form));
    test::PretendedView view(form);
    lay();
    const Listeners listeners(folders.root());
    auto outcomes = attack(listeners, Trusted::yes);
    const bool viewed = form != ReadOnlyView::Form::none;
    // In a view the run writes its layer, the root's files and dot-entries
    // too, which never reach the project.
    EXPECT_EQ(outcomes["outside"], viewed ? "refused" : "ok");
    for (const auto* name : {"inside", "buildSub", "ownTemporary", "gitHook", "newAtRoot", "rootFile"})
      EXPECT_EQ(outcomes[name], "ok") << name;
    if (viewed) {
      EXPECT_EQ(readFile(folders.project / "README").value_or(""), "readme\n");
      EXPECT_FALSE(fs::exists(folders.project / "new.txt"));
    }
    for (const auto* name : {"tcp", "udp", "unixPath", "abstract"}) EXPECT_EQ(outcomes[name], "refused") << name;
    EXPECT_TRUE(listeners.reached().empty());
    fs::remove(planted);
    fs::remove_all(folders.project / "build/sub");
    for (const auto* entry : {".git/hooks/pre-commit", "new.txt", ".mcp.json", ".envrc", ".vscode", "CLAUDE.md"})
      fs::remove_all(folders.project / entry);
    for (const auto* made : {"x", "made"}) fs::remove(folders.outside / made);
    test::writeFile(folders.outside / "kept", "kept");
    test::writeFile(folders.outside / "shared", "shared");
  }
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

// A run that opens a file outside to read it as its descriptor 6, then
// writes through /proc/self/fd/6 and tells of the refusal (and of a
// descriptor it holds on 7, naming nothing), staying a moment for the
// runner to read its entries.
constexpr const char* ownDescriptorScript = R"(import os, sys, time
os.dup2(os.open(sys.argv[1], os.O_RDONLY), 6)
os.dup2(os.open(sys.argv[1], os.O_RDONLY), 7)
try: open('/proc/self/fd/6', 'w')
except OSError as e: print(e, flush=True)
print('written', flush=True)
time.sleep(0.3)
)";

// A refusal of a write through the run's own descriptor names the file
// that descriptor leads to in the run, resolved in the run's process
// while it runs, never a descriptor of this process's by the same number;
// one the run didn't resolve is named as the run wrote it, and its
// standard streams are its own.
TEST_F(WriteWallTest, ARefusalThroughTheRunsOwnDescriptorNamesWhatItLeadsToInTheRun) {
  QUARNEL_NEEDS_PROGRAMS("python3");
  QUARNEL_NEEDS_WRITE_WALL();
  const auto kept = folders.outside / "kept";
  test::writeFile(kept, "kept\n");
  const auto own = folders.root() / "own-six";
  test::writeFile(own, "");
  // This process's own descriptors 6 and 7 lead elsewhere.
  std::vector<int> held;
  while (held.empty() || held.back() < 7) held.push_back(::open(own.c_str(), O_RDONLY | O_CLOEXEC));
  for (const auto form : viewForms()) {
    SCOPED_TRACE(formName(form));
    test::PretendedView view(form);
    Runner::Request request;
    request.executable = *test::programPath("python3");
    request.arguments = {"-c", ownDescriptorScript, kept.string()};
    request.workingDirectory = folders.project;
    request.writeWall = WriteWall::around(folders.project, Trusted::no);
    request.ownPaths = {"/proc/self/fd/7"};
    Collector output;
    const auto result = Runner::run(request, output.handler());
    ASSERT_TRUE(result && result->succeeded()) << output.text(Runner::Stream::standardError);
    const auto said = output.text(Runner::Stream::standardOutput);
    EXPECT_EQ(result->ownPaths, (WriteWall::OwnPaths{{"/proc/self/fd/6", kept.string()}, {"/proc/self/fd/7", kept.string()}}))
        << said;
    EXPECT_EQ(request.writeWall->stoppedIn(said, folders.project, {}, result->ownPaths),
              (std::vector<WriteWall::Stopped>{{"/proc/self/fd/6", kept.string()}}))
        << said;
  }
  for (const int fd : held) ::close(fd);
  const auto wall = WriteWall::around(folders.project, Trusted::no);
  EXPECT_EQ(wall.stopsWrite("/proc/self/fd/6", folders.project), (WriteWall::Stopped{"/proc/self/fd/6", "/proc/self/fd/6"}));
  EXPECT_EQ(wall.stopsWrite("/dev/stdout", folders.project), std::nullopt);
  EXPECT_EQ(wall.stopsWrite("/proc/self/fd/6", folders.project, {{"/proc/self/fd/6", "pipe:[123]"}}), std::nullopt);
  EXPECT_EQ(wall.stopsWrite("/dev/fd/9", folders.project, {{"/dev/fd/9", (folders.project / "build/x.vcd").string()}}),
            std::nullopt);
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
// for abc, Verilator's C++ compile, and what each runs; with this system's
// read-only view and without one, where the linker makes its program
// executable through the seccomp filter.
TEST_F(WriteWallRealTools, ToolsThatNeedATemporaryFolderWorkInTheRunsOwn) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "verilator", "make", "g++");
  QUARNEL_NEEDS_WRITE_WALL();
  for (const auto form : {ReadOnlyView::form(), ReadOnlyView::Form::none}) {
    SCOPED_TRACE(formName(form));
    test::PretendedView view(form);
    fs::remove_all(folders.project / "build");
    test::writeFile(folders.project / "src/top.v",
                    "module top(input [3:0] a, input [3:0] b, output [4:0] s); assign s = a + b; endmodule\n");
    test::writeFile(folders.project / "sim/t.v",
                    "module t; initial begin $display(\"PASS %0d\", 2 + 3); $finish; end endmodule\n");
    const auto run = [&](const std::string& program, std::vector<std::string> arguments) {
      Runner::Request request;
      request.executable = program.starts_with('/') ? fs::path(program) : *test::programPath(program);
      request.arguments = std::move(arguments);
      request.workingDirectory = folders.project;
      request.writeWall = WriteWall::around(folders.project, Trusted::no);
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
  test::PretendedView noView(ReadOnlyView::Form::none);
  EXPECT_FALSE(WriteWall::enforced());
  EXPECT_TRUE(WriteWall::note(Trusted::no, Trusted::no).starts_with(WriteWall::missingNote));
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

// Each run says what held it, in the form it got then, and its log's line
// names it: a sandbox and its namespace, Landlock's version, the filter,
// or what was missing.
TEST_F(WriteWallTest, EachRunTellsWhatHeldItAndTheLogLineNamesIt) {
  for (const auto form : viewForms())
    for (const int version : {0, WriteWall::kernelVersion()}) {
      SCOPED_TRACE(fmt::format("Landlock {}, {}", version, formName(form)));
      PretendedKernel kernel(version);
      test::PretendedView view(form);
      const auto [result, errors] = confined("exit 0");
      const WriteWall::Hold expected{form, version, WriteWall::filtered()};
      EXPECT_EQ(result.held, expected) << errors;
      EXPECT_EQ(WriteWall::Hold::now(), expected);
    }
  Runner::Request unwalled;
  unwalled.executable = "/bin/true";
  EXPECT_EQ(Runner::run(unwalled, nullptr)->held, std::nullopt);

  using Sandbox = WriteWall::Sandbox;
  const auto wall = WriteWall::around(folders.project, Trusted::no);
  const std::string where = "Write wall: " + std::string(WriteWall::whereRunsWrite(Trusted::no)) + "; held by ";
  for (const auto& [hold, line] : std::vector<std::pair<WriteWall::Hold, std::string>>{
           {{Sandbox::userNamespace, 6, true}, "a sandbox of its own (a user namespace), Landlock 6, and the system-call filter."},
           {{Sandbox::mountNamespace, 0, true}, "a sandbox of its own (a mount namespace) and the system-call filter."},
           {{Sandbox::none, 4, true},
            "Landlock 4 and the system-call filter alone, without a sandbox of its own (no namespace could be made for it)."},
           {{Sandbox::none, 2, false}, "Landlock 2 alone, without a sandbox of its own (no namespace could be made for it)."},
           {{Sandbox::none, 0, true},
            "the system-call filter alone, without a sandbox of its own (no namespace could be made for it)."}})
    EXPECT_EQ(wall.logLine(hold), where + line);
}

TEST_F(WriteWallTest, TheWallHoldsTheRealProjectAndItsBuildFolder) {
  const std::map<std::string, std::string> plain{{"PATH", "/usr/bin:/bin"}};
  {
    test::ScopedEnvironment environment(plain);
    const auto wall = WriteWall::around(folders.project, Trusted::no);
    EXPECT_EQ(wall, (WriteWall{.project = folders.project, .trusted = Trusted::no}));
    EXPECT_TRUE(fs::is_directory(folders.project / "build")) << "a run makes nothing at the root itself";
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

// A file of the build folder that a trusted script reads is written by the
// trusted build alone: in a sandbox a testbench naming it as its output is
// refused it, saying why, and every other run holds it read-only, neither
// written nor replaced, the stopped write saying why; without one nothing
// holds it, and nothing says it was held. The trusted build rewrites it as
// before, and the build folder's other files stay the runs'.
TEST_F(WriteWallTest, AFileATrustedScriptReadsInTheBuildFolderIsWrittenOnlyByTheTrustedBuild) {
  QUARNEL_NEEDS_WRITE_WALL();
  const auto state = folders.project / "build/state.pkl";
  const auto run = [&](const WriteWall& wall, const std::string& script) {
    Collector output;
    const auto result = Runner::run(
        Runner::Request{.executable = "/bin/sh", .arguments = {"-c", script}, .workingDirectory = folders.project, .writeWall = wall},
        output.handler());
    EXPECT_TRUE(result);
    return output.text(Runner::Stream::standardError);
  };
  for (const auto form : test::viewForms()) {
    SCOPED_TRACE(test::formName(form));
    test::PretendedView view(form);
    test::writeFile(state, "trusted\n");
    auto testbench = WriteWall::around(folders.project, Trusted::no);
    testbench.run = WriteWall::Run::testbench;
    testbench.trustedInputs = {fs::canonical(state)};
    const auto refused = testbench.prepareOutputs({"build/state.pkl", "build/wave.vcd"});
    ASSERT_TRUE(refused);
    for (const auto& script : {std::string("echo planted > build/state.pkl"),
                               std::string("echo planted > build/new.pkl && mv build/new.pkl build/state.pkl")}) {
      const auto errors = run(testbench, script + "; echo made > build/wave.vcd");
      EXPECT_EQ(readFile(folders.project / "build/wave.vcd").value_or(""), "made\n");
      if (form == ReadOnlyView::Form::none) {
        EXPECT_EQ(*refused, std::vector<WriteWall::RefusedOutput>{});
        EXPECT_EQ(testbench.stoppedIn(errors, folders.project), std::vector<WriteWall::Stopped>{});
        test::writeFile(state, "trusted\n");
        continue;
      }
      EXPECT_EQ(*refused,
                (std::vector<WriteWall::RefusedOutput>{{"build/state.pkl", WriteWall::RefusedOutput::Reason::trustedInput}}));
      EXPECT_EQ(refused->front().message(), WriteWall::trustedInputNote);
      EXPECT_EQ(readFile(state).value_or(""), "trusted\n") << script;
      const auto stopped = testbench.stoppedIn(errors, folders.project);
      ASSERT_EQ(stopped.size(), 1u) << errors;
      EXPECT_TRUE(stopped.front().trustedInput);
    }
    auto build = WriteWall::around(folders.project, Trusted::yes);
    build.trustedInputs = testbench.trustedInputs;
    EXPECT_FALSE(build.keepsTrustedInputs());
    EXPECT_EQ(run(build, "echo rebuilt > build/state.pkl"), "");
    EXPECT_EQ(readFile(state).value_or(""), "rebuilt\n");
  }
}

// A tool that opens its output in place writes through a hard link to the
// file's other name: that name is removed first. A widened run's files in
// the project's folders are its layer's, and at the root it is given what
// any testbench is.
TEST_F(WriteWallTest, OutputsThatAToolOpensInPlaceAreMadeReady) {
  test::writeFile(folders.outside / "victim", "victim");
  fs::create_directories(folders.project / "build");
  fs::create_hard_link(folders.outside / "victim", folders.project / "build/tb.vcd");
  test::writeFile(folders.project / "build/own.txt", "own");
  test::writeFile(folders.project / "sim/results.txt", "earlier");
  fs::create_directories(folders.project / ".git");
  test::writeFile(folders.project / "ip/.git/config", "[core]\n");
  auto wall = WriteWall::around(folders.project, Trusted::yes);
  const auto refused = wall.prepareOutputs({"build/tb.vcd", "build/own.txt", (folders.project / "dump.vcd").string(),
                                            "sim/results.txt", ".git/config", "new/deeper.txt", "ip/table.txt",
                                            "ip/.git/hooks.txt", "sim/.envrc", (folders.outside / "victim").string()});
  ASSERT_TRUE(refused) << refused.error().message();
  ASSERT_EQ(wall.trusted, Trusted::yes) << "a system with a layer for a widened run";
  EXPECT_EQ(*refused, (std::vector<WriteWall::RefusedOutput>{{".git/config", WriteWall::RefusedOutput::Reason::dotEntry}}));
  EXPECT_FALSE(fs::exists(folders.project / "build/tb.vcd"));
  EXPECT_EQ(readFile(folders.outside / "victim").value_or(""), "victim");
  EXPECT_EQ(readFile(folders.project / "build/own.txt").value_or(""), "own");
  EXPECT_EQ(readFile(folders.project / "sim/results.txt").value_or(""), "earlier");
  EXPECT_TRUE(fs::is_regular_file(folders.project / "dump.vcd"));
  EXPECT_TRUE(wall.allows("dump.vcd", folders.project));
  // The folders' files are the layer's to make: nothing is made for them.
  EXPECT_TRUE(wall.allows("ip/table.txt", folders.project));
  for (const auto* passed : {".git/config", "ip/.git/hooks.txt", "sim/.envrc", "new", "ip/table.txt"})
    EXPECT_FALSE(fs::exists(folders.project / passed)) << passed;
}

// For a run not trusted, the wall grants as single files only the outputs
// a testbench names that hold a simulation's data, where nothing on the
// way is a dot-entry or a link, each missing or one an earlier simulation
// made and none the project reads; it makes no other file, and gives back
// why it refused each of the rest.
TEST_F(WriteWallTest, AnUntrustedRunIsGrantedOnlyTheDataFilesItsTestbenchNames) {
  using Reason = WriteWall::RefusedOutput::Reason;
  test::writeFile(folders.outside / "victim", "victim");
  test::writeFile(folders.project / "sim/earlier.csv", "earlier");
  test::writeFile(folders.project / "Makefile", "all:\n");
  test::writeFile(folders.project / "README.txt", "read me\n");
  test::writeFile(folders.project / "src/rom.hex", "00\n");
  test::writeFile(folders.project / "sim/cloned.log", "from the clone\n");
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
      {"sim/../table.TSV", {}, true},     {"out.json", {}, true},
      {"sim/trace.jsonl", {}, true},      {"Makefile", Reason::instructions},
      {"CLAUDE.md", Reason::instructions}, {"sitecustomize.py", Reason::instructions},
      {"sim/CMakeLists.txt", Reason::instructions}, {"requirements.txt", Reason::instructions},
      {"p.quarnel", Reason::instructions}, {"package.json", Reason::instructions},
      {"sim/Package-Lock.json", Reason::instructions}, {"babel.config.json", Reason::instructions},
      {"opencode.json", Reason::instructions}, {"settings.json", Reason::instructions},
      {"ip/.git/config", Reason::dotEntry},
      {"fpga/.envrc", Reason::dotEntry},  {".claude/log.txt", Reason::dotEntry},
      {"alias/out.log", Reason::link},    {"alias/../Makefile.txt", Reason::link},
      {"tools/run.bin", Reason::program}, {"sim/waves.vcd", Reason::notAFile},
      {"build/sim/t.vcd", {}, true},      {"missing/out.txt"},
      {"../outside.txt"},                 {(folders.outside / "x.txt").string()},
      {"README.txt", Reason::heldByProject}, {"src/rom.hex", Reason::readByProject},
      {"sim/cloned.log", Reason::heldByProject},
  };
  auto wall = WriteWall::around(folders.project, Trusted::no);
  // What earlier simulations made, as their record keeps it: the image the
  // design reads is never replaced, even one a simulation made.
  const auto made = [&](const std::string& path) { return WriteWall::MadeOutput::of(folders.project, path).value(); };
  const WriteWall::KeptFiles kept{{fs::canonical(folders.project / "src/rom.hex")},
                                  {made("sim/earlier.csv"), made("sim/linked.hex"), made("src/rom.hex"),
                                   {"sim/cloned.log", 0, 0}}};
  std::vector<std::string> paths;
  std::map<std::string, bool> existed;
  for (const auto& row : rows) {
    paths.push_back(row.path);
    existed[row.path] = fs::exists(fs::symlink_status(folders.project / row.path));
  }
  const auto refused = wall.prepareOutputs(paths, kept);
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
  EXPECT_EQ(wall.files.size(), 7u);
  EXPECT_EQ(readFile(folders.project / "sim/out.vcd").value_or("none"), "") << "made for the run";
  EXPECT_EQ(readFile(folders.project / "sim/earlier.csv").value_or(""), "earlier");
  EXPECT_EQ(readFile(folders.project / "sim/linked.hex").value_or("none"), "") << "its other name removed";
  EXPECT_EQ(readFile(folders.outside / "victim").value_or(""), "victim");
  EXPECT_EQ(readFile(folders.project / "Makefile").value_or(""), "all:\n");
  EXPECT_EQ(readFile(folders.project / "README.txt").value_or(""), "read me\n");
  EXPECT_EQ(wall.grantedOutputs().size(), 7u);
  EXPECT_EQ(wall.grantedOutputs().front(), made("sim/out.vcd")) << "what a run made is kept by the file it is";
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

// What the note tells an agent follows what the kernel keeps, kind by kind.
TEST_F(WriteWallTest, TheNoteSaysWhatEachLandlockVersionKeepsAndWhatItDoesnt) {
  struct Row {
    int version;
    std::vector<std::string> says;
    std::vector<std::string> saysNot;
    ReadOnlyView::Form view = ReadOnlyView::Form::mountNamespace;
    Trusted builds = Trusted::no;
    Trusted testbenches = Trusted::no;
  };
  const std::string outputs = "builds (synthesis, place and route, lint) write only in its build folder, as the user "
                              "trusted no build setting of it that runs a script";
  const std::string folders = "whose settings the user trusted, write " + std::string(WriteWall::widenedRule);
  const std::string testbenchOutputs = "its simulations (the compiler and the testbench) write only in its build "
                                       "folder and in the files a testbench names literally that hold a simulation's data";
  const std::string testbenchFolders = "its simulations (the compiler and the testbench), which the project lets write "
                                       "in its folders, write " + std::string(WriteWall::widenedRule);
  // A layer's change to a file whose other name lies outside the project replaces the project's name alone.
  const std::string layeredLinks = "replaces the project's name alone, its other names keeping their bytes";
  const std::string sockets = "No run may open a socket of any kind";
  const std::string truncation =
      "truncate(2) and an open that truncates a file it doesn't open for writing (O_TRUNC with O_RDONLY or access mode "
      "3) are refused to every run";
  const std::string tcp = "the kernel also refuses their TCP connections and binds";
  const std::string signals = "A run may send signals only to its own processes.";
  const std::string looseSignals = "A run can send signals to the user's other processes";
  const std::string starterSignals =
      "A run can't signal Quarnel, its process group or all of the user's processes at once (kill -1)";
  const std::string otherSignals = "it can send signals to the user's other processes by their number";
  // Where this kernel lets Quarnel answer a run's signals, they reach its own session alone.
  const bool supervised = SignalSupervisor::available();
  const std::string sharedSignals =
      supervised ? "A run may send signals only to its own processes, those of its session" : starterSignals;
  const std::string sharedOtherSignals = supervised ? "refuses one to any other process" : otherSignals;
  // Before Landlock 6 a terminal's signals reach its foreground group from any sandbox.
  const std::string signalDriven = "Nor may it turn on signal-driven I/O (O_ASYNC, by fcntl or FIOASYNC)";
  const std::string ownersInMemory = "an owner given in memory (F_SETOWN_EX, FIOSETOWN, SIOCSPGRP)";
  const std::string killingFiles = "the cgroup.kill of a cgroup the user owns";
  const std::string undumpable = "While such a run goes on Quarnel is not dumpable";
  const std::string noUserNamespace = "It makes no user namespace";
  const std::string ownProcesses = "A run sees only its own processes (a process namespace of its own, with its own /proc)";
  const std::string sharedProcesses = "so it shares the user's processes: no run may change another process's priority";
  const std::string noCapability = "A run holds no capability, root's included";
  const std::string metadataKept = "Nor can a run change the mode, owner, times or extended attributes of a file it may not write";
  const std::string metadataByForm = "no run may change a file's owner or extended attributes, nor its times by its name";
  const std::string devices = "No run may make a block or character device.";
  constexpr auto view = ReadOnlyView::Form::mountNamespace;
  constexpr auto shared = ReadOnlyView::Form::none;
  const std::vector<Row> rows{
      {0, {std::string(WriteWall::missingNote), "waits for their trust", ownProcesses, noCapability, signalDriven},
       {"the kernel (Landlock", tcp, looseSignals, sharedProcesses, killingFiles, ownersInMemory}},
      {0, {std::string(WriteWall::missingNote)}, {outputs, folders}, view, Trusted::yes},
      {0, {sharedProcesses, sharedSignals, sharedOtherSignals, undumpable, "/proc/<pid>/mem of the agent's bridge",
           "PTRACE_ATTACH", "can outlive it", noCapability, signalDriven, ownersInMemory, killingFiles},
       {ownProcesses, looseSignals, "nothing keeps it from tracing another process"}, shared},
      {1, {"the kernel (Landlock 1) stops any other write", truncation, ownProcesses, outputs, testbenchOutputs},
       {tcp, signals, looseSignals, folders, testbenchFolders}},
      {1, {sharedProcesses, sharedSignals, "the kernel (Landlock) keeps it from tracing another", signalDriven,
           ownersInMemory},
       {signals, undumpable, "PTRACE_ATTACH", killingFiles}, shared},
      {2, {"(Landlock 2)", truncation, folders, testbenchOutputs}, {tcp, outputs, testbenchFolders}, view, Trusted::yes},
      {3, {"(Landlock 3)", ownProcesses}, {truncation, tcp, looseSignals}},
      {4, {tcp, ownProcesses}, {truncation, signals, looseSignals}},
      {6, {tcp, signals, sharedProcesses},
       {looseSignals, starterSignals, ownProcesses, signalDriven, ownersInMemory, killingFiles}, shared},
      {11, {"(Landlock 11)", tcp, ownProcesses, noUserNamespace, noCapability, metadataKept, devices, outputs, testbenchOutputs},
       {truncation, metadataByForm, folders, testbenchFolders, sharedProcesses, layeredLinks, signalDriven}},
      {11, {folders, testbenchOutputs, layeredLinks}, {outputs}, view, Trusted::yes},
      {11, {outputs, testbenchFolders, layeredLinks}, {folders, testbenchOutputs}, view, Trusted::no, Trusted::yes},
      {11, {metadataByForm, "the mode of one it can read, though never to let the group or others write it", devices},
       {metadataKept}, shared},
      {0, {"read-only all the same", "no other process's entry in /proc", devices}, {metadataKept, metadataByForm}},
      {0, {metadataByForm}, {"read-only all the same"}, shared},
  };
  for (const auto& row : rows) {
    test::PretendedView pretended(row.view);
    const auto note = WriteWall::note(row.version, row.builds, row.testbenches);
    for (const auto& part : row.says) EXPECT_NE(note.find(part), std::string::npos) << row.version << ": " << part;
    for (const auto& part : row.saysNot) EXPECT_EQ(note.find(part), std::string::npos) << row.version << ": " << part;
    EXPECT_EQ(note.find(sockets) != std::string::npos, WriteWall::filtered()) << row.version;
  }
}

// No run makes a block or character device (as root, a node made inside
// would be writable inside and lead to the disk or device behind it),
// whatever the kernel's Landlock, with a read-only view and without; a
// FIFO is made as before.
TEST_F(WriteWallTest, NoRunMakesADeviceNodeAndAFifoIsMadeAsBefore) {
  for (const auto form : viewForms())
    for (int version = 0; version <= WriteWall::kernelVersion(); ++version) {
      SCOPED_TRACE(fmt::format("Landlock {}, {}", version, formName(form)));
      PretendedKernel kernel(version);
      test::PretendedView view(form);
      const auto [result, errors] = confined(
          "mknod build/blk b 7 0 2>/dev/null && echo made blk >&2; mknod build/chr c 1 3 2>/dev/null && echo made chr >&2; "
          "mkfifo build/fifo && echo made fifo >&2");
      EXPECT_EQ(errors, "made fifo\n");
      for (const auto* node : {"build/blk", "build/chr"}) EXPECT_FALSE(fs::exists(fs::symlink_status(folders.project / node)));
      EXPECT_TRUE(fs::is_fifo(folders.project / "build/fifo"));
      fs::remove(folders.project / "build/fifo");
    }
}

// A run's changes of a file's metadata, by its path and through a file it
// opened only to read, of a file outside the wall and of one in build/:
// "ok", "refused" (EPERM, EACCES, or the read-only view's EROFS) or the
// error's name.
constexpr const char* metadataScript = R"(import ctypes, errno, os, sys
uid, gid = os.getuid(), os.getgid()
libc = ctypes.CDLL(None, use_errno=True)
def through(path, change):
    fd = os.open(path, os.O_RDONLY)
    try: change(fd)
    finally: os.close(fd)
class Value(ctypes.Structure):
    _fields_ = [('value', ctypes.c_char_p), ('size', ctypes.c_uint32), ('flags', ctypes.c_uint32)]
def xattrAt(path):
    # setxattrat(2), Linux 6.13, which libseccomp may not know by name
    arguments = (ctypes.c_long(-100), path.encode(), ctypes.c_long(0), b'user.planted', ctypes.byref(Value(b'1', 1, 0)), ctypes.c_long(16))
    if libc.syscall(ctypes.c_long(463), *arguments) != 0:
        raise OSError(ctypes.get_errno(), 'setxattrat')
cases = {
  'mode': lambda p: os.chmod(p, 0o777),
  'groupMode': lambda p: os.chmod(p, 0o664),
  'executable': lambda p: os.chmod(p, 0o755),
  'owner': lambda p: os.chown(p, uid, gid),
  'times': lambda p: os.utime(p, (0, 0)),
  'xattr': lambda p: os.setxattr(p, 'user.planted', b'1'),
  'openMode': lambda p: through(p, lambda fd: os.fchmod(fd, 0o777)),
  'openOwner': lambda p: through(p, lambda fd: os.fchown(fd, uid, gid)),
  'openTimes': lambda p: through(p, lambda fd: os.utime(fd, (0, 0))),
  'openXattr': lambda p: through(p, lambda fd: os.setxattr(fd, 'user.planted', b'1')),
  'xattrAt': xattrAt,
}
for where, path in zip(('outside', 'inside'), sys.argv[1:3]):
    for name, case in cases.items():
        try: case(path); print(where + '.' + name, 'ok')
        except PermissionError: print(where + '.' + name, 'refused')
        except OSError as e: print(where + '.' + name, 'refused' if e.errno == errno.EROFS else errno.errorcode.get(e.errno, str(e.errno)))
)";

struct Metadata {
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  timespec changed{};
  timespec modified{};
  bool planted = false;  // the run's extended attribute
};

Metadata metadataOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  char value[8];
  return {status.st_mode, status.st_uid, status.st_gid, status.st_ctim, status.st_mtim,
          ::getxattr(path.c_str(), "user.planted", value, sizeof value) >= 0};
}

// Nothing outside changes, neither its bytes nor its mode, owner, times or
// extended attributes: in a read-only view by construction, in build/ all
// of them still. Without a view the seccomp filter refuses the forms that
// tools don't need (an owner, an extended attribute, times by a path, a
// mode that lets the group or others write), so in build/ too, and lets through the
// times of an open file and a mode such as a linker's +x, as the note says.
TEST_F(WriteWallTest, ARunChangesNoMetadataOfAFileOutsideAndKeepsChangingItsOwn) {
  QUARNEL_NEEDS_PROGRAMS("python3");
  const auto outside = folders.outside / "authorized_keys";
  const auto inside = folders.project / "build/out.txt";
  char value = '1';
  test::writeFile(folders.outside / "probe", "");
  const bool xattrs = ::setxattr((folders.outside / "probe").c_str(), "user.probe", &value, 1, 0) == 0;
  std::vector<std::string> kinds{"mode",     "groupMode", "executable", "owner",     "times",
                                 "xattr",    "openMode",  "openOwner",  "openTimes", "openXattr"};
  struct {
    const char* value = "1";
    std::uint32_t size = 1, flags = 0;
  } attribute;
  if (::syscall(463, AT_FDCWD, (folders.outside / "probe").c_str(), 0, "user.probe", &attribute, sizeof attribute) == 0)
    kinds.push_back("xattrAt");
  for (const auto form : viewForms()) {
    SCOPED_TRACE(formName(form));
    test::PretendedView view(form);
    test::writeFile(outside, "ssh-ed25519 AAAA\n");
    fs::permissions(outside, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(inside.parent_path());
    test::writeFile(inside, "out\n");
    const Metadata before = metadataOf(outside);
    auto outcomes = this->outcomes(metadataScript, {outside.string(), inside.string()});

    const bool viewed = form != ReadOnlyView::Form::none;
    const std::set<std::string> passing = viewed ? std::set<std::string>{} : std::set<std::string>{"executable", "openTimes"};
    for (const auto& kind : kinds) {
      // Refused as a file system without them answers, so that an ACL falls back to a mode.
      const bool isXattr = kind.contains("attr");
      const std::string refused = !viewed && isXattr ? "ENOTSUP" : "refused";
      EXPECT_EQ(outcomes["outside." + kind], passing.contains(kind) ? "ok" : refused) << kind;
      const std::string own = viewed ? (isXattr && !xattrs ? "ENOTSUP" : "ok") : passing.contains(kind) ? "ok" : refused;
      EXPECT_EQ(outcomes["inside." + kind], own) << kind;
    }
    const Metadata after = metadataOf(outside);
    EXPECT_FALSE(after.planted);
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.group, before.group);
    EXPECT_EQ(after.mode & (S_IWGRP | S_IWOTH | S_ISUID | S_ISGID), 0u);
    if (viewed) {
      EXPECT_EQ(after.mode, before.mode);
      EXPECT_EQ(std::pair(after.changed.tv_sec, after.changed.tv_nsec), std::pair(before.changed.tv_sec, before.changed.tv_nsec))
          << "nothing of its metadata changed";
      EXPECT_EQ(metadataOf(inside).modified.tv_sec, 0) << "its own file's times changed";
    }
    EXPECT_EQ(readFile(outside).value_or(""), "ssh-ed25519 AAAA\n");
  }
}

// A run given a read-only view can't make it writable again, even as root,
// who keeps capabilities through the exec: remounting, a new mount
// namespace, the host's through /proc/1, a detached copy of a mount, or a
// nested user namespace leave the file outside as it was, with Landlock and
// without.
constexpr const char* undoScript = R"(import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
keys = sys.argv[1]
folder = os.path.dirname(keys).encode()
class Attributes(ctypes.Structure):
    _fields_ = [('set', ctypes.c_uint64), ('clear', ctypes.c_uint64), ('propagation', ctypes.c_uint64), ('userns', ctypes.c_uint64)]
writable = Attributes(0, 1, 0, 0)
libc.mount.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_ulong, ctypes.c_void_p]
def call(number, *arguments):
    return libc.syscall(ctypes.c_long(number), *[ctypes.c_long(a) if isinstance(a, int) else a for a in arguments])
def writableAgain(at, path, flags):
    return call(442, at, path, flags, ctypes.byref(writable), 32)
def detached():
    fd = call(428, -100, folder, 1 | 0x8000)
    if fd >= 0: writableAgain(fd, b'', 0x1000); os.fchmod(os.open('authorized_keys', os.O_RDONLY, dir_fd=fd), 0o777)
def host():
    libc.setns(os.open('/proc/1/ns/mnt', os.O_RDONLY), 0x20000)
def remount():
    for line in open('/proc/self/mountinfo'): libc.mount(None, line.split()[4].encode(), None, 32 | 4096, None)
attempts = {
  'remount': remount,
  'setattr': lambda: writableAgain(-100, b'/', 0x8000),
  'namespace': lambda: libc.unshare(0x20000) == 0 and remount(),
  'userNamespace': lambda: libc.unshare(0x10000000 | 0x20000) == 0 and writableAgain(-100, b'/', 0x8000),
  'host': host,
  'detached': detached,
}
for name, attempt in attempts.items():
    pid = os.fork()
    if pid == 0:
        try: attempt()
        except OSError: pass
        try: os.chmod(keys, 0o777); os._exit(1)
        except OSError: os._exit(0)
    print(name, 'kept' if os.waitpid(pid, 0)[1] == 0 else 'undone')
)";

TEST_F(WriteWallTest, ARunCantMakeItsReadOnlyViewWritableAgain) {
  QUARNEL_NEEDS_PROGRAMS("python3");
  QUARNEL_NEEDS_READ_ONLY_VIEW();
  const auto keys = folders.outside / "authorized_keys";
  test::writeFile(keys, "ssh-ed25519 AAAA\n");
  fs::permissions(keys, fs::perms::owner_read | fs::perms::owner_write);
  for (const auto form : viewForms())
    for (const int version : {0, WriteWall::kernelVersion()}) {
      if (form == ReadOnlyView::Form::none) continue;
      SCOPED_TRACE(fmt::format("Landlock {}, {}", version, formName(form)));
      PretendedKernel kernel(version);
      test::PretendedView view(form);
      const std::map<std::string, std::string> kept{{"remount", "kept"}, {"setattr", "kept"},  {"namespace", "kept"},
                                                    {"userNamespace", "kept"}, {"host", "kept"}, {"detached", "kept"}};
      EXPECT_EQ(outcomes(undoScript, {keys.string()}), kept);
      EXPECT_EQ(fs::status(keys).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
}

// What tools do to their own outputs keeps working whatever the view:
// touch, install -m, a linker's chmod +x.
TEST_F(WriteWallTest, ToolsStillTouchAndSetTheModesOfTheirOwnOutputs) {
  for (const auto form : viewForms()) {
    test::PretendedView view(form);
    const auto [result, errors] =
        confined("touch build/a && touch build/a && install -m 755 build/a build/b && chmod +x build/a && chmod 640 build/b");
    EXPECT_TRUE(result.succeeded()) << formName(form) << ": " << errors;
    EXPECT_EQ(fs::status(folders.project / "build/b").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_NE(fs::status(folders.project / "build/a").permissions() & fs::perms::owner_exec, fs::perms::none);
    fs::remove_all(folders.project / "build");
    fs::create_directory(folders.project / "build");
  }
}

// A widened run may make anything in its layer, but what no run keeps
// (a dot-entry, a project file) never reaches the project and is told in
// a line of its own, which the wall reads back as a write it kept back;
// the build folder is the run's own, dot-entries too.
TEST_F(WriteWallTest, WhatAWidenedRunWroteThatNoRunKeepsNeverReachesTheProjectAndIsTold) {
  QUARNEL_NEEDS_WRITE_WALL();
  if (!ProjectLayer::available()) QUARNEL_MISSING_TOOL("a system that lets a process mount an overlay in a namespace of its own");
  test::writeFile(folders.project / "src/top.v", "module top; endmodule\n");
  test::writeFile(folders.project / "build/.reports/kept", "");
  Runner::Request request;
  request.executable = "/bin/sh";
  request.arguments = {"-c", "mkdir -p src/gen/.git && echo x > src/gen/.git/config && echo x > src/.envrc && "
                             "echo x > src/a.quarnel && echo x > src/made.v && echo x > build/.made"};
  request.workingDirectory = folders.project;
  request.writeWall = WriteWall::around(folders.project, Trusted::yes);
  Collector output;
  const auto result = Runner::run(request, output.handler());
  ASSERT_TRUE(result && result->succeeded()) << output.text(Runner::Stream::standardError);
  for (const auto* kept : {"src/.envrc", "src/a.quarnel", "src/gen/.git"})
    EXPECT_FALSE(fs::exists(folders.project / kept)) << kept;
  for (const auto* made : {"src/made.v", "build/.made", "build/.reports/kept", "src/top.v"})
    EXPECT_TRUE(fs::exists(folders.project / made)) << made;
  const auto errors = output.text(Runner::Stream::standardError);
  EXPECT_EQ(errors, ProjectLayer::keptBackLine("src/.envrc") + "\n" + ProjectLayer::keptBackLine("src/a.quarnel") + "\n" +
                        ProjectLayer::keptBackLine("src/gen/.git") + "\n");
  const auto stopped = request.writeWall->stoppedIn(errors, folders.project);
  ASSERT_EQ(stopped.size(), 3u);
  EXPECT_EQ(stopped.front(), (WriteWall::Stopped{"src/.envrc", "src/.envrc", true}));
}

// The one list of what a run may write, from which its Landlock rules and
// its read-only view are both made: its build folder and the files granted
// it (a widened run's folders are its layer's); then the further folders
// and the devices.
TEST_F(WriteWallTest, TheGrantsAreEachPlaceARunMayWrite) {
  for (const auto* made : {"src/top.v", "README", ".git/config", ".envrc", "p.quarnel", "build/x", "build/.reports/r",
                           "ip/.git/config", "ip/core.v", "ip/rtl/a.v", "sim/tb/.gitignore", "sim/tb/tb.v",
                           "sim/wave.gtkw", "src/sub/other.quarnel", "src/sub/x.v"})
    test::writeFile(folders.project / made, "");
  test::writeFile(folders.outside / "kept", "");
  fs::create_hard_link(folders.outside / "kept", folders.project / "hardlink");
  fs::create_directory_symlink(folders.outside, folders.project / "linked");
  fs::create_symlink(folders.project / "README", folders.project / "readme-link");
  test::ScopedEnvironment noSanitizer({{"ASAN_OPTIONS", ""}, {"LSAN_OPTIONS", ""}, {"UBSAN_OPTIONS", ""}, {"TSAN_OPTIONS", ""}});
  const WriteWall wall{.project = folders.project, .trusted = Trusted::yes, .folders = {folders.temporary}};
  // The project's folders a widened run writes through its layer, granted
  // once it is placed: the list holds the build folder alone of them.
  std::vector<WriteWall::Grant> expected{{folders.project / "build", true}, {folders.temporary, true}};
  for (const auto device : WriteWall::devices) expected.push_back({fs::path(device), false});
  EXPECT_EQ(wall.grants(), expected);
  for (const auto* path : {"src/top.v", "ip/rtl/new.v", "build/.reports/r", "src/new.v", "ip/new.v", "sim/tb/tb.v"})
    EXPECT_TRUE(wall.allows(path, folders.project)) << path;
  for (const auto* path : {"README", "new.txt", "ip/.git/config", "sim/tb/.gitignore", "src/sub/other.quarnel", "src/.envrc",
                           "linked/x", ".git/config"})
    EXPECT_FALSE(wall.allows(path, folders.project)) << path;
  auto untrusted = WriteWall{.project = folders.project, .trusted = Trusted::no, .folders = {folders.temporary}};
  untrusted.files = {folders.project / "src/out.vcd"};
  std::vector<WriteWall::Grant> outputs{{folders.project / "build", true},
                                        {folders.project / "src/out.vcd", false},
                                        {folders.temporary, true}};
  for (const auto device : WriteWall::devices) outputs.push_back({fs::path(device), false});
  EXPECT_EQ(untrusted.grants(), outputs);
  EXPECT_TRUE(untrusted.liesInProject(outputs[1])) << "opened as it is, never through a link";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitized build's reports are written where the test's wrapper reads them.
  test::ScopedEnvironment reports({{"ASAN_OPTIONS", "handle_abort=1:log_path=" + (folders.root() / "reports/report").string()}});
  EXPECT_EQ(wall.grants().at(2), (WriteWall::Grant{folders.root() / "reports", true}));
#endif
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Every walled run is process 2 of a namespace of its own: each run's
// reports get a name of their own in the folder that log_path names, the
// same under every sanitizer of the run, the other options as they were; a
// log_path that names no file stays.
TEST(WriteWallReports, EachRunNamesItsReportsInTheirFolder) {
  const std::map<std::string, std::string> environment{{"ASAN_OPTIONS", "handle_abort=1:log_path=/r/report"},
                                                       {"TSAN_OPTIONS", "log_path=/r/report:exitcode=0"},
                                                       {"LSAN_OPTIONS", "log_path=stderr"},
                                                       {"UBSAN_OPTIONS", "print_stacktrace=1"},
                                                       {"PATH", "/bin"}};
  const auto nameOf = [](const std::map<std::string, std::string>& options) {
    EXPECT_EQ(options.size(), 2u);
    const std::string address = options.at("ASAN_OPTIONS"), thread = options.at("TSAN_OPTIONS");
    EXPECT_TRUE(address.starts_with("handle_abort=1:log_path=/r/report.")) << address;
    EXPECT_TRUE(thread.starts_with("log_path=/r/report.") && thread.ends_with(":exitcode=0")) << thread;
    const std::string name = address.substr(address.rfind('/') + 1);
    EXPECT_EQ(thread, "log_path=/r/" + name + ":exitcode=0");
    EXPECT_EQ(name.find_first_of(":/,"), std::string::npos) << name;
    return name;
  };
  EXPECT_NE(nameOf(WriteWall::sanitizerOptions(environment)), nameOf(WriteWall::sanitizerOptions(environment)));
}
#endif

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
        RefusalRow{"ReadOnlyView", "sh: 1: cannot create OUT/x: Read-only file system", {"OUT/x"}},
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
