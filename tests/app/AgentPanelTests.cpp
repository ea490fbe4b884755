/*
 * Drives the agent panel's widgets without any CLI: tests put states into the model and the
 * set-up, then read what the view shows, or click and type and read what reached the model. The
 * fixture owns the model, the set-up, the usage store and a clock that moves only when a test
 * moves it, and builds the view on first use. Transcript changes are drawn after a flush, while
 * sheets come and go with the model's pending approvals and reverts. Tests that change the
 * application's palette put it back at the end, as it is shared by the whole process.
 */
#include "agent/AgentApprovalSheet.hpp"
#include "agent/AgentColours.hpp"
#include "agent/AgentComposer.hpp"
#include "agent/AgentPanelView.hpp"
#include "agent/AgentQuestionSheet.hpp"
#include "agent/AgentRevertSheet.hpp"
#include "agent/AgentSessionsSheet.hpp"
#include "agent/AgentStatusLine.hpp"
#include "agent/AgentTranscriptView.hpp"
#include "agent/AgentUsageBars.hpp"

#include "common/TestSupport.hpp"
#include "shell/AppearanceSettings.hpp"
#include "support/Preferences.hpp"
#include "support/QtMainExecutor.hpp"
#include "support/SerialQueue.hpp"
#include "support/StatusColours.hpp"
#include "app/WaitFor.hpp"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QCheckBox>
#include <QLabel>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <fmt/format.h>

#include <atomic>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Status = AgentPanelModel::Status;
using Call = AgentTranscript::ToolCall;
using Row = AgentTranscriptRows::Row;

// The input must be valid JSON, since the parsed value is dereferenced unchecked.
Call toolCall(std::string id, std::string name, std::string input) {
  return Call{.id = std::move(id), .name = std::move(name), .input = *JSONValue::parse(input)};
}

// Members are destroyed in reverse order, so the view goes before the model, and the model before
// the usage store, set-up and queue it was given by address.
class AgentPanelTest : public ::testing::Test {
 protected:
  // The set-up's two functions read the executable and version members when called, so a test may
  // change them before the first check. The counter tells how often the version was asked for.
  AgentPanelTest()
      : setup(QtMainExecutor::shared(), [this] { return executable; },
              [this](const fs::path&, std::stop_token) {
                ++probes;
                return version;
              }) {
    folder.write("proj/top.v", "module top; endmodule\n");
    AgentPanelModel::Services services;
    services.main = &QtMainExecutor::shared();
    services.background = &work;
    // The model is told that there is no installation, even after makeReady. A message can
    // therefore never start a program here; sending ends in a notice instead.
    services.readiness = [] { return std::nullopt; };
    services.usage = &usage;
    model = AgentPanelModel::create(folder.path() / "proj", services);
  }

  // The view is made and shown at the first call, so a test can arrange the model and set-up
  // before it. Tests that use the view member directly must have come through here, or through
  // setTranscript, first.
  AgentPanelView& panel() {
    if (!view) {
      AgentPanelView::Services services;
      // The view asks for the time through this function, so adding to the now member moves its
      // clock without waiting.
      services.clock = [this] { return now; };
      // Only records the path, so a test can see which file the panel wanted opened, or that it
      // wanted none.
      services.openFile = [this](const fs::path& path) { opened = path; };
      view = std::make_unique<AgentPanelView>(model, setup, services);
      view->resize(360, 700);
      view->show();
    }
    return *view;
  }
  // Bypasses the check: readiness is set directly, and hasChecked marks the check as done.
  void makeReady() {
    setup.readiness.set(AgentSetup::Ready{"/bin/claude", {2, 1, 349}});
    setup.hasChecked.set(true);
  }
  // Builds the view if need be and flushes the list, so rows can be read right after the call
  // instead of at the next repaint.
  void setTranscript(AgentTranscript transcript) {
    model->transcript.set(std::move(transcript));
    panel().transcript()->flush();
  }

  test::TempFolder folder;
  SerialQueue work{"agent test"};
  std::optional<fs::path> executable = fs::path("/bin/claude");
  std::optional<std::string> version = "2.0.5 (Claude Code)";
  // Atomic, so that the count holds whichever thread the probe runs on.
  std::atomic<int> probes = 0;
  AgentSetup setup;
  AgentUsageStore usage{nullptr};
  std::shared_ptr<AgentPanelModel> model;
  std::unique_ptr<AgentPanelView> view;
  // A fixed time, so ages and elapsed times come out the same on every run.
  Date now = Date{} + std::chrono::hours(500000);
  std::optional<fs::path> opened;
};

// Showing the panel starts the check, and the fixture's version 2.0.5 lies below the needed
// 2.1.207, so the message turns from looking to too old.
TEST_F(AgentPanelTest, TheFirstShowChecksClaudeOnceAndSaysWhyItCannotBeUsed) {
  panel();
  EXPECT_TRUE(view->notReadyView()->isVisible());
  EXPECT_EQ(view->notReadyMessage()->text(), QString::fromUtf8("Looking for Claude Code\u2026"));
  ASSERT_TRUE(waitFor([&] { return setup.hasChecked.get(); }));
  EXPECT_EQ(view->notReadyMessage()->text().toStdString(),
            "Claude Code 2.0.5 is too old for the agent panel (2.1.207 or newer is needed). Install Quarnel\u2019s "
            "copy, or update yours with \u201Cclaude update\u201D.");
  // Showing the panel again must not start a second check; the short wait gives a wrongly started
  // one time to raise the count.
  view->hide();
  view->show();
  QTest::qWait(20);
  EXPECT_EQ(probes, 1);
  // The composer and status line stay while the conversation is replaced.
  EXPECT_TRUE(view->composer()->isVisible());
  EXPECT_TRUE(view->statusLine()->isVisible());
  makeReady();
  EXPECT_TRUE(view->transcript()->isVisible());
}

