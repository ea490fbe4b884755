// The window's Program command and the agent's programming over programmer
// tools the tests write: the console lines, one run at a time, the
// once-a-window flash confirmation, the agent's confirmation flows, and a
// run that must still match what the user confirmed.

#include "devices/DeviceDatabase.hpp"
#include "flow/RunHistory.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/BuildPresentation.hpp"
#include "workspace/ProblemsModel.hpp"
#include "workspace/BuiltRun.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/SerialModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include "common/PseudoTerminal.hpp"
#include "common/TestHTTPServer.hpp"
#include "workspace/QuietLoadTimer.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Outcome = ProgrammingModel::ProgramOutcome;

// The times are made up and passed in, so the test runs without waiting. Two spans matter: the
// time since the first tap line, which is the number shown, and the time since the latest line of
// output, which decides whether a number is shown at all.
TEST(QuietLoadTimer, ProgressOnlyWhileLoadingAndQuiet) {
  using Clock = QuietLoadTimer::Clock;
  const Clock::time_point t0{};
  QuietLoadTimer timer;
  timer.note("Info : clock speed 1000 kHz", t0);
  EXPECT_FALSE(timer.progressSeconds(t0 + 10s)) << "no tap found yet";
  timer.note("Info : JTAG tap: quarnel.tap tap/device found: 0x0362d093", t0 + 1s);
  // The repeated line restarts the silence but not the load's clock. At 3.9 s the silence is 1.9
  // s, too short to show anything; at 4 s it is 2 s, and the clock that started at 1 s gives 3.
  timer.note("Info : JTAG tap: quarnel.tap tap/device found: 0x0362d093", t0 + 2s);
  EXPECT_EQ(timer.started, t0 + 1s) << "the first tap line starts the clock";
  EXPECT_FALSE(timer.progressSeconds(t0 + 3900ms)) << "1.9 s of silence";
  EXPECT_EQ(timer.progressSeconds(t0 + 4s), 3);
  // 5.5 s have passed since the clock started at 1 s; the fraction is cut off, not rounded up.
  EXPECT_EQ(timer.progressSeconds(t0 + 6500ms), 5);
  // Error in the middle of a line does not end the load, but the line still counts as output. The
  // silence restarts at 7 s, so at 9 s it is 2 s long and the clock shows 9 - 1 = 8.
  timer.note("Warn : an Error in the middle, and error in lower case", t0 + 7s);
  EXPECT_EQ(timer.progressSeconds(t0 + 9s), 8);
  // Each ending is tried on a copy of the running timer, so the first cannot hide a failure of the
  // second. After 10 s of silence a timer still running would show 19, so an empty result means
  // the line ended it.
  for (const auto* end : {"loaded file build/top.bit to pld device 0 in 3s", "Error: JTAG scan chain interrogation failed"}) {
    QuietLoadTimer ended = timer;
    ended.note(end, t0 + 10s);
    EXPECT_FALSE(ended.progressSeconds(t0 + 20s)) << end;
  }
  QuietLoadTimer both;
  // This line both begins with Error and reports a tap. The tap wins, so a timer cannot start and
  // finish on the same line.
  both.note("Error JTAG tap: x tap/device found", t0);
  EXPECT_FALSE(both.finished) << "a tap line only starts the clock";
  // The carriage return goes back to the start of the line, and the escape codes dim the text and
  // then reset it, so that later output isn't dimmed too.
  EXPECT_EQ(ProgrammingModel::quietLoadLine(4), "\r\x1b[2mLoading the bitstream into the FPGA\u2026 4 s\x1b[0m\n");
}

// Devices made here share one bus location. A test that wants the board on another port assigns a
// new locationID, which is enough for the model to treat it as another device.
USBDevice device(std::uint16_t vendor, std::uint16_t product, std::optional<std::string> name) {
  USBDevice device;
  device.vendorID = vendor;
  device.productID = product;
  device.product = std::move(name);
  device.locationID = 0x01100000;
  return device;
}

ProgrammerSettings settings(std::string tool, std::vector<std::string> arguments) {
  ProgrammerSettings settings;
  settings.tool = std::move(tool);
  settings.args = std::move(arguments);
  return settings;
}

/// An iCE40 project programmed by an openFPGALoader the test writes, whose
/// last build left build/top.bin.
class WorkspaceProgram : public testing::Test {
 protected:
  // The resolver reads this path when it is called, so a test can swap the programmer between two
  // runs of the same window. It is empty until SetUp writes the first tool.
  fs::path programmer;
  // What USB detection finds, read anew on each call. Resetting it takes the board off the bus;
  // changing its locationID moves it to another port.
  std::optional<DetectedBoard> board = DetectedBoard{"iCEBreaker", device(0x0403, 0x6010, std::nullopt)};
  // Both network lists start empty, so a run here has no route but USB until a test fills one of
  // them.
  std::vector<NetworkBoard> networkBoards;
  std::vector<NetworkJTAGAdapter> adapters;
  /// The keyring, as the window reads and writes it.
  std::shared_ptr<std::map<std::string, std::string>> secrets = std::make_shared<std::map<std::string, std::string>>();
  /// The keyring is locked or missing: nothing can be kept.
  bool keyringRefuses = false;
  // Keep this below the members above. Its initialiser calls services(), which copies the secrets
  // pointer at that moment; declared earlier, it would copy a pointer that isn't constructed yet.
  // The model reference depends on the fixture in the same way and has to follow it.
  test::WorkspaceFixture fixture{services()};
  WorkspaceModel& model = *fixture.model;

  // Replaces the model's view of tools, boards and keyring with the members of this class. Most of
  // the lambdas capture this and look at the members when called, which is what lets a test change
  // the surroundings after the window has loaded.
  WorkspaceModel::Services services() {
    WorkspaceModel::Services services;
    services.makeResolver = [this] { return test::resolverOf({{"openFPGALoader", programmer}}); };
    services.detectBoard = [this](const ProjectFile&) { return board; };
    services.networkBoards = [this] { return networkBoards; };
    services.networkJTAGAdapters = [this] { return adapters; };
    services.networkPasswords = NetworkPasswordStore{
        .password = [secrets = secrets](const std::string& key) {
          // A missing key gives no value at all, which the model can tell from a stored password
          // that happens to be empty.
          const auto found = secrets->find(key);
          return found == secrets->end() ? std::nullopt : std::optional(found->second);
        },
        .set = [this, secrets = secrets](const std::optional<std::string>& secret, const std::string& key) {
          // The refusal covers storing only. Erasing, which comes as an empty secret, still works
          // with keyringRefuses set and reports success.
          if (secret && keyringRefuses) return false;
          if (secret) (*secrets)[key] = *secret;
          else secrets->erase(key);
          return true;
        }};
    services.makeNetworkProgrammer = [] {
      NetworkProgrammer programmer;
      // A short interval keeps the time between two polls from adding up over the tests.
      programmer.pollInterval = 5ms;
      return programmer;
    };
    return services;
  }

