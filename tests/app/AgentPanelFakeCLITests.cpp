// The panel in a window over a stand-in agent CLI that speaks the
// stream-json protocol: what a user types reaches the CLI, its answer
// streams in, a permission request is answered through the sheet, and Stop
// ends a turn or the CLI itself.

#include "agent/AgentApprovalSheet.hpp"
#include "agent/AgentComposer.hpp"
#include "agent/AgentPanelView.hpp"
#include "agent/AgentTranscriptView.hpp"

#include "app/AgentPanelDriving.hpp"
#include "common/TestSupport.hpp"
#include "support/QtMainExecutor.hpp"
#include "app/WaitFor.hpp"
#include "support/SerialQueue.hpp"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <fstream>
#include <set>

#include <signal.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Status = AgentPanelModel::Status;
using Row = AgentTranscriptRows::Row;

// The outer loop logs each line it reads but acts on user messages alone, picking a branch by a
// word in the prompt; n numbers the turns and makes the ids unique. The lint branch blocks until a
// reply names its own request id. The ticking branch joins prompt and reply for its match, so
// "forever" obeys an interrupt while "stubborn" logs it and ticks on. Any other prompt is answered
// at once.
constexpr const char* fakeCLI = R"sh(# Answers each user line as its prompt says; every received line is logged.
delta() { printf '{"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"%s"}}}\n' "$1"; }
start() { printf '{"type":"stream_event","event":{"type":"message_start","message":{"id":"m%s"}}}\n' "$1"; }
finish() { printf '{"type":"result","subtype":"%s","is_error":false,"total_cost_usd":0.01,"result":"%s"}\n' "$1" "$2"; }
log() { printf '%s\n' "$1" >> "$FAKE_CLI_LOG"; }
echo "pid $$" >> "$FAKE_CLI_LOG"
echo '{"type":"system","subtype":"init","session_id":"s-window","model":"claude-test"}'
n=0
while IFS= read -r line; do
  log "$line"
  case "$line" in *'"type":"user"'*) ;; *) continue ;; esac
  n=$((n + 1))
  case "$line" in
  *explain*)
    start $n
    for word in "The " "**counter** " "wraps " "every " "1.4 s."; do delta "$word"; sleep 0.2; done
    printf '{"type":"assistant","message":{"id":"m%s","content":[{"type":"text","text":"The **counter** wraps every 1.4 s."}]}}\n' $n
    finish success explained ;;
  *lint*)
    printf '{"type":"assistant","message":{"content":[{"type":"tool_use","id":"tu-%s","name":"Bash","input":{"command":"make lint"}}]}}\n' $n
    printf '{"type":"control_request","request_id":"req-%s","request":{"subtype":"can_use_tool","tool_name":"Bash","input":{"command":"make lint"},"tool_use_id":"tu-%s"}}\n' $n $n
    while IFS= read -r reply; do
      log "$reply"
      case "$reply" in *"req-$n"*) break ;; esac
    done
    case "$reply" in
    *'"behavior":"allow"'*)
      printf '{"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"tu-%s","content":"lint clean"}]}}\n' $n
      finish success ran ;;
    *) finish success refused ;;
    esac ;;
  *forever*|*stubborn*)
    start $n
    i=0
    while :; do
      delta "tick $i "
      i=$((i + 1))
      if read -r -t 0.1 reply; then
        log "$reply"
        case "$line $reply" in
        *forever*interrupt*)
          id=$(printf '%s' "$reply" | sed -n 's/.*"request_id":"\([^"]*\)".*/\1/p')
          printf '{"type":"control_response","response":{"subtype":"success","request_id":"%s"}}\n' "$id"
          finish error_during_execution interrupted
          break ;;
        esac
      fi
    done ;;
  *) finish success done ;;
  esac
done
)sh";

