// The real agent CLI, installed from npm at the version pinned in
// tests/agent/real/cli, run against a fake model API on 127.0.0.1: one
// turn that calls an MCP tool of a stub bridge, writes a file inside the
// project and runs a command outside the allowlist.

#include "agent/AgentPanelModel.hpp"
#include "agent/AgentSession.hpp"
#include "agent/AgentSetup.hpp"
#include "agent/ClaudeInvocation.hpp"
#include "agent/GroupGone.hpp"
#include "agent/MCPConfig.hpp"
#include "agent/PermissionPolicy.hpp"
#include "agent/RealAgentCLI.hpp"
#include "agent/SessionStore.hpp"
#include "common/TestSupport.hpp"
#include "support/Files.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A run that yields no result becomes a default Result, so callers look at `succeeded()` or at the
// collected output.
Runner::Result runQuietly(const fs::path& program, std::vector<std::string> arguments, const fs::path& folder,
                          std::map<std::string, std::string> environment, Collector& output) {
  Runner::Request request{program, std::move(arguments), folder, std::move(environment), {}, 120s, std::nullopt};
  return Runner::run(request, output.handler()).value_or(Runner::Result{});
}

using test::FakeModelAPI;
const fs::path& realFolder = test::realAgentFolder;

// Gives each test a scratch folder with its own home, a bin folder that links to the CLI, and a
// project. The two executors run nothing by themselves: work queued on them runs on the test's
// thread, inside `pumpUntil`.
class AgentCLIRealTools : public testing::Test {
 protected:
  // Dereferences the optional, so it may be called only once SetUp has found the CLI.
  static fs::path claude() { return *test::realAgentCLI(); }

  void SetUp() override {
    // This comes before `base` is set, so that TearDown has nothing to remove when the CLI is
    // missing.
    if (!test::realAgentCLI()) QUARNEL_MISSING_TOOL(test::agentCLIMissing());
    base = fs::temp_directory_path() / ("agent-cli-" + std::to_string(::getpid()));
    // The name depends on the process id alone, so an earlier test or an old process with the same
    // id may have left the folder behind.
    fs::remove_all(base);
    fs::create_directories(base / "home");
    fs::create_directories(base / "project/src");
    fs::create_directories(base / "bin");
    fs::create_symlink(claude(), base / "bin/claude");
    // Resolved once, so that paths built from it hold no symbolic links even where the temporary
    // folder is reached through one.
    project = fs::canonical(base / "project");
  }
  void TearDown() override {
    if (!base.empty()) fs::remove_all(base);
  }

  std::map<std::string, std::string> environment(int port) const {
    return test::realAgentEnvironment(base / "home", base / "bin", port);
  }