  // Saves the project and writes the tool before loading the window. No bitstream exists
  // afterwards, so a test that programs has to call built() first; the tests of the missing
  // bitstream rely on that.
  void SetUp() override {
    auto project = Project::newProject("Blinky", {"ice40", "up5k", "sg48", std::nullopt}, ConstraintFormat::pcf,
                                       "blinky", std::nullopt);
    project.programmer = settings("openFPGALoader", {"-b", "ice40_generic"});
    ASSERT_TRUE(ProjectFile::save(project, fixture.folder.path() / "blinky.quarnel"));
    // The body echoes its arguments, so the console shows what the tool was called with, and adds
    // one line to a file that writes() counts. The relative path works because the tool runs in
    // the project folder.
    tool("echo \"writing $*\"; echo done >> programmed");
    ASSERT_TRUE(fixture.load());
  }
  /// The programmer's body for loads; its help and version calls print nothing.
  void tool(const std::string& body) {
    // The script goes to the same path each time, so the next run uses the new body. A call whose
    // arguments don't contain top.bin exits with 0 before the body, so the bitstream must keep
    // that name for a load to be counted.
    programmer = test::writeTool(fixture.folder, "openFPGALoader", "case \"$*\" in *top.bin*) ;; *) exit 0;; esac\n" + body);
  }
  // Puts the bitstream back to its four bytes and reports a successful build to the model. Tests
  // call it again after changing the file, so that the next confirmation starts from the known
  // contents.
  void built() {
    fixture.folder.write("build/top.bin", "bits");
    model.setBuildOutcome(test::builtRun("build/top.bin"), std::nullopt, std::nullopt);
  }
  std::string consoleText() const { return model.console.buffer().plainText(); }
  // Pumps the main executor until no run is going, and gives false after 20 s. It is true at once
  // when nothing was started, so tests check the result of program() first where a run is
  // expected.
  bool finished() { return test::pumpUntil(fixture.main, [&] { return !model.isProgramming.get(); }, 20s); }
  // Counts the lines the scripts have added since the test began. The file is not reset between
  // runs, so the expected numbers add up over a test; before the first load there is no file and
  // the count is 0.
  int writes() const {
    const auto path = fixture.folder.path() / "programmed";
    return fs::exists(path) ? int(std::ranges::count(fixture.folder.read("programmed"), '\n')) : 0;
  }
  /// The agent asks; the answer so far (none while the user is asked).
  std::optional<Outcome> ask() {
    // The callback keeps a reference to this slot and may write to it long after ask() has
    // returned. A deque leaves its elements in place when another is added at the end; a vector
    // could move them and leave the reference dangling.
    auto& outcome = answers.emplace_back();
    model.programming().runProgramming(std::nullopt, false, "Claude", [&outcome](Outcome o) { outcome = o; });
    // Returns a copy of the slot as it is now: filled when the request was refused on the spot,
    // empty while the question is open. A later answer shows up in answers, not in this copy.
    return outcome;
  }
  std::deque<std::optional<Outcome>> answers;
};

TEST_F(WorkspaceProgram, ProgramWritesItsLinesRecordsTheRunAndBlocksOtherRuns) {
  EXPECT_FALSE(model.programming().canProgram()) << "no bitstream yet";
  EXPECT_FALSE(model.programming().program(std::nullopt, false));
  built();
  // built() tells the open window about the build but doesn't put it in the history. Saved here,
  // it can be loaded by the second window at the end of the test.
  ASSERT_TRUE(RunHistory::forProject(fixture.folder.path()).save(*model.lastRun.get()));
  ASSERT_TRUE(model.programming().canProgram());
  EXPECT_EQ(model.programming().defaultProgrammingTarget(), ProgrammingTarget::sram);
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  EXPECT_TRUE(model.isProgramming.get());
  // Nothing has been pumped since the first call, so the refusal comes from state that program()
  // sets before it returns, not from progress the run made.
  EXPECT_FALSE(model.programming().program(std::nullopt, false)) << "one run at a time";
  EXPECT_FALSE(model.builds().canBuild()) << "a build would rewrite the bitstream being read";
  ASSERT_TRUE(finished());
  const auto text = consoleText();
  EXPECT_NE(text.find("\u25B6 Programming\nBoard: iCEBreaker (0x0403:0x6010)\nwriting -b ice40_generic"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\u2713 Programming succeeded in "), std::string::npos) << text;
  ASSERT_TRUE(model.lastProgramming.get());
  EXPECT_TRUE(model.lastProgramming.get()->reportForPhase(BuildReport::Phase::program));
  EXPECT_FALSE(model.lastRun.get()->reportForPhase(BuildReport::Phase::program)) << "the build stays the build";
  EXPECT_EQ(model.lastActivity.get(), WorkspaceModel::Activity::programming);
  EXPECT_TRUE(model.showsNextSteps.get());
  EXPECT_EQ(writes(), 1);

  // The window, unlike the agent, goes on without a detected board. The new body fails after
  // writing to stderr, so this run leaves a failed report and brings the problems tab forward.
  board.reset();
  tool("echo 'JTAG init failed' >&2; exit 1");
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  ASSERT_TRUE(finished());
  EXPECT_NE(consoleText().find("No matching board was detected on USB; trying anyway."), std::string::npos);
  EXPECT_NE(consoleText().find("\u2717 Programming failed"), std::string::npos) << consoleText();
  EXPECT_EQ(model.bottomTab.get(), WorkspaceModel::BottomTab::problems);
  EXPECT_FALSE(model.showsNextSteps.get());
  EXPECT_EQ(BuildPresentation::status(model, model.problems()).title, "Programming Failed");
  // A copy of the build as it stands after one good and one failed programming. The reopened
  // window has to load an equal one, which it would not if programming had added a phase to it.
  const auto build = *model.lastRun.get();

  // After a restart the build is as it was built; the programming is still its own.
  const auto reopened = WorkspaceModel::create(fixture.folder.path(), fixture.main);
  reopened->reloadTree([] {});
  // The build and the programming are loaded on later turns, so the wait is for both and makes no
  // assumption about which comes first.
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] {
    return reopened->lastRun.get().has_value() && reopened->lastProgramming.get().has_value();
  }));
  EXPECT_EQ(reopened->lastRun.get(), build);
  // The same failed programming made the first window say Programming Failed. The reopened one
  // reports the build, although the failed run is loaded as well.
  EXPECT_EQ(BuildPresentation::status(*reopened, reopened->problems()).title, "Build Succeeded");
  EXPECT_EQ(reopened->lastProgramming.get()->status(), BuildReport::Status::failed);
  // This window was made without the fixture, so the test closes it itself.
  reopened->close();
}

TEST_F(WorkspaceProgram, StopEndsTheProgrammerAndAMissingToolOffersTheToolchains) {
  built();
  // The sleep keeps the programmer alive while the test waits for its first output. Stopping after
  // that line means a running process is ended; stopping earlier could catch the run before the
  // tool had started.
  tool("echo started; sleep 20");
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return consoleText().find("started") != std::string::npos; }));
  model.stopRun();
  ASSERT_TRUE(finished());
  EXPECT_NE(consoleText().find("\u25A0 Programming cancelled"), std::string::npos) << consoleText();

  programmer = fixture.folder.path() / "missing";
  // A missing tool does not keep the run from starting. It is found out during the run and
  // reported as a programming error with a fix attached, leaving the build's own error empty.
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  ASSERT_TRUE(finished());
  EXPECT_TRUE(model.programmingError.get());
  EXPECT_EQ(model.programmingErrorFix.get(), ProblemFix{ProblemFix::Toolchains{}});
  EXPECT_FALSE(model.buildError.get());
}

