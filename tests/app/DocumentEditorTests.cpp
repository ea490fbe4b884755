/*
 * Drives the code editor with key presses and checks the document behind it, which keeps its mixed
 * line ends although the editor shows one kind. Shown ties a document bridge to an editor: keys go
 * into the editor, and the exact text is read back from the bridge. Undo is pressed in the editor
 * too, while the bridge tells whether a step is left and what it is called. Other tests check that
 * colouring, fonts and scrolling leave the document alone, and that the gutter fits its contents.
 */
#include "window/DocumentEditor.hpp"

#include "editor/EditorDocumentBridge.hpp"

#include <QFont>
#include <QScrollBar>
#include <QTextBlock>
#include <QTest>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

// The bridge is declared before the editor, so it is built first and this reference to it outlives
// the editor.
struct Shown {
  std::shared_ptr<EditorDocumentBridge> document;
  DocumentEditor editor;

  explicit Shown(std::string_view text) : document(std::make_shared<EditorDocumentBridge>(text, Language::verilog)) {
    editor.resize(600, 400);
    editor.show(WorkspaceModel::OpenDocument{.bridge = document});
    // The editor's own show takes a document and hides the widget's, so the base class has to be
    // named to put the window up.
    editor.QWidget::show();
    editor.setFocus();
  }
  void caretAt(std::int64_t offset) {
    document->reveal(document->lineIndex().line(offset),
                     offset - document->lineIndex().lineStarts[std::size_t(document->lineIndex().line(offset))]);
  }
};

TEST(DocumentEditorTest, TypingIntoACrLfFileKeepsEveryOtherByte) {
  const std::string original = "module m;\r\nwire a;\rwire b;\nendmodule\r\n";
  Shown shown(original);
  shown.caretAt(9);  // end of the first line
  QTest::keyClick(&shown.editor, Qt::Key_Return);
  QTest::keyClicks(&shown.editor, "reg r;");
  // The new line end is CR LF like that of the line it splits; the lone CR and lone LF further
  // down stay as they were.
  EXPECT_EQ(shown.document->text(), "module m;\r\nreg r;\r\nwire a;\rwire b;\nendmodule\r\n");
  QTest::keyClick(&shown.editor, Qt::Key_Z, Qt::ControlModifier);
  // Two undos take back seven key presses, so letters typed in a run are undone together.
  QTest::keyClick(&shown.editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(shown.document->text(), original);
  EXPECT_EQ(shown.editor.toPlainText().toStdString(), "module m;\nwire a;\nwire b;\nendmodule\n");
  // Deleting across a CR LF pair removes both units.
  shown.caretAt(11);
  QTest::keyClick(&shown.editor, Qt::Key_Backspace);
  EXPECT_EQ(shown.document->text(), "module m;wire a;\rwire b;\nendmodule\r\n");
}

TEST(DocumentEditorTest, ColouringRefontingAndScrollingAreNoEdits) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "always @(posedge clk) q <= 8'hFF; // " + std::to_string(i) + "\r\n";
  Shown shown(text);
  // Colouring is looked at after pending events have run, since showing the editor may leave work
  // to the event loop.
  QCoreApplication::processEvents();
  EXPECT_GT(shown.editor.colouredLineCount(), 100);
  EXPECT_LT(shown.editor.colouredLineCount(), 400);  // the visible lines and a margin, not the file
  shown.editor.setFont(QFont("DejaVu Sans Mono", 20));
  shown.editor.verticalScrollBar()->setValue(1000);
  QCoreApplication::processEvents();
  // Qt reports formatting through a document's change signals as well, so it must not be taken for
  // typing. Equal text would not reveal that, hence the checks on the dirty state, the change
  // count and the undo stack.
  EXPECT_FALSE(shown.document->isDirty());
  EXPECT_EQ(shown.document->changeCount(), 0);
  EXPECT_FALSE(shown.document->canUndo());
  EXPECT_EQ(shown.document->text(), text);
}

TEST(DocumentEditorTest, TheTextStartsAfterTheGutterWhateverTheFont) {
  Shown shown("module top;\nendmodule\n");
  // Larger first, then smaller, so the margin has to shrink as well as grow.
  for (int size : {20, 9}) {
    shown.editor.setFont(QFont("DejaVu Sans Mono", size));
    EXPECT_EQ(shown.editor.viewport()->x() - shown.editor.contentsRect().left(), shown.editor.gutterWidth()) << size;
  }
}