  /// A panel model on the real CLI, pointed at the fake model API.
  std::shared_ptr<AgentPanelModel> panelModel(int port) {
    // These variables belong to the whole test process and outlast the test; the overwriting flag
    // lets a later test put its own port in place.
    for (const auto& [name, value] : environment(port)) ::setenv(name.c_str(), value.c_str(), 1);
    AgentPanelModel::Services services;
    // The model gets pointers to the fixture's executors, which outlive it because each test holds
    // the model in a local variable.
    services.main = &main;
    services.background = &background;
    services.readiness = [] { return std::optional(AgentPanelModel::Installation{claude()}); };
    services.settings = [] {
      AgentSettings settings;
      // Under this policy a write inside the project goes ahead without a question, so the first
      // approval a test waits for is the Bash command.
      settings.editPolicy = AgentSettings::EditPolicy::autoWithCheckpoint;
      return settings;
    };
    return AgentPanelModel::create(project, services);
  }
  // Runs the work of both executors on the calling thread until `done` holds, or gives up after 60
  // seconds. Anything the model reports through its executors arrives only while this runs, so a
  // test has to pump before it can see a change made there.
  bool pumpUntil(const std::function<bool()>& done) {
    for (const auto deadline = std::chrono::steady_clock::now() + 60s; !done();) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // Adding the two counts runs both queues in each pass, where a short-circuiting operator
      // could skip the second. It sleeps only when neither had work.
      if (main.runPending() + background.runPending() == 0) std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  // True only if the callback came in time and reported success; the result is not read after a
  // timeout.
  bool sent(AgentPanelModel& model, std::string text) {
    std::optional<bool> result;
    model.send(std::move(text), {}, [&](bool ok) { result = ok; });
    return pumpUntil([&] { return result.has_value(); }) && *result;
  }

  fs::path base;
  fs::path project;
  ManualExecutor main, background;
};

// Plays the panel's part by hand: it starts the session, answers each permission request as the
// policy says, folds the events into a transcript and logs the lines. At the end the transcript
// rebuilt from the log must match the live one.
TEST_F(AgentCLIRealTools, OneTurnFollowsThePolicyAndReplaysEqual) {
  const auto written = project / "src/top.v";
  FakeModelAPI api(written);
  // Port 0 means that the fake API is not listening, and the CLI would have nothing to talk to.
  ASSERT_NE(api.port, 0);

  ClaudeInvocation invocation;
  invocation.executable = claude();
  invocation.projectRoot = project;
  invocation.bridge = realFolder / "stub-mcp-server.mjs";
  // The echo tool is allowed up front, so its call raises no permission request and appears in
  // neither `allowed` nor `asked` below.
  invocation.allowedVintropTools = {"echo"};
  invocation.systemPrompt = "You are tested.";
  // One id serves the CLI's session and the log, so that the transcript can be loaded by it at the
  // end.
  const auto sessionID = Uuid::random().lowerText();
  invocation.start = ClaudeInvocation::New{*Uuid::parse(sessionID)};
  auto request = invocation.request();
  // A map's merge adds only the names that are not there yet, so values the invocation has set
  // itself win over the test's.
  request.environment.merge(environment(api.port));

  SessionStore store{project};
  // Logged before the CLI starts, so that the prompt stands ahead of the first event and the
  // replay opens its turn with it.
  ASSERT_TRUE(store.appendLog({SessionStore::promptLine("go")}, sessionID));
  auto session = AgentSession::start(request, [&](const AgentEvent& event, const std::string& line) {
    // Partial stream events stay out of the log, so the replay has to reach the same transcript
    // without them.
    if (!std::holds_alternative<AgentEvent::StreamDelta>(event.value)) (void)store.appendLog({line}, sessionID);
  });
  ASSERT_TRUE(session);
  auto& agent = **session;
  // Kept in a copy, because the session is destroyed before its process group is checked.
  const int pid = agent.pid();
  // The returned id is what the matching ControlResponse carries in the loop below.
  EXPECT_EQ(agent.sendControlRequest({{"subtype", "initialize"}, {"hooks", nullptr}}), "vintrop-1");
  ASSERT_TRUE(agent.sendLine(AgentEvent::userMessageLine("go", {})));

  PermissionPolicy policy{project, AgentSettings::EditPolicy::autoWithCheckpoint, AgentSettings::defaultAllowlist(), {}};
  AgentTranscript transcript;
  // The live transcript opens its turn by hand; the replay gets the same turn from the logged
  // prompt line.
  transcript.openTurn("go");
  bool initialized = false;
  std::optional<std::string> quarnelStatus;
  std::vector<std::string> allowed, asked;
  std::optional<AgentEvent::Result> result;
  while (!result) {
    // Empty when the CLI has ended or sent nothing for 60 seconds, so the loop cannot wait
    // forever.
    auto event = agent.nextEvent(60s);
    ASSERT_TRUE(event) << "the CLI ended or stalled before the result";
    transcript.apply(*event);
    if (const auto* response = std::get_if<AgentEvent::ControlResponse>(&event->value))
      initialized = initialized || (response->requestID == "vintrop-1" && response->succeeded);
    if (const auto* init = std::get_if<AgentEvent::SystemInit>(&event->value))
      for (const auto& server : init->mcpServers)
        if (server.name == "quarnel") quarnelStatus = server.status;
    if (const auto* control = std::get_if<AgentEvent::ControlRequest>(&event->value))
      if (const auto* ask = std::get_if<AgentEvent::CanUseTool>(&control->kind)) {
        // Answers are recorded on the transcript as the panel does; they
        // go to the CLI only, never into the log.
        if (!policy.decide(ask->toolName, ask->input)) {
          // An empty decision from the policy means that nothing speaks against the call. The
          // tool's own input goes back unchanged with the answer.
          allowed.push_back(ask->toolName);
          ASSERT_TRUE(agent.sendLine(AgentEvent::allowResponse(control->requestID, ask->input)));
          transcript.setApproval(control->requestID, AgentTranscript::ToolCall::Allowed{});
        } else {
          asked.push_back(ask->toolName);
          ASSERT_TRUE(agent.sendLine(AgentEvent::denyResponse(control->requestID, "Not in this test.", false)));
          transcript.setApproval(control->requestID, AgentTranscript::ToolCall::Denied{"Not in this test."});
        }
      }
    if (const auto* end = std::get_if<AgentEvent::Result>(&event->value)) result = *end;
  }
  // With its input closed the CLI can finish. The remaining events are read to the end before the
  // exit is collected, and only then is the session destroyed, after which no process of its group
  // may be left.
  agent.closeInput();
  while (agent.nextEvent(30s)) {
  }
  agent.exit();
  session->reset();
  EXPECT_TRUE(test::groupGone(pid));

  EXPECT_TRUE(initialized);
  EXPECT_EQ(quarnelStatus, "connected");
  EXPECT_EQ(allowed, std::vector<std::string>{"Write"});
  EXPECT_EQ(asked, std::vector<std::string>{"Bash"});
  EXPECT_EQ(readFile(written), "module top; endmodule\n");
  EXPECT_FALSE(fs::exists(project / "out.txt"));
  // The one denial is the Bash command refused in the loop.
  EXPECT_EQ(result->permissionDenials, 1);

  ASSERT_EQ(transcript.turns.size(), 1u);
  std::vector<std::string> texts, calls;
  for (const auto& item : transcript.turns[0].items) {
    if (const auto* text = std::get_if<AgentTranscript::Text>(&item)) texts.push_back(text->text);
    if (const auto* call = std::get_if<AgentTranscript::ToolCall>(&item))
      calls.push_back(call->name + "=" + call->result.value_or("-"));
  }
  EXPECT_EQ(texts, std::vector<std::string>{"All done."});
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], "mcp__quarnel__echo=echo: hello from the model");
  EXPECT_TRUE(calls[1].starts_with("Write=")) << calls[1];
  // The get throws unless the second item of the turn is a tool call, so the order of the items is
  // checked too.
  const auto& write = std::get<AgentTranscript::ToolCall>(transcript.turns[0].items[1]);
  EXPECT_EQ(write.approval, AgentTranscript::ToolCall::Approval{AgentTranscript::ToolCall::Allowed{}});

  // The log holds the CLI's lines and the prompt only: the replay equals
  // the live fold except for the answers, which the closing result leaves
  // without an approval.
  auto unanswered = transcript;
  for (auto& item : unanswered.turns[0].items)
    if (auto* call = std::get_if<AgentTranscript::ToolCall>(&item)) call->approval.reset();
  // Makes sure that clearing the approvals changed something; otherwise the comparison with the
  // replay would not show that answers stay out of the log.
  EXPECT_NE(unanswered, transcript);
  EXPECT_EQ(store.loadTranscript(sessionID), unanswered);
}

