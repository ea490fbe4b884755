/*
 * Drives the panel's model through whole turns against a scripted CLI process and checks what the
 * user would see: status, notices, transcript, approvals, checkpoints and reverts. The fixture
 * owns the main and background executors, and work queued on them runs only inside pumpUntil, so a
 * test can act between two steps of a turn. The prompt picks what the CLI does, and the CLI's log
 * shows what reached it. Settings, readiness and the restricted state are handed over as callbacks
 * into the fixture, so a test changes a member and the model finds the new value when it next
 * asks.
 */
#include "agent/AgentPanelModel.hpp"

#include "agent/GroupGone.hpp"
#include "common/TestSupport.hpp"
#include "support/Files.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ranges>
#include <sstream>
#include <thread>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using AgentPanelModelStatus = AgentPanelModel::Status;
using Grant = PermissionPolicy::Grant;

class FakeWorkspace : public AgentPanelModel::Workspace {
 public:
  // Set by a test to make the next flush report a conflict or a failed save.
  DocumentState state;
  std::vector<fs::path> files;
  int flushes = 0;
  int reloads = 0;
  DocumentState flushOpenDocument() override {
    ++flushes;
    return state;
  }
  std::vector<fs::path> designFiles() override { return files; }
  // Calls done before returning, so a revert under test has no real reload to wait for.
  void reloadAfterRevert(std::function<void()> done) override {
    ++reloads;
    done();
  }
};

// The model against the scripted CLI (tests/agent/fake-cli.sh, case
// "panel"): the prompt names what the CLI does.
class AgentPanelModelTest : public ::testing::Test {
 protected:
  // The variables are set before a model exists because the CLI processes it starts inherit them.
  // The two optional ones are cleared first, so a value from the surrounding environment can't
  // change the script's behaviour.
  void SetUp() override {
    log = project.path() / ".cli.log";
    ::setenv("FAKE_CLI_CASE", "panel", 1);
    ::setenv("FAKE_CLI_LOG", log.c_str(), 1);
    ::unsetenv("FAKE_CLI_UNKNOWN_RESUME");
    ::unsetenv("FAKE_CLI_WITHOUT_SETTING_SOURCES");
    project.write("src/top.v", "module top; endmodule\n");
    workspace->files = {project.path() / "src/top.v", "/elsewhere/x.v"};
    model = makeModel();
  }
  void TearDown() override {
    // The model goes first, while the executors, settings and usage store it was given are still
    // alive.
    model.reset();
    ::unsetenv("FAKE_CLI_UNKNOWN_RESUME");
    ::unsetenv("FAKE_CLI_WITHOUT_SETTING_SOURCES");
  }

  // Each call makes a model over the same project folder and workspace. After the previous model
  // is gone, a new one plays a reopened panel that knows only what was stored.
  std::shared_ptr<AgentPanelModel> makeModel() {
    AgentPanelModel::Services services;
    services.main = &main;
    services.background = &background;
    // Reads the flag when called, so setting ready to false refuses the next message without a new
    // model.
    services.readiness = [this]() -> std::optional<AgentPanelModel::Installation> {
      if (!ready) return std::nullopt;
      return AgentPanelModel::Installation{QUARNEL_AGENT_FAKE_CLI};
    };
    services.settings = [this] { return settings; };
    services.withheldSettings = [this] { return withheld; };
    services.usage = &usage;
    return AgentPanelModel::create(project.path(), services, workspace);
  }