TEST_F(WorkspaceProgram, FlashIsConfirmedOncePerWindowAndBuildAndProgramWaitsForTheBuild) {
  built();
  model.programming().programOrBuildAndProgram(std::nullopt, false);
  ASSERT_TRUE(finished());
  EXPECT_FALSE(model.programming().flashRequest.get()) << "no target given: no question, whatever the default";
  EXPECT_EQ(writes(), 1);

  // A named flash target opens the question and starts nothing. The no that follows is not
  // remembered, so the same call further down has to ask again.
  model.programming().programOrBuildAndProgram(ProgrammingTarget::flash, false);
  ASSERT_TRUE(model.programming().flashRequest.get());
  model.programming().answerFlashRequest(false);
  EXPECT_FALSE(model.programming().flashRequest.get());
  EXPECT_FALSE(model.programming().flashConfirmed);
  EXPECT_FALSE(model.isProgramming.get());
  model.programming().programOrBuildAndProgram(ProgrammingTarget::flash, false);
  model.programming().answerFlashRequest(true);
  EXPECT_TRUE(model.programming().flashConfirmed);
  ASSERT_TRUE(finished());
  // One load came from the call without a target and one from the confirmed flash write; the
  // declined question added none.
  EXPECT_EQ(writes(), 2);
  model.programming().writeFlashData();
  EXPECT_FALSE(model.programming().flashRequest.get()) << "confirmed once for the window";
  ASSERT_TRUE(finished());

  // Another device (here the board moved to another port) is asked about again.
  board->device.locationID = 0x01200000;
  model.programming().programOrBuildAndProgram(ProgrammingTarget::flash, false);
  EXPECT_TRUE(model.programming().flashRequest.get());
  // The earlier yes is gone as soon as the new question opens, not when it is answered. Otherwise
  // a second flash command given meanwhile could pass on the old confirmation.
  EXPECT_FALSE(model.programming().flashConfirmed);
  EXPECT_FALSE(model.isProgramming.get());
}

TEST_F(WorkspaceProgram, TheAgentGetsRefusalsAsSentences) {
  EXPECT_EQ(ask(), Outcome{Outcome::Failed{"There is no bitstream yet. Build the project first."}});
  built();
  board.reset();
  EXPECT_EQ(ask(), Outcome{Outcome::Failed{std::string(ProgrammingModel::notDetectedText)}})
      << "the window would try anyway, the agent may not";
  // This board has no name of its own, so the request falls back to the product name its USB
  // device reports.
  board = DetectedBoard{std::nullopt, device(0x1d50, 0x602b, "iCESugar")};
  EXPECT_FALSE(ask()) << "waiting for the user";
  ASSERT_TRUE(model.programRequest.get());
  const auto& request = *model.programRequest.get();
  EXPECT_EQ(request.requester, "Claude");
  EXPECT_EQ(request.device, "iCESugar");
  EXPECT_EQ(request.target, ProgrammingTarget::sram);
  // The user sees the command in full: the tool's path, the project's arguments, then the
  // bitstream relative to the project folder.
  EXPECT_EQ(request.commandLine, programmer.string() + " -b ice40_generic build/top.bin");
  // An agent asking while a question is open is turned away and the open question stays. That
  // differs from calling the model's ask methods directly, where a newer question declines the
  // older one.
  EXPECT_EQ(ask(), Outcome{Outcome::Failed{std::string(WorkspaceModel::runBusyText)}});
  model.answerProgram(false);
  // Index 2 is the third call of ask(): the missing bitstream and the missing board took 0 and 1,
  // and the busy refusal took 3.
  EXPECT_EQ(answers.at(2), Outcome{Outcome::Declined{}});
  EXPECT_FALSE(model.isProgramming.get());
  EXPECT_EQ(writes(), 0);
}

TEST_F(WorkspaceProgram, TheAgentsConfirmationFlows) {
  built();
  // Allowed: the run that follows is the one answered.
  std::optional<Outcome> allowed;
  model.programming().runProgramming(std::nullopt, false, "Claude", [&](Outcome o) { allowed = o; });
  // Copied before the answer, because answering clears the request and the outcome is compared
  // with it below.
  const auto request = *model.programRequest.get();
  model.answerProgram(true);
  EXPECT_FALSE(model.programRequest.get());
  ASSERT_TRUE(finished());
  // isProgramming can fall before the agent's callback has run. One more round of the main
  // executor delivers the outcome; without it the next check could find nothing.
  fixture.main.runPending();
  ASSERT_TRUE(allowed);
  ASSERT_TRUE(std::holds_alternative<Outcome::Programmed>(allowed->value));
  EXPECT_EQ(std::get<Outcome::Programmed>(allowed->value).request, request);
  EXPECT_EQ(std::get<Outcome::Programmed>(allowed->value).run, *model.lastProgramming.get());
  EXPECT_EQ(writes(), 1);

  // The agent's call cancelled while the question is open withdraws it.
  built();
  std::optional<Outcome> cancelled;
  const auto call = model.programming().runProgramming(std::nullopt, false, "Claude", [&](Outcome o) { cancelled = o; });
  // Cancelling the call takes the question down and answers the agent with a decline once the
  // executor has run. The answer given afterwards finds no request, so it neither starts a run nor
  // calls back again.
  call.cancel();
  fixture.main.runPending();
  EXPECT_EQ(cancelled, Outcome{Outcome::Declined{}});
  EXPECT_FALSE(model.programRequest.get());
  model.answerProgram(true);
  EXPECT_EQ(cancelled, Outcome{Outcome::Declined{}}) << "a late answer changes nothing";

  // What runs must be what was confirmed: another file, another device.
  for (const bool changeFile : {true, false}) {
    // Restores the original bytes, so the second round differs from its confirmation by the device
    // alone and not by the file the first round changed.
    built();
    std::optional<Outcome> changed;
    model.programming().runProgramming(std::nullopt, false, "Claude", [&](Outcome o) { changed = o; });
    if (changeFile) fixture.folder.write("build/top.bin", "other bits");
    else board->device.locationID = 0x01200000;
    // The user says yes, but to what the question showed. The run compares the file and the device
    // with the confirmed ones before the tool starts, and ends with the same sentence for either
    // change.
    model.answerProgram(true);
    ASSERT_TRUE(finished());
    fixture.main.runPending();
    EXPECT_EQ(changed, Outcome{Outcome::Failed{std::string(ProgrammingModel::changedSinceConfirmedText)}});
    EXPECT_NE(consoleText().find(ProgrammingModel::changedSinceConfirmedText), std::string::npos);
  }
  EXPECT_EQ(writes(), 1) << "nothing written after a change";

  // The window closes while the question is open.
  std::optional<Outcome> closed;
  model.programming().runProgramming(std::nullopt, false, "Claude", [&](Outcome o) { closed = o; });
  model.close();
  // Checked without pumping: close() has to answer the open question before it returns.
  EXPECT_EQ(closed, Outcome{Outcome::Declined{}});
}

TEST_F(WorkspaceProgram, AQuietLoadShowsOneReplacedProgressLineUntilTheFileIsLoaded) {
  built();
  // The first pause of 3.4 s passes the 2 s of silence after which progress shows, long enough for
  // more than one update. The second, of 2.5 s, would show progress again if the loaded file line
  // had not ended the load.
  tool("echo 'Info : JTAG tap: quarnel.tap tap/device found: 0x0362d093 (mfg: 0x049)'; sleep 3.4; "
       "echo 'loaded file build/top.bin to pld device 0 in 3s'; sleep 2.5; echo after");
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  ASSERT_TRUE(finished());
  const auto text = consoleText();
  const auto progress = text.find("Loading the bitstream into the FPGA\u2026 ");
  ASSERT_NE(progress, std::string::npos) << text;
  EXPECT_EQ(text.find("Loading the bitstream", progress + 1), std::string::npos) << "one line, replaced: " << text;
  EXPECT_LT(progress, text.find("loaded file"));
  // The two lines must follow each other directly; a progress line during the second pause would
  // stand between them.
  EXPECT_NE(text.find("loaded file build/top.bin to pld device 0 in 3s\nafter\n"), std::string::npos)
      << "no progress after the loaded file: " << text;
}