// The strongest ink of an icon as drawn, without its alpha.
QRgb iconInk(const QIcon& icon) {
  // In this format the colour is not multiplied by alpha, so the ink can be compared with a
  // palette colour directly.
  const QImage image = icon.pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32);
  // Starts fully transparent, so any visible pixel replaces it; among equally opaque pixels the
  // first one found stays.
  QRgb ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > qAlpha(ink)) ink = image.pixel(x, y);
  return ink;
}

// The secondary grey and an icon drawn in it take the new appearance's
// shade as soon as the appearance changes, and back.
TEST_F(AgentPanelTest, TheSecondaryGreyAndIconsFollowAChangeOfAppearance) {
  using Mode = AppearanceSettings::Mode;
  // The palette belongs to the whole application and would otherwise carry over into later tests.
  const QPalette before = qApp->palette();
  Preferences preferences(folder.path() / "settings.json");
  AppearanceSettings appearance(preferences, true);  // as the application's own
  // Light is set before the panel is built, so dark in the loop is a real change under a living
  // view, and light after it is the way back.
  appearance.setMode(Mode::light);
  panel();
  for (const Mode mode : {Mode::dark, Mode::light}) {
    appearance.setMode(mode);
    // Lets the change of palette reach the widgets before their colours are read.
    QApplication::processEvents();
    const QColor grey = AgentColours::secondaryOf(AppearanceSettings::palette(mode));
    const auto name = AppearanceSettings::modeName(mode).toStdString();
    EXPECT_EQ(view->notReadyMessage()->palette().color(QPalette::WindowText), grey) << name;
    const QColor ink = QColor::fromRgba(iconInk(view->composer()->attachButton()->icon()));
    // The icon has been drawn into pixels, so a difference of 2 in 255 is accepted, while the
    // label above has to match exactly.
    EXPECT_NEAR(ink.red(), grey.red(), 2) << name;
    EXPECT_NEAR(ink.blue(), grey.blue(), 2) << name;
  }
  qApp->setPalette(before);
}

// Without Claude Code the composer still takes a draft, keeps it, and says
// beside the send button why it can't go out; once ready it sends.
TEST_F(AgentPanelTest, TheComposerKeepsWhatIsTypedAndSaysWhyItCannotBeSentYet) {
  // The panel is built first, so each readiness set below has to reach a composer that is already
  // on screen.
  auto& composer = *panel().composer();
  setup.readiness.set(AgentSetup::NotInstalled{});
  composer.field()->setFocus();
  QTest::keyClicks(composer.field(), "add a counter");
  EXPECT_EQ(composer.field()->toPlainText(), "add a counter");
  // The draft lives in the model and follows each key, so it doesn't depend on the field.
  EXPECT_EQ(model->draft.get(), "add a counter");
  EXPECT_FALSE(composer.sendButton()->isEnabled());
  EXPECT_TRUE(composer.sendBlockedNote()->isVisible());
  EXPECT_EQ(composer.sendBlockedNote()->text(), QString::fromUtf8("Claude Code isn\u2019t installed"));
  setup.readiness.set(AgentSetup::Checking{});
  EXPECT_EQ(composer.sendBlockedNote()->text(), QString::fromUtf8("Looking for Claude Code\u2026"));
  makeReady();
  EXPECT_FALSE(composer.sendBlockedNote()->isVisible());
  // Nothing was typed again: the kept draft and the new readiness are enough to enable the button.
  EXPECT_TRUE(composer.sendButton()->isEnabled());
  EXPECT_EQ(composer.field()->toPlainText(), "add a counter");
}

