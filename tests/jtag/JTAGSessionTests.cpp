/*
 * Tests a session's whole life: start() picks a Tcl port, launches openocd with arguments made for
 * that port, waits for it and connects, and close() ends the process and its pid file. Most tests
 * run the real openocd against a simulated bit-bang peer, others use small scripts in its place to
 * force a certain failure. The pid records get their own tests, as a later run uses them to end an
 * openocd whose owner has died. The pid folder and the count of watcher threads are shared by the
 * whole test process, so every test that expects a count of zero first calls stopWatchers().
 */
#include "jtag/JTAGSession.hpp"

#include "devices/BoundaryRegister.hpp"
#include "jtag/BSDLParser.hpp"
#include "support/ProcessStart.hpp"

#include "common/TestSupport.hpp"
#include "jtag/simulated/RemoteBitbangPeer.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

namespace quarnel {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t chipIDCODE = 0x13631093;
constexpr std::int64_t irLength = 6;
constexpr std::uint64_t sampleInstruction = 0x01;
constexpr std::int64_t pinCount = 24;

std::filesystem::path openocd() {
  auto path = test::programPath("openocd");
  return path ? *path : std::filesystem::path("/usr/bin/openocd");
}

// The result is a function from the Tcl port to the argument list, because the session picks that
// port only when it starts.
JTAGSession::Arguments bitbangArguments(int peerPort) { return remoteBitbangArguments(peerPort, irLength); }

bool pidFileExists(int pid) {
  return std::filesystem::exists(JTAGSession::pidFolder() / (std::to_string(pid) + ".pid"));
}

// Signal 0 is not delivered and only checks that the pid exists. An ended child that nobody has
// waited for still exists, so false means that it was reaped too.
bool isRunning(int pid) { return ::kill(pid, 0) == 0; }

class JTAGSessionRealTools : public ::testing::Test {
 protected:
  // 0x09 is the opcode that selects the chip's IDCODE, the same value that the tests shift in as
  // 001001.
  RemoteBitbangPeer peer{SimulatedTAP(chipIDCODE, irLength, 0x09), sampleInstruction, pinCount};
};

TEST_F(JTAGSessionRealTools, IdentifiesSamplesScansAndClosesWithoutLeftovers) {
  ASSERT_TRUE(JTAGSession::stopWatchers(20s));  // none left by other tests
  auto session = JTAGSession::start(openocd(), bitbangArguments(peer.port()), {}, 10s);
  ASSERT_TRUE(session) << session.error().message();
  auto& s = **session;
  EXPECT_EQ(s.foundIDCODE(), chipIDCODE);
  EXPECT_TRUE(pidFileExists(s.pid()));

  auto bsdl = BSDLParser::parse(peer.bsdl());
  ASSERT_TRUE(bsdl) << bsdl.error().description();
  auto sampler = s.sampleInstruction(*bsdl);
  ASSERT_TRUE(sampler) << sampler.error().message();
  std::vector<std::vector<bool>> samples;
  for (int i = 0; i < 100; ++i) {
    auto bits = sampler->sample();
    ASSERT_TRUE(bits) << bits.error().message();
    samples.push_back(*bits);
  }
  auto captures = peer.captures();
  // Exactly 100 captures for 100 samples: neither the start nor the sampler made an extra one, so
  // the two lists can be compared entry by entry.
  ASSERT_EQ(captures.size(), 100u);
  EXPECT_EQ(samples, captures);
  // Without a change of levels, a sampler that returned one stale capture again and again could
  // pass.
  EXPECT_NE(samples.front(), samples.back());  // the pins did change meanwhile
  auto reg = BoundaryRegister::read(*bsdl, std::nullopt, BoundaryRegister::ScanOrder::standard);
  const auto& pin5 = reg.pins[reg.byName.at(BoundaryRegister::normalizedName("p(5)"))];
  EXPECT_EQ(pin5.packagePin, "A6");  // (23 downto 0): P(5) is the 19th pin listed
  // The pin's cell number from the BSDL must lead to the same level that the peer recorded for
  // P(5).
  for (std::size_t k = 0; k < samples.size(); ++k) EXPECT_EQ(samples[k][*pin5.inputCell], captures[k][5]);

  ASSERT_TRUE(s.irscan("001001"));
  auto idcode = s.drscan({0, 0, 0, 0}, 32);
  ASSERT_TRUE(idcode) << idcode.error().message();
  // The lowest byte of 0x13631093 leaves the chip first.
  EXPECT_EQ(*idcode, (std::vector<std::uint8_t>{0x93, 0x10, 0x63, 0x13}));
  // The session refuses an opcode with an X itself, as there is no definite bit to shift.
  EXPECT_EQ(s.irscan("01X").error().message(), "The BSDL file's opcode 01X can't be shifted.");

  // The pid is kept from before the close, to look for the process and its file afterwards.
  auto pid = s.pid();
  s.close();
  // A second close must do nothing, as the session's owner may close it again.
  s.close();
  EXPECT_FALSE(isRunning(pid));
  EXPECT_FALSE(pidFileExists(pid));
  EXPECT_EQ(JTAGSession::watcherCount(), 0u) << "the session has joined the thread that waited for openocd";
  EXPECT_EQ(s.irscan("000001").error(), JTAGSession::Failure{JTAGSession::Failure::Closed{}});
}

// The replies as openocd's own Tcl port frames them, to callers that come
// at once.
TEST_F(JTAGSessionRealTools, TclRepliesFromTheRealPort) {
  auto session = JTAGSession::start(openocd(), bitbangArguments(peer.port()), {}, 10s);
  ASSERT_TRUE(session) << session.error().message();
  // This is a second connection to the same openocd, beside the session's own.
  TclChannel channel((*session)->port());
  ASSERT_TRUE(channel.connect());
  // A failed round trip returns its message as text, so that the comparison below shows the
  // reason.
  auto roundTrip = [&](std::string_view command) {
    auto reply = channel.commandRoundTrip(OpenOCD::tclCommand(command));
    return reply ? *reply : reply.error().message();
  };
  // A reply is the status, 0 for success, and the result as one Tcl list element: braces surround
  // an empty result or one with spaces, but not a single word.
  EXPECT_EQ(roundTrip("irscan quarnel.tap 0x9"), "0 {}");
  EXPECT_EQ(roundTrip("drscan quarnel.tap 24 0"), "0 631093");
  EXPECT_EQ(roundTrip("irscan quarnel.tap 0x9"), "0 {}");
  auto two = roundTrip("drscan quarnel.tap 16 0 16 0");
  // Two fields of one scan split the IDCODE 0x13631093 with the low half first.
  EXPECT_EQ(two, "0 {1093 1363}");
  EXPECT_TRUE(roundTrip("no_such_command").starts_with("1 {invalid command name"));

  // Three threads share one channel, and each must get the answer to its own question: 0, 7 or 14.
  // The number is captured by value because the loop changes it while the threads run.
  std::vector<std::future<std::string>> callers;
  for (int i = 0; i < 3; ++i)
    callers.push_back(std::async(std::launch::async, [&, i] {
      return roundTrip("expr {" + std::to_string(i) + " * 7}");
    }));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(callers[i].get(), "0 " + std::to_string(i * 7));
  (*session)->close();
}

TEST_F(JTAGSessionRealTools, StartProblemsComeFromOpenOCDsOwnLog) {
  ASSERT_TRUE(JTAGSession::stopWatchers(20s));  // none left by other tests
  // A taken Tcl port.
  auto taken = LoopbackListener::open();
  auto arguments = bitbangArguments(peer.port());
  // The function ignores the port that the session chose and names the one the listener holds, so
  // openocd can't bind it.
  auto busy = JTAGSession::start(openocd(), [&](std::int64_t) { return arguments(taken.port); }, {}, 10s);
  ::close(taken.socket);
  ASSERT_FALSE(busy);
  auto* start = std::get_if<JTAGSession::Failure::Start>(&busy.error().value);
  ASSERT_NE(start, nullptr) << busy.error().message();
  EXPECT_EQ(start->problem, OpenOCD::StartProblem{OpenOCD::StartProblem::PortInUse{}});

  // Both adapters look for real USB hardware, so this part expects that no such probe is plugged
  // into the machine.
  for (std::vector<std::string> adapter :
       {std::vector<std::string>{"adapter driver ftdi", "ftdi vid_pid 0x0403 0x6010"},
        std::vector<std::string>{"adapter driver cmsis-dap"}}) {
    auto absent = JTAGSession::start(
        openocd(), [&](std::int64_t port) { return OpenOCD::sessionCommands(adapter, 6, port).arguments; }, {}, 10s);
    // The pointer reaches into this result's error, so it is fetched anew for each start and used
    // only while the result lives.
    ASSERT_FALSE(absent);
    start = std::get_if<JTAGSession::Failure::Start>(&absent.error().value);
    ASSERT_NE(start, nullptr) << absent.error().message();
    EXPECT_EQ(start->problem, OpenOCD::StartProblem{OpenOCD::StartProblem::NoProbe{}}) << adapter[0];
  }

  // With the last argument set the peer takes the connection, but openocd finds no chain on it.
  RemoteBitbangPeer stuck(SimulatedTAP(chipIDCODE, irLength, 0x09), sampleInstruction, pinCount, true);
  auto noChain = JTAGSession::start(openocd(), bitbangArguments(stuck.port()), {}, 10s);
  ASSERT_FALSE(noChain);
  start = std::get_if<JTAGSession::Failure::Start>(&noChain.error().value);
  ASSERT_NE(start, nullptr) << noChain.error().message();
  EXPECT_EQ(start->problem, OpenOCD::StartProblem{OpenOCD::StartProblem::NoChain{}}) << start->problem.text();
  EXPECT_EQ(JTAGSession::watcherCount(), 0u) << "each failed start has joined its watcher";
}

TEST_F(JTAGSessionRealTools, ACancelledStartStopsOpenOCD) {
  ASSERT_TRUE(JTAGSession::stopWatchers(20s));  // none left by other tests
  // openocd waits for a bit-bang peer that never answers.
  auto mute = LoopbackListener::open();
  std::stop_source stop;
  std::thread canceller([&] {
    // The pause lets the start get as far as waiting; it is far shorter than the 10 s limit, so
    // the cancel must be what ends the start.
    std::this_thread::sleep_for(300ms);
    stop.request_stop();
  });
  auto started = JTAGSession::start(openocd(), bitbangArguments(mute.port), {}, 10s,
                                    stop.get_token());
  canceller.join();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), JTAGSession::Failure{Cancelled{}});
  EXPECT_EQ(JTAGSession::watcherCount(), 0u) << "the start has joined its watcher or let it run on detached";
  // A watcher that runs on detached removes the pid file only after its openocd has ended, so the
  // folder may empty a little after the start returns.
  for (auto until = std::chrono::steady_clock::now() + 5s;
       std::chrono::steady_clock::now() < until && !std::filesystem::is_empty(JTAGSession::pidFolder());)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(std::filesystem::is_empty(JTAGSession::pidFolder()));
  ::close(mute.socket);
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// The number still fits an int but lies above 4194304, the largest pid limit of Linux, so no
// process can get it.
constexpr int goneOwner = 2147483000;  // no such process
constexpr int goneChild = 2147483001;

