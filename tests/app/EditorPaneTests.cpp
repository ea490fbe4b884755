/*
 * Checks which widget the pane shows as the workspace model changes: a placeholder, the text
 * editor, a panel or a file's viewer. The fixture opens a workspace on a temporary folder, and
 * tests set model values and look at the pane straight away, so the pane must have followed before
 * the setter returns. Viewer makers live in a registry outside any one pane, so a test registers
 * what it needs and the teardown empties it.
 */
#include "pane/EditorPane.hpp"
#include "pane/PlaceholderView.hpp"
#include "instruments/LogicAnalyzerView.hpp"

#include "common/TestSupport.hpp"
#include "support/QtMainExecutor.hpp"
#include "editor/CodeEditorView.hpp"
#include "editor/CodeTextView.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTextBlock>

namespace quarnel {
namespace {

using PaneContentKind = PaneContent::Kind;

struct EditorPaneTest : testing::Test {
  void SetUp() override {
    model = WorkspaceModel::create(folder.path(), QtMainExecutor::shared());
    editorView = new CodeEditorView;
    editor = editorView->textView();
    pane = std::make_unique<EditorPane>(*model, editorView);
    // Hands the model's current document to the text view, so that a file selected in a test is
    // also the one the editor holds.
    subscription = model->document.observe([this] { editor->show(model->document.get()); });
  }
  void TearDown() override {
    // A maker may refer to a test's local variables, which are gone by now, so the makers go
    // before the model closes.
    EditorPane::viewMakers().clear();
    model->close();
  }
  // Null also while the text editor is shown, since the pane then has no content view.
  const PlaceholderView* placeholder() const { return qobject_cast<PlaceholderView*>(pane->contentView()); }

  test::TempFolder folder;
  std::shared_ptr<WorkspaceModel> model;
  CodeEditorView* editorView = nullptr;
  CodeTextView* editor = nullptr;
  std::unique_ptr<EditorPane> pane;
  // Declared last and so destroyed first: the observer is gone before the pane and the model are.
  ObserverList::Subscription subscription;
};

TEST_F(EditorPaneTest, PlaceholdersTheEditorAndThePanels) {
  LogicAnalyzerView::registerMaker();
  ASSERT_TRUE(placeholder());
  EXPECT_EQ(placeholder()->title(), "No File Selected");
  EXPECT_EQ(placeholder()->description(), "Select a file in the navigator.");
  model->openError.set("The file isn't UTF-8 text.");
  EXPECT_EQ(placeholder()->title(), "Can't Open File");
  EXPECT_EQ(placeholder()->description(), "The file isn't UTF-8 text.") << "verbatim";

  model->select(folder.write("top.v", "module top;\nendmodule\n"));
  EXPECT_EQ(pane->currentWidget(), editorView);
  EXPECT_FALSE(pane->contentView());
  model->showsLogicAnalyzer.set(true);
  EXPECT_EQ(pane->currentWidget(), editorView) << "a text file wins over a panel";

  // The panel was asked for while the file was open; that request is kept and takes effect now.
  model->select(std::nullopt);
  EXPECT_TRUE(qobject_cast<LogicAnalyzerView*>(pane->contentView())) << "the panel, once no file is open";
  model->showsLogicAnalyzer.set(false);
  ASSERT_TRUE(placeholder());
  EXPECT_EQ(placeholder()->title(), "No File Selected");
}

TEST_F(EditorPaneTest, AViewerLivesWhileItsFileStaysTheSame) {
  int made = 0;
  EditorPane::viewMakers()[PaneContentKind::waveformViewer] = [&](WorkspaceModel&, const PaneContent& content, QWidget* parent) {
    ++made;
    return new QLabel(QString::fromStdString(std::get<std::filesystem::path>(content.identity).string()), parent);
  };
  model->waveform.set(std::make_shared<WaveformDocument>(folder.path() / "a.vcd", std::nullopt));
  auto* first = pane->contentView();
  ASSERT_TRUE(qobject_cast<QLabel*>(first));
  // A new document object with the same path: the path decides whether the view is kept, not the
  // object.
  model->waveform.set(std::make_shared<WaveformDocument>(folder.path() / "a.vcd", std::nullopt));
  EXPECT_EQ(pane->contentView(), first) << "the same file keeps its view and its state";
  model->waveform.set(std::make_shared<WaveformDocument>(folder.path() / "b.vcd", std::nullopt));
  EXPECT_NE(pane->contentView(), first);
  EXPECT_EQ(made, 2);
}

TEST_F(EditorPaneTest, RevealInEditorMovesToTheLine) {
  const auto file = folder.write("top.v", "module top;\n  wire a;\n  wire b;\nendmodule\n");
  model->revealInEditor(file, 3);
  ASSERT_EQ(pane->currentWidget(), editorView);
  EXPECT_EQ(editor->textCursor().blockNumber(), 2);
  model->revealInEditor(file, 1);
  EXPECT_EQ(editor->textCursor().blockNumber(), 0) << "the open file: only the line moves";
}

}  // namespace
}  // namespace quarnel