// The table sets readiness, draft and status on one composer in turn, so each row also checks the
// change from the row before it.
TEST_F(AgentPanelTest, ComposerSendsOnlyWhenReadyAndIdleAndShiftReturnBreaksTheLine) {
  auto& composer = *panel().composer();
  struct Case {
    bool ready;
    Status status;
    std::string draft;
    bool sendShown, sendEnabled, fieldEnabled, attachEnabled, planEnabled;
  };
  // Missing readiness blocks sending and attaching, but not typing or the plan toggle. A draft of
  // blanks and line breaks counts as empty. While a turn runs the stop button takes the send
  // button's place, and the field stays open for the next draft.
  const std::vector<Case> cases{
      {false, Status::idle, "hi", true, false, true, false, true},
      {true, Status::idle, " \n ", true, false, true, true, true},
      {true, Status::idle, "hi", true, true, true, true, true},
      {true, Status::running, "hi", false, true, true, false, false},
  };
  for (const auto& c : cases) {
    if (c.ready) makeReady();
    else setup.readiness.set(AgentSetup::NotInstalled{});
    model->draft.set(c.draft);
    model->status.set(c.status);
    EXPECT_EQ(composer.sendButton()->isVisible(), c.sendShown) << c.draft;
    EXPECT_EQ(composer.stopButton()->isVisible(), !c.sendShown);
    // The send button is hidden while a turn runs, so the table's value for it has no meaning in
    // that row.
    if (c.sendShown) { EXPECT_EQ(composer.sendButton()->isEnabled(), c.sendEnabled) << c.draft; }
    EXPECT_EQ(composer.field()->isEnabled(), c.fieldEnabled);
    EXPECT_EQ(composer.attachButton()->isEnabled(), c.attachEnabled);
    EXPECT_EQ(composer.planToggle()->isEnabled(), c.planEnabled);
  }
  model->status.set(Status::stopping);
  EXPECT_EQ(composer.stopButton()->toolTip(), "Stop the agent now");
  model->status.set(Status::idle);

  model->draft.set("ab");
  // textCursor() returns a copy, so moving it has no effect until it is set back on the field.
  auto cursor = composer.field()->textCursor();
  cursor.setPosition(1);
  composer.field()->setTextCursor(cursor);
  // With the cursor between "a" and "b" the break goes in there, giving "a\nb", and the cursor
  // ends at 2, just behind it.
  QTest::keyClick(composer.field(), Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(model->draft.get(), "a\nb");
  EXPECT_EQ(composer.field()->textCursor().position(), 2);
  EXPECT_EQ(composer.field()->placeholderText(), "Ask Claude about this project");

  // Return hands the draft to the model, which says why it cannot go out
  // and keeps it.
  QTest::keyClick(composer.field(), Qt::Key_Return);
  // The composer takes the panel for ready, but the model's own readiness service returns nothing,
  // so the model refuses the message with a notice.
  EXPECT_TRUE(model->notice.get().has_value());
  EXPECT_EQ(model->draft.get(), "a\nb");
  EXPECT_TRUE(view->noticeView()->isVisible());
  QTest::mouseClick(view->dismissButton(), Qt::LeftButton);
  EXPECT_FALSE(model->notice.get().has_value());
  EXPECT_FALSE(view->noticeView()->isVisible());
  EXPECT_FALSE(composer.acceptDrop({"/tmp/x.v"}) && model->status.get() != Status::idle);
}

// One transcript holds each kind of row at a known index: 0 prompt, 1 thinking, 2 failed command,
// 3 denied write, 4 running build, 5 streamed text, 6 the working line. Items must keep this
// order, as the checks go by index.
TEST_F(AgentPanelTest, TranscriptRowsShowCardsRunningMarksAndRedrawOnlyWhatChanged) {
  makeReady();
  AgentTranscript transcript;
  auto bash = toolCall("b1", "Bash", R"({"command": "make -j3"})");
  bash.result = "done";
  bash.isError = true;
  // Has neither a result nor an approval, which is what makes its card a running one.
  auto build = toolCall("q1", "mcp__quarnel__build", "{}");
  auto denied = toolCall("d1", "Write", R"({"file_path": "x.v", "content": "a"})");
  denied.approval = Call::Approval{Call::Denied{"not now"}};
  transcript.turns.push_back({.id = 1, .prompt = "Build it", .items = {AgentTranscript::Thinking{"hmm"}, bash, denied, build}});
  transcript.turns[0].streamingText = "**bold** # not a heading";
  model->status.set(Status::running);
  // The same instant as the clock's, so the working line also starts from zero.
  model->busySince.set(now);
  setTranscript(transcript);

  auto& list = *view->transcript();
  ASSERT_EQ(list.rows().size(), 7u);  // prompt, 4 items, streaming, working
  EXPECT_EQ(list.look(2).status, AgentRowLook::Status::failed);
  EXPECT_TRUE(list.look(2).blocks.front().html.contains("<b>make</b> -j3"));
  EXPECT_EQ(list.look(3).status, AgentRowLook::Status::denied);
  EXPECT_TRUE(list.look(3).blocks.back().html.contains("Denied: not now"));
  EXPECT_EQ(list.look(4).headerTitle, "Quarnel: build");
  EXPECT_EQ(list.look(4).status, AgentRowLook::Status::running);
  // Streamed text gets inline marks such as bold, but a # within the line stays as typed.
  EXPECT_TRUE(list.look(5).blocks.front().html.contains("<b>bold</b> # not a heading"));
  EXPECT_TRUE(list.look(6).blocks.front().html.contains(QString::fromUtf8("Working\u2026")));

  QTest::qWait(30);  // drawn: the running mark starts now
  // At zero seconds no time is drawn. Moving the clock by 75 s then gives 1:15 on both the build's
  // card and the working line.
  EXPECT_EQ(list.elapsedText(4), "");
  now += std::chrono::seconds(75);
  EXPECT_EQ(list.elapsedText(4), "1:15");
  EXPECT_EQ(list.elapsedText(6), "1:15");

  // Streamed text changes one row; the others keep their layouts.
  const int before = list.layoutCount();
  transcript.turns[0].streamingText += " more";
  setTranscript(transcript);
  QTest::qWait(30);
  // Counts layouts rather than looks: laying out all seven rows for each streamed piece would look
  // the same but exceed this limit.
  EXPECT_LE(list.layoutCount() - before, 2);

  // The build's answer replaces the running mark with its result line.
  std::get<Call>(transcript.turns[0].items[3]).result = R"({"status": "succeeded", "phases": []})";
  setTranscript(transcript);
  // The finished build shrinks to one line of outcome, with no status mark and nothing to open.
  EXPECT_EQ(list.look(4).status, AgentRowLook::Status::none);
  EXPECT_TRUE(list.look(4).blocks.front().html.contains("Build succeeded"));
  EXPECT_FALSE(list.look(4).chevron);

  // A click on a card's header opens it; the flag survives later changes.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.headerRect(2).center());
  EXPECT_TRUE(list.look(2).expanded);
  // Added behind the existing items, so the opened card keeps index 2 while the rows after it move
  // down.
  transcript.turns[0].items.push_back(AgentTranscript::Text{"after"});
  setTranscript(transcript);
  EXPECT_TRUE(list.look(2).expanded);
}

// Goes through the model's event handling rather than setTranscript, since the growth of a row
// under arriving pieces is what counts here.
TEST_F(AgentPanelTest, StreamedLinesGrowTheirRowAsTheyArrive) {
  makeReady();
  AgentTranscript transcript;
  transcript.turns.push_back({.id = 1, .prompt = "Explain the counter"});
  model->status.set(Status::running);
  setTranscript(transcript);
  auto& list = *view->transcript();
  // Tokens reach the model as the CLI's pump hands them over.
  const auto stream = [&](std::string text) {
    model->handle(AgentEvent{AgentEvent::StreamDelta{.kind = AgentEvent::StreamDelta::Text{0, std::move(text)}}});
    list.flush();
    QTest::qWait(30);
  };
  stream("The counter is **24 bits**\n");
  // The turn has no items yet, so the streamed text comes right behind the prompt at row 0.
  ASSERT_EQ(list.rows()[1].kind, Row::Kind::streaming);
  const int height = list.visualRect(list.model()->index(1, 0)).height();
  stream("wide, so at 12 MHz\nit wraps every 1.4 s.");
  EXPECT_GT(list.visualRect(list.model()->index(1, 0)).height(), height);
  // The working line must begin below the taller row; a row that grew without moving its followers
  // would be drawn over it.
  EXPECT_GT(list.visualRect(list.model()->index(2, 0)).top(), list.visualRect(list.model()->index(1, 0)).bottom());
  const auto look = list.look(1);
  // The second piece continues after the first one's line break, so the text now has three lines
  // and each becomes a block of its own.
  ASSERT_EQ(look.blocks.size(), 3u);  // line by line
  EXPECT_TRUE(look.blocks[0].html.contains("<b>24 bits</b>"));
  EXPECT_TRUE(look.blocks[2].html.contains("1.4 s."));
}

// Rows leave room for the scroll bar from the start, so the bar showing up
// as the conversation outgrows the view changes no row's width.
TEST_F(AgentPanelTest, TheScrollBarShowingUpLaysOutNoRowAgain) {
  // Starts with a conversation that fits the view, then makes it outgrow the view in one step.
  makeReady();
  AgentTranscript transcript;
  // Ids count up from 1, and the result marks the turn as finished, so it brings no working line.
  const auto addTurn = [&] {
    const auto id = std::int64_t(transcript.turns.size()) + 1;
    AgentTranscript::Turn turn{.id = id, .prompt = fmt::format("Question {}", id)};
    turn.items.push_back(AgentTranscript::Text{"An answer of a few words."});
    turn.result = AgentEvent::Result{};
    transcript.turns.push_back(std::move(turn));
  };
  addTurn();
  setTranscript(transcript);
  auto& list = *view->transcript();
  QTest::qWait(150);  // the list's own delayed layout
  // If the bar already showed, the rest would prove nothing.
  ASSERT_FALSE(list.verticalScrollBar()->isVisible());
  const int before = list.layoutCount();
  const auto rowsBefore = list.rows().size();
  for (int i = 0; i < 40; ++i) addTurn();
  setTranscript(transcript);
  QTest::qWait(250);
  ASSERT_TRUE(list.verticalScrollBar()->isVisible());
  // Each new row is laid out once and nothing else is. Had the bar narrowed the rows, the old ones
  // would be counted a second time.
  EXPECT_EQ(list.layoutCount() - before, int(list.rows().size() - rowsBefore));
}

// The name to open comes from the transcript, so the panel resolves it and opens the file only if
// it really lies in the project.
TEST_F(AgentPanelTest, OnlyWaveformsInsideTheProjectOpen) {
  panel();
  folder.write("proj/build/tb.vcd", "$end");
  // By its name this link lies in the project, so only following it shows that it leads outside.
  std::filesystem::create_symlink("/dev/zero", folder.path() / "proj/zero.vcd");
  // Emitted by name, as a click on a card's link would be, and handled within the call, so the
  // opened path can be read on the next line.
  QMetaObject::invokeMethod(view->transcript(), "openWaveform", Q_ARG(QString, "build/tb.vcd"));
  // The path arrives resolved, so the expected one is resolved too, in case the temporary folder
  // is itself reached through a link.
  EXPECT_EQ(opened, fs::canonical(folder.path() / "proj/build/tb.vcd"));
  opened.reset();
  // An absolute path, a link out of the project, and a relative path whose dots climb out of it.
  for (const auto* named : {"/dev/zero", "zero.vcd", "../proj/../x.vcd"}) {
    QMetaObject::invokeMethod(view->transcript(), "openWaveform", Q_ARG(QString, named));
    EXPECT_FALSE(opened) << named;
    EXPECT_TRUE(model->notice.get().has_value()) << named;
    // Cleared so that the next name has to raise a notice of its own.
    model->notice.set(std::nullopt);
  }
}

// Follows one question set from the pending approval, which brings up the sheet, to the denial
// that Escape writes into the transcript.
TEST_F(AgentPanelTest, QuestionSheetChecksAnswersAndEscapeSkips) {
  makeReady();
  AgentTranscript transcript;
  auto ask = toolCall("a1", "AskUserQuestion", R"({"questions": [
      {"question": "How many?", "header": "scope", "kind": "number", "min": 1, "max": 10},
      {"question": "Which?", "options": [{"label": "A"}, {"label": "B"}], "multiSelect": false}]})");
  // A pending approval on the call is what makes the panel put up a sheet; the tool's name decides
  // which kind.
  ask.approval = Call::Approval{Call::Pending{"r1"}};
  transcript.turns.push_back({.id = 1, .prompt = "p", .items = {ask}});
  setTranscript(transcript);
  auto* sheet = qobject_cast<AgentQuestionSheet*>(view->sheet());
  ASSERT_TRUE(sheet) << "the question set did not parse";
  EXPECT_EQ(sheet->title()->text(), "Claude has 2 questions");
  auto* number = sheet->field("How many?");
  // "7,5" passes because a decimal comma is accepted and 7.5 lies within 1 to 10. An empty field
  // is not an error, only unanswered. The valid 5 comes last on purpose, so the number is no
  // longer what holds the answer button back.
  const std::vector<std::pair<QString, bool>> cases{{"7,5", false}, {"11", true}, {"abc", true}, {"", false}, {"5", false}};
  const QColor failure = StatusColours::of(StatusColours::Tone::failure, sheet->palette());
  for (const auto& [typed, red] : cases) {
    // Cleared by keys, as a user would: clear() is no edit the sheet hears of.
    number->selectAll();
    QTest::keyClick(number, Qt::Key_Backspace);
    QTest::keyClicks(number, typed);
    auto* hint = sheet->hint("How many?");
    // A widget takes on its final palette when polished, so the colour is read only after that.
    hint->ensurePolished();
    EXPECT_EQ(hint->palette().color(QPalette::WindowText) == failure, red) << typed.toStdString();
  }
  // The number is fine now, but the second question has no choice yet, and all of them must be
  // answered.
  EXPECT_FALSE(sheet->answerButton()->isEnabled());
  QTest::mouseClick(sheet->options("Which?")[1], Qt::LeftButton);
  EXPECT_TRUE(sheet->answerButton()->isEnabled());
  QTest::keyClick(sheet, Qt::Key_Escape);
  const auto& call = std::get<Call>(model->transcript->turns[0].items[0]);
  // Skipping is passed on as a denial with a fixed reason, so the waiting call still gets its
  // answer.
  EXPECT_EQ(call.approval, Call::Approval{Call::Denied{"The user didn\u2019t answer the questions."}});
  panel().transcript()->flush();
  // The sheet is not removed within the key press, so its end is waited for.
  EXPECT_TRUE(waitFor([&] { return view->sheet() == nullptr; }));
}

