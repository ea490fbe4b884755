// Captures from Verilator models of a counter with the analyzer's capture
// core: through the own-TAP readout and the installed openocd (the harness
// serves openocd's remote_bitbang driver, the transport talks to openocd's
// Tcl port), and through the UART readout bridged to a pty in real time.

#include "common/TestSupport.hpp"
#include "instruments/CaptureCore.hpp"
#include "instruments/InstrumentConstants.hpp"
#include "readout/LACapturing.hpp"
#include "readout/LAJTAGTransport.hpp"
#include "instruments/LAReadout.hpp"
#include "readout/LAUARTTransport.hpp"
#include "jtag/JTAGSession.hpp"
#include "jtag/simulated/RemoteBitbangPeer.hpp"
#include "support/SerialQueue.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn so that the model inherits the environment of the test; POSIX leaves this
// declaration to the program.
extern char** environ;

namespace quarnel {
namespace {

using namespace std::chrono_literals;
namespace C = InstrumentConstants;

// A file that cannot be opened gives an empty string, which then shows up as a failed model build.
std::string fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(QUARNEL_TESTS_DIR) / "readout/fixtures" / name);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The model's process, ended by its id.
struct Harness {
  // Stays negative until a process is started. The destructor checks for this because kill with -1
  // would signal every process it may reach.
  pid_t pid = -1;
  ~Harness() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
  /// Starts the model and gives the first line it prints.
  std::optional<std::string> start(const std::filesystem::path& program, const std::string& argument) {
    int out[2];
    if (::pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child writes its standard output into the pipe and drops the read end, which belongs to
    // the parent.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const auto path = program.string();
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    const bool spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The parent has closed its write end, so a child that exits without printing ends the loop
    // instead of blocking it. Reading byte by byte stops exactly at the newline; until then the
    // call waits.
    std::string line;
    char c = 0;
    while (spawned && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    // A failed spawn and an empty first line look the same to the caller.
    if (line.empty()) return std::nullopt;
    return line;
  }
};

// Builds the model of `top` (a fixture) with the generated cores and the harness.
void buildModel(const test::TempFolder& folder, const std::string& top, const std::string& harness) {
  // All three generated cores are written for either design, so one build command serves both and
  // the top module decides which are used.
  folder.write("core.v", CaptureCore::moduleText());
  folder.write("jtag.v", LAReadout::jtagModule(LogicAnalyzerLayout::JTAG::TAP::soft));
  folder.write("uart.v", LAReadout::uartModule());
  folder.write(top + ".v", fixture(top + ".v"));
  folder.write(harness, fixture(harness));
  const auto build = "cd '" + folder.path().string() + "' && verilator --cc --exe --build -j 2 -Wno-fatal --top-module " +
                     top + " " + top + ".v core.v jtag.v uart.v " + harness + " -o harness >build.log 2>&1";
  // A fatal assertion leaves only this function, so callers must check HasFatalFailure before they
  // start the model. The build log becomes the failure message.
  ASSERT_EQ(std::system(build.c_str()), 0) << folder.read("build.log");
}

LogicAnalyzerLayout counterLayout() {
  LogicAnalyzerLayout layout;
  layout.lanes = {{"count", 0, 16}};
  // Six address bits hold 64 samples, 16 of them before the trigger. The values must agree with
  // the fixtures, or the capture is refused as a layout mismatch.
  layout.addressBits = 6;
  layout.preTrigger = 16;
  layout.clock = "clk";
  return layout;
}

// Captures on a serial queue, as the workspace does, and checks the window.
void expectCounterCapture(LATransport& transport) {
  SerialQueue queue("capture");
  std::promise<LACapturing::Result> result;
  // The polls run on the queue while this thread blocks on the future below, so the callback has
  // to deliver exactly one result, failure included. Ten seconds bound the wait for the trigger.
  LACapturing::capture(
      transport, counterLayout(), {10s, 50ms}, queue, [] { return std::chrono::steady_clock::now(); }, {}, {},
      [&](LACapturing::Result r) { result.set_value(std::move(r)); });
  const auto capture = result.get_future().get();
  ASSERT_TRUE(capture.has_value()) << capture.error().message();
  ASSERT_EQ(capture->sampleCount(), 64);
  EXPECT_EQ(capture->triggerIndex, 16);
  // A 16-bit sample takes two bytes, low byte first: sample 16 is in bytes 32 and 33, and 0xB8
  // with 0x0B gives 3000.
  const auto value = [&](std::int64_t i) { return capture->data[std::size_t(2 * i)] | capture->data[std::size_t(2 * i + 1)] << 8; };
  EXPECT_EQ(value(16), 3000);
  // Each sample must be one more than the last, so the window runs from 2984 to 3047; a lost,
  // repeated or misplaced sample breaks the chain.
  for (std::int64_t i = 1; i < 64; ++i) EXPECT_EQ(value(i), value(i - 1) + 1) << i;
}

TEST(LAVerilatorRealTools, ACaptureFromTheModelMatchesTheCounterAroundTheTrigger) {
  QUARNEL_NEEDS_PROGRAMS("verilator", "openocd");
  test::TempFolder folder;
  buildModel(folder, "counter_la_top", "bitbang_harness.cpp");
  if (HasFatalFailure()) return;

  // Opened only to learn a free port number, and closed again so that the harness can listen there
  // itself.
  auto listener = LoopbackListener::open();
  const int port = listener.port;
  ::close(listener.socket);
  // Declared before the session and so destroyed after it: the model is still running while
  // openocd shuts down, and is ended even if an assertion returns early.
  Harness harness;
  // openocd connects as soon as it starts, so the test first waits for the model to say that it is
  // listening.
  ASSERT_EQ(harness.start(folder.path() / "obj_dir/harness", std::to_string(port)), "listening");
  auto session = JTAGSession::start(
      test::programPath("openocd").value(),
      remoteBitbangArguments(port, C::ownTapIRLength),
      {}, 20s);
  ASSERT_TRUE(session.has_value()) << session.error().message();
  TclChannel channel((*session)->port());
  ASSERT_TRUE(channel.connect().has_value());

  // The 16 is the sample width and must equal the lane width in counterLayout.
  LAJTAGTransport transport(TclRun::overChannel(channel), C::er1Instruction, 16);
  const auto opened = transport.open({});
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(transport.offset(), 0);
  EXPECT_EQ(transport.inputDelay(), 0);

  expectCounterCapture(transport);
  (*session)->close();
}

TEST(LAVerilatorRealTools, TheUARTRouteOverAPacedPtyGivesTheSameCapture) {
  QUARNEL_NEEDS_PROGRAMS("verilator");
  test::TempFolder folder;
  buildModel(folder, "counter_la_uart_top", "uart_pty_harness.cpp");
  if (HasFatalFailure()) return;
  Harness harness;
  // This harness takes no argument, and the first line it prints is the path of its pty, which is
  // opened below like any serial port.
  const auto pty = harness.start(folder.path() / "obj_dir/harness", "");
  ASSERT_TRUE(pty.has_value());
  auto port = SerialPort::open(*pty, 115200);
  ASSERT_TRUE(port.has_value()) << port.error().message();
  LAUARTTransport transport(**port, 16);
  expectCounterCapture(transport);
}

}  // namespace
}  // namespace quarnel