TEST_F(WorkspaceProgram, TheRunTakesTheProbeBackFromEachInstrumentInTurnAndReopensTheSerialPort) {
  using Instrument = WorkspaceModel::ProbeInstrument;
  built();
  test::PseudoTerminal uart;
  ASSERT_TRUE(model.serialModel().serial->open(uart.path));
  std::vector<std::string> stops;
  std::set<std::string> stoppedOnes;
  bool holding = true;
  // Each stop notes what the console and the serial session showed then;
  // the pin monitor's stop ends on a later turn of the main executor. A
  // stopped instrument holds the probe no more.
  const auto holder = [&](std::string name, bool later) {
    // A holder is a pair: one function tells whether the instrument has the probe now, the other
    // stops it and calls back when done. The name is copied because the lambdas outlive this call,
    // while the shared records are locals of the test and are held by reference.
    return WorkspaceModel::ProbeHolder{[&, name] { return holding && !stoppedOnes.contains(name); },
                                       [&, name, later](std::function<void()> stopped) {
                                         stoppedOnes.insert(name);
                                         // Read before the run is told that the stop is over, so
                                         // the note shows what had been printed and whether the
                                         // serial port was still open when this instrument's turn
                                         // came.
                                         const auto text = consoleText();
                                         const bool pin = text.find(ProgrammingModel::pinMonitorStopText) != std::string::npos;
                                         const bool analyzer =
                                             text.find(ProgrammingModel::logicAnalyzerStopText) != std::string::npos;
                                         stops.push_back(fmt::format("{} pin:{} analyzer:{} serial:{}", name, pin, analyzer,
                                                                     model.serialModel().serial->state->isOpen() ? "open" : "given up"));
                                         // Posting the callback makes the run wait for a later
                                         // turn. A run that went on as soon as the stop function
                                         // returned would write too early, which the check right
                                         // after program() would catch.
                                         if (later) fixture.main.post(stopped);
                                         else stopped();
                                       }};
  };
  // Registered in another order than the one expected below, so the order of the stops has to come
  // from the model and not from the registrations.
  model.registerProbeHolder(Instrument::logicAnalyzer, holder("analyzer", false));
  model.registerProbeHolder(Instrument::pinMonitor, holder("pins", true));
  model.registerProbeHolder(Instrument::virtualInputs, holder("inputs", false));
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  EXPECT_EQ(writes(), 0) << "nothing runs before the pin monitor has stopped";
  ASSERT_TRUE(finished());
  // The pin monitor goes first, then the virtual inputs, then the logic analyzer. The serial port
  // is still open for the first two and given up before the third, and the analyzer's line is not
  // printed until its own turn.
  EXPECT_EQ(stops, (std::vector<std::string>{"pins pin:true analyzer:false serial:open", "inputs pin:true analyzer:false serial:open",
                                             "analyzer pin:true analyzer:true serial:given up"}));
  auto text = consoleText();
  EXPECT_LT(text.find(ProgrammingModel::logicAnalyzerStopText), text.find("writing")) << text;
  EXPECT_EQ(writes(), 1);
  EXPECT_EQ(model.serialModel().serial->state.get(), SerialSession::State{SerialSession::State::Open{uart.path}})
      << "the serial port is taken back after the run";

  stops.clear();
  stoppedOnes.clear();
  // The two holders still registered now say they don't have the probe, and the third is taken off
  // the model. The serial session is closed by hand too, so this run has nothing to stop and
  // nothing to reopen.
  holding = false;
  model.releaseProbeHolder(Instrument::virtualInputs);
  model.serialModel().serial->close();
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  ASSERT_TRUE(finished());
  EXPECT_TRUE(stops.empty()) << "idle instruments are left alone";
  text = consoleText();
  // The console still holds the first run's text. The first and last occurrence being the same one
  // shows that the second run didn't print the line again.
  EXPECT_EQ(text.find(ProgrammingModel::pinMonitorStopText), text.rfind(ProgrammingModel::pinMonitorStopText))
      << "no second line: " << text;
  EXPECT_EQ(model.serialModel().serial->state.get(), SerialSession::State{}) << "a closed session stays closed";
  EXPECT_EQ(writes(), 2);
}

TEST_F(WorkspaceProgram, StopWhileAnInstrumentGivesTheProbeBackWritesNothing) {
  built();
  std::function<void()> stopped;
  bool holds = true;  // until its stop has ended
  // The stop function stores its callback instead of calling it, which holds the run between
  // asking for the probe and getting it. The callback is copied into the stored lambda, as the
  // parameter is gone once the stop function returns.
  model.registerProbeHolder(WorkspaceModel::ProbeInstrument::logicAnalyzer,
                            {[&] { return holds; }, [&](std::function<void()> done) {
                               stopped = [&holds, done] {
                                 holds = false;
                                 done();
                               };
                             }});
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  ASSERT_TRUE(stopped) << "the analyzer is asked to stop first";
  // Stop comes while the instrument still has the probe, and the instrument finishes afterwards.
  // The run must look for the stop once it gets the probe back, or it would go on to write.
  model.programming().stopProgramming();
  stopped();
  ASSERT_TRUE(finished());
  EXPECT_EQ(writes(), 0);
  EXPECT_NE(consoleText().find(WorkspaceModel::stoppedBeforeWriteText), std::string::npos) << consoleText();
}

TEST_F(WorkspaceProgram, WithoutABoardOnUSBTheRunTakesTheNetworkRouteOrAsksForOne) {
  built();
  board.reset();
  // Changes go into a copy that is then set as a whole; what get() returns is not edited in place.
  auto project = *model.project.get();
  project.project.programmer = settings("openFPGALoader", {"-c", "cmsisdap"});
  model.project.set(project);
  adapters = {*NetworkJTAGAdapter::fromAnnouncement("bench", "10.0.0.7", 80, {{"xvc", "2542"}})};
  // With a single adapter in reach the run still doesn't start. It prints the notice and opens the
  // programmer panel, and remembering the route below is what lets the next call through.
  EXPECT_FALSE(model.programming().program(std::nullopt, false)) << "an adapter is never taken unasked";
  EXPECT_NE(consoleText().find(ProjectBoardModel::wifiAdapterNotice({NetworkRoute{adapters.front()}}, false)),
            std::string::npos)
      << consoleText();
  EXPECT_TRUE(model.showsProgrammer.get());
  EXPECT_EQ(writes(), 0);

  model.projectBoard().rememberNetworkRoute(NetworkRoute{adapters.front()});
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  ASSERT_TRUE(finished());
  EXPECT_NE(consoleText().find("Board:  through bench (Wi-Fi JTAG, 10.0.0.7)"), std::string::npos) << consoleText();
  // The test's tool echoes its arguments, so this word in the console shows that the cable named
  // in the project was replaced for the run.
  EXPECT_NE(consoleText().find("xvc-client"), std::string::npos) << "the tool goes through the adapter: " << consoleText();
  EXPECT_EQ(writes(), 1);

}

/// A board on the network that takes uploads, served by the test.
class WorkspaceUpload : public WorkspaceProgram {
 protected:
  // Leaves one way to the board: USB detection finds nothing, and one network board announces the
  // id that is also set in the project. The base class has to set up first, since built() and the
  // project need the loaded window.
  void SetUp() override {
    WorkspaceProgram::SetUp();
    built();
    board.reset();
    networkBoards = {NetworkBoard{.name = "lab", .host = "127.0.0.1", .port = server.port(), .boardID = "icebreaker",
                                  .uploadPath = "/upload"}};
    auto project = *model.project.get();
    project.project.boardId = "icebreaker";
    model.project.set(project);
  }
  // Like ask(), but a test can ask for the flash data alone.
  std::optional<Outcome> askAgent(bool dataOnly = false) {
    auto& outcome = answers.emplace_back();
    model.programming().runProgramming(std::nullopt, dataOnly, "Claude", [&outcome](Outcome o) { outcome = o; });
    return outcome;
  }
  // The server reads this when a request arrives, so a test can turn a refusal into an acceptance
  // between two runs. It stands above the server so that it exists for as long as requests can
  // come in.
  int status = 200;
  test::TestHTTPServer server{[this](const auto&) { return test::TestHTTPServer::Reply{status, ""}; }};
};