TEST_F(AgentPanelTest, ApprovalSheetPreviewHeightsAndEscapeDenies) {
  makeReady();
  AgentTranscript transcript;
  // The raw string leaves the escape to the JSON parser, so the command really contains the
  // character that reverses the direction of text. The sheet must spell it out, as otherwise the
  // command could read differently from what would run.
  auto bash = toolCall("b1", "Bash", R"({"command": "rm -rf \u202E/"})");
  bash.approval = Call::Approval{Call::Pending{"r2"}};
  transcript.turns.push_back({.id = 1, .prompt = "p", .items = {bash}});
  setTranscript(transcript);
  auto* sheet = qobject_cast<AgentApprovalSheet*>(view->sheet());
  ASSERT_TRUE(sheet);
  // The preview may arrive after the sheet itself, so the body is read only once it is there.
  ASSERT_TRUE(waitFor([&] { return sheet->content().has_value(); }));
  EXPECT_EQ(sheet->sessionButton()->text(), "Allow This Command for This Session");
  EXPECT_TRUE(sheet->body()->findChild<QPlainTextEdit*>()->toPlainText().contains("\\u{202E}"));

  // The height is 18 plus 17 for each line: 35 for one line and 409 for 23. Thirty lines would
  // need 528 and are held at 420.
  for (const auto& [lines, height] : std::vector<std::pair<int, int>>{{1, 35}, {23, 409}, {30, 420}}) {
    AgentApprovalContent content;
    content.title = "Claude wants to edit a file";
    std::vector<EditPreview::Line> diff(std::size_t(lines), EditPreview::Line{EditPreview::Line::Added{}, {}, 1, "x"});
    content.body = AgentApprovalContent::Diff{diff, lines, 0};
    // A separate sheet for the same request, never shown; only its body is measured, and the
    // panel's own sheet stays open for the denial below.
    AgentApprovalSheet edit(model, sheet->approval());
    edit.showContent(content);
    EXPECT_EQ(edit.body()->height(), height) << lines;
  }

  sheet->reasonField()->setText("not that");
  QTest::keyClick(sheet, Qt::Key_Escape);
  // The reason typed into the field travels with the denial, which Escape sends just as a click
  // would.
  EXPECT_EQ(std::get<Call>(model->transcript->turns[0].items[0]).approval, Call::Approval{Call::Denied{"not that"}});
}