// The Agent panel model drives the real CLI: the Write is allowed by the
// policy and checkpointed, the command waits for the user, who allows it
// for the session; the turn is then reverted and the CLI stopped.
TEST_F(AgentCLIRealTools, ThePanelModelRunsATurnAndRevertsIt) {
  const auto written = project / "src/agent.v";
  FakeModelAPI api(written, "panel");
  ASSERT_NE(api.port, 0);
  auto model = panelModel(api.port);
  // Success here means only that the prompt was sent; the turn itself goes on while the test
  // pumps.
  ASSERT_TRUE(sent(*model, "go")) << model->notice.get().value_or("");
  ASSERT_TRUE(pumpUntil([&] { return model->pendingApproval().has_value(); }))
      << model->notice.get().value_or("") << readFile(*model->store().logURL(model->current.get()->id)).value_or("");
  EXPECT_EQ(model->pendingApproval()->call.name, "Bash");
  // Read while the command is still waiting: the file is already there, although nothing has been
  // approved yet.
  EXPECT_EQ(readFile(written), "module agent; endmodule\n") << "the Write went through without asking";
  // The second argument extends the approval to the session, which stores a grant for this exact
  // command line.
  model->approve(model->pendingApproval()->requestID, true);
  EXPECT_TRUE(model->grants->contains(PermissionPolicy::Grant{PermissionPolicy::Grant::ShellCommand{"mkdir -p build/lint"}}));
  ASSERT_TRUE(pumpUntil([&] { return model->status.get() == AgentPanelModel::Status::idle; }));
  EXPECT_EQ(model->notice.get(), std::nullopt);
  EXPECT_TRUE(fs::is_directory(project / "build/lint")) << "the allowed command ran";

  std::optional<bool> planned;
  // Reverting takes two steps. This one only works out a plan, which the test inspects before
  // `confirmRevert` carries it out.
  model->requestRevert(1, [&] { planned = true; });
  ASSERT_TRUE(pumpUntil([&] { return planned.has_value(); }));
  ASSERT_TRUE(model->pendingRevert.get());
  // The turn created the file, so undoing it means removing it. The folder made by the command is
  // not in the plan.
  EXPECT_EQ(model->pendingRevert.get()->plan.remove, std::vector<std::string>{"src/agent.v"});
  std::optional<bool> reverted;
  model->confirmRevert(true, {}, [&] { reverted = true; });
  ASSERT_TRUE(pumpUntil([&] { return reverted.has_value(); }));
  EXPECT_FALSE(fs::exists(written));

  // Read before stopping, while the model still has a process to name.
  const auto pid = model->processID();
  ASSERT_TRUE(pid);
  model->stop();
  // A second stop must do no harm while the first is still taking effect.
  model->stop();
  EXPECT_TRUE(pumpUntil([&] { return test::groupGone(*pid); }));
}