TEST_F(WorkspaceUpload, ProgramUploadsToALoneBoardWithoutTheFlashData) {
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  ASSERT_TRUE(finished());
  EXPECT_FALSE(model.passwordRequest.get()) << "no password asked for";
  ASSERT_EQ(server.received().size(), 1u);
  EXPECT_EQ(server.received()[0].body, "bits");
  const auto url = "http://127.0.0.1:" + std::to_string(server.port()) + "/upload";
  // Four bytes is the length of the contents built() writes. Nothing follows HTTP 200 on its line
  // because the server replies with an empty body.
  EXPECT_NE(consoleText().find("\u25B6 Programming\nBoard: icebreaker \u00B7 lab (Wi-Fi, 127.0.0.1); it keeps the design on its card.\n"
                               "POST " + url + " (4 bytes of build/top.bin) to lab\nHTTP 200: \n"
                               "lab has stored the bitstream and loads it now (it reports no status).\n"
                               "\u2713 Programming succeeded in "),
            std::string::npos)
      << consoleText();
  ASSERT_TRUE(model.lastProgramming.get()->reportForPhase(BuildReport::Phase::program));
  EXPECT_TRUE(secrets->empty());
  EXPECT_EQ(writes(), 0) << "nothing went over USB";

  EXPECT_FALSE(model.programming().program(ProgrammingTarget::flash, true)) << "flash data never goes to an upload board";
  EXPECT_EQ(server.received().size(), 1u);
}

TEST_F(WorkspaceUpload, APasswordIsAskedStoredWhenRememberedAndForgottenWhenRefused) {
  networkBoards.front().needsPassword = true;
  status = 401;
  // The run counts as started while it waits for the password, which is why a handle comes back
  // although nothing has been sent.
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  ASSERT_TRUE(model.passwordRequest.get());
  EXPECT_EQ(model.passwordRequest.get()->board, "lab");
  EXPECT_EQ(model.passwordRequest.get()->host, "127.0.0.1");
  EXPECT_FALSE(model.passwordRequest.get()->wasRefused);
  EXPECT_FALSE(model.passwordRequest.get()->isAdapterToken);
  EXPECT_TRUE(server.received().empty()) << "nothing is sent before the answer";
  model.answerPassword(NetworkPasswordAnswer{.password = "wrong", .remember = true});
  ASSERT_TRUE(finished());
  EXPECT_EQ(server.received().at(0).headers.at("x-upload-password"), "wrong");
  EXPECT_NE(consoleText().find("lab refused the upload password.\n\u2717 Programming failed"), std::string::npos)
      << consoleText();
  // The user asked for the password to be remembered, but the 401 outranks that: kept, it would be
  // sent again unasked on the next run and refused again.
  EXPECT_FALSE(secrets->contains("lab")) << "a refused password is forgotten";

  // The next run asks again and says why; without remember nothing is kept.
  status = 200;
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  ASSERT_TRUE(model.passwordRequest.get());
  // The model still knows of the refusal although the keyring is empty, so the sheet can say why
  // it asks again.
  EXPECT_TRUE(model.passwordRequest.get()->wasRefused);
  model.answerPassword(NetworkPasswordAnswer{.password = "right", .remember = false});
  ASSERT_TRUE(finished());
  EXPECT_EQ(server.received().at(1).headers.at("x-upload-password"), "right");
  EXPECT_TRUE(secrets->empty());

  // A stored password is used without asking.
  (*secrets)["lab"] = "kept";
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  EXPECT_FALSE(model.passwordRequest.get());
  ASSERT_TRUE(finished());
  EXPECT_EQ(server.received().at(2).headers.at("x-upload-password"), "kept");
  // The pairing entry holds the host and port a password was sent to. The password was put into
  // the map without one, and the run that used it added the entry.
  const auto paired = NetworkPasswordStore::device("127.0.0.1", server.port());
  EXPECT_EQ(secrets->at("paired:lab"), paired) << "a password kept before pairing pairs with this board";

  // Another device announcing the same name gets nothing unasked.
  (*secrets)["paired:lab"] = "lab-board.local:80";
  // The board still announces itself as lab, but the pairing names another host and port than the
  // test's server. The name alone doesn't release the password, so the run stops to ask and shows
  // which device it was kept for.
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  ASSERT_TRUE(model.passwordRequest.get());
  EXPECT_EQ(model.passwordRequest.get()->pairedDevice, "lab-board.local:80");
  // The three are the uploads with wrong, right and kept; this run has added none yet.
  EXPECT_EQ(server.received().size(), 3u) << "the kept password isn't sent";
  model.answerPassword(NetworkPasswordAnswer{.password = "kept", .remember = true});
  ASSERT_TRUE(finished());
  EXPECT_EQ(secrets->at("paired:lab"), paired) << "a password given again pairs with the device it went to";
  model.projectBoard().forgetBoardPassword(networkBoards.front());
  // Forgetting takes the pairing away together with the password; a pairing left behind would keep
  // the map from being empty.
  EXPECT_TRUE(secrets->empty());
}

// A password the keyring won't keep still serves the run it was typed for;
// the console says it wasn't kept.
TEST_F(WorkspaceUpload, APasswordTheKeyringRefusesIsUsedForThisRunAndSaidSo) {
  networkBoards.front().needsPassword = true;
  // Storing now reports failure. The run must not depend on reading the password back from the
  // keyring, or the upload would go out without it.
  keyringRefuses = true;
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  model.answerPassword(NetworkPasswordAnswer{.password = "typed", .remember = true});
  ASSERT_TRUE(finished());
  EXPECT_EQ(server.received().at(0).headers.at("x-upload-password"), "typed");
  EXPECT_NE(consoleText().find("The keyring didn't keep the password for lab: Quarnel uses it for this run only and "
                               "asks again next time."),
            std::string::npos)
      << consoleText();
  EXPECT_TRUE(secrets->empty());
}

TEST_F(WorkspaceUpload, CancellingOrStoppingThePasswordQuestionRecordsNothing) {
  networkBoards.front().needsPassword = true;
  const auto before = model.lastProgramming.get();
  // The first round closes the sheet without an answer, the second cancels the task while the
  // sheet is open. Both must leave the model as it was before.
  for (const bool stop : {false, true}) {
    const auto task = model.programming().program(std::nullopt, false);
    ASSERT_TRUE(task && model.passwordRequest.get());
    if (stop) task->cancel();
    else model.answerPassword(std::nullopt);
    ASSERT_TRUE(finished());
    EXPECT_FALSE(model.passwordRequest.get()) << "the sheet closes";
    EXPECT_FALSE(model.programTask);
    EXPECT_EQ(model.lastProgramming.get(), before);
  }
  // Counts the line ends of both rounds together, so an upload line or a result printed for a run
  // that sent nothing would be noticed.
  EXPECT_EQ(std::ranges::count(consoleText(), '\n'), 6) << consoleText();
  EXPECT_NE(consoleText().find("\u25A0 Programming cancelled\n"), std::string::npos);
  EXPECT_TRUE(server.received().empty());
}