TEST_F(AgentPanelTest, RevertSheetPassesTheToggleAndCancelLeavesEverything) {
  makeReady();
  panel();
  // One file in each group, with a.v both restored and in need of confirmation, so the sheet has
  // to treat the groups separately.
  CheckpointStore::RevertPlan plan{.checkpoint = 1, .restore = {"a.v"}, .remove = {"new.v"}, .keep = {"mine.v"},
                                  .needsConfirmation = {"a.v"}, .cannotRestore = {"big.bin"}};
  model->pendingRevert.set(AgentPanelModel::PendingRevert{2, plan});
  auto* sheet = qobject_cast<AgentRevertSheet*>(view->sheet());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->windowTitle(), "Revert to Before Message 2?");
  // The toggle is about files the agent created, here new.v, and starts switched on.
  ASSERT_TRUE(sheet->deleteCreatedToggle());
  EXPECT_TRUE(sheet->deleteCreatedToggle()->isChecked());
  // Only a.v needs consent and its box starts unticked; for a file that needs none the look-up
  // returns null.
  ASSERT_TRUE(sheet->confirmation("a.v"));
  EXPECT_FALSE(sheet->confirmation("a.v")->isChecked());
  EXPECT_FALSE(sheet->confirmation("new.v"));
  QTest::keyClick(sheet, Qt::Key_Escape);
  // Cancelling clears the pending revert in the model, and the sheet closes as a result of that.
  EXPECT_FALSE(model->pendingRevert.get());
  EXPECT_TRUE(waitFor([&] { return view->sheet() == nullptr; }));
}