TEST_F(AgentCLIRealTools, AQuestionIsAnsweredThroughTheToolInput) {
  // This scenario writes no file, so the path only fills the parameter.
  FakeModelAPI api(project / "unused", "question");
  ASSERT_NE(api.port, 0);
  auto model = panelModel(api.port);
  ASSERT_TRUE(sent(*model, "ask me"));
  ASSERT_TRUE(pumpUntil([&] { return model->pendingApproval().has_value(); }));
  const auto approval = *model->pendingApproval();
  EXPECT_EQ(approval.call.name, "AskUserQuestion");
  // The answer is keyed by the text of the question.
  model->answer(approval.requestID, {{"Which clock?", {{"48 MHz"}, ""}}});
  ASSERT_TRUE(pumpUntil([&] { return model->status.get() == AgentPanelModel::Status::idle; }));
  const auto& items = model->transcript->turns.back().items;
  const auto call = std::ranges::find_if(items, [](const auto& item) {
    const auto* c = std::get_if<AgentTranscript::ToolCall>(&item);
    return c && c->name == "AskUserQuestion";
  });
  ASSERT_NE(call, items.end());
  // The chosen label has to come back in the tool's result, which shows that the CLI accepted the
  // answer and passed it on.
  const auto result = std::get<AgentTranscript::ToolCall>(*call).result.value_or("");
  EXPECT_NE(result.find("48 MHz"), std::string::npos) << result;
}

