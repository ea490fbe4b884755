/*
 * Checks how a programmer tool is run, stopped and judged. LostLinkWatch is first fed lines
 * directly; ProgrammerController::runStep then runs small shell scripts as real child processes,
 * so that exits, signals, time limits and stops are the system's own. Each step yields a log, a
 * status, an exit status and diagnostics, and the tests settle which cause wins when several meet.
 * After each fixture test no child process may be left.
 */
#include "programmers/LostLinkWatch.hpp"
#include "programmers/ProgrammerController.hpp"
#include "programmers/ProgrammerStub.hpp"
#include "support/ShellQuoted.hpp"
#include "tools/NoChildLeft.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using Code = BuildDiagnostic::Code;
using Status = BuildReport::Status;

// Markers are counted, not lines, and without regard to case. Nine lines of two make 18, the
// progress line adds none and the FTDI line one: 19. The next line takes the count to 21, past 20
// without landing on it, and fires; the one after makes 22 and stays silent.
TEST(LostLinkWatch, FiresOnceOnTheTwentiethMarker) {
  LostLinkWatch watch;
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(watch.observe("USB Bulk Read Failed and usb bulk write failed"));
  EXPECT_FALSE(watch.observe("progress 50%"));
  EXPECT_FALSE(watch.observe("FTDI_READ_DATA in MPSSE_READ"));
  EXPECT_EQ(watch.count(), 19);
  EXPECT_EQ(watch.lastMarker(), "ftdi_read_data in mpsse_read");
  EXPECT_TRUE(watch.observe("usb bulk read failed, usb bulk write failed"));
  EXPECT_EQ(watch.lastMarker(), "usb bulk write failed");
  EXPECT_FALSE(watch.observe("usb bulk read failed"));
  EXPECT_EQ(watch.count(), 22);
}

TEST(LostLinkWatch, AStopHandedOverAfterFiringIsRequestedAtOnce) {
  LostLinkWatch watch;
  for (int i = 0; i < 20; ++i) watch.observe("usb bulk write failed");
  std::stop_source child;
  // The twentieth marker may come before the child's stop source is known, so attach has to make
  // up for the missed request. Copies of a stop_source share one state, hence the check on child
  // itself.
  watch.attach(child);
  EXPECT_TRUE(child.stop_requested());
}

// Processes of the group that still run; killed orphans may linger as
// zombies until the system's init reaps them, which is no leak of ours.
int liveMembers(int group) {
  int live = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // Covers entries of /proc that are no processes and processes that end during the walk.
    if (!std::getline(stat, line)) continue;
    // The command name stands in parentheses and may itself hold spaces or a ')', so parsing
    // starts behind the last one: "42 (a) b) S 1 40" leaves "S 1 40", which is state, parent and
    // group.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    char state = 0;
    int parent = 0, pgid = 0;
    fields >> state >> parent >> pgid;
    if (pgid == group && state != 'Z') ++live;
  }
  return live;
}

class ProgrammingStep : public testing::Test {
 protected:
  // Writes the body as an executable script and runs it in the test's own folder. The default
  // limit of 20 s keeps a script that hangs from holding up the tests.
  ProgrammerController::Step step(std::string_view body, std::chrono::milliseconds limit = 20s,
                                  std::stop_token stop = {}, const Runner::LineHandler& onLine = {}) {
    const auto stub = test::writeStub(folder, "stub", body);
    return ProgrammerController::runStep("stub", {"a b"}, stub, folder.path(), limit, onLine, stop);
  }
  // The first line of the log. The argument holds a space so that a missing quote would show.
  std::string commandLine() const { return shellQuoted((folder.path() / "bin/stub").string()) + " 'a b'"; }
  void TearDown() override { test::expectNoChildLeft(); }
  test::TempFolder folder;
};

TEST_F(ProgrammingStep, QuietSuccessAndNonZeroExits) {
  auto quiet = step("exit 0");
  EXPECT_EQ(quiet.log, "$ " + commandLine() + "\n");
  EXPECT_EQ(quiet.status, Status::succeeded);
  EXPECT_EQ(quiet.exitStatus, 0);
  EXPECT_TRUE(quiet.diagnostics.empty());

  // A clean-looking output never makes a non-zero exit a success.
  auto two = step("echo all done; exit 2");
  EXPECT_EQ(two.status, Status::failed);
  EXPECT_EQ(two.exitStatus, 2);
  ASSERT_EQ(two.diagnostics.size(), 1u);
  EXPECT_EQ(two.diagnostics[0].message, "stub ended with exit status 2.");
  EXPECT_EQ(two.diagnostics[0].code, Code::toolFailed);

  // The recognised error line gives the one diagnostic; the general message about the exit status
  // isn't added to it.
  auto coded = step("echo 'Error: device not found'; exit 2");
  ASSERT_EQ(coded.diagnostics.size(), 1u);
  EXPECT_EQ(coded.diagnostics[0].code, Code::programmerNotFound);

  // The shell kills itself, so there is a signal but no exit status; the optional stays empty.
  auto signaled = step("kill -9 $$");
  EXPECT_EQ(signaled.status, Status::failed);
  EXPECT_FALSE(signaled.exitStatus);
  EXPECT_EQ(signaled.diagnostics.at(0).message, "stub was terminated by signal 9 (SIGKILL).");
}