// Labels without a value are hidden rather than shown empty.
TEST_F(AgentPanelTest, StatusLineShowsModelCostContextAndTheSessionGrant) {
  panel();
  auto& line = *view->statusLine();
  EXPECT_FALSE(line.modelLabel()->isVisible());
  EXPECT_FALSE(line.costLabel()->isVisible());
  EXPECT_FALSE(line.contextLabel()->isVisible());
  AgentTranscript transcript;
  transcript.model = "sonnet";
  transcript.costUSD = 0.5;
  transcript.contextTokens = 512;
  // Set straight on the model, since the status line follows the transcript itself and needs no
  // flush of the list.
  model->transcript.set(transcript);
  EXPECT_EQ(line.modelLabel()->text(), "sonnet");
  EXPECT_TRUE(line.costLabel()->text().startsWith(QString::fromUtf8("\u2248 ")));
  EXPECT_EQ(line.contextLabel()->text(), "512 tokens in context");
  // A grant for everything makes the line offer to ask again, and the click below has to take the
  // grant and its label away.
  model->grants.set({PermissionPolicy::Grant{PermissionPolicy::Grant::Everything{}}});
  EXPECT_TRUE(line.askAgainButton()->isVisible());
  QTest::mouseClick(line.askAgainButton(), Qt::LeftButton);
  EXPECT_FALSE(line.askAgainButton()->isVisible());
  EXPECT_FALSE(line.grantLabel()->isVisible());
}

TEST_F(AgentPanelTest, UsageBarsShowTheLimitsAsTheyStandWhenDrawn) {
  panel();
  auto& bars = *view->statusLine()->usageBars();
  EXPECT_FALSE(bars.isVisible());
  using Window = AgentUsageLimits::Window;
  // The first window is used up and resets in an hour; the second stands at 0.8 with no known
  // reset.
  usage.load(AgentUsageLimits{"rejected", false, Window{1.0, now + std::chrono::hours(1)}, Window{0.8, std::nullopt}});
  ASSERT_TRUE(bars.isVisible());
  ASSERT_EQ(bars.bars().size(), 2u);
  // A full bar is 56 wide. The second gets 0.8 of that, 44.8, cut down to 44.
  EXPECT_EQ(bars.fillWidth(0), 56);
  const QColor red = AgentColours::red(bars), orange = AgentColours::orange(bars);
  EXPECT_EQ(bars.fillColour(0), red);
  EXPECT_TRUE(bars.percentLabel(0)->styleSheet().contains(red.name(QColor::HexArgb)));
  EXPECT_EQ(bars.fillWidth(1), 44);
  EXPECT_EQ(bars.fillColour(1), orange);
  // The tooltip and the text for screen readers are the same, so neither can say more than the
  // other.
  EXPECT_EQ(bars.barView(1)->toolTip(), bars.barView(1)->accessibleName());
  EXPECT_TRUE(bars.barView(0)->toolTip().contains("It resets"));

  // The next minute's drawing after the reset: the session is empty again
  // and no longer blocked.
  now += std::chrono::hours(2);
  // No new limits are loaded: the bars work out from the stored reset time and the clock, now an
  // hour past it, that the window has begun afresh.
  bars.refresh();
  EXPECT_EQ(bars.fillWidth(0), 0);
  EXPECT_FALSE(bars.bars()[0].limited);
  EXPECT_FALSE(bars.percentLabel(0)->styleSheet().contains(red.name(QColor::HexArgb)));
  EXPECT_FALSE(bars.barView(0)->toolTip().contains("It resets"));
}