std::filesystem::path writePidFile(std::string_view name, std::string_view text) {
  std::filesystem::create_directories(JTAGSession::pidFolder());
  auto path = JTAGSession::pidFolder() / name;
  std::ofstream(path) << text;
  return path;
}

Runner::Process startChild(const std::filesystem::path& program, std::vector<std::string> arguments) {
  Runner::Request request;
  request.executable = program;
  request.arguments = std::move(arguments);
  auto started = Runner::start(request, [](const Runner::Line&) {});
  EXPECT_TRUE(started);
  return *started;
}

// Writes a record's four fields: the child's pid, the owner's pid, and the start time of each.
// Both processes must be alive at the call, since the start times are read here. A shift makes the
// child's time wrong, as if its pid had passed to another process.
std::string recordText(int child, int owner, std::uint64_t childStartShift = 0) {
  return std::to_string(child) + " " + std::to_string(owner) + " " +
         std::to_string(*processStartTime(child) + childStartShift) + " " +
         std::to_string(*processStartTime(owner)) + "\n";
}

// A process that ends and is reaped while its start time is read (a fake
// openocd that exits at once, a stale record's child) is gone, not an error
// that escapes the session's start.
TEST(JTAGSessionRecords, AProcessReapedWhileItsStartIsReadIsGone) {
  for (int round = 0; round < 300; ++round) {
    const pid_t child = ::fork();
    // _exit ends the child at once, without running the exit handlers it inherited from the test
    // program.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    // The reaper races with the reads below, so over many rounds the process vanishes at different
    // points of a read. The thread joins at the end of each round, so no child is left over.
    std::jthread reaper([child] { ::waitpid(child, nullptr, 0); });
    for (int read = 0; read < 20; ++read) EXPECT_NO_THROW(processStartTime(child));
  }
  EXPECT_EQ(processStartTime(goneChild), std::nullopt);
}

