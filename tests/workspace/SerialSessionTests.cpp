// The window's serial session against a pseudo-terminal standing in for
// the board's UART: the connection state, the log of both directions, and
// giving the port up for programming and taking it back.

#include "workspace/SerialSession.hpp"

#include "common/PseudoTerminal.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using State = SerialSession::State;
using Failure = SerialSession::Failure;
using Source = SerialLog::Source;

class SerialSessionTest : public testing::Test {
 protected:
  ManualExecutor main;
  std::shared_ptr<SerialSession> session = SerialSession::create(main);
  test::PseudoTerminal board;

  bool pumpUntil(const std::function<bool()>& done) { return test::pumpUntil(main, done); }
  std::string logged(std::size_t entry) const {
    const auto& bytes = session->log->entries().at(entry).bytes;
    return {bytes.begin(), bytes.end()};
  }
};

TEST_F(SerialSessionTest, ReadsAndSendsWhileOpenAndLogsBothDirections) {
  ASSERT_TRUE(session->send({'x'}, Source::user).error() == Failure{Failure::Closed{}});
  EXPECT_TRUE(session->log->entries().empty()) << "nothing sent, nothing logged";

  ASSERT_TRUE(session->open(board.path)) << "a free device opens";
  EXPECT_EQ(session->state.get(), State{State::Open{board.path}});
  board.send("hello\r\n");
  ASSERT_TRUE(pumpUntil([&] { return session->log->byteCount() == 7; }));
  EXPECT_EQ(logged(0), "hello\r\n");
  EXPECT_EQ(session->log->entries()[0].direction, SerialLog::Direction::received);

  ASSERT_TRUE(session->send({'h', 'i'}, Source::user));
  EXPECT_EQ(board.receive(2), "hi");
  ASSERT_TRUE(session->send({'k'}, Source::keyboard));
  ASSERT_TRUE(session->send({'m'}, Source::keyboard));
  EXPECT_EQ(board.receive(2), "km");
  ASSERT_EQ(session->log->entries().size(), 3u) << "keyboard reports join one entry";
  EXPECT_EQ(logged(2), "km");

  session->close();
  EXPECT_EQ(session->state.get(), State{State::Closed{}});
  board.send("late");
  test::pumpFor(main, 150ms);
  EXPECT_EQ(session->log->byteCount(), 11) << "nothing is read once closed";
  EXPECT_TRUE(session->send({'x'}, Source::user).error() == Failure{Failure::Closed{}});
}

TEST_F(SerialSessionTest, FailuresStayVisibleUntilTheNextOpen) {
  const auto missing = session->open("/nonexistent/ttyUSB9");
  ASSERT_FALSE(missing);
  ASSERT_TRUE(std::holds_alternative<Failure::Open>(missing.error().value)) << missing.error().message();
  const auto* failed = std::get_if<State::Failed>(&session->state->value);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->text, std::get<Failure::Open>(missing.error().value).reason);
  session->close();
  EXPECT_TRUE(std::holds_alternative<State::Failed>(session->state->value)) << "close keeps the message";

  ASSERT_TRUE(session->open(board.path));
  board.unplug();
  ASSERT_TRUE(pumpUntil([&] { return !session->state->isOpen(); }));
  EXPECT_EQ(session->state.get(), State{State::Failed{std::string(SerialSession::goneText)}});
}

TEST_F(SerialSessionTest, SuspendGivesThePortUpAndResumeTakesItBack) {
  session->suspend();
  EXPECT_EQ(session->state.get(), State{State::Closed{}}) << "only an open session is suspended";
  bool done = false;
  session->resumeAfterProgramming([&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_EQ(session->state.get(), State{State::Closed{}});

  ASSERT_TRUE(session->open(board.path));
  session->suspend();
  EXPECT_EQ(session->state.get(), State{State::Suspended{board.path}});
  EXPECT_TRUE(SerialPort::open(board.path, 115200)) << "the device is free for the programmer";
  session->resumeAfterProgramming();
  EXPECT_EQ(session->state.get(), State{State::Open{board.path}});
  board.send("back");
  ASSERT_TRUE(pumpUntil([&] { return session->log->byteCount() == 4; }));
}

TEST_F(SerialSessionTest, ADeviceThatDoesNotComeBackFailsAfterTenAttempts) {
  ASSERT_TRUE(session->open(board.path));
  session->suspend();
  board.unplug();
  bool done = false;
  session->resumeAfterProgramming([&] { done = true; });
  for (int attempt = 2; attempt <= SerialSession::resumeAttempts; ++attempt) {
    EXPECT_FALSE(done) << attempt;
    EXPECT_NE(session->state.get(), State{State::Failed{std::string(SerialSession::notBackText)}});
    main.advance(SerialSession::resumeInterval);
  }
  EXPECT_TRUE(done);
  EXPECT_EQ(session->state.get(), State{State::Failed{std::string(SerialSession::notBackText)}});
  EXPECT_EQ(main.pendingCount(), 0u) << "no eleventh attempt";
}

}  // namespace
}  // namespace quarnel
