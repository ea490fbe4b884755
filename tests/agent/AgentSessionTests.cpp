/*
 * Runs AgentSession against a fake CLI program and checks what passes between the two: the order
 * of written lines, the events read back, the error output that is kept and how the process ends.
 * An environment variable picks the behaviour the fake plays. A typical test starts a session,
 * takes events with nextEvent until none is left, then asks exit() how the process ended. Two
 * tests also check that no child process stays behind.
 */
#include "agent/AgentSession.hpp"
#include "agent/ClaudeInvocation.hpp"

#include "support/Files.hpp"
#include "agent/GroupGone.hpp"
#include "tools/NoChildLeft.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using E = AgentEvent;

Runner::Request fakeCLI(std::string_view fakeCase, const fs::path& log = {}) {
  Runner::Request request;
  request.executable = QUARNEL_AGENT_FAKE_CLI;
  request.environment = {{"FAKE_CLI_CASE", std::string(fakeCase)}, {"FAKE_CLI_LOG", log.string()}};
  return request;
}

// Blocks until nextEvent returns nothing, which marks the end of the stream, so afterwards the
// session has no more events to give.
std::vector<E> allEvents(AgentSession& session) {
  std::vector<E> events;
  while (auto event = session.nextEvent()) events.push_back(std::move(*event));
  return events;
}

using test::groupGone;

TEST(AgentSessionTest, WritesKeepCallOrderAndUnsupportedRequestsAreAnswered) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // log.
  const auto log = fs::temp_directory_path() / ("fake-cli-" + std::to_string(::getpid()) + ".log");
  fs::remove(log);
  std::vector<std::string> logged;
  // The callback appends under this mutex; the test reads the list without it, but not before
  // exit() has returned.
  std::mutex loggedMutex;
  auto session = AgentSession::start(fakeCLI("echo", log), [&](const E&, const std::string& line) {
    std::scoped_lock lock(loggedMutex);
    logged.push_back(line);
  });
  ASSERT_TRUE(session);
  auto& agent = **session;
  // The answer to the CLI's first request is queued before its event is
  // handed out, so it goes ahead of everything written after that.
  const auto first = agent.nextEvent();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->value, (E::Value{E::ControlRequest{"cli-1", E::ControlRequest::Other{"hook_callback"}}}));
  // The session numbers its own requests from 1. The answer to cli-1 uses up no number.
  EXPECT_EQ(agent.sendControlRequest({{"subtype", "initialize"}, {"hooks", nullptr}}), "vintrop-1");
  EXPECT_EQ(agent.interrupt(), "vintrop-2");
  std::vector<std::string> sent;
  for (int i = 0; i < 200; ++i) {
    sent.push_back(E::allowResponse("req-" + std::to_string(i), JSONValue::object({{"i", i}})));
    ASSERT_TRUE(agent.sendLine(sent.back()));
  }
  agent.closeInput();
  EXPECT_FALSE(agent.interrupt()) << "input is closed";
  const auto events = allEvents(agent);
  const auto exit = agent.exit();
  EXPECT_EQ(exit.result.termination, Runner::Termination{Runner::Exited{0}});

  // One event comes back per line written: the error response, initialize, the first interrupt and
  // 200 responses make 203. The interrupt after closeInput wrote nothing. The callback also saw
  // the first event, taken before allEvents, hence 204 logged lines.
  EXPECT_EQ(events.size(), 3 + sent.size());
  EXPECT_EQ(logged.size(), 1 + events.size());

  std::vector<std::string> expected{
      E::errorResponse("cli-1", "Quarnel doesn't handle hook_callback requests."),
      E::controlRequestLine("vintrop-1", {{"subtype", "initialize"}, {"hooks", nullptr}}),
      E::controlRequestLine("vintrop-2", {{"subtype", "interrupt"}})};
  auto received = readFile(log).value();
  std::vector<std::string> lines;
  // A line counts once its newline is found, so an unterminated last line would be missing from
  // the comparison.
  for (std::size_t start = 0, end; (end = received.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(received.substr(start, end - start));
  expected.insert(expected.end(), sent.begin(), sent.end());
  EXPECT_EQ(lines, expected);
  fs::remove(log);
}

TEST(AgentSessionTest, NoiseIsDroppedAndTheErrorTailKeepsTwentyLines) {
  auto session = AgentSession::start(fakeCLI("noise"));
  ASSERT_TRUE(session);
  const auto events = allEvents(**session);
  const auto exit = (*session)->exit();
  // Six events are what remains once the noise is gone, in the order they were sent.
  ASSERT_EQ(events.size(), 6u);
  EXPECT_TRUE(std::holds_alternative<E::SystemInit>(events[0].value));
  EXPECT_EQ(std::get<E::AssistantMessage>(events[1].value).parentToolUseID, "toolu_1");
  EXPECT_TRUE(std::holds_alternative<AgentUsageLimits>(events[2].value));
  EXPECT_TRUE(std::holds_alternative<E::CanUseTool>(std::get<E::ControlRequest>(events[3].value).kind));
  EXPECT_EQ(events[4].value, E::Value{E::ControlCancel{"cli-2"}});
  EXPECT_EQ(std::get<E::Result>(events[5].value).permissionDenials, 1);
  ASSERT_EQ(exit.errorOutput.size(), 20u);
  // The front is the oldest line still kept, so the limit drops lines from the start and saves the
  // latest ones.
  EXPECT_EQ(exit.errorOutput.front(), "problem 7");
  // The check for an unknown session works on this shortened list, so the telling line has to be
  // among the last twenty.
  EXPECT_TRUE(ClaudeInvocation::isUnknownSession(exit.errorOutput));
}

TEST(AgentSessionTest, AnOverlongLineBecomesOneEventAndTheStreamGoesOn) {
  auto session = AgentSession::start(fakeCLI("long"));
  ASSERT_TRUE(session);
  const auto events = allEvents(**session);
  ASSERT_EQ(events.size(), 2u);
  // The overlong line is reported in its place in the stream, and the Result after it is still
  // read as a line of its own.
  EXPECT_EQ(events[0].value, E::Value{E::System{"line_too_long"}});
  EXPECT_TRUE(std::holds_alternative<E::Result>(events[1].value));
}

TEST(AgentSessionTest, EndsCleanlyWhenTheCLICrashesOrIgnoresSIGTERM) {
  {
    auto session = AgentSession::start(fakeCLI("crash"));
    ASSERT_TRUE(session);
    EXPECT_EQ(allEvents(**session).size(), 1u);
    // A death by signal is reported as Signaled, apart from an exit code, and the event sent
    // before the crash isn't lost.
    EXPECT_EQ((*session)->exit().result.termination, Runner::Termination{Runner::Signaled{SIGKILL}});
  }
  int pid = 0;
  {
    auto session = AgentSession::start(fakeCLI("stubborn"));
    ASSERT_TRUE(session);
    // The pid is read now because the session is gone by the time the group is checked.
    pid = (*session)->pid();
    // Waiting for one event makes sure the CLI is up and running before the session is dropped.
    ASSERT_TRUE((*session)->nextEvent());
  }  // dropping the session ends its group, with SIGKILL after SIGTERM is ignored
  EXPECT_TRUE(groupGone(pid));
  test::expectNoChildLeft();
}

TEST(AgentSessionTest, AStartFailureLeavesNothing) {
  Runner::Request request;
  request.executable = "/nonexistent/claude";
  EXPECT_FALSE(AgentSession::start(request));
  test::expectNoChildLeft();
}

}  // namespace
}  // namespace quarnel