TEST(JTAGSessionRecords, ReapingLeavesLiveOwnersAndStrangersAloneAndDropsBadFiles) {
  auto stranger = startChild("/bin/sleep", {"30"});  // alive, but not openocd
  struct Case {
    std::string name;
    std::string text;
    bool kept;
  };
  // The first record names a live process that isn't openocd under a dead owner: the record goes,
  // the process stays. The next three have too few fields, too many, or a word for a number. The
  // fifth has a live owner, the test's parent process, and must stay. The last lacks the .pid
  // ending and isn't a record.
  const std::vector<Case> cases{
      {"1.pid", std::to_string(stranger.pid()) + " " + std::to_string(goneOwner) + "\n", false},
      {"2.pid", "4711\n", false},
      {"3.pid", "4711 4700 12 13 14\n", false},
      {"4.pid", std::to_string(goneChild) + " word " + std::to_string(goneOwner) + "\n", false},
      {"5.pid", recordText(stranger.pid(), ::getppid()), true},  // another instance that still runs
      {"6.txt", "1 2\n", true},
  };
  for (const auto& c : cases) writePidFile(c.name, c.text);
  // The result counts the processes ended, not the files dropped, so it is 0 although four files
  // go.
  EXPECT_EQ(JTAGSession::reapStaleOpenOCD(), 0);
  for (const auto& c : cases)
    EXPECT_EQ(std::filesystem::exists(JTAGSession::pidFolder() / c.name), c.kept) << c.name;
  EXPECT_TRUE(isRunning(stranger.pid()));
  stranger.stop();
  stranger.finish();
  std::filesystem::remove_all(JTAGSession::pidFolder());
}

