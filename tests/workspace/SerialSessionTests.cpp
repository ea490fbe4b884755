// The window's serial session against a pseudo-terminal standing in for
// the board's UART: the connection state, the log of both directions,
// giving the port up for programming and taking it back, the settings it
// remembers per project, and the agent's exchanges against a board peer.

#include "workspace/SerialSession.hpp"
#include "workspace/SerialUnavailable.hpp"

#include "common/PseudoTerminal.hpp"
#include "common/SerialBoardPeer.hpp"
#include "common/TestSupport.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using State = SerialSession::State;
using Failure = SerialSession::Failure;
using Source = SerialLog::Source;
using Stop = SerialExchange::Stop;
using Bytes = SerialSession::Bytes;

Bytes of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Shared setup for the session tests. Work that the session posts to the executor runs only while
// a test pumps or advances it, so a test decides when results arrive.
class SerialSessionTest : public ::testing::Test {
 protected:
  ManualExecutor main;
  // The session is built on the executor, so it must be declared after it: members are created in
  // this order and destroyed in reverse.
  std::shared_ptr<SerialSession> session = SerialSession::create(main);
  test::PseudoTerminal board;

  bool pumpUntil(const std::function<bool()>& done) { return test::pumpUntil(main, done); }
  std::string logged(std::size_t entry) const {
    const auto& bytes = session->log->entries().at(entry).bytes;
    return {bytes.begin(), bytes.end()};
  }
  /// Sends and waits for the write's outcome.
  std::expected<void, Failure> sent(std::string_view text, Source source) {
    // The outer optional tells "no answer yet" from an answer, and the inner expected tells
    // success from failure. If the wait runs out, the caller gets an IO failure to compare instead
    // of an empty optional.
    std::optional<std::expected<void, Failure>> outcome;
    session->send(of(text), source, [&](std::expected<void, Failure> result) { outcome = result; });
    EXPECT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
    return outcome.value_or(std::unexpected(Failure{Failure::IO{"no answer"}}));
  }
  // Runs one exchange to its end, in the same way as the send helper. The wait of 40 s is well
  // above the longest time limit used here, 10 s, so an exchange ends by its own rules before the
  // test gives up.
  std::expected<SerialExchange::Result, Failure> exchanged(SerialExchange::Request request, const std::string& path,
                                                           std::int64_t baud = 115200) {
    std::optional<std::expected<SerialExchange::Result, Failure>> outcome;
    session->exchange(std::move(request), path, baud, Source::claude, [&](auto result) { outcome = std::move(result); });
    EXPECT_TRUE(test::pumpUntil(main, [&] { return outcome.has_value(); }, 40s));
    return outcome.value_or(std::unexpected(Failure{Failure::IO{"no answer"}}));
  }
};

TEST_F(SerialSessionTest, ReadsAndSendsWhileOpenAndLogsBothDirections) {
  // The session starts closed, so the send is refused, and a refused send must leave no trace in
  // the log.
  ASSERT_TRUE(sent("x", Source::user).error() == Failure{Failure::Closed{}});
  EXPECT_TRUE(session->log->entries().empty()) << "nothing sent, nothing logged";

  ASSERT_TRUE(session->open(board.path)) << "a free device opens";
  EXPECT_EQ(session->state.get(), State{State::Open{board.path}});
  board.send("hello\r\n");
  // "hello\r\n" is 7 bytes. The byte count is awaited because the bytes may arrive in more than
  // one read.
  ASSERT_TRUE(pumpUntil([&] { return session->log->byteCount() == 7; }));
  EXPECT_EQ(logged(0), "hello\r\n");
  EXPECT_EQ(session->log->entries()[0].direction, SerialLog::Direction::received);

  ASSERT_TRUE(sent("hi", Source::user));
  EXPECT_EQ(board.receive(2), "hi");
  ASSERT_TRUE(sent("k", Source::keyboard));
  ASSERT_TRUE(sent("m", Source::keyboard));
  EXPECT_EQ(board.receive(2), "km");
  // Entry 0 is the received line, entry 1 the user's "hi", and entry 2 both keyboard sends, which
  // follow each other from the same source.
  ASSERT_EQ(session->log->entries().size(), 3u) << "keyboard reports join one entry";
  EXPECT_EQ(logged(2), "km");

  session->close();
  EXPECT_EQ(session->state.get(), State{State::Closed{}});
  board.send("late");
  // That nothing arrives can't be awaited, so the executor is pumped for a fixed time in which a
  // live reader would have logged the bytes.
  test::pumpFor(main, 150ms);
  // 7 received bytes plus 2 for "hi" and 2 for "km" make 11; reading "late" would have made it 15.
  EXPECT_EQ(session->log->byteCount(), 11) << "nothing is read once closed";
  EXPECT_TRUE(sent("x", Source::user).error() == Failure{Failure::Closed{}});
}