// One set of twenty stored sessions serves the menu, the sheet, the search, renaming, deleting and
// opening. Each step builds on the changes of the one before, so row numbers shift along the way.
TEST_F(AgentPanelTest, SessionMenuListsRecentSessionsAndTheSheetSearchesRenamesAndDeletes) {
  makeReady();
  for (int i = 0; i < 20; ++i) {
    SessionStore::Session session{.id = fmt::format("s{:02}", i), .title = i == 3 ? "" : fmt::format("Session {}", i)};
    // A higher number is newer: s19 was updated 1 hour ago and s00 20 hours ago. Lists run newest
    // first, so session i stands in row 19 - i.
    session.updated = now - std::chrono::hours(20 - i);
    // Session 1 has a single turn, for the singular "1 message", and session 7 alone contains the
    // words searched for later.
    session.turns.assign(i == 1 ? 1 : 3, SessionStore::Turn{i == 7 ? "make the LED blink" : "hello", now, {}});
    ASSERT_TRUE(model->store().upsertSession(session));
  }
  // Writing to the store does not touch the model's list, so it is read back and set by hand.
  model->sessions.set(model->store().sessions());
  panel();
  auto* menu = view->sessionMenuButton()->menu();
  // The menu is filled when it is about to show, and emitting the signal does that without opening
  // it.
  Q_EMIT menu->aboutToShow();
  QStringList texts;
  // A section heading is a separator that carries text, so only separators without text are left
  // out.
  for (auto* action : menu->actions())
    if (!action->isSeparator() || !action->text().isEmpty()) texts << action->text();
  ASSERT_EQ(texts.size(), 18) << texts.join("|").toStdString();  // New, the section, 15 sessions, Show All
  EXPECT_EQ(texts[1], "Recent Sessions");
  EXPECT_EQ(texts[2], "Session 19\t1 hour ago");
  // Fifteen sessions fill entries 2 to 16, so the last is session 19 - 14 = 5, from 15 hours ago.
  EXPECT_EQ(texts[16], "Session 5\t15 hours ago");
  EXPECT_EQ(texts[17], QString::fromUtf8("Show All Sessions\u2026"));

  view->showAllSessions();
  auto* sheet = view->sessionsSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->rows().size(), 20u);
  EXPECT_TRUE(sheet->rows()[0].detail->text().endsWith("3 messages"));
  EXPECT_TRUE(sheet->rows()[18].detail->text().endsWith("1 message"));
  EXPECT_EQ(sheet->rows()[16].title->text(), "Untitled Session");
  // The words occur in no title, so the match comes from a message, and it ignores case.
  QTest::keyClicks(sheet->searchField(), "led BLINK");
  ASSERT_EQ(sheet->rows().size(), 1u);
  EXPECT_EQ(sheet->rows()[0].session.id, "s07");
  sheet->searchField()->setText("nothing like it");
  EXPECT_TRUE(sheet->rows().empty());
  EXPECT_FALSE(sheet->noMatchLabel()->isHidden());
  // A search of blanks alone filters nothing.
  sheet->searchField()->setText("  ");
  EXPECT_EQ(sheet->rows().size(), 20u);

  // Rename from a row's menu starts with the title; Delete asks first.
  auto* rename = AgentSessionsSheet::showRename(model, sheet->rows()[0].session, sheet);
  EXPECT_EQ(rename->textValue(), "Session 19");
  rename->setTextValue("Timing fix");
  // Accepting changes the model's list, and the sheet's rows follow, so rows are fetched again
  // after each change instead of being kept.
  rename->accept();
  EXPECT_EQ(model->sessions->front().title, "Timing fix");
  EXPECT_EQ(sheet->rows()[0].title->text(), "Timing fix");
  auto* remove = AgentSessionsSheet::showDelete(model, sheet->rows()[1].session, sheet);
  EXPECT_EQ(remove->text(), "Delete this session?");
  EXPECT_TRUE(remove->informativeText().startsWith(QString::fromUtf8("\u201CSession 18\u201D and its conversation")));
  remove->button(QMessageBox::Cancel)->click();
  EXPECT_EQ(model->sessions->size(), 20u);
  // The cancelled dialog is done with, so a new one is asked for the same row.
  remove = AgentSessionsSheet::showDelete(model, sheet->rows()[1].session, sheet);
  // The button is found by its text, as it is no standard button like Cancel.
  for (auto* button : remove->buttons())
    if (button->text() == "Delete Session") button->click();
  EXPECT_EQ(model->sessions->size(), 19u);
  EXPECT_EQ(sheet->rows().size(), 19u);

  // Open makes the row's session current and closes the sheet; nothing
  // changes sessions while a turn runs.
  QTest::mouseClick(sheet->rows()[2].open, Qt::LeftButton);
  // With session 18 deleted the rows start 19, 17, 16, so row 2 is s16.
  EXPECT_EQ(model->current.get()->id, "s16");
  EXPECT_TRUE(waitFor([&] { return view->sessionsSheet() == nullptr; }));
  view->showAllSessions();
  model->status.set(Status::running);
  EXPECT_FALSE(view->sessionsSheet()->rows()[0].open->isEnabled());
  EXPECT_FALSE(view->sessionsSheet()->rows()[0].more->isEnabled());
  EXPECT_FALSE(view->sessionMenuButton()->isEnabled());
  // The heavier font marks the current session, the one opened above.
  EXPECT_TRUE(view->sessionsSheet()->rows()[2].title->font().weight() > QFont::Normal);
  model->status.set(Status::idle);
}