// Runs the real model and view against the script above, and judges the CLI's side by the log the
// script writes into the test's folder.
class AgentPanelFakeCLITest : public ::testing::Test {
 protected:
  // Both look-up functions find nothing, so readiness is set by hand here. The model does not read
  // it from the set-up: it gets the script's path through its own readiness service.
  AgentPanelFakeCLITest()
      : setup(QtMainExecutor::shared(), [] { return std::nullopt; },
              [](const fs::path&, std::stop_token) { return std::nullopt; }) {
    folder.write("proj/top.v", "module top; endmodule\n");
    // The log's place is written into the script, not set in this
    // process's environment: a setenv here would race the threads that
    // already copy the environment for the programs they start.
    cli = folder.write("claude", "#!/bin/bash\nFAKE_CLI_LOG='" + (folder.path() / "log").string() + "'\n" + fakeCLI);
    // The file is started as a program through its #! line, so it needs the execute permission.
    fs::permissions(cli, fs::perms::owner_all);
    setup.readiness.set(AgentSetup::Ready{cli, {2, 1, 349}});
    setup.hasChecked.set(true);
    AgentPanelModel::Services services;
    services.main = &QtMainExecutor::shared();
    services.background = &work;
    services.readiness = [this] { return AgentPanelModel::Installation{cli}; };
    model = AgentPanelModel::create(folder.path() / "proj", services);
    window.resize(420, 760);
    // The window is the view's parent and deletes it, so the raw pointer must not be deleted here.
    view = new AgentPanelView(model, setup, AgentPanelView::Services{}, &window);
    view->setGeometry(0, 0, 420, 760);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // Runs before any member is destroyed, so the model stops while its queue, its window and the
  // script's folder still exist.
  ~AgentPanelFakeCLITest() override { model->stop(); }

  void type(const QString& prompt) { test::typePrompt(*view, prompt); }
  QString rowsText(Row::Kind kind) { return test::rowsText(*view, kind); }
  // Reads the whole log afresh at each call; before the script has written anything the result is
  // empty.
  std::string log() {
    std::ifstream in(folder.path() / "log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The script logs its own process id once per start, so the size of the set tells how often the
  // CLI was started. The set is ordered by number, not by start time.
  std::set<int> cliProcesses() {
    std::set<int> pids;
    std::istringstream lines(log());
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("pid ")) pids.insert(std::stoi(line.substr(4)));
    return pids;
  }

  test::TempFolder folder;
  fs::path cli;
  SerialQueue work{"agent test"};
  AgentSetup setup;
  std::shared_ptr<AgentPanelModel> model;
  QWidget window;
  AgentPanelView* view;
};

TEST_F(AgentPanelFakeCLITest, APromptTypedInTheWindowStreamsItsAnswerIntoTheTranscript) {
  type("explain the counter");
  // The field empties once the prompt has been taken over as a message.
  EXPECT_TRUE(waitFor([&] { return view->composer()->field()->toPlainText().isEmpty(); }));
  EXPECT_TRUE(waitFor([&] { return rowsText(Row::Kind::working).contains(QString::fromUtf8("Working\u2026")); }));
  // The answer grows over several repaints before it is whole.
  std::set<QString> seen;
  // The wait doubles as a sampler: each poll records the streamed text as drawn then. The script
  // sends five pieces 0.2 s apart, so several different texts can be caught before the turn ends.
  ASSERT_TRUE(waitFor([&] {
    if (const auto streaming = rowsText(Row::Kind::streaming); !streaming.isEmpty()) seen.insert(streaming);
    return model->status.get() == Status::idle && !model->transcript->turns.empty();
  }));
  EXPECT_GE(seen.size(), 2u);
  // The finished message replaces the streamed row with an item row, where the Markdown marks have
  // become bold text.
  EXPECT_TRUE(rowsText(Row::Kind::item).contains("<b>counter</b>")) << rowsText(Row::Kind::item).toStdString();
  EXPECT_TRUE(log().contains("explain the counter"));
  EXPECT_EQ(model->transcript->turns.back().prompt, "explain the counter");
}

TEST_F(AgentPanelFakeCLITest, APermissionRequestIsAnsweredThroughTheSheet) {
  type("run lint");
  ASSERT_TRUE(waitFor([&] { return qobject_cast<AgentApprovalSheet*>(view->sheet()) != nullptr; }));
  auto* sheet = qobject_cast<AgentApprovalSheet*>(view->sheet());
  QTest::mouseClick(sheet->allowButton(), Qt::LeftButton);
  // Idle alone is not enough, as the sheet has to be gone too before the second request below can
  // be told from this one.
  ASSERT_TRUE(waitFor([&] { return model->status.get() == Status::idle && !view->sheet(); }));
  // The script logs a reply before it finishes the turn, so once the model is idle the line is
  // sure to be there.
  EXPECT_TRUE(log().contains(R"("behavior":"allow")"));
  const auto& items = model->transcript->turns.back().items;
  ASSERT_FALSE(items.empty());
  // The tool use is the first thing the script sends in this turn, so it is the first item; its
  // result was matched to it by the id "tu-1".
  const auto& call = std::get<AgentTranscript::ToolCall>(items.front());
  EXPECT_EQ(call.result, "lint clean");
  EXPECT_FALSE(call.isError);

  // Escape denies the next one, and the CLI hears the refusal.
  type("run lint again");
  ASSERT_TRUE(waitFor([&] { return qobject_cast<AgentApprovalSheet*>(view->sheet()) != nullptr; }));
  QTest::keyClick(view->sheet(), Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return model->status.get() == Status::idle; }));
  EXPECT_TRUE(log().contains(R"("behavior":"deny")"));
}

TEST_F(AgentPanelFakeCLITest, StopEndsTheTurnAndStopTwiceEndsTheCLIWhichTheNextMessageRestarts) {
  type("count forever");
  // Waiting for the third tick makes sure that the turn is well under way before it is stopped.
  ASSERT_TRUE(waitFor([&] { return rowsText(Row::Kind::streaming).contains("tick 2"); }));
  auto* stop = view->composer()->stopButton();
  ASSERT_TRUE(stop->isVisible());
  QTest::mouseClick(stop, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return model->status.get() == Status::idle; }));
  // The interrupt's answer ended the turn, not the CLI's end: it still runs.
  EXPECT_TRUE(log().contains(R"("subtype":"interrupt")"));
  // One logged id means that the CLI was not restarted behind the stop.
  ASSERT_EQ(cliProcesses().size(), 1u);
  EXPECT_FALSE(test::processGone(*cliProcesses().begin()));

  type("be stubborn");
  // This prompt makes the script ignore the interrupt, so the first click leaves the panel
  // stopping and only the second can end the turn.
  ASSERT_TRUE(waitFor([&] { return rowsText(Row::Kind::streaming).contains("tick 2"); }));
  QTest::mouseClick(stop, Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return rowsText(Row::Kind::working).contains(QString::fromUtf8("Stopping\u2026")); }));
  QTest::mouseClick(stop, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return model->status.get() == Status::idle; }));
  // Just one process has been started so far, so the first id in the set is the one that was
  // stopped.
  const auto first = *cliProcesses().begin();
  EXPECT_TRUE(waitFor([&] { return test::processGone(first); }));

  type("hello again");
  // The three turns are the interrupted one, the one whose CLI was ended, and this one.
  ASSERT_TRUE(waitFor([&] { return model->status.get() == Status::idle && model->transcript->turns.size() == 3; }));
  // A second process id shows that the message started a new CLI.
  EXPECT_EQ(cliProcesses().size(), 2u);
  EXPECT_EQ(model->transcript->turns.back().result.has_value(), true);
}

}  // namespace
}  // namespace quarnel