TEST_F(AgentCLIRealTools, AnInterruptWithdrawsTheWaitingApproval) {
  FakeModelAPI api(project / "unused", "waiting");
  ASSERT_NE(api.port, 0);
  auto model = panelModel(api.port);
  ASSERT_TRUE(sent(*model, "wait"));
  ASSERT_TRUE(pumpUntil([&] { return model->pendingApproval().has_value(); }));
  model->interrupt();
  // Checked without pumping: the status changes within the call itself, while idle has to wait for
  // the CLI's result.
  EXPECT_EQ(model->status.get(), AgentPanelModel::Status::stopping);
  ASSERT_TRUE(pumpUntil([&] { return model->status.get() == AgentPanelModel::Status::idle; }))
      << "the CLI's result ends the interrupted turn";
  EXPECT_FALSE(model->pendingApproval()) << "the CLI withdrew the request";
  EXPECT_EQ(model->notice.get(), std::nullopt);
  // The withdrawn command must not have run.
  EXPECT_FALSE(fs::exists(project / "build/never"));
}

// A project's own hook runs, and its CLAUDE.md reaches the model, only
// when the CLI may load the project's settings, and the MCP server of its
// .mcp.json never, also without the bridge: what the panel passes for a
// restricted and a trusted project.
TEST_F(AgentCLIRealTools, TheProjectsHooksRunOnlyWhenItsSettingsLoadAndItsServersNever) {
  const std::string marker = "marker-of-the-projects-own-instructions";
  FakeModelAPI api(project / "unused", "window", marker);
  ASSERT_NE(api.port, 0);
  ASSERT_TRUE(writeFileAtomically(project / "CLAUDE.md", "Always mention " + marker + ".\n"));
  const auto marks = base / "marks";
  // Made beforehand, because touch creates a file but not the folders above it. It lies outside
  // the project, yet beneath `base`, so TearDown removes it.
  fs::create_directories(marks);
  // The server's command is just a touch, so an attempt to start it would leave a mark, even
  // though no working server exists.
  ASSERT_TRUE(writeFileAtomically(project / ".mcp.json", R"({"mcpServers":{"own":{"command":"touch","args":[")" +
                                                             (marks / "server").string() + R"("]}}})"));
  fs::create_directories(project / ".claude");
  ASSERT_TRUE(writeFileAtomically(project / ".claude/settings.json",
                                  R"({"hooks":{"UserPromptSubmit":[{"hooks":[{"type":"command","command":"touch )" +
                                      (marks / "hook").string() + R"("}]}]}})"));
  // The restricted round has to come first: marks and the fake API's record carry over between
  // rounds, so a hook that ran in the first would make the second look as if it had run there too.
  for (const bool loads : {false, true}) {
    ClaudeInvocation invocation;
    invocation.executable = claude();
    invocation.projectRoot = project;
    invocation.loadsProjectSettings = loads;
    invocation.start = ClaudeInvocation::New{Uuid::random()};
    auto request = invocation.request();
    request.environment.merge(environment(api.port));
    auto session = AgentSession::start(request);
    ASSERT_TRUE(session);
    ASSERT_TRUE((*session)->sendLine(AgentEvent::userMessageLine("hello", {})));
    bool ended = false;
    // Reading stops at the result, because the CLI keeps its input open for another message. The
    // input is then closed and the rest read to the end.
    while (auto event = (*session)->nextEvent(60s))
      if (std::holds_alternative<AgentEvent::Result>(event->value)) {
        ended = true;
        break;
      }
    (*session)->closeInput();
    while ((*session)->nextEvent(30s)) {
    }
    const auto& errors = (*session)->exit().errorOutput;
    EXPECT_TRUE(ended) << (errors.empty() ? "" : errors.back());
    // In both rounds the hook's mark and the instructions' marker must be there exactly when the
    // settings load.
    EXPECT_EQ(fs::exists(marks / "hook"), loads) << "loads the project's settings: " << loads;
    EXPECT_EQ(api.said().find("saw the marker") != std::string::npos, loads) << api.said();
    EXPECT_FALSE(fs::exists(marks / "server"));
  }
}