// Pictures of the panel in the light and the dark appearance for a person
// to look at, in $QUARNEL_REVIEW_IMAGES (default: "quarnel-review" in the
// temporary folder): a prompt, streamed text, a thinking card, running,
// waiting, failed and denied cards, a build line and the question sheet.
TEST_F(AgentPanelTest, ReviewImagesOfThePanelInBothAppearances) {
  const QByteArray chosen = qgetenv("QUARNEL_REVIEW_IMAGES");
  const QString review = chosen.isEmpty() ? QDir::temp().filePath("quarnel-review") : QString::fromLocal8Bit(chosen);
  // Saving a picture does not create folders, so the target is made first.
  QDir().mkpath(review);
  makeReady();
  AgentTranscript transcript;
  transcript.model = "claude-sonnet-4";
  transcript.costUSD = 0.0842;
  transcript.contextTokens = 18400;
  auto build = toolCall("q1", "mcp__quarnel__build", "{}");
  build.result = R"({"status": "succeeded", "phases": [], "clocks": [{"clock": "clk", "achievedMHz": 185.2, "passed": true}]})";
  auto bash = toolCall("b1", "Bash", R"({"command": "iverilog -g2012 -o build/tb sim/blinky_tb.v src/blinky.v && vvp build/tb"})");
  bash.result = "error: no such file";
  bash.isError = true;
  auto write = toolCall("w1", "Edit", R"({"file_path": "src/blinky.v", "old_string": "24", "new_string": "22"})");
  write.approval = Call::Approval{Call::Denied{"Keep the width."}};
  // Left without result or approval, so it is drawn as running, while the prog call below waits
  // for an answer.
  auto sim = toolCall("s1", "mcp__quarnel__simulate", R"({"testbench": "sim/blinky_tb.v"})");
  transcript.turns.push_back({.id = 1, .prompt = "Make the LED blink faster and build it.",
                              .items = {AgentTranscript::Thinking{"The counter is 24 bits."},
                                        AgentTranscript::Text{"I'll shorten the **counter** in `blinky.v`."}, write,
                                        build, bash},
                              .result = AgentEvent::Result{}});
  auto ask = toolCall("a1", "AskUserQuestion", R"({"questions": [
      {"question": "Which LED should blink?", "header": "LED", "options": [{"label": "LED1", "description": "red"}, {"label": "LED2"}]},
      {"question": "Blink rate in Hz?", "kind": "number", "min": 1, "max": 10, "unit": "Hz"}]})");
  auto waiting = toolCall("p1", "Bash", R"({"command": "make prog"})");
  waiting.approval = Call::Approval{Call::Pending{"r9"}};
  transcript.turns.push_back({.id = 2, .prompt = "Now simulate it.", .items = {sim, waiting}});
  transcript.turns.back().streamingText = "Running the **testbench** now\u2026";
  model->status.set(Status::running);
  // Set back so that the turn appears to have been running for a while.
  model->busySince.set(now - std::chrono::seconds(95));
  const QPalette before = QApplication::palette();
  AppearanceSettings appearance(Preferences::shared(), true);
  for (auto mode : {AppearanceSettings::Mode::light, AppearanceSettings::Mode::dark}) {
    appearance.setMode(mode);
    // The old view goes before each pass, so setTranscript builds a new one in the appearance just
    // set.
    view.reset();
    model->draft.set("Also add a reset button");
    setTranscript(transcript);
    view->resize(380, 900);
    QTest::qWait(50);
    // Moved on after the first drawing, so the running card has an elapsed time to show in the
    // picture.
    now += std::chrono::seconds(70);
    const QString name = mode == AppearanceSettings::Mode::dark ? "dark" : "light";
    EXPECT_TRUE(view->grab().save(review + "/agent-panel-" + name + ".png"));
    // This call is not in the transcript, so its sheet is built directly from the parsed questions
    // and pictured by itself.
    AgentQuestionSheet sheet(model, {"r0", ask}, *AgentQuestions::parse(ask.input));
    sheet.show();
    QTest::qWait(20);
    EXPECT_TRUE(sheet.grab().save(review + "/agent-question-" + name + ".png"));
    view.reset();
  }
  // The mode is reset first and the saved palette put back last, so nothing the change of mode
  // does to the palette outlives the test.
  appearance.setMode(AppearanceSettings::Mode::system);
  QApplication::setPalette(before);
}

}  // namespace
}  // namespace quarnel