  // Runs queued work on the test's own thread until the condition holds, or gives up with false
  // after 20 seconds. The condition is tested first, so one that already holds runs nothing; a
  // flag reused for a second wait must therefore be reset before.
  bool pumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // The sum runs both executors each time, where || would skip the second whenever the first
      // had work. The short sleep comes only when both were empty and the next event has to arrive
      // from outside, such as from the CLI.
      if (main.runPending() + background.runPending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Waits only for the model's verdict on the message, not for the end of the turn: true when it
  // was taken, false when refused. Compare the result with == true, because an optional that holds
  // false is itself truthy. After a timeout it is empty and equals neither.
  std::optional<bool> send(std::string text, std::vector<AgentAttachment> attached = {}) {
    std::optional<bool> sent;
    model->send(std::move(text), std::move(attached), [&](bool ok) { sent = ok; });
    EXPECT_TRUE(pumpUntil([&] { return sent.has_value(); }));
    return sent;
  }
  bool idle() { return pumpUntil([&] { return model->status.get() == AgentPanelModelStatus::idle; }); }
  // True means the message was taken and the turn is over, not that it went well: a CLI that ends
  // at once also leads back to idle.
  bool turnDone(std::string text) { return send(std::move(text)) == true && idle(); }
  // Waits for the first open approval and gives its request id, or "" after a timeout. Some tests
  // call it just for the wait.
  std::string approvalID() {
    EXPECT_TRUE(pumpUntil([&] { return model->pendingApproval().has_value(); }));
    return model->pendingApproval() ? model->pendingApproval()->requestID : "";
  }
  std::string cliLog() const { return readFile(log).value_or(""); }

  test::TempFolder project;
  fs::path log;
  ManualExecutor main;
  ManualExecutor background;
  AgentSettings settings;
  // A text here stands for a restricted project; empty means the project's own settings may load.
  std::optional<std::string> withheld;
  bool ready = true;
  std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
  // Starts out as "rejected" with no second window, so that a report from the CLI makes a visible
  // difference.
  AgentUsageStore usage{nullptr, AgentUsageLimits{"rejected", false, AgentUsageLimits::Window{1.0, std::nullopt}, std::nullopt}};
  // Declared last and so destroyed first, before the members it holds pointers to.
  std::shared_ptr<AgentPanelModel> model;
};

TEST_F(AgentPanelModelTest, RefusedMessagesKeepTheDraftAndSayWhy) {
  // Blank text is refused silently; the other refusals here set a notice.
  EXPECT_EQ(send(" \n\t"), false);
  EXPECT_EQ(model->notice.get(), std::nullopt);
  ready = false;
  EXPECT_EQ(send("hi"), false);
  EXPECT_EQ(model->notice.get(), "The agent isn\u2019t ready. See Settings \u2192 Agent.");
  ready = true;
  workspace->state.hasConflict = true;
  // Uses the draft, since only sendDraft takes its text from there and could lose it on a refusal.
  model->draft.set("keep me");
  std::optional<bool> sent;
  model->sendDraft([&](bool ok) { sent = ok; });
  ASSERT_TRUE(pumpUntil([&] { return sent.has_value(); }));
  EXPECT_FALSE(*sent);
  EXPECT_EQ(model->notice.get(), "The open file was changed on disk. Resolve the conflict before sending.");
  EXPECT_EQ(model->draft.get(), "keep me");
  // No conflict this time, but an error from saving, whose text ends up in the notice.
  workspace->state = {false, "disk full"};
  EXPECT_EQ(send("hi"), false);
  EXPECT_EQ(model->notice.get(), "The open file couldn\u2019t be saved: disk full");
  // All of these refusals came before a CLI was started.
  EXPECT_FALSE(model->hasSession());
}

TEST_F(AgentPanelModelTest, ATurnIsCheckpointedRecordedAndSealedBeforeItCountsAsFinished) {
  std::optional<bool> first, second;
  model->send("hello", {}, [&](bool ok) { first = ok; });
  model->send("again", {}, [&](bool ok) { second = ok; });  // while the first is starting
  // Nothing has been pumped yet, so the second message must be refused within the call itself.
  EXPECT_EQ(second, false);
  EXPECT_EQ(model->status.get(), AgentPanelModelStatus::starting);
  EXPECT_TRUE(model->busySince.get());
  ASSERT_TRUE(pumpUntil([&] { return first.has_value(); }));
  EXPECT_TRUE(*first);
  EXPECT_EQ(send("while running"), false);
  ASSERT_TRUE(idle());
  EXPECT_EQ(model->busySince.get(), std::nullopt);
  ASSERT_EQ(model->transcript->turns.size(), 1u);
  EXPECT_EQ(model->transcript->turns[0].prompt, "hello");
  ASSERT_TRUE(model->current.get());
  EXPECT_EQ(model->current.get()->title, "hello");
  // Turns and checkpoints are numbered from 1, while the transcript's turns are indexed from 0.
  EXPECT_EQ(model->checkpointForTurn(1), 1);
  EXPECT_EQ(model->sessions->size(), 1u);
  const auto manifest = model->checkpoints().manifest(1);
  ASSERT_TRUE(manifest);
  EXPECT_TRUE(manifest->after.has_value()) << "the after state is recorded before the panel is idle";
  EXPECT_TRUE(manifest->files.contains("src/top.v"));
  const auto sessionLog = readFile(*model->store().logURL(model->current.get()->id));
  ASSERT_TRUE(sessionLog);
  // The session log holds both sides: the prompt as recorded by the model and the CLI's own result
  // line.
  EXPECT_NE(sessionLog->find("vintrop_prompt"), std::string::npos);
  EXPECT_NE(sessionLog->find("\"type\":\"result\""), std::string::npos);
  // The running CLI takes the next message.
  const auto pid = model->processID();
  EXPECT_TRUE(turnDone("next"));
  // The same process id shows that no second CLI was started.
  EXPECT_EQ(model->processID(), pid);
  EXPECT_EQ(model->checkpointForTurn(2), 2);
}

// A clone's own state folder, or the checkpoints' objects in it, may be a
// link to a folder of the user's, with fifty checkpoint manifests committed
// beside it: one message writes and removes nothing there, and the turn
// still runs.
struct StateLink {
  // Becomes part of the test's name, for which googletest accepts only letters, digits and
  // underscores; the path in link wouldn't do.
  std::string name;
  std::string link;
  // Lets a failure show the path instead of the struct's raw bytes.
  friend void PrintTo(const StateLink& placement, std::ostream* out) { *out << placement.link; }
};

class StateFolderLinkedOut : public AgentPanelModelTest, public ::testing::WithParamInterface<StateLink> {};

TEST_P(StateFolderLinkedOut, OneMessageWritesAndRemovesNothingOutside) {
  test::TempFolder outside;
  for (const auto* name : {"thesis.tex", "photo.jpg", "notes.txt"}) outside.write(name, "the user's\n");
  // With the whole state folder linked, the manifests have to lie in the outside folder to show up
  // as the project's checkpoints. With only the objects linked, they lie in the project itself.
  const auto checkpoints = fs::path(GetParam().link) == ".quarnel" ? outside.path() / "checkpoints"
                                                                   : project.path() / ".quarnel/checkpoints";
  for (int number = 1; number <= 50; ++number)
    test::writeFile(checkpoints / fmt::format("{}.json", number),
                    fmt::format(R"({{"created":"1970-01-01T00:16:40Z","files":{{}},"isPartial":false,"number":{},"skipped":[]}})",
                                number));
  fs::create_directories((project.path() / GetParam().link).parent_path());
  // Throws if the path already exists, so it depends on the model made in SetUp leaving the state
  // folder alone until a message is sent.
  fs::create_directory_symlink(outside.path(), project.path() / GetParam().link);
  // Taken after the manifests are written and before the model is replaced, so any difference
  // later comes from the model.
  const auto before = test::folderContents(outside.path());
  // The model from SetUp was made before the link existed; this one meets the link from its start.
  model = makeModel();
  EXPECT_TRUE(turnDone("hello"));
  EXPECT_EQ(test::folderContents(outside.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Links, StateFolderLinkedOut,
                         ::testing::Values(StateLink{"CheckpointObjects", ".quarnel/checkpoints/objects"},
                                           StateLink{"StateFolder", ".quarnel"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(AgentPanelModelTest, StopWhileTheCheckpointIsTakenKeepsTheMessageBack) {
  std::optional<bool> sent;
  model->send("hello", {}, [&](bool ok) { sent = ok; });
  // Comes before anything is pumped, so the work queued for the checkpoint hasn't finished and no
  // CLI runs yet.
  model->interrupt();
  EXPECT_EQ(model->status.get(), AgentPanelModelStatus::stopping);
  ASSERT_TRUE(pumpUntil([&] { return sent.has_value(); }));
  // The caller hears false, as for a refusal, and no turn is left in the transcript.
  EXPECT_FALSE(*sent);
  EXPECT_EQ(model->status.get(), AgentPanelModelStatus::idle);
  EXPECT_FALSE(model->hasSession());
  EXPECT_TRUE(model->transcript->turns.empty());
}

TEST_F(AgentPanelModelTest, AutoAllowedWriteIsRevertedWithANoteForTheAgent) {
  settings.editPolicy = AgentSettings::EditPolicy::autoWithCheckpoint;
  ASSERT_TRUE(turnDone("please write-file"));
  EXPECT_EQ(readFile(project.path() / "agent.v"), "module agent; endmodule\n");
  std::optional<bool> done;
  // Only prepares the plan and leaves it in pendingRevert; no file changes before confirmRevert.
  model->requestRevert(1, [&] { done = true; });
  ASSERT_TRUE(pumpUntil([&] { return done.has_value(); }));
  ASSERT_TRUE(model->pendingRevert.get());
  // The file didn't exist when checkpoint 1 was taken, so going back means removing it.
  EXPECT_EQ(model->pendingRevert.get()->plan.remove, std::vector<std::string>{"agent.v"});
  // The flag serves both waits. Left set, it would end the next pumpUntil before the revert had
  // run.
  done.reset();
  model->confirmRevert(true, {}, [&] { done = true; });
  ASSERT_TRUE(pumpUntil([&] { return done.has_value(); }));
  EXPECT_FALSE(fs::exists(project.path() / "agent.v"));
  EXPECT_EQ(model->notice.get(), "Reverted 1 files to before message 1.");
  EXPECT_EQ(workspace->reloads, 1);
  ASSERT_TRUE(turnDone("what now"));
  // The note goes ahead of the user's own text in the next message. The log holds the JSON line,
  // where a newline is a backslash and an n, hence the doubled backslashes.
  EXPECT_NE(cliLog().find("[Quarnel] The user reverted the project to the state before their message 1 of this "
                          "session. Re-read files before editing them.\\nDeleted: agent.v\\n\\nwhat now"),
            std::string::npos)
      << cliLog();
  // The note is used up by that one message.
  EXPECT_EQ(model->revertNote(), std::nullopt);
}

TEST_F(AgentPanelModelTest, WithoutACheckpointTheTurnAsksForEditsAndSaysItCannotBeReverted) {
  settings.editPolicy = AgentSettings::EditPolicy::autoWithCheckpoint;
  // A plain file in the folder's place makes taking the checkpoint fail, yet the message is still
  // sent.
  project.write(".quarnel/checkpoints", "a file where the folder should be");
  ASSERT_EQ(send("please write-file"), true);
  const auto id = approvalID();
  // Under this policy the same write ran unasked in the test above. Without a checkpoint to go
  // back to, the user is asked.
  EXPECT_EQ(model->pendingApproval()->call.name, "Write");
  EXPECT_TRUE(model->notice.get() && model->notice.get()->starts_with("No checkpoint could be taken"));
  EXPECT_EQ(model->checkpointForTurn(1), std::nullopt);
  model->approve(id, false);
  ASSERT_TRUE(idle());
}

TEST_F(AgentPanelModelTest, ACommandAllowedForTheSessionRunsWithoutAskingNextTime) {
  ASSERT_EQ(send("run-bash"), true);
  const auto id = approvalID();
  std::optional<AgentApprovalContent> sheet;
  // The content arrives through a callback, so it has to be pumped for like the rest.
  model->loadApprovalContent(*model->pendingApproval(), [&](AgentApprovalContent content) { sheet = content; });
  ASSERT_TRUE(pumpUntil([&] { return sheet.has_value(); }));
  EXPECT_EQ(std::get<AgentApprovalContent::Command>(sheet->body).command, "make lint");
  model->approve(id, true);
  EXPECT_TRUE(model->grants->contains(Grant{Grant::ShellCommand{"make lint"}}));
  ASSERT_TRUE(idle());
  // A turn that waited for an approval would never get idle here, so its end already shows that
  // the grant answered the call.
  ASSERT_TRUE(turnDone("run-bash"));
  EXPECT_FALSE(model->pendingApproval());
  model->newSession();
  // Grants last as long as the session and don't carry over to a new one.
  EXPECT_TRUE(model->grants->empty());
}

// The CLI's case "ask-several" asks four calls at once: Bash "make lint"
// twice, Bash "make sim" and a question for the user.
class AgentPanelWaitingCallsTest : public AgentPanelModelTest {
 protected:
  std::vector<std::string> waiting() const {
    std::vector<std::string> ids;
    for (const auto& [id, call] : model->transcript->pendingApprovals()) ids.push_back(id);
    return ids;
  }
  bool allWaiting() {
    // The approvals may arrive one after the other; acting before all four wait would test fewer
    // calls than intended.
    return send("ask-several") == true && pumpUntil([&] { return waiting().size() == 4; });
  }
  /// Whether the CLI was told to run the call: known once it read the
  /// answer, as its turn ends only once every call is answered.
  bool allowed(std::string_view id) const {
    // Kept in a local because the lines split from it are views into this string.
    const auto log = cliLog();
    // The quotes around the id keep req-1 from matching inside req-1-1. If no line holds the id,
    // the result is false, the same as for a denial.
    const auto answer = fmt::format("\"request_id\":\"{}\"", id);
    for (const auto line : std::views::split(log, '\n'))
      if (std::string_view text(line.begin(), line.end()); text.find(answer) != text.npos)
        return text.find("\"behavior\":\"allow\"") != text.npos;
    return false;
  }
};

// A command allowed for the session also allows the waiting calls of that
// command, and no other.
TEST_F(AgentPanelWaitingCallsTest, ASessionGrantAllowsTheWaitingCallsItCovers) {
  ASSERT_TRUE(allWaiting());
  model->approve("req-1-1", true);
  // The first two calls share one command, so one answer closes both. "make sim" and the question
  // still wait.
  EXPECT_EQ(waiting(), (std::vector<std::string>{"req-1-3", "req-1-4"}));
  EXPECT_FALSE(model->allowsEverything());
  // The remaining calls have to be answered as well, or the turn wouldn't end and idle would time
  // out.
  model->deny("req-1-3", "not now");
  model->deny("req-1-4", "");
  ASSERT_TRUE(idle());
  EXPECT_TRUE(allowed("req-1-1"));
  EXPECT_TRUE(allowed("req-1-2"));
  EXPECT_FALSE(allowed("req-1-3"));
  EXPECT_FALSE(allowed("req-1-4"));
}

// "Allow everything" allows the call it answers and every waiting one but
// the question, which only the user answers, and the later turns' calls
// until it is taken back.
TEST_F(AgentPanelWaitingCallsTest, AllowEverythingAllowsTheWaitingCallsAndLaterOnesUntilTakenBack) {
  ASSERT_TRUE(allWaiting());
  model->allowEverything("req-1-3");
  EXPECT_TRUE(model->allowsEverything());
  // The answered third call and the first two are closed together; the question stays open.
  EXPECT_EQ(waiting(), std::vector<std::string>{"req-1-4"});
  model->answer("req-1-4", {{"How many?", {{}, "2"}}});
  ASSERT_TRUE(idle());
  for (const auto* id : {"req-1-1", "req-1-2", "req-1-3"}) EXPECT_TRUE(allowed(id)) << id;
  ASSERT_TRUE(turnDone("run-bash"));
  // A later turn's call is let through too, without an approval being shown.
  EXPECT_TRUE(allowed("req-2")) << cliLog();
  model->revokeEverything();
  EXPECT_FALSE(model->allowsEverything());
  ASSERT_EQ(send("run-bash"), true);
  // The same command asks again, so allowing everything left no lasting grant for the commands it
  // had let through.
  EXPECT_EQ(approvalID(), "req-3");
  model->deny("req-3", "");
  ASSERT_TRUE(idle());
}

TEST_F(AgentPanelModelTest, DenyAnswersAndInterruptWithdrawsTheWaitingApproval) {
  ASSERT_EQ(send("run-bash"), true);
  model->deny(approvalID(), "  \n");
  ASSERT_TRUE(idle());
  // A reason of nothing but whitespace is replaced by a standard sentence.
  EXPECT_NE(cliLog().find("The user denied this."), std::string::npos);

  ASSERT_EQ(send("run-bash"), true);
  approvalID();
  model->interrupt();
  // The turn isn't over with the call: the status stays at stopping until the CLI's reaction has
  // been pumped.
  EXPECT_EQ(model->status.get(), AgentPanelModelStatus::stopping);
  ASSERT_TRUE(idle());
  EXPECT_FALSE(model->pendingApproval()) << "the CLI's cancel request closed it";
  EXPECT_EQ(model->notice.get(), std::nullopt);
}

TEST_F(AgentPanelModelTest, QuestionAnswersGoBackInTheToolInput) {
  ASSERT_EQ(send("ask-question"), true);
  const auto id = approvalID();
  model->answer(id, {{"How many?", {{}, "0"}}});  // below the minimum: nothing is sent
  // An invalid answer leaves the question open, so it can be answered again with the same id.
  EXPECT_TRUE(model->pendingApproval());
  model->answer(id, {{"How many?", {{}, "3"}}});
  ASSERT_TRUE(idle());
  EXPECT_NE(cliLog().find(R"("answers":{"How many?":"3"})"), std::string::npos) << cliLog();
}

TEST_F(AgentPanelModelTest, StoppingTwiceEndsTheWholeGroupWithoutANotice) {
  ASSERT_EQ(send("run-bash"), true);
  approvalID();
  // Read while the CLI runs, since the model may no longer know the process once it has ended. The
  // approval wait before it makes sure the turn is open when the stop comes.
  const auto pid = model->processID();
  ASSERT_TRUE(pid);
  model->interrupt();
  model->interrupt();  // before the CLI's answer is handled
  ASSERT_TRUE(idle());
  // Waits for the whole process group, so a child the CLI left behind would fail the test.
  EXPECT_TRUE(pumpUntil([&] { return test::groupGone(*pid); }));
  EXPECT_EQ(model->notice.get(), std::nullopt);
}

TEST_F(AgentPanelModelTest, ClosingOverAStuckCLIDoesNotWaitForItsEnd) {
  ASSERT_EQ(send("hang"), true);
  // The session id comes from the CLI itself, so it is up and has written its first output before
  // the close.
  ASSERT_TRUE(pumpUntil([&] { return model->transcript->sessionID == "s-stuck"; }));
  const auto pid = model->processID();
  ASSERT_TRUE(pid);
  // The CLI ignores SIGTERM, so only the SIGKILL 2 s later ends it: the
  // close has returned while it still runs.
  model.reset();
  EXPECT_FALSE(test::groupGone(*pid));
  // The executors belong to the fixture and outlive the model, so work left to end the process
  // still gets run here.
  EXPECT_TRUE(pumpUntil([&] { return test::groupGone(*pid); }));
}

TEST_F(AgentPanelModelTest, EachNewCLILeavesNoFinishedPumpBehind) {
  std::optional<int> previous;
  for (int round = 0; round < 4; ++round) {
    // The mode runs false, true, false, true, so it differs from the round before and each later
    // round needs a CLI of its own.
    model->isPlanMode.set(round % 2 == 1);  // a changed mode starts another CLI
    ASSERT_TRUE(turnDone("hello"));
    // Two leaves room for the new CLI's pump and that of the one still ending; a leak would pass
    // it by the third or fourth round.
    EXPECT_LE(model->pumpCount(), 2u) << "round " << round;
    // The CLI this round replaced may still be ending on a loaded machine;
    // once it has, the next start must let its pump go.
    if (previous) {
      ASSERT_TRUE(pumpUntil([&] { return test::groupGone(*previous); }));
    }
    previous = model->processID();
  }
}

// A restricted project's CLI starts with the user's own settings only;
// trust starts it again with the project's at the next message, and trust
// lost ends a CLI that loaded them.
TEST_F(AgentPanelModelTest, TheProjectsOwnSettingsLoadOnlyOnceTrusted) {
  // Gives the arguments of each CLI start in order, one logged line per process, so the count
  // shows whether a turn started a new one. The prefix "started with: " is 14 characters long.
  const auto starts = [&] {
    std::vector<std::string> lines;
    std::istringstream in(cliLog());
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("started with: ")) lines.push_back(line.substr(14));
    return lines;
  };
  withheld = "Claude Code runs here without the project's own settings.";
  // The model from SetUp was made for a trusted project; this one finds the restriction from its
  // start.
  model = makeModel();
  EXPECT_EQ(model->withheldSettings.get(), withheld);
  ASSERT_TRUE(turnDone("hello"));
  ASSERT_TRUE(turnDone("again"));
  // Two turns, one start: the restricted CLI is kept like any other.
  ASSERT_EQ(starts().size(), 1u);
  EXPECT_NE(starts()[0].find("--permission-mode default --setting-sources user --strict-mcp-config"), std::string::npos)
      << starts()[0];

  withheld.reset();
  model->trustChanged();
  EXPECT_FALSE(model->withheldSettings.get());
  // Gaining trust ends nothing at once; the change takes effect at the next message.
  EXPECT_TRUE(model->hasSession()) << "a CLI without the project's settings may go on";
  ASSERT_TRUE(turnDone("trusted"));
  ASSERT_EQ(starts().size(), 2u);
  EXPECT_EQ(starts()[1].find("--setting-sources"), std::string::npos) << starts()[1];
  EXPECT_NE(starts()[1].find("--resume"), std::string::npos) << "the conversation goes on";

  const auto pid = model->processID();
  ASSERT_TRUE(pid);
  withheld = "Claude Code runs here without the project's own settings.";
  model->trustChanged();
  // Losing trust works the other way round: the session is gone as soon as the call returns,
  // without waiting for a message.
  EXPECT_FALSE(model->hasSession());
  EXPECT_TRUE(pumpUntil([&] { return test::groupGone(*pid); }));
  EXPECT_NE(model->notice.get().value_or("").find("changed since you trusted them"), std::string::npos);
  ASSERT_TRUE(turnDone("restricted again"));
  ASSERT_EQ(starts().size(), 3u);
  EXPECT_NE(starts()[2].find("--setting-sources user"), std::string::npos);
}

// A CLI that can't leave the project's settings out ends at its option
// parser, having read none of them: the panel says to trust the project
// instead of the CLI's error, and a trusted project's CLI starts as ever.
TEST_F(AgentPanelModelTest, ACLIWithoutSettingSourcesIsRefusedForARestrictedProject) {
  ::setenv("FAKE_CLI_WITHOUT_SETTING_SOURCES", "1", 1);
  withheld = "Claude Code runs here without the project's own settings.";
  model = makeModel();
  // The message counts as taken and the turn as ended, although the CLI quit at its options; the
  // refusal shows in the missing session and the notice.
  ASSERT_TRUE(turnDone("hello"));
  EXPECT_FALSE(model->hasSession());
  EXPECT_EQ(model->notice.get(), "This Claude Code can\u2019t start without the project\u2019s own settings, hooks "
                                 "among them, so the agent doesn\u2019t run here until you choose Trust Project in "
                                 "the banner at the top of the window.");
  // trustChanged isn't called here: the next start asks for the restriction again by itself. The
  // script's variable is still set, so the start succeeds only because the option is no longer
  // passed.
  withheld.reset();
  ASSERT_TRUE(turnDone("trusted"));
  EXPECT_TRUE(model->hasSession());
  EXPECT_NE(cliLog().find("trusted"), std::string::npos);
}

TEST_F(AgentPanelModelTest, AnAbnormalEndShowsTheLastFiveErrorLines) {
  ASSERT_EQ(send("die"), true);
  ASSERT_TRUE(idle());
  // The notice keeps the order of the output and stops at five lines, here 3 to 7, after the exit
  // code.
  EXPECT_EQ(model->notice.get(),
            "The agent stopped unexpectedly (exit 3):\ntrouble 3\ntrouble 4\ntrouble 5\ntrouble 6\ntrouble 7");
  EXPECT_FALSE(model->hasSession());
}

TEST_F(AgentPanelModelTest, AConversationTheCLIDoesNotKnowIsRestartedOnceWithItsContext) {
  ASSERT_TRUE(turnDone("hello"));
  // Closes the first panel, so the next model has to find the conversation in what was stored.
  model.reset();
  ::setenv("FAKE_CLI_UNKNOWN_RESUME", "x", 1);
  model = makeModel();
  ASSERT_TRUE(model->current.get());
  EXPECT_EQ(model->transcript->turns.size(), 1u);
  ASSERT_EQ(send("again"), true);
  // Waits for the notice first, as the restart happens within the turn, after the message was
  // already taken.
  ASSERT_TRUE(pumpUntil([&] { return model->notice.get().has_value(); }));
  EXPECT_EQ(model->notice.get(), "Claude Code had no record of this conversation on this Mac, so Quarnel started a "
                                 "new one and gave it the conversation so far.");
  ASSERT_TRUE(idle());
  // The new CLI knows nothing of the earlier turn, so the conversation so far goes along with the
  // message.
  EXPECT_NE(cliLog().find("(Quarnel: this session continues a conversation"), std::string::npos);
  EXPECT_TRUE(model->startsFresh);
}

TEST_F(AgentPanelModelTest, SessionsAreRenamedOpenedAndDeleted) {
  ASSERT_TRUE(turnDone("first conversation"));
  // A copy, because the model's current session changes with the steps below.
  const auto first = *model->current.get();
  // A blank title is ignored and the old one stays.
  model->renameSession(first, "   ");
  EXPECT_EQ(model->current.get()->title, "first conversation");
  model->renameSession(first, "Renamed");
  EXPECT_EQ(model->current.get()->title, "Renamed");
  model->newSession();
  EXPECT_FALSE(model->hasSession());
  ASSERT_TRUE(turnDone("second"));
  EXPECT_EQ(model->sessions->size(), 2u);
  model->openSession(first);
  EXPECT_EQ(model->transcript->turns.size(), 1u);
  // The prompt is back after another session was open in between.
  EXPECT_EQ(model->transcript->turns[0].prompt, "first conversation");
  model->deleteSession(first);
  // Deleting the open session leaves none open; the model doesn't move on to the remaining one.
  EXPECT_FALSE(model->current.get());
  EXPECT_TRUE(model->transcript->turns.empty());
  EXPECT_EQ(model->sessions->size(), 1u);
}

TEST_F(AgentPanelModelTest, RateLimitReportsReachTheUsageStore) {
  ASSERT_TRUE(turnDone("report-usage"));
  // The status and the second window differ from the values the store started with, so they must
  // come from the report.
  EXPECT_EQ(usage.limits.get(), (AgentUsageLimits{"allowed", false, AgentUsageLimits::Window{1.0, std::nullopt},
                                                  AgentUsageLimits::Window{0.25, std::nullopt}}));
}

TEST(AgentPanelSessionListTest, SearchMatchesEveryWordInTitleOrPromptsIgnoringCase) {
  const auto session = [](std::string title, std::vector<std::string> prompts) {
    SessionStore::Session s;
    // Copied before the title is moved from; the other way round the id could end up empty.
    s.id = title;
    s.title = std::move(title);
    for (auto& prompt : prompts) s.turns.push_back({std::move(prompt), Date{}, std::nullopt});
    return s;
  };
  const std::vector<SessionStore::Session> all{session("Blink the LED", {}), session("", {"make the led", "now blink"}),
                                               session("Ünïcode UART", {"baud"})};
  const auto ids = [&](std::string_view search) {
    std::vector<std::string> found;
    for (const auto& s : AgentPanelModel::matchingSessions(all, search)) found.push_back(s.id);
    return found;
  };
  // The words may come in any order and from different places: the untitled session has "led" in
  // one prompt and "blink" in the other. Its id is "", like its title.
  EXPECT_EQ(ids("led blink"), (std::vector<std::string>{"Blink the LED", ""}));
  EXPECT_EQ(ids("LED"), ids("led"));
  EXPECT_EQ(ids("   ").size(), 3u);
  // Case is ignored beyond ASCII as well.
  EXPECT_EQ(ids("ÜNÏCODE"), std::vector<std::string>{"Ünïcode UART"});
  // A tab doesn't separate words. Split at the tab, both halves would match the third session, one
  // in its title and one in its prompt.
  EXPECT_EQ(ids("uart\tbaud"), std::vector<std::string>{});
  EXPECT_EQ(AgentPanelModel::shownTitle(all[1]), "Untitled Session");
  // The list of recent sessions is cut at 15, here from 20.
  EXPECT_EQ(AgentPanelModel::recentSessions(std::vector<SessionStore::Session>(20, all[0])).size(), 15u);
}

TEST_F(AgentPanelModelTest, AttachmentsAreLimitedToTenImagesAndListedInThePrompt) {
  const auto image = [] { return AgentAttachment{.url = {}, .name = "Pasted Image", .kind = AgentAttachment::Image{"image/png", "png"}}; };
  const auto file = [this](std::string name) {
    return AgentAttachment{.url = project.path() / name, .name = name, .kind = AgentAttachment::File{}};
  };
  model->addAttachments(std::vector<AgentAttachment>(8, image()), {});
  std::vector<AgentAttachment> more(4, image());
  more.push_back(file("a.v"));
  more.push_back(file("b.v"));
  model->addAttachments(more, {});
  // Eight images leave room for two of the four new ones, and files don't count towards the limit:
  // 8 + 2 + 2 = 12.
  EXPECT_EQ(model->attachments->size(), 12u);
  EXPECT_EQ(model->notice.get(), "At most 10 images per message.");
  // The image is one too many and a read error is passed along; the error wins the notice, and the
  // count stays at 12.
  model->addAttachments({image()}, {"\u201cx.png\u201d can\u2019t be read as an image."});
  EXPECT_EQ(model->notice.get(), "\u201cx.png\u201d can\u2019t be read as an image.");
  EXPECT_EQ(model->attachments->size(), 12u);

  model->attachments.set({file("a.v")});
  std::optional<bool> sent;
  // The draft has no text, so a standard sentence takes its place in front of the attachments.
  model->sendDraft([&](bool ok) { sent = ok; });
  ASSERT_TRUE(pumpUntil([&] { return sent.has_value(); }));
  EXPECT_TRUE(*sent);
  EXPECT_TRUE(model->attachments->empty());
  ASSERT_TRUE(idle());
  // The transcript shows just the file's name, while the CLI gets the full path so that its tools
  // can open it.
  EXPECT_EQ(model->transcript->turns[0].prompt, "Look at the attachments.\n\U0001F4CE a.v");
  EXPECT_NE(cliLog().find("Look at the attachments.\\n\\nAttached (read them with your tools):\\n- " +
                          (project.path() / "a.v").string()),
            std::string::npos);
}

TEST_F(AgentPanelModelTest, ARevertWaitsUntilTheAgentIsIdle) {
  ASSERT_TRUE(turnDone("hello"));
  // The scripted turn changes no file, so the test makes the change itself and records it as the
  // state after turn 1.
  project.write("src/top.v", "module top(input a); endmodule\n");
  ASSERT_TRUE(model->checkpoints().recordAfter(1));  // the change counts as the agent's
  std::optional<bool> done;
  model->requestRevert(1, [&] { done = true; });
  ASSERT_TRUE(pumpUntil([&] { return done.has_value(); }));
  ASSERT_TRUE(model->pendingRevert.get());
  // The prepared revert stays pending while another turn starts.
  ASSERT_EQ(send("run-bash"), true);
  done.reset();
  model->confirmRevert(true, {}, [&] { done = true; });
  // Set within the call, so nothing needs pumping before the check, and the file is still as it
  // was.
  EXPECT_EQ(model->notice.get(), "Stop the agent before reverting.");
  EXPECT_EQ(project.read("src/top.v"), "module top(input a); endmodule\n");
  model->deny(approvalID(), "");
  ASSERT_TRUE(idle());
  // Cleared once more in case the refused attempt called back too, which would end the wait below
  // early.
  done.reset();
  // Confirms the same pending revert, without asking for a new plan.
  model->confirmRevert(true, {}, [&] { done = true; });
  ASSERT_TRUE(pumpUntil([&] { return done.has_value(); }));
  EXPECT_EQ(project.read("src/top.v"), "module top; endmodule\n");
}

}  // namespace
}  // namespace quarnel
