// A capture from a Verilator model of a counter with the analyzer's capture
// core and own-TAP readout, through the installed openocd: the harness
// serves openocd's remote_bitbang driver, and the transport talks to
// openocd's Tcl port.

#include "common/TestSupport.hpp"
#include "instruments/CaptureCore.hpp"
#include "instruments/InstrumentConstants.hpp"
#include "instruments/LACapturing.hpp"
#include "instruments/LAJTAGTransport.hpp"
#include "instruments/LAReadout.hpp"
#include "jtag/JTAGSession.hpp"
#include "jtag/simulated/RemoteBitbangPeer.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn so that the model runs with this process's environment.
extern char** environ;

namespace quarnel {
namespace {

using namespace std::chrono_literals;
namespace C = InstrumentConstants;

std::string fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(QUARNEL_TESTS_DIR) / "instruments/fixtures" / name);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The model's process, ended by its id.
struct Harness {
  pid_t pid = -1;
  ~Harness() {
    // A pid of -1 means nothing was started, and kill(-1) would signal every process the user may
    // signal. The waitpid after the signal reaps the child so no zombie stays behind.
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
  // Starts the model with its standard output on a pipe and returns once it has written its first
  // line, which must begin with "listening". Without that wait openocd could try to connect before
  // the port is open.
  bool start(const std::filesystem::path& program, int port) {
    int out[2];
    if (::pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const auto path = program.string();
    const auto portText = std::to_string(port);
    // The pointers refer to the two strings above, which must live until the spawn returns.
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(portText.c_str()), nullptr};
    const bool spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) == 0;
    // The parent must close its own writing end: otherwise a model that dies silently would leave
    // the read below waiting forever instead of returning 0.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char line[16] = {};
    // Nothing is read when the spawn failed. Reading one byte less than the zeroed buffer holds
    // keeps the text terminated.
    const bool ready = spawned && ::read(out[0], line, sizeof line - 1) > 0 && std::string(line).starts_with("listening");
    ::close(out[0]);
    return ready;
  }
};

TEST(LAVerilatorRealTools, ACaptureFromTheModelMatchesTheCounterAroundTheTrigger) {
  QUARNEL_NEEDS_PROGRAMS("verilator", "openocd");
  test::TempFolder folder;
  folder.write("core.v", CaptureCore::moduleText());
  folder.write("jtag.v", LAReadout::jtagModule(LogicAnalyzerLayout::JTAG::TAP::soft));
  folder.write("counter_la_top.v", fixture("counter_la_top.v"));
  folder.write("bitbang_harness.cpp", fixture("bitbang_harness.cpp"));
  // Warnings don't stop the build because of -Wno-fatal; the output goes to a log that the
  // assertion shows on failure.
  const auto build = "cd '" + folder.path().string() +
                     "' && verilator --cc --exe --build -j 2 -Wno-fatal --top-module counter_la_top counter_la_top.v "
                     "core.v jtag.v bitbang_harness.cpp -o harness >build.log 2>&1";
  ASSERT_EQ(std::system(build.c_str()), 0) << folder.read("build.log");

  // Opening a listener yields a free port; it is closed again so that the model can bind the same
  // number.
  auto listener = LoopbackListener::open();
  const int port = listener.port;
  ::close(listener.socket);
  // Declared before the session, so it is destroyed after it, and the model is also ended when an
  // assertion leaves the test early.
  Harness harness;
  ASSERT_TRUE(harness.start(folder.path() / "obj_dir/harness", port));
  auto session = JTAGSession::start(
      test::programPath("openocd").value(),
      remoteBitbangArguments(port, C::ownTapIRLength),
      {}, 20s);
  ASSERT_TRUE(session.has_value()) << session.error().message();
  TclChannel channel((*session)->port());
  ASSERT_TRUE(channel.connect().has_value());

  LAJTAGTransport transport(TclRun::overChannel(channel), C::er1Instruction, 16);
  const auto opened = transport.open({});
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(transport.offset(), 0);
  EXPECT_EQ(transport.inputDelay(), 0);

  // Describes the core as built into the model: one 16-bit lane and 2^6 = 64 samples, 16 of them
  // before the trigger, which puts the trigger sample at index 16.
  LogicAnalyzerLayout layout;
  layout.lanes = {{"count", 0, 16}};
  layout.addressBits = 6;
  layout.preTrigger = 16;
  layout.clock = "clk";
  SerialQueue queue("capture");
  // The result comes through a callback. Waiting on the future keeps the transport, layout and
  // queue alive until the capture has finished.
  std::promise<LACapturing::Result> result;
  LACapturing::capture(
      transport, layout, {10s, 50ms}, queue, [] { return std::chrono::steady_clock::now(); }, {}, {},
      [&](LACapturing::Result r) { result.set_value(std::move(r)); });
  const auto capture = result.get_future().get();
  ASSERT_TRUE(capture.has_value()) << capture.error().message();
  ASSERT_EQ(capture->sampleCount(), 64);
  EXPECT_EQ(capture->triggerIndex, 16);
  // A 16-bit sample takes two bytes, the low one first: 3000 is stored as 184, 11, since 11 · 256
  // + 184 = 3000.
  const auto value = [&](std::int64_t i) { return capture->data[std::size_t(2 * i)] | capture->data[std::size_t(2 * i + 1)] << 8; };
  EXPECT_EQ(value(16), 3000);
  // A step of exactly 1 throughout shows that no sample was lost, repeated or read out of order;
  // from 3000 at index 16 the capture spans 2984 to 3047.
  for (std::int64_t i = 1; i < 64; ++i) EXPECT_EQ(value(i), value(i - 1) + 1) << i;
  (*session)->close();
}

}  // namespace
}  // namespace quarnel