class JTAGSessionRecordsRealTools : public JTAGSessionRealTools {};

TEST_F(JTAGSessionRecordsRealTools, AnOrphanOfADeadOwnerIsEndedUnlessItsPidWasReused) {
  auto port = JTAGSession::freeLocalPort();
  ASSERT_TRUE(port);
  // The child is started without a session, so no watcher knows it and the only records are those
  // written below.
  auto orphan = startChild(openocd(), bitbangArguments(peer.port())(*port));
  auto owner = startChild("/bin/sleep", {"30"});
  // Both records are made while the owner still runs, as its start time can't be read afterwards.
  auto record = recordText(orphan.pid(), owner.pid());
  auto reused = recordText(orphan.pid(), owner.pid(), 1);
  owner.stop();
  // finish() waits for the owner, so that its pid is really gone and doesn't linger as an ended
  // child.
  owner.finish();

  // The same pid with another start time is someone else's process now.
  writePidFile(std::to_string(orphan.pid()) + ".pid", reused);
  // The child's start time is off by one, so the process must be left alone even though it is an
  // openocd with a dead owner.
  EXPECT_EQ(JTAGSession::reapStaleOpenOCD(), 0);
  EXPECT_TRUE(isRunning(orphan.pid()));

  // The same file is written again, now with the true start time; pid and owner are unchanged, so
  // the time alone makes the difference.
  writePidFile(std::to_string(orphan.pid()) + ".pid", record);
  EXPECT_EQ(JTAGSession::reapStaleOpenOCD(), 1);
  // The orphan is this test's own child, so finish() can show that a signal ended it and not an
  // exit of its own.
  EXPECT_TRUE(std::holds_alternative<Runner::Signaled>(orphan.finish().termination));
  EXPECT_FALSE(pidFileExists(orphan.pid()));
}