TEST(DocumentEditorTest, AChangeFromDiskShowsAndUndoesAsOneStep) {
  Shown shown("a\nb\nc\n");
  shown.caretAt(6);
  QTest::keyClicks(&shown.editor, "x");
  // The text from disk already holds the typed "x" and differs in one letter, so the first undo
  // brings back "b" and leaves the "x" for the second.
  ASSERT_TRUE(shown.document->applyDiskChange("a\nB\nc\nx"));
  EXPECT_EQ(shown.editor.toPlainText().toStdString(), "a\nB\nc\nx");
  QTest::keyClick(&shown.editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(shown.document->text(), "a\nb\nc\nx");
  QTest::keyClick(&shown.editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(shown.document->text(), "a\nb\nc\n");
  EXPECT_EQ(shown.editor.toPlainText().toStdString(), "a\nb\nc\n");
}

TEST(DocumentEditorTest, ReturnIndentsAndAClosingWordMovesUnderItsOpener) {
  const std::string original = "module m;\r\n  always @* begin\r\nendmodule\r\n";
  Shown shown(original);
  shown.caretAt(28);  // after "begin"
  QTest::keyClick(&shown.editor, Qt::Key_Return);
  QTest::keyClicks(&shown.editor, "x = 1;");
  QTest::keyClick(&shown.editor, Qt::Key_Return);
  // "end" followed by "_" is the start of a longer name, so the line keeps its four spaces.
  QTest::keyClicks(&shown.editor, "end_x");
  EXPECT_EQ(shown.document->text(), "module m;\r\n  always @* begin\r\n    x = 1;\r\n    end_x\r\nendmodule\r\n");
  for (int i = 0; i < 5; ++i) QTest::keyClick(&shown.editor, Qt::Key_Backspace);
  // The space completes the word, and the line moves from four spaces to the two of the line with
  // "begin".
  QTest::keyClicks(&shown.editor, "end ");
  EXPECT_EQ(shown.document->text(), "module m;\r\n  always @* begin\r\n    x = 1;\r\n  end \r\nendmodule\r\n");
  // One undo per command: the dedent, then the typing, ...
  QTest::keyClick(&shown.editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(shown.document->text(), "module m;\r\n  always @* begin\r\n    x = 1;\r\n    end \r\nendmodule\r\n");
  while (shown.document->canUndo()) QTest::keyClick(&shown.editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(shown.document->text(), original);
}

TEST(DocumentEditorTest, ToggleCommentAddsToMixedLinesAndRemovesFromCommentedOnes) {
  Shown shown("  a;\n  // b;\n");
  QTextCursor all(shown.editor.document());
  all.select(QTextCursor::Document);
  shown.editor.setTextCursor(all);
  QTest::keyClick(&shown.editor, Qt::Key_Slash, Qt::ControlModifier);
  // One line without a marker is enough to make the command add, so the commented line gets a
  // second marker. That lets the next toggle, which finds markers on both lines, restore the text
  // exactly.
  EXPECT_EQ(shown.document->text(), "  // a;\n  // // b;\n");
  EXPECT_EQ(shown.document->undoTitle(), "Undo Toggle Comment");
  shown.editor.setTextCursor(all);
  QTest::keyClick(&shown.editor, Qt::Key_Slash, Qt::ControlModifier);
  EXPECT_EQ(shown.document->text(), "  a;\n  // b;\n");
}

TEST(DocumentEditorTest, TheGutterFitsTheLineNumbersAndTellsTheFindingsOfALine) {
  Shown shown("a\nb\nc\n");
  const int three = shown.editor.gutterWidth();
  std::string many;
  for (int i = 0; i < 12000; ++i) many += "x\n";
  Shown large(many);
  EXPECT_GT(large.editor.gutterWidth(), three);  // five digits against the least of three
  shown.document->setDiagnostics({{1, {}, EditorDiagnostic::Severity::warning, "latch inferred", EditorDiagnostic::Source::tools},
                                  {1, {}, EditorDiagnostic::Severity::error, "width mismatch", EditorDiagnostic::Source::lint}});
  shown.document->onDiagnosticsChange();
  const int y = shown.editor.cursorRect(QTextCursor(shown.editor.document()->findBlockByNumber(1))).center().y();
  // The error comes first although the warning was set first. Lines of findings count from 0, so 1
  // is the block measured above.
  EXPECT_EQ(shown.editor.gutterToolTipAt(y).toStdString(), "width mismatch\nlatch inferred");
  EXPECT_EQ(shown.editor.gutterToolTipAt(shown.editor.cursorRect(QTextCursor(shown.editor.document())).center().y()), "");
}

}  // namespace
}  // namespace quarnel
