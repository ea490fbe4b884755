/*
 * Puts questions to the user through the workspace model and checks that whoever waits gets one
 * answer, however the question ends. The waiting callbacks record what they receive into locals of
 * the test. The endings tried are a plain answer, a newer question of the same kind, the window
 * closing and a waiter dropped unanswered, where an ending without consent has to arrive as a no
 * or an empty answer. The last test covers the panels, which replace one another and the selected
 * document.
 */
#include "workspace/FilesModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(WorkspacePresentation, AnAnswerResumesTheWaiterOnce) {
  test::WorkspaceFixture fixture;
  std::vector<bool> answers;
  fixture.model->askProgram(ProgramRequest{}, [&](bool confirmed) { answers.push_back(confirmed); });
  int told = 0;
  // Subscribed after the question is open, so the count covers its clearing and not its arrival.
  auto subscription = fixture.model->programRequest.observe([&] { ++told; });
  fixture.model->answerProgram(true);
  fixture.model->answerProgram(false);
  EXPECT_EQ(answers, std::vector<bool>{true});
  EXPECT_EQ(told, 1) << "the second answer finds the request cleared already";
}

TEST(WorkspacePresentation, ASecondAskDeclinesTheFirstWaiter) {
  test::WorkspaceFixture fixture;
  std::vector<std::string> resumed;
  fixture.model->askPassword(NetworkPasswordRequest{.board = "a"}, [&](auto answer) {
    resumed.push_back(answer ? "a:" + answer->password : "a:none");
  });
  fixture.model->askPassword(NetworkPasswordRequest{.board = "b"}, [&](auto answer) {
    resumed.push_back(answer ? "b:" + answer->password : "b:none");
  });
  EXPECT_EQ(resumed, std::vector<std::string>{"a:none"});
  EXPECT_EQ(fixture.model->passwordRequest->value().board, "b");
  fixture.model->answerPassword(NetworkPasswordAnswer{.password = "secret"});
  EXPECT_EQ(resumed, (std::vector<std::string>{"a:none", "b:secret"}));
}

TEST(WorkspacePresentation, ClosingAnswersEveryWaitingQuestionNegatively) {
  test::WorkspaceFixture fixture;
  fixture.folder.write("p.quarnel", test::minimalProject);
  fixture.folder.write("outside/x.v", "module x; endmodule\n");
  ASSERT_TRUE(fixture.load());
  std::optional<bool> program, licence;
  std::optional<ImportOutcome> import;
  bool passwordResumed = false;
  fixture.model->askProgram(ProgramRequest{}, [&](bool value) { program = value; });
  fixture.model->askCoreLicence(CoreLicenceRequest{}, [&](bool value) { licence = value; });
  // The import question opens on a later turn of the main executor, so the test pumps until it is
  // there; closing earlier would not exercise a question that is open.
  fixture.model->files().requestImport({fixture.folder.path() / "outside"}, {}, {}, [&](ImportOutcome value) { import = value; });
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return fixture.model->importRequest.get().has_value(); }));
  // Set to true by an empty answer alone: a callback that is not called, or one given a password,
  // leaves it false.
  fixture.model->askPassword(NetworkPasswordRequest{}, [&](auto answer) { passwordResumed = !answer; });
  const TaskHandle build = TaskHandle::start(), simulation = TaskHandle::start();
  // The test keeps its own handles, which must see the cancellation made through the model's
  // copies.
  fixture.model->buildTask = build;
  fixture.model->simulationTask = simulation;
  fixture.model->close();
  EXPECT_TRUE(build.isCancelled());
  EXPECT_TRUE(simulation.isCancelled());
  EXPECT_EQ(program, false);
  EXPECT_EQ(licence, false);
  EXPECT_EQ(import, ImportOutcome{ImportOutcome::Declined{}});
  EXPECT_TRUE(passwordResumed);
  EXPECT_FALSE(fixture.model->programRequest.get());
  EXPECT_FALSE(fixture.model->passwordRequest.get());
}

TEST(WorkspacePresentation, DroppingAWaiterAnswersNo) {
  std::optional<bool> answer;
  { OneShot<bool> waiter([&](bool value) { answer = value; }, false); }
  EXPECT_EQ(answer, false);
}

TEST(WorkspacePresentation, ShowingAPanelHidesTheOthersAndClearsTheSelection) {
  test::WorkspaceFixture fixture;
  // Something has to be selected first, or the last two checks would hold without the panel
  // clearing anything.
  fixture.model->select(fixture.folder.write("a.v", ""));
  fixture.model->showPanel(WorkspaceModel::Panel::pinPlanner);
  fixture.model->showPanel(WorkspaceModel::Panel::logicAnalyzer);
  EXPECT_FALSE(fixture.model->showsPinPlanner.get());
  EXPECT_TRUE(fixture.model->showsLogicAnalyzer.get());
  EXPECT_FALSE(fixture.model->selection.get());
  EXPECT_FALSE(fixture.model->document.get());
}

}  // namespace
}  // namespace quarnel