TEST_F(JTAGSessionRecordsRealTools, TerminateAllEndsOnlyThisInstancesChildren) {
  auto session = JTAGSession::start(openocd(), bitbangArguments(peer.port()), {}, 10s);
  ASSERT_TRUE(session) << session.error().message();
  auto pid = (*session)->pid();
  // The record names pid 1 with the test's parent as owner, as another running instance would
  // leave it; neither may be touched.
  auto other = writePidFile("1.pid", "1 " + std::to_string(::getppid()) + "\n");
  JTAGSession::terminateAll();
  // The child may need a moment to end and be reaped after the call returns, hence the wait of up
  // to 4 s.
  for (auto until = std::chrono::steady_clock::now() + 4s; std::chrono::steady_clock::now() < until && isRunning(pid);)
    std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(isRunning(pid));
  EXPECT_FALSE(pidFileExists(pid));
  EXPECT_TRUE(std::filesystem::exists(other));
  std::filesystem::remove(other);
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

std::filesystem::path fixture(std::string_view name) {
  return std::filesystem::path(QUARNEL_TESTS_DIR) / "jtag" / "fixtures" / name;
}

// For the scripts that stand in for openocd; they are not told the port.
JTAGSession::Arguments noArguments() {
  return [](std::int64_t) { return std::vector<std::string>{}; };
}

TEST(JTAGSession, AFailedStartKeepsTheLast100LinesOldestFirst) {
  ASSERT_TRUE(JTAGSession::stopWatchers(20s));  // none left by other tests
  auto started = JTAGSession::start(fixture("fake-openocd-noisy.sh"), noArguments(), {}, 10s);
  ASSERT_FALSE(started);
  EXPECT_EQ(JTAGSession::watcherCount(), 0u) << "the start has joined the thread that waited for its child";
  auto* start = std::get_if<JTAGSession::Failure::Start>(&started.error().value);
  ASSERT_NE(start, nullptr) << started.error().message();
  EXPECT_EQ(start->problem, OpenOCD::StartProblem{OpenOCD::StartProblem::NoChain{}});
  ASSERT_EQ(start->log.size(), 100u);
  // The first line kept is 51 and not 1, so older lines were dropped from the front and the newest
  // 100 remain.
  EXPECT_EQ(start->log.front(), "Info : line 51");
}

// The application's end: the threads that wait for the children's ends
// are stopped and waited for, so that none still forgets its child while
// the process exits.
TEST(JTAGSession, TheEndStopsTheChildrensWatchersAndWaitsForThem) {
  test::TempFolder folder;
  const auto pidPath = folder.path() / "child.pid";
  // Deaf to the cancelled start's SIGTERM: the child outlives the start.
  const auto deaf = test::writeTool(folder, "openocd", "trap '' TERM\necho $$ > '" + pidPath.string() + "'\nsleep 1\n");
  std::stop_source stop;
  // Written by the canceller and read by the test's own thread, hence atomic.
  std::atomic<int> pid = 0;
  std::jthread canceller([&] {
    for (auto until = std::chrono::steady_clock::now() + 20s; pid == 0 && std::chrono::steady_clock::now() < until;) {
      // A file that is missing or still empty leaves 0 here, which keeps the loop going.
      int written = 0;
      std::ifstream(pidPath) >> written;
      pid = written;
      std::this_thread::sleep_for(5ms);
    }
    stop.request_stop();  // once the child ignores SIGTERM
  });
  // The limit of 60 s is longer than the canceller's 20 s, so the start ends by the cancel and not
  // by its own timeout.
  ASSERT_EQ(JTAGSession::start(deaf, noArguments(), {}, 60s, stop.get_token()).error(),
            JTAGSession::Failure{Cancelled{}});
  // A zero would mean that the canceller gave up before the child wrote its pid, and the checks
  // below would then look at the wrong process.
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(JTAGSession::stopWatchers(20s));
  EXPECT_FALSE(isRunning(pid));
  EXPECT_FALSE(pidFileExists(pid)) << "its watcher has forgotten the child once the wait returns";
}

TEST(JTAGSession, AListeningLineThenAnExitGivesAConnectionFailure) {
  // The script's listening line makes the session go on to connect, but nothing listens on its
  // port. The failure is therefore one of the connection and not of the start.
  auto started = JTAGSession::start(fixture("fake-openocd-dies.sh"), noArguments(), {}, 10s);
  ASSERT_FALSE(started);
  // The session connects to the port it chose, whatever number the line names.
  auto* connection = std::get_if<JTAGSession::Failure::Connection>(&started.error().value);
  ASSERT_NE(connection, nullptr) << started.error().message();
  // Only the two ends of the text are compared, as the port number between them differs from run
  // to run.
  EXPECT_TRUE(connection->text.starts_with("openocd's Tcl port ")) << connection->text;
  EXPECT_TRUE(connection->text.ends_with(" refused the connection")) << connection->text;
}

}  // namespace
}  // namespace quarnel