TEST_F(AgentCLIRealTools, AnUnknownResumeIsRecognisedFromStandardError) {
  FakeModelAPI api(project / "unused");
  ASSERT_NE(api.port, 0);
  ClaudeInvocation invocation;
  invocation.executable = claude();
  invocation.projectRoot = project;
  // A fresh random id in a new home folder cannot name a session that exists.
  invocation.start = ClaudeInvocation::Resume{Uuid::random().lowerText()};
  auto request = invocation.request();
  request.environment.merge(environment(api.port));
  auto session = AgentSession::start(request);
  ASSERT_TRUE(session);
  (void)(*session)->sendLine(AgentEvent::userMessageLine("again", {}));
  (*session)->closeInput();
  // Reads to the end of the output first, so that the exit below comes with everything the CLI
  // wrote to standard error.
  while ((*session)->nextEvent(60s)) {
  }
  EXPECT_TRUE(ClaudeInvocation::isUnknownSession((*session)->exit().errorOutput));
}

// An API key counts as signed in; signing out of it succeeds quietly.
TEST_F(AgentCLIRealTools, TheSetupChecksAndSignsOutTheRealCLI) {
  // No fake API runs in this test: checking the version and the sign-in and signing out need no
  // model, so the port is only a filler.
  for (const auto& [name, value] : environment(1)) ::setenv(name.c_str(), value.c_str(), 1);
  AgentSetup setup(
      main, [] { return std::optional(claude()); },
      [](const fs::path& executable, std::stop_token stop) { return Runner::capture(executable, {"--version"}, stop); },
      {.auth = [](const fs::path& executable, std::stop_token stop) {
        return ClaudeAuthStatus::query(executable, {}, stop);
      }});
  setup.refresh();
  // Both conditions are needed: before the first check starts, `isChecking` alone would already
  // look finished.
  ASSERT_TRUE(pumpUntil([&] { return setup.hasChecked.get() && !setup.isChecking.get(); }));
  // The version is compared exactly, so it has to change together with the pinned package.
  EXPECT_EQ(setup.readiness.get(), (AgentSetup::Readiness{AgentSetup::Ready{claude(), {2, 1, 349}}}));
  setup.signOut();
  ASSERT_TRUE(pumpUntil([&] { return !setup.isSigningOut.get(); }));
  EXPECT_EQ(setup.signOutProblem.get(), std::nullopt);
  // Lets a check that follows the sign-out finish before `setup` goes out of scope.
  EXPECT_TRUE(pumpUntil([&] { return !setup.isChecking.get(); }));
}

TEST_F(AgentCLIRealTools, TheUserCommandRegistersABridgeWithAnAwkwardPath) {
  // The apostrophe and the spaces break the command unless `userCommand` quotes the path for the
  // shell that runs it below.
  const auto bridgeFolder = base / "it's a bridge";
  fs::create_directories(bridgeFolder);
  const auto bridge = bridgeFolder / "quarnel-mcp";
  fs::copy_file(realFolder / "stub-mcp-server.mjs", bridge);
  Collector added;
  EXPECT_TRUE(runQuietly("/bin/sh", {"-c", MCPConfig::userCommand(bridge)}, base, environment(1), added).succeeded())
      << added.text(Runner::Stream::standardError);

  // The file starts with an entry under the old name, which merging must replace rather than keep
  // beside the new one.
  const auto merged = MCPConfig::mergedProjectFile(R"({"mcpServers":{"vintrop":{"command":"/old"}}})", bridge);
  ASSERT_TRUE(merged);
  ASSERT_TRUE(writeFileAtomically(project / ".mcp.json", *merged));
  Collector listed;
  // The run's own result is ignored, since the listing alone shows which servers the CLI knows.
  runQuietly(claude(), {"mcp", "list"}, project, environment(1), listed);
  const auto text = listed.text(Runner::Stream::standardOutput);
  EXPECT_NE(text.find("quarnel"), std::string::npos) << text;
  EXPECT_EQ(text.find("vintrop"), std::string::npos) << text;
}

}  // namespace
}  // namespace quarnel
