// The Agent panel of a project window over the real agent CLI (the npm
// package pinned in tests/agent/real/cli) and the fake model API, driven
// by keys and clicks: a typed prompt streams its answer in, a command
// waits for the approval sheet, and Stop ends a turn or, pressed twice,
// the CLI itself, and the next message starts a new one.

#include "agent/AgentApprovalSheet.hpp"
#include "agent/AgentComposer.hpp"
#include "agent/AgentPanelView.hpp"
#include "agent/AgentTranscriptView.hpp"
#include "agent/GroupGone.hpp"
#include "agent/RealAgentCLI.hpp"

#include "app/AgentPanelDriving.hpp"
#include "app/AgentPanelWindow.hpp"
#include "common/ScopedEnvironment.hpp"
#include "common/TestSupport.hpp"
#include "app/WaitFor.hpp"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <set>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Status = AgentPanelModel::Status;
using Row = AgentTranscriptRows::Row;

// The CLI takes a few seconds to start; each wait allows 20.
class AgentPanelRealTools : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto claude = test::realAgentCLI();
    if (!claude) QUARNEL_MISSING_TOOL(test::agentCLIMissing());
    folder.write("proj/proj.quarnel", R"({"schema":1,"name":"Proj","target":{"family":"ice40","device":"hx1k"}})");
    folder.write("proj/src/top.v", "module top; endmodule\n");
    fs::create_directories(folder.path() / "home");
    fs::create_directories(folder.path() / "bin");
    fs::create_symlink(*claude, folder.path() / "bin/claude");
    api.emplace(folder.path() / "unused", "window");
    ASSERT_NE(api->port, 0);
    // The panel starts the CLI with the application's environment.
    environment.emplace(test::realAgentEnvironment(folder.path() / "home", folder.path() / "bin", api->port));
    ASSERT_TRUE(panel.open(folder.path() / "proj", *claude));
    view = panel.view;
  }
  void TearDown() override {
    // The shared set-up and the environment would otherwise name a CLI and
    // a home that go with this test's folder.
    panel.close();
    environment.reset();
  }

  AgentPanelModel& model() { return view->model(); }
  void type(const QString& prompt) { test::typePrompt(*view, prompt); }
  QString rowsText(Row::Kind kind) { return test::rowsText(*view, kind); }
  bool turnEnded(std::size_t turns) {
    const auto& transcript = model().transcript.get();
    return model().status.get() == Status::idle && transcript.turns.size() == turns &&
           transcript.turns.back().isFinished();
  }
  std::string lastText() {
    const auto& items = model().transcript->turns.back().items;
    for (auto item = items.rbegin(); item != items.rend(); ++item)
      if (const auto* text = std::get_if<AgentTranscript::Text>(&*item)) return text->text;
    return {};
  }

  test::TempFolder folder;
  std::optional<test::ScopedEnvironment> environment;
  std::optional<test::FakeModelAPI> api;
  test::AgentPanelWindow panel;
  AgentPanelView* view = nullptr;
};

TEST_F(AgentPanelRealTools, APromptTypedInTheWindowStreamsItsAnswerIntoTheTranscript) {
  type("explain the counter");
  EXPECT_TRUE(waitFor([&] { return view->composer()->field()->toPlainText().isEmpty(); }));
  EXPECT_TRUE(waitFor([&] { return rowsText(Row::Kind::working).contains(QString::fromUtf8("Working\u2026")); }));
  // The answer grows over several repaints before it is whole.
  std::set<QString> seen;
  ASSERT_TRUE(waitFor([&] {
    if (const auto streaming = rowsText(Row::Kind::streaming); !streaming.isEmpty()) seen.insert(streaming);
    return turnEnded(1);
  })) << model().notice.get().value_or("") << api->said();
  EXPECT_GE(seen.size(), 2u);
  const auto shown = rowsText(Row::Kind::item);
  EXPECT_TRUE(shown.contains("<b>counter</b>")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("# Plan")) << "a heading mark stays as typed: " << shown.toStdString();
  EXPECT_EQ(model().transcript->turns.back().prompt, "explain the counter");
  EXPECT_EQ(model().notice.get(), std::nullopt);
}

TEST_F(AgentPanelRealTools, ACommandAllowedForTheSessionThroughTheSheetRunsAndPassesNextTime) {
  type("make the lint folder");
  ASSERT_TRUE(waitFor([&] { return qobject_cast<AgentApprovalSheet*>(view->sheet()) != nullptr; }))
      << model().notice.get().value_or("") << api->said();
  auto* sheet = qobject_cast<AgentApprovalSheet*>(view->sheet());
  QTest::mouseClick(sheet->sessionButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return turnEnded(1) && !view->sheet(); })) << api->said();
  EXPECT_TRUE(fs::is_directory(folder.path() / "proj/build/lint")) << "the allowed command ran";
  EXPECT_EQ(lastText(), "The lint folder is there.");

  fs::remove(folder.path() / "proj/build/lint");
  type("make the lint folder again");
  ASSERT_TRUE(waitFor([&] { return turnEnded(2) || view->sheet(); })) << api->said();
  EXPECT_FALSE(view->sheet()) << "the same command passes without asking";
  EXPECT_TRUE(fs::is_directory(folder.path() / "proj/build/lint"));
}

TEST_F(AgentPanelRealTools, StopEndsTheTurnAndStopTwiceEndsTheCLIWhichTheNextMessageRestarts) {
  type("count forever");
  ASSERT_TRUE(waitFor([&] { return rowsText(Row::Kind::streaming).contains("tick 3"); })) << api->said();
  auto* stop = view->composer()->stopButton();
  ASSERT_TRUE(stop->isVisible());
  QTest::mouseClick(stop, Qt::LeftButton);
  EXPECT_TRUE(rowsText(Row::Kind::working).contains(QString::fromUtf8("Stopping\u2026")));
  ASSERT_TRUE(waitFor([&] { return model().status.get() == Status::idle; }));
  EXPECT_EQ(model().notice.get(), std::nullopt) << "a stopped turn is no failure";
  // The interrupt's answer ended the turn, not the CLI's end: it stays.
  const auto first = model().processID();
  ASSERT_TRUE(first) << "the CLI stays for the next message";
  EXPECT_FALSE(test::processGone(*first));

  type("count forever");
  ASSERT_TRUE(waitFor([&] { return rowsText(Row::Kind::streaming).contains("tick 3"); })) << api->said();
  QTest::mouseClick(stop, Qt::LeftButton);
  QTest::mouseClick(stop, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return model().status.get() == Status::idle; }));
  EXPECT_TRUE(waitFor([&] { return test::groupGone(*first); })) << "nothing of the CLI's group is left";

  // Sent at once, the next message went to the dying CLI, whose end then
  // left its turn unanswered without a word.
  type("hello");
  ASSERT_TRUE(waitFor([&] { return turnEnded(3); })) << model().notice.get().value_or("") << api->said();
  EXPECT_EQ(lastText(), "Hello again.");
  EXPECT_NE(model().processID(), first);
}

}  // namespace
}  // namespace quarnel