TEST_F(ProgrammingStep, InvalidUTF8IsRepairedBeforeDiagnosis) {
  // Octal 377 and 376 are the bytes FF and FE, which can't occur in UTF-8. Each must become
  // U+FFFD, EF BF BD in UTF-8, without hiding the error behind them, which fails the step despite
  // exit 0.
  auto result = step(R"(printf '\377\376 Error: no cable found\n'; exit 0)");
  EXPECT_EQ(result.status, Status::failed);
  ASSERT_EQ(result.diagnostics.size(), 1u);
  EXPECT_EQ(result.diagnostics[0].code, Code::programmerNotFound);
  EXPECT_NE(result.log.find("\xEF\xBF\xBD"), std::string::npos);
}

TEST_F(ProgrammingStep, NineteenMarkersAreDiagnosedButDoNotStop) {
  auto result = step("i=0; while [ $i -lt 19 ]; do echo 'usb bulk read failed'; i=$((i+1)); done; echo finished");
  EXPECT_NE(result.log.find("finished"), std::string::npos);
  // Nineteen equal lines make one diagnostic.
  ASSERT_EQ(result.diagnostics.size(), 1u);
  EXPECT_EQ(result.diagnostics[0].message, "usb bulk read failed");
  EXPECT_EQ(result.diagnostics[0].code, Code::usbTransferFailed);
}

TEST_F(ProgrammingStep, TwentiethMarkerStopsTheToolAsALostLink) {
  std::atomic<int> delivered = 0;
  auto result = step("echo 'Error: boom'; i=0; while [ $i -lt 10 ]; do echo 'usb bulk read failed usb bulk write failed'; "
                     "i=$((i+1)); done; exec sleep 30",
                     20s, {}, [&](const Runner::Line&) { ++delivered; });
  // The markers ended it, not its end nor the time limit: the diagnostic says so.
  EXPECT_EQ(delivered, 11);
  EXPECT_EQ(result.status, Status::failed);
  ASSERT_EQ(result.diagnostics.size(), 1u) << result.log;
  EXPECT_EQ(result.diagnostics[0].message,
            "Quarnel stopped stub: the USB link to the board's debugger was lost (20 × “usb bulk write failed”).");
  EXPECT_EQ(result.diagnostics[0].code, Code::usbTransferFailed);
}

TEST_F(ProgrammingStep, UserStopWinsOverALostLink) {
  std::stop_source user;
  int markers = 0;
  auto result = step("i=0; while [ $i -lt 20 ]; do echo 'usb bulk write failed'; i=$((i+1)); done; exec sleep 30", 20s,
                     user.get_token(), [&](const Runner::Line&) {
                       // The user's stop is asked for on the very line that brings the twentieth
                       // marker, so both causes apply and the user's must win.
                       if (++markers == 20) user.request_stop();
                     });
  EXPECT_EQ(result.status, Status::cancelled);
  for (const auto& d : result.diagnostics) EXPECT_EQ(d.message.find("Quarnel stopped"), std::string::npos);
}

TEST_F(ProgrammingStep, TimeLimitStopsTheTool) {
  // The limit is reported in whole minutes, so 300 ms reads as 0.
  auto result = step("echo writing; exec sleep 30", 300ms);
  EXPECT_EQ(result.status, Status::failed);
  ASSERT_EQ(result.diagnostics.size(), 1u);
  EXPECT_EQ(result.diagnostics[0].message, "stub was stopped after 0 minutes, Quarnel's limit for this memory.");
  EXPECT_EQ(result.diagnostics[0].code, Code::timedOut);
}

TEST_F(ProgrammingStep, StopEndsAGroupThatIgnoresSIGTERM) {
  std::stop_source user;
  std::atomic<int> group = 0;
  // The group would run for two minutes, within the time limit: only the
  // SIGKILL that follows the stop's SIGTERM ends it.
  auto result = step("trap '' TERM; sleep 60 & echo $$; wait; sleep 60; echo ended", 1h, user.get_token(),
                     [&](const Runner::Line& line) {
                       group = std::stoi(line.text);
                       user.request_stop();
                     });
  EXPECT_EQ(result.status, Status::cancelled);
  EXPECT_TRUE(result.diagnostics.empty());
  EXPECT_EQ(result.log.find("ended"), std::string::npos) << "killed, not waited for";
  // Without a real group number the count below would prove nothing.
  ASSERT_GT(group, 0);
  EXPECT_EQ(liveMembers(group), 0) << "the group outlived the stop";
}

TEST_F(ProgrammingStep, AToolThatCannotStart) {
  // A failed start is reported as a step like any other: exit status -1, as no process gave one,
  // and no duration.
  auto result = ProgrammerController::runStep("ghost", {}, folder.path() / "none", folder.path(), 1s, {});
  EXPECT_EQ(result.status, Status::failed);
  EXPECT_EQ(result.exitStatus, -1);
  EXPECT_EQ(result.duration, std::chrono::steady_clock::duration::zero());
  EXPECT_NE(result.log.find("ghost couldn't be started: "), std::string::npos);
  EXPECT_EQ(result.diagnostics.at(0).message, "ghost ended with exit status -1.");
}

}  // namespace
}  // namespace quarnel