TEST_F(WorkspaceUpload, TheAgentConfirmsTheUploadAndGetsItsRun) {
  // A request for flash data alone is refused at once, so the slot is filled when the call
  // returns; the full request below comes back empty because it waits for the user.
  ASSERT_TRUE(askAgent(true));
  EXPECT_TRUE(std::holds_alternative<Outcome::Failed>(answers.back()->value)) << "flash data never goes over Wi-Fi";
  EXPECT_FALSE(askAgent());
  ASSERT_TRUE(model.programRequest.get());
  const auto request = *model.programRequest.get();
  EXPECT_TRUE(request.overNetwork);
  EXPECT_EQ(request.device, "lab on Wi-Fi, 127.0.0.1");
  EXPECT_EQ(request.board, "icebreaker");
  EXPECT_EQ(request.commandLine, "POST http://127.0.0.1:" + std::to_string(server.port()) + "/upload");
  EXPECT_TRUE(request.flashData.empty());
  model.answerProgram(true);
  ASSERT_TRUE(finished());
  fixture.main.runPending();
  ASSERT_TRUE(answers.back());
  ASSERT_TRUE(std::holds_alternative<Outcome::Programmed>(answers.back()->value)) << consoleText();
  EXPECT_EQ(std::get<Outcome::Programmed>(answers.back()->value).request, request);
  EXPECT_EQ(server.received().size(), 1u);

  // A file changed after the confirmation is not sent.
  askAgent();
  // Changed while the question is open. The yes that follows was given for the old bytes, so the
  // server's count has to stay at 1.
  fixture.folder.write("build/top.bin", "other bits");
  model.answerProgram(true);
  ASSERT_TRUE(finished());
  fixture.main.runPending();
  EXPECT_EQ(answers.back(), Outcome{Outcome::Failed{std::string(ProgrammingModel::changedSinceConfirmedText)}});
  EXPECT_EQ(server.received().size(), 1u);

  // A password question cancelled after the user allowed the run: the
  // earlier run is not passed off as this one.
  built();
  networkBoards.front().needsPassword = true;
  askAgent();
  model.answerProgram(true);
  ASSERT_TRUE(model.passwordRequest.get());
  model.answerPassword(std::nullopt);
  fixture.main.runPending();
  // The agent gets a failure saying nothing was started. lastProgramming still holds the first
  // upload at this point, and returning that would report success for a run that sent nothing.
  EXPECT_EQ(answers.back(), Outcome{Outcome::Failed{std::string(ProgrammingModel::programNotStartedText)}});
}

TEST_F(WorkspaceUpload, TheAgentIsToldToChooseAmongSeveralRoutesOrAboutAnAdapter) {
  // The second board is a copy under another name, so both fit the project equally and nothing but
  // a guess could choose between them.
  networkBoards.push_back(networkBoards.front());
  networkBoards.back().name = "lab 2";
  // In the order of networkBoards, because the notice is built from the list and is compared word
  // for word.
  const std::vector<NetworkRoute> routes{NetworkRoute{networkBoards[0]}, NetworkRoute{networkBoards[1]}};
  EXPECT_EQ(askAgent(), Outcome{Outcome::Failed{ProjectBoardModel::wifiAdapterNotice(routes, true)}});
  EXPECT_TRUE(server.received().empty());
}

/// A Wi-Fi JTAG adapter that wants a token, unlocked at the test's server.
class WorkspaceAdapterToken : public WorkspaceUpload {
 protected:
  // Takes the upload board away and puts an adapter in its place, at the port of the inherited
  // server. The route is remembered here, so a run goes straight to the token instead of ending
  // with the notice about an adapter not chosen.
  void SetUp() override {
    WorkspaceUpload::SetUp();
    networkBoards.clear();
    auto project = *model.project.get();
    project.project.programmer = settings("openFPGALoader", {"-c", "cmsisdap"});
    model.project.set(project);
    adapters = {NetworkJTAGAdapter{.name = "bench", .host = "127.0.0.1", .port = server.port(), .xvcPort = 2542,
                                   .needsToken = true}};
    model.projectBoard().rememberNetworkRoute(NetworkRoute{adapters.front()});
  }
  /// Waits for the next token question (or the end of the run).
  bool asked() {
    // True for either ending, so callers look at passwordRequest next to tell a new question from
    // a run that is over.
    return test::pumpUntil(fixture.main, [&] { return model.passwordRequest.get() || !model.isProgramming.get(); });
  }
};

TEST_F(WorkspaceAdapterToken, ARefusedTokenIsAskedForAgainAndOnlyAnAcceptedOneIsKept) {
  int refusals = 2;
  // Refuses the first two requests and accepts from the third on: refusals goes 2, 1, 0, and the
  // reply turns to 200 once it is no longer above zero.
  test::TestHTTPServer adapter([&](const auto&) { return test::TestHTTPServer::Reply{refusals-- > 0 ? 401 : 200, ""}; });
  // The port changes after SetUp has remembered the route, and the run is still expected to take
  // that route to the new port.
  adapters.front().port = adapter.port();
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  std::vector<bool> refused;
  // Token a meets a fresh question, b and c one marked as refused. The run stays open across the
  // refusals, since program() is called once for the three tokens.
  for (const auto* token : {"a", "b", "c"}) {
    ASSERT_TRUE(asked());
    ASSERT_TRUE(model.passwordRequest.get()) << consoleText();
    EXPECT_TRUE(model.passwordRequest.get()->isAdapterToken);
    refused.push_back(model.passwordRequest.get()->wasRefused);
    EXPECT_EQ(writes(), 0) << "nothing written before the unlock";
    model.answerPassword(NetworkPasswordAnswer{.password = token, .remember = true});
  }
  ASSERT_TRUE(finished());
  EXPECT_EQ(refused, (std::vector<bool>{false, true, true}));
  ASSERT_EQ(adapter.received().size(), 3u);
  EXPECT_EQ(adapter.received()[2].path, "/jtag/unlock");
  EXPECT_EQ(adapter.received()[2].headers.at("x-adapter-token"), "c");
  // All three answers asked to be remembered, yet the accepted token alone is in the keyring, with
  // its pairing. The prefix keeps an adapter's entries apart from those of a board with the same
  // name.
  EXPECT_EQ(*secrets, (std::map<std::string, std::string>{
                          {"jtag:bench", "c"}, {"paired:jtag:bench", NetworkPasswordStore::device("127.0.0.1", adapter.port())}}));
  EXPECT_EQ(writes(), 1);

  // The kept token is sent without asking.
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  ASSERT_TRUE(finished());
  // Index 3 is the fourth request: the adapter is unlocked again for the new run, this time with
  // the token from the keyring.
  EXPECT_EQ(adapter.received().at(3).headers.at("x-adapter-token"), "c");
  EXPECT_EQ(writes(), 2);
  model.projectBoard().forgetAdapterToken(adapters.front());
  EXPECT_TRUE(secrets->empty());
}

TEST_F(WorkspaceAdapterToken, NoTokenOrNoAnswerEndsTheRunWithoutAWrite) {
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  ASSERT_TRUE(asked());
  // Closing the sheet ends the run with an error that names the adapter, while a cancelled board
  // password leaves no record of a run.
  model.answerPassword(std::nullopt);
  ASSERT_TRUE(finished());
  EXPECT_EQ(model.programmingError.get(), "Programming cancelled: no token for bench.");

  // Nothing listens on a port just closed.
  { test::TestHTTPServer closed([](const auto&) { return test::TestHTTPServer::Reply{}; }); adapters.front().port = closed.port(); }
  (*secrets)["jtag:bench"] = "t";
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  ASSERT_TRUE(finished());
  // The text in the brackets is the reason for the failed connection and can differ between
  // systems, so the sentence is checked around it.
  EXPECT_THAT(model.programmingError.get().value_or(""), testing::StartsWith("The Wi-Fi JTAG adapter bench didn't answer ("));
  EXPECT_THAT(model.programmingError.get().value_or(""),
              testing::EndsWith("). Check that it's switched on and in the same network as this computer."));
  EXPECT_EQ(writes(), 0);
}