TEST_F(SerialSessionTest, FailuresStayVisibleUntilTheNextOpen) {
  const auto missing = session->open("/nonexistent/ttyUSB9");
  ASSERT_FALSE(missing);
  ASSERT_TRUE(std::holds_alternative<Failure::Open>(missing.error().value)) << missing.error().message();
  // This points into the session's current state, so it may be used only until the state next
  // changes.
  const auto* failed = std::get_if<State::Failed>(&session->state->value);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->text, std::get<Failure::Open>(missing.error().value).reason);
  session->close();
  EXPECT_TRUE(std::holds_alternative<State::Failed>(session->state->value)) << "close keeps the message";

  // A successful open replaces the failed state. Unplugging then has to be noticed by the session
  // itself, since no call is made that could return the error.
  ASSERT_TRUE(session->open(board.path));
  board.unplug();
  ASSERT_TRUE(pumpUntil([&] { return !session->state->isOpen(); }));
  EXPECT_EQ(session->state.get(), State{State::Failed{std::string(SerialSession::goneText)}});
}

TEST_F(SerialSessionTest, SuspendGivesThePortUpAndResumeTakesItBack) {
  // Suspending a closed session changes nothing, so the resume that follows has no port to take
  // back. It calls its callback at once, before the executor is pumped, and leaves the session
  // closed.
  session->suspend();
  EXPECT_EQ(session->state.get(), State{State::Closed{}}) << "only an open session is suspended";
  bool done = false;
  session->resumeAfterProgramming([&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_EQ(session->state.get(), State{State::Closed{}});

  ASSERT_TRUE(session->open(board.path));
  session->suspend();
  EXPECT_EQ(session->state.get(), State{State::Suspended{board.path}});
  EXPECT_TRUE(sent("x", Source::keyboard).error() == Failure{Failure::Closed{}}) << "nothing is sent while suspended";
  // The port opened here is a temporary that is gone before the resume below, which needs the same
  // device.
  EXPECT_TRUE(SerialPort::open(board.path, 115200)) << "the device is free for the programmer";
  // With the device present the first attempt succeeds inside this call, so the state is open
  // again without any pumping.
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
  // The first attempt is made by the resume call itself, so the loop counts from 2 and each
  // advance by one interval allows one more. The callback and the failed state must come only with
  // the last attempt, never during the earlier ones.
  for (int attempt = 2; attempt <= SerialSession::resumeAttempts; ++attempt) {
    EXPECT_FALSE(done) << attempt;
    EXPECT_NE(session->state.get(), State{State::Failed{std::string(SerialSession::notBackText)}});
    main.advance(SerialSession::resumeInterval);
  }
  EXPECT_TRUE(done);
  EXPECT_EQ(session->state.get(), State{State::Failed{std::string(SerialSession::notBackText)}});
  // An empty queue shows that the retries really ended and that no timer is left to change the
  // state later.
  EXPECT_EQ(main.pendingCount(), 0u) << "no eleventh attempt";
}

TEST(SerialSessionSettings, RemembersChoiceBaudAndLineEndingPerProject) {
  test::TempFolder config;
  SettingsStore settings(config.path() / "settings.json");
  ManualExecutor main;
  {
    // The inner block ends this session before the store is read, so the reopened session can only
    // get its values from the settings.
    auto fresh = SerialSession::create(main, "/projects/a", &settings);
    EXPECT_EQ(fresh->choice.get(), SerialSession::Choice::board());
    EXPECT_EQ(fresh->baud.get(), 115200);
    EXPECT_EQ(fresh->lineEnding.get(), SerialExchange::LineEnding::lf);
    fresh->setChoice(SerialSession::Choice::device("/dev/ttyUSB1"));
    fresh->setBaud(9600);
    fresh->setLineEnding(SerialExchange::LineEnding::crlf);
  }
  const auto stored = settings.value("serialSession./projects/a");
  ASSERT_TRUE(stored);
  // The three settings are kept as one record under the project's key, so changing one of them
  // must keep the other two.
  EXPECT_EQ(*stored, Json::parse(R"({"choice":{"path":{"_0":"/dev/ttyUSB1"}},"baud":9600,"lineEnding":"crlf"})"));
  auto reopened = SerialSession::create(main, "/projects/a", &settings);
  EXPECT_EQ(reopened->choice.get(), SerialSession::Choice::device("/dev/ttyUSB1"));
  EXPECT_EQ(reopened->baud.get(), 9600);
  EXPECT_EQ(reopened->lineEnding.get(), SerialExchange::LineEnding::crlf);
  EXPECT_EQ(SerialSession::create(main, "/projects/b", &settings)->baud.get(), 115200) << "another project, its own";

  // A record that doesn't decode is ignored whole.
  for (const char* broken : {R"({"choice":{"board":{},"path":{"_0":"x"}},"baud":9600,"lineEnding":"cr"})",
                             R"({"choice":{"board":{}},"baud":9600})",
                             R"({"choice":{"path":{}},"baud":9600,"lineEnding":"cr"})"}) {
    // The records have, in turn, two choices at once, no line ending, and a path without its
    // value. Each one still carries a readable baud of 9600, so a session that took over the good
    // parts would show 9600 instead of the default.
    settings.setValue("serialSession./projects/c", Json::parse(broken));
    const auto session = SerialSession::create(main, "/projects/c", &settings);
    EXPECT_EQ(session->baud.get(), 115200) << broken;
    EXPECT_EQ(session->lineEnding.get(), SerialExchange::LineEnding::lf) << broken;
  }
  auto quiet = SerialSession::create(main, "/projects/d", &settings);
  // The value equals the default the session already has, so no change happens and no record is
  // created for the project.
  quiet->setBaud(115200);
  EXPECT_FALSE(settings.value("serialSession./projects/d")) << "the same value writes nothing";
}

// Exchanges against a board peer: on the monitor's open port (its reader
// feeds the answer) and on a port of the exchange's own.
class SerialExchangeOnPeer : public SerialSessionTest {
 protected:
  // The peer has its own terminal. Exchange tests must use its path, because nothing answers on
  // the board terminal inherited from the base fixture.
  test::SerialBoardPeer peer{QUARNEL_SERIAL_BOARD_PEER, "lines"};
  const std::string& path() const { return peer.terminal.path; }
};

// One exchange and how it should end. The monitor flag picks the route: through the session's open
// port, or through a port that the exchange opens for itself.
struct ExchangeRow {
  const char* name;
  bool onMonitor;
  SerialExchange::Request request;
  Stop stop;
  const char* received;  ///< the answer starts with this
};

class SerialExchangeTable : public SerialExchangeOnPeer, public ::testing::WithParamInterface<ExchangeRow> {};

TEST_P(SerialExchangeTable, StopsAsTheRequestSays) {
  const auto& row = GetParam();
  if (row.onMonitor) { ASSERT_TRUE(session->open(path())); }
  const auto result = exchanged(row.request, path());
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->stop, row.stop);
  EXPECT_EQ(result->sent, row.request.send);
  const std::string received(result->received.begin(), result->received.end());
  // Only the start is compared, as more bytes may have arrived by the time the exchange stops. For
  // the row that times out the expected start is empty and matches anything, so there the stop
  // reason is the real check.
  EXPECT_TRUE(received.starts_with(row.received)) << received;
  if (row.onMonitor) EXPECT_EQ(session->state.get(), State{State::Open{path()}}) << "the monitor stays open";
  else EXPECT_EQ(session->state.get(), State{State::Closed{}}) << "a closed monitor isn't opened";
  const auto& entries = session->log->entries();
  ASSERT_FALSE(entries.empty());
  // The request is logged first, under the asking source, on both routes: an exchange on its own
  // port also shows in the session's log.
  EXPECT_EQ(entries.front().source, Source::claude);
}

// Builds a request whose defaults are wide enough that the one condition a row sets is the one
// that ends it. Without an until text or a quiet time, just the time and byte limits can stop it.
SerialExchange::Request ask(std::string_view text, std::optional<std::string_view> until = std::nullopt,
                            std::chrono::milliseconds time = 3000ms, std::int64_t maxBytes = 65536,
                            std::optional<std::chrono::milliseconds> quiet = std::nullopt) {
  SerialExchange::Request request{of(text), time, std::nullopt, maxBytes, quiet};
  if (until) request.until = of(*until);
  return request;
}

// The rows try each way of stopping. With a limit of 3 bytes the echo of "hello" is cut to "hel";
// a quiet time of 150 ms ends the exchange long before its 3 s; the big replies get 70000 bytes
// and 10 s so that neither limit is reached before "END".
INSTANTIATE_TEST_SUITE_P(
    Table, SerialExchangeTable,
    ::testing::Values(
        ExchangeRow{"UntilOnMonitor", true, ask("help\r\n", "\r\n"), Stop::until, "commands: help"},
        ExchangeRow{"UntilOnOwnPort", false, ask("help\r\n", "\r\n"), Stop::until, "commands: help"},
        ExchangeRow{"DelayedReply", false, ask("cmd\r\n", "OK\r\n"), Stop::until, "OK\r\n"},
        ExchangeRow{"MaxBytes", true, ask("hello\r\n", std::nullopt, 3000ms, 3), Stop::maxBytes, "hel"},
        ExchangeRow{"Quiet", true, ask("echo me\r\n", std::nullopt, 3000ms, 65536, 150ms), Stop::quiet, "echo me\r\n"},
        ExchangeRow{"QuietOwnPort", false, ask("echo me\r\n", std::nullopt, 3000ms, 65536, 150ms), Stop::quiet,
                    "echo me\r\n"},
        ExchangeRow{"TimeOut", true, ask("quiet\r\n", "never", 300ms), Stop::time, ""},
        ExchangeRow{"BigReply", false, ask("big\r\n", "END\r\n", 10000ms, 70000), Stop::until, "abcdefghij"},
        ExchangeRow{"BigReplyOnMonitor", true, ask("big\r\n", "END\r\n", 10000ms, 70000), Stop::until, "abcdefghij"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialExchangeOnPeer, AnotherRateTakesItsOwnPortAndTheMonitorComesBack) {
  ASSERT_TRUE(session->open(path()));
  std::optional<std::expected<SerialExchange::Result, Failure>> first;
  // This exchange is started but not awaited, so it still holds the monitor's port when the next
  // one asks for it.
  session->exchange(ask("cmd\r\n", "OK\r\n"), path(), 115200, Source::claude, [&](auto r) { first = std::move(r); });
  const auto busy = exchanged(ask("help\r\n"), path());
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), Failure{Failure::Busy{}}) << "one exchange at a time on the monitor's port";
  // The helper above pumps the same executor, so the first exchange may already have finished
  // there; the wait covers both cases.
  ASSERT_TRUE(pumpUntil([&] { return first.has_value(); }));
  ASSERT_TRUE(*first);

  // The monitor runs at 115200, so an exchange at 9600 can't share its port. The session gives the
  // device up for the exchange and then reopens it, without changing its own baud setting.
  const auto other = exchanged(ask("help\r\n", "\r\n"), path(), 9600);
  ASSERT_TRUE(other) << other.error().message();
  EXPECT_EQ(other->stop, Stop::until);
  // The reopening may come after the exchange has answered, so the open state is awaited and not
  // checked at once.
  ASSERT_TRUE(pumpUntil([&] { return session->state->isOpen(); })) << "the monitor is taken back";
  EXPECT_EQ(session->baud.get(), 115200);
}

TEST_F(SerialExchangeOnPeer, APortGoneMidwayAndAMissingDeviceFail) {
  const auto missing = exchanged(ask("help\r\n"), "/nonexistent/ttyUSB4");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(std::holds_alternative<Failure::Open>(missing.error().value));

  ASSERT_TRUE(session->open(path()));
  std::optional<std::expected<SerialExchange::Result, Failure>> outcome;
  session->exchange(ask("quiet\r\n", "never", 5000ms), path(), 115200, Source::claude,
                    [&](auto r) { outcome = std::move(r); });
  // Gives the exchange time to send and start collecting, so that the close below falls in the
  // middle of it.
  test::pumpFor(main, 100ms);
  session->close();  // Disconnect while collecting
  // There is no pumping after the close, so closing must itself deliver the outcome. It is a
  // result and not a failure, with the time stop although the 5 s haven't passed.
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(*outcome);
  EXPECT_EQ((*outcome)->stop, Stop::time) << "the exchange ends with what it has";

  // The session was closed above, so this suspend has no effect and the exchange can open the
  // device for itself.
  session->suspend();
  const auto whileProgrammed = exchanged(ask("help\r\n", "\r\n"), path());
  ASSERT_TRUE(whileProgrammed) << "a closed monitor leaves the device free for an exchange";
}

TEST_F(SerialSessionTest, ADeviceUnpluggedDuringAnExchangeOnItsOwnPortFailsAsGone) {
  std::optional<std::expected<SerialExchange::Result, Failure>> outcome;
  // The request sends nothing and waits for no text, so without the unplugging it would run for
  // the full 5 s.
  session->exchange(SerialExchange::Request{{}, 5000ms, std::nullopt, 65536, std::nullopt}, board.path, 115200,
                    Source::claude, [&](auto r) { outcome = std::move(r); });
  test::pumpFor(main, 100ms);
  board.unplug();
  ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
  ASSERT_FALSE(*outcome);
  // Losing the device is a failure, unlike closing the monitor during an exchange, which still
  // returns what was collected.
  EXPECT_EQ(outcome->error(), Failure{Failure::Closed{}});
  EXPECT_EQ(SerialUnavailable::failureText(outcome->error(), true), "The port went away (unplugged?).");
}

}  // namespace
}  // namespace quarnel