// openFPGALoader erases a MachXO2's flash without writing it when the
// bitstream was built uncompressed: such a flash write never starts.
TEST_F(WorkspaceProgram, AnUncompressedMachXO2BitstreamIsNotWrittenToTheFlash) {
  ProjectFile machXO2 = *model.project.get();
  machXO2.project.target = {"machxo2", "lcmxo2-7000hc", "tqfp144", "4"};
  model.project.set(machXO2);
  built();
  // The length is given because the bytes contain zeros: built from the pointer alone, the string
  // would end before the second byte.
  const std::string preamble("\xFF\x00\xBD\xB3\xFF\x3B\x00\x00\x00", 9);
  fixture.folder.write("build/top.bin", preamble + "\x82 frames");
  // The byte after the preamble decides: with 0x82 the flash write is refused before a run exists,
  // with 0xB8 further down it goes ahead. The project and the tool's arguments are the same in
  // both cases.
  EXPECT_FALSE(model.programming().program(ProgrammingTarget::flash, false));
  EXPECT_FALSE(model.isProgramming.get());
  EXPECT_NE(consoleText().find(ProgrammingModel::uncompressedMachXO2Text), std::string::npos) << consoleText();
  EXPECT_TRUE(model.isConsoleVisible.get());

  ASSERT_TRUE(model.programming().program(ProgrammingTarget::sram, false)) << "SRAM loads take it";
  ASSERT_TRUE(finished());
  fixture.folder.write("build/top.bin", preamble + "\xB8 frames");
  ASSERT_TRUE(model.programming().program(ProgrammingTarget::flash, false)) << "compressed";
  ASSERT_TRUE(finished());
  // The SRAM load and the compressed flash write; the refused one never reached the tool.
  EXPECT_EQ(writes(), 2);
}

// Flash data images go on whole 64 KB blocks after the bitstream's; a run
// whose images break that writes nothing.
TEST_F(WorkspaceProgram, FlashDataIsCheckedAgainstTheBitstreamBeforeAnythingIsWritten) {
  using Issue = FlashData::Issue;
  // Sets the project up for one case: the images, the tool that would write them and the device
  // family, with writing flash data turned on. The tool and family are set on each call, so
  // nothing is left over from the case before.
  const auto withImages = [&](std::vector<FlashDataImage> images, std::string tool = "openFPGALoader",
                              std::string family = "ice40") {
    ProjectFile changed = *model.project.get();
    changed.project.programmer->tool = std::move(tool);
    changed.project.programmer->flashData = std::move(images);
    changed.project.programmer->writesFlashData = true;
    changed.project.target.family = std::move(family);
    model.project.set(changed);
  };
  fixture.folder.write("data/font.bin", "glyphs");
  fixture.folder.write("data/empty.bin", "");
  withImages({{"data/font.bin", 0x10000, std::nullopt}});
  // Without a build nobody knows where the bitstream ends, so the images can't be checked yet. The
  // layout for flash can be listed all the same, while the one for SRAM is empty.
  EXPECT_EQ(model.programming().flashDataStatus(), std::string(ProgrammingModel::buildFirstForFlashDataText));
  EXPECT_TRUE(model.programming().flashDataLayout(ProgrammingTarget::sram, false).empty());
  EXPECT_EQ(model.programming().flashDataLayout(ProgrammingTarget::flash, false).size(), 1u);
  // 100 bytes are shown as the whole 64 KB block they occupy: from 0x10000 up to 0x1FFFF.
  EXPECT_EQ(ProgrammingModel::flashAddressText(0x10000, 100), "0x010000\u20130x01FFFF");

  built();
  // 0x10001 bytes need two 64 KB blocks, so the bitstream's part ends at 0x20000. An image at
  // 0x10000 falls into the second block and overlaps; one at 0x20000 starts right behind it and
  // passes.
  fixture.folder.write("build/top.bin", std::string(0x10001, 'b'));  // a little more than one block
  struct Case {
    std::vector<FlashDataImage> images;
    std::string tool, family;
    std::vector<Issue> issues;
  };
  // The same image at 0x20000 is fine with openFPGALoader and ice40, and fails once the tool or
  // the family changes. The case with two bad files expects both issues in the order of the
  // images, so the check must not stop at the first.
  const std::vector<Case> cases{
      {{{"data/font.bin", 0x10000, "Font"}}, "openFPGALoader", "ice40", {{Issue::OverlapsBitstream{"Font", 0x20000}}}},
      {{{"data/font.bin", 0x20000, std::nullopt}}, "openFPGALoader", "ice40", {}},
      {{{"data/font.bin", 0x20000, std::nullopt}}, "openocd", "ice40", {{Issue::UnsupportedTool{"openocd"}}}},
      {{{"data/font.bin", 0x20000, std::nullopt}}, "openFPGALoader", "machxo2", {{Issue::UnsupportedFamily{"machxo2"}}}},
      {{{"data/gone.bin", 0x20000, std::nullopt}, {"data/empty.bin", 0x30000, std::nullopt}},
       "openFPGALoader",
       "ice40",
       {{Issue::MissingFile{"data/gone.bin"}}, {Issue::EmptyFile{"data/empty.bin"}}}},
      {{}, "openFPGALoader", "ice40", {{Issue::NoImages{}}}},
  };
  for (const auto& [images, tool, family, issues] : cases) {
    withImages(images, tool, family);
    EXPECT_EQ(model.programming().checkFlashData(), issues) << tool << " " << family;
  }
  withImages({{"data/font.bin", 0x10000, "Font"}});
  EXPECT_EQ(model.programming().flashDataStatus(),
            "Font reaches into the bitstream, whose blocks end at 0x020000. Start it at 0x020000 or later.");
  EXPECT_FALSE(model.programming().canWriteFlashData());
  EXPECT_FALSE(model.programming().program(ProgrammingTarget::flash, false));
  // Writing the data alone is refused as well: an image that overlaps the bitstream's blocks would
  // damage it whether or not the bitstream is written in the same run.
  EXPECT_FALSE(model.programming().program(ProgrammingTarget::flash, true));
  EXPECT_NE(consoleText().find(*model.programming().flashDataStatus()), std::string::npos) << consoleText();
  ASSERT_TRUE(model.programming().program(ProgrammingTarget::sram, false)) << "an SRAM load writes no flash data";
  ASSERT_TRUE(finished());
  // One line, from the SRAM load. Neither of the two refused flash writes got as far as the tool.
  EXPECT_EQ(writes(), 1);
  withImages({{"data/font.bin", 0x20000, "Font"}});
  EXPECT_TRUE(model.programming().canWriteFlashData());
  EXPECT_EQ(model.programming().flashDataStatus(), std::nullopt);
}

// A board not recognised on USB is written only once the chip on the chain
// answers with the project's IDCODE; another chip, none, or a failed read
// writes nothing.
TEST_F(WorkspaceProgram, AnUnrecognisedBoardIsWrittenOnlyWhenTheChainHoldsTheProjectsChip) {
  ProjectFile ecp5 = *model.project.get();
  ecp5.project.target = {"ecp5", "25k", "CABGA256", "6"};
  model.project.set(ecp5);
  built();
  board.reset();
  // Writes a script with two branches, one that plays the chip's answer to --detect and one that
  // records a load. It goes around tool(), whose guard would end a --detect call before the body
  // could answer.
  const auto detecting = [&](const std::string& detect) {
    programmer = test::writeTool(fixture.folder, "openFPGALoader",
                                 "case \"$*\" in *--detect*) " + detect + ";; *top.bin*) echo done >> programmed;; esac");
  };
  struct Case {
    std::string detect;
    bool writes;
    std::string says;
  };
  // Imitates the tool's detection report. The doubled backslashes leave the escapes for the
  // shell's printf, and the IDCODE added after the trailing space takes the place of %s.
  const std::string chip = "printf 'index 0:\\n\\tidcode %s\\n\\tmanufacturer lattice\\n' ";
  // The top four bits of an IDCODE are the version, so 0x51111043 is the same part as 0x41111043
  // and is written. 0x41112043 differs in the part number and is refused. The last case exits with
  // success but prints nothing, which counts as no answer and not as a match.
  const std::vector<Case> cases{
      {chip + "0x41111043", true, ""},
      {chip + "0x51111043", true, ""},  // another silicon revision
      {chip + "0x41112043", false, "the chip on the JTAG chain (IDCODE 0x41112043) isn't the project's"},
      {"echo 'JTAG init failed'; exit 1", false, "didn't answer on the JTAG chain, so nothing was written."},
      {"true", false, "didn't answer on the JTAG chain"},
  };
  int written = 0;
  for (const auto& [detect, writes, says] : cases) {
    detecting(detect);
    // Cleared for each case, or the texts of an earlier one could satisfy the checks below.
    model.console.clear();
    ASSERT_TRUE(model.programming().program(std::nullopt, false));
    ASSERT_TRUE(finished());
    written += writes;
    // The loop's own writes is the flag of the case and hides the method, hence this->. The total
    // runs over the cases: 1, 2, 2, 2, 2.
    EXPECT_EQ(this->writes(), written) << detect << "\n" << consoleText();
    EXPECT_NE(consoleText().find(ProgrammingModel::chainCheckText), std::string::npos) << consoleText();
    if (!says.empty()) { EXPECT_NE(consoleText().find(says), std::string::npos) << consoleText(); }
  }
  // A recognised board is not read first.
  board = DetectedBoard{"ULX3S", device(0x0403, 0x6015, std::nullopt)};
  // A chain check would now fail and block the write. The load succeeding, together with the
  // check's text missing from the console, shows that the chain wasn't read.
  detecting("exit 1");
  model.console.clear();
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  ASSERT_TRUE(finished());
  EXPECT_EQ(this->writes(), written + 1);
  EXPECT_EQ(consoleText().find(ProgrammingModel::chainCheckText), std::string::npos);
}

class WorkspaceProgramRealTools : public WorkspaceProgram {};

// The installed openFPGALoader with no board on the bus: its own words reach
// the console, and its diagnosis the problems.
TEST_F(WorkspaceProgramRealTools, OpenFPGALoaderWithoutABoardFailsWithItsDiagnosis) {
  QUARNEL_NEEDS_PROGRAMS("/usr/bin/openFPGALoader");
  // Takes the place of the script SetUp wrote, so from here the messages and the exit code are
  // those of the real program.
  programmer = "/usr/bin/openFPGALoader";
  board.reset();
  built();
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  ASSERT_TRUE(finished());
  EXPECT_NE(consoleText().find("\u2717 Programming failed"), std::string::npos) << consoleText();
  const auto report = model.lastProgramming.get()->reportForPhase(BuildReport::Phase::program);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->status, BuildReport::Status::failed);
  ASSERT_EQ(report->diagnostics.size(), 1u) << "one failure, listed once: " << consoleText();
  EXPECT_EQ(report->diagnostics.front().code, BuildDiagnostic::Code::programmerNotFound) << consoleText();
  // The problems list is fed by the programming run's report, so the one diagnosis must appear
  // there unchanged.
  EXPECT_EQ(model.problems().sortedProblems(), report->diagnostics);
  EXPECT_EQ(BuildPresentation::status(model, model.problems()).title, "Programming Failed");
  EXPECT_EQ(model.bottomTab.get(), WorkspaceModel::BottomTab::problems);
}

TEST(WorkspaceProjectBoard, BoardEntryConstraintFormatAndVendorTool) {
  auto library = std::make_shared<BoardLibrary>();
  BoardDefinition board;
  board.id = "icebreaker";
  board.name = "iCEBreaker";
  board.programmer = settings("openFPGALoader", {});
  // Set on the library's board and not on the project's programmer, so finding it in the effective
  // settings later proves that the two were combined.
  board.programmer->flashUnavailable = "This board has no flash.";
  library->entries.push_back({board});
  WorkspaceModel::Services services;
  // Captures the variable by reference and returns whatever library it points to at the time of
  // the call. The end of the test relies on this when it puts another library in.
  services.boards = [&library] { return library; };
  test::WorkspaceFixture fixture(services);
  auto& model = *fixture.model;
  EXPECT_FALSE(model.projectBoard().projectBoardEntry());
  EXPECT_FALSE(model.projectBoard().projectConstraintFormat());
  // With no project there is no format of the project's own, but the family format still has an
  // answer: it falls back to pcf.
  EXPECT_EQ(model.projectBoard().familyConstraintFormat(), ConstraintFormat::pcf);
  EXPECT_FALSE(model.projectBoard().vendorToolName());

  struct Case {
    DeviceTarget target;
    std::optional<BuildFlow> buildWith;
    std::optional<ConstraintFormat> format;
    std::optional<std::string> vendor;
  };
  // A row without a vendor is one whose design the open tools place. The last row has an unknown
  // family, which gives no project format while the family format falls back to pcf.
  const std::vector<Case> cases{
      {{"ice40", "up5k", "sg48", std::nullopt}, std::nullopt, ConstraintFormat::pcf, std::nullopt},
      {{"ecp5", "25k", "CABGA256", std::nullopt}, std::nullopt, ConstraintFormat::lpf, std::nullopt},
      // openXC7 places the design where it runs; elsewhere Vivado does.
      {{"xilinx7", "XC7A35T", "CSG324", std::nullopt}, BuildFlow::openXC7, ConstraintFormat::xdc,
       DeviceDatabase::shared()->hostRunsOpenXC7 ? std::nullopt : std::optional<std::string>("Vivado")},
      {{"xilinx7", "XC7A35T", "CSG324", std::nullopt}, BuildFlow::vivado, ConstraintFormat::xdc, "Vivado"},
      {{"max10", "10M08SAE144", std::nullopt, std::nullopt}, std::nullopt, ConstraintFormat::qsf, "Quartus"},
      {{"nosuchfamily", "x", std::nullopt, std::nullopt}, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    ProjectFile file;
    file.project.target = c.target;
    file.project.flow.buildWith = c.buildWith;
    file.project.boardId = "icebreaker";
    file.project.programmer = settings("openFPGALoader", {});
    model.project.set(file);
    EXPECT_EQ(model.projectBoard().projectConstraintFormat(), c.format) << c.target.family;
    EXPECT_EQ(model.projectBoard().familyConstraintFormat(), c.format.value_or(ConstraintFormat::pcf)) << c.target.family;
    EXPECT_EQ(model.projectBoard().vendorToolName(), c.vendor) << c.target.family;
    if (c.vendor) {
      // Different placement seeds mean nothing when a vendor tool does the placing, so the sweep
      // is refused for these targets.
      EXPECT_FALSE(model.builds().startSeedSweep(3)) << "a vendor tool places the design";
    }
    ASSERT_TRUE(model.projectBoard().projectBoardEntry());
    EXPECT_EQ(model.projectBoard().projectBoardEntry()->board.name, "iCEBreaker");
    EXPECT_EQ(model.projectBoard().effectiveProgrammerSettings()->flashUnavailable, "This board has no flash.");
  }
  ProjectFile unknownBoard;
  unknownBoard.project.boardId = "nope";
  model.project.set(unknownBoard);
  EXPECT_FALSE(model.projectBoard().projectBoardEntry());
  // The id matches no board and the project brings no programmer, so there is nothing to build
  // settings from and the result is empty.
  EXPECT_FALSE(model.projectBoard().effectiveProgrammerSettings()) << "no programmer of the project's own";
  // A board saved while the window is open counts at once.
  auto saved = std::make_shared<BoardLibrary>(*library);
  // The new board goes into a copy, and the variable is then pointed at it. The model has to ask
  // the service again to see it; one that held on to the first library would still find no entry
  // for this id.
  saved->entries.push_back({BoardDefinition{.id = "nope", .name = "Saved Later"}});
  library = saved;
  ASSERT_TRUE(model.projectBoard().projectBoardEntry());
  EXPECT_EQ(model.projectBoard().boardDisplayName("nope"), "Saved Later");
}

}  // namespace
}  // namespace quarnel
