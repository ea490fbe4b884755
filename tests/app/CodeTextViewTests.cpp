/*
 * Drives the code editor widget with real key presses, pastes, reveals and changes from disk, then
 * compares the bytes of the document behind it with what the widget shows. The document keeps the
 * file's own line endings while the view holds one break per line, so offsets have to be converted
 * between the two. Most tests build a document and a visible editor through a small fixture, act,
 * and read back text, undo state, tints or tool tips. Colouring and layout may lag behind an
 * action, so several tests run the event loop before they look. The last tests cover long files,
 * which are loaded in the background.
 */
#include "editor/CodeTextView.hpp"

#include "editor/BlockMatchHighlighter.hpp"
#include "editor/ChangeFlasher.hpp"
#include "editor/EditorColours.hpp"
#include "editor/CodeEditorView.hpp"
#include "editor/EditorDocumentBridge.hpp"
#include "editor/EditorStatusBar.hpp"
#include "shell/AppearanceSettings.hpp"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFont>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTest>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

// The editor is declared after the document and so is destroyed first, while the document it shows
// is still alive.
struct Shown {
  std::shared_ptr<EditorDocumentBridge> document;
  CodeTextView editor;

  explicit Shown(std::string_view text, Language language = Language::verilog)
      : document(std::make_shared<EditorDocumentBridge>(text, language)) {
    editor.resize(600, 400);
    editor.show(WorkspaceModel::OpenDocument{.bridge = document});
    // Qualified because the editor's own show, which takes a document, hides QWidget's.
    editor.QWidget::show();
    editor.setFocus();
  }
  // Takes offsets into the document's text, where CR LF counts as two units but is one break in
  // the view: in "a;\r\nb;" offset 4 is view position 3. The anchor stays at from and the caret
  // ends at to.
  void select(std::int64_t from, std::int64_t to) {
    QTextCursor c = editor.textCursor();
    c.setPosition(editor.viewPosition(from));
    c.setPosition(editor.viewPosition(to), QTextCursor::KeepAnchor);
    editor.setTextCursor(c);
  }
  // The background tints in the view as "text:#colour" pieces.
  QStringList tints() {
    // Lets queued updates run first, so that the tints read belong to the latest caret and text.
    QCoreApplication::processEvents();
    QStringList found;
    for (const auto& s : editor.extraSelections()) {
      QTextCursor c = s.cursor;
      // A full-width tint may carry just a caret without selected text, so its line is selected
      // here to have something to report.
      if (s.format.property(QTextFormat::FullWidthSelection).toBool()) c.select(QTextCursor::LineUnderCursor);
      found << c.selectedText() + ":" + s.format.background().color().name();
    }
    return found;
  }
  void caretAt(std::int64_t offset) {
    document->reveal(document->lineIndex().line(offset),
                     offset - document->lineIndex().lineStarts[std::size_t(document->lineIndex().line(offset))]);
  }
};

// The file mixes all three line endings, so any rewrite of the whole text from the view, which
// knows a single kind of break, would show up as a changed byte elsewhere.
TEST(CodeTextViewTest, TypingIntoACrLfFileKeepsEveryOtherByte) {
  const std::string original = "module m;\r\nwire a;\rwire b;\nendmodule\r\n";
  Shown shown(original);
  shown.caretAt(9);  // end of the first line
  QTest::keyClick(&shown.editor, Qt::Key_Return);
  QTest::keyClicks(&shown.editor, "reg r;");
  // "module" opens a level: the new line is indented by the fallback four spaces.
  EXPECT_EQ(shown.document->text(), "module m;\r\n    reg r;\r\nwire a;\rwire b;\nendmodule\r\n");
  // Two steps to take back: the typed "reg r;" and before it the Return together with its
  // indentation.
  QTest::keyClick(&shown.editor, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(&shown.editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(shown.document->text(), original);
  // The CR LF, the lone CR and the LF each appear as one break in the view.
  EXPECT_EQ(shown.editor.toPlainText().toStdString(), "module m;\nwire a;\nwire b;\nendmodule\n");
  // Deleting across a CR LF pair removes both units.
  shown.caretAt(11);
  QTest::keyClick(&shown.editor, Qt::Key_Backspace);
  EXPECT_EQ(shown.document->text(), "module m;wire a;\rwire b;\nendmodule\r\n");
}

// A paste neither joins the typing before it nor the typing after it, and
// its line breaks take the file's ending whatever the clipboard holds.
TEST(CodeTextViewTest, APasteIsAnUndoStepOfItsOwnWithTheFilesLineEndings) {
  const std::string original = "a;\r\nb;\r\n";
  Shown shown(original);
  shown.caretAt(2);
  QTest::keyClicks(&shown.editor, " x");
  QApplication::clipboard()->setText(" y");
  shown.editor.paste();
  QTest::keyClicks(&shown.editor, " z");
  EXPECT_EQ(shown.document->text(), "a; x y z\r\nb;\r\n");
  // Three undos for three steps: " z", the pasted " y", then " x". Had the paste merged with its
  // neighbours, fewer undos would reach the original and the texts in between would not appear.
  QTest::keyClick(&shown.editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(shown.document->text(), "a; x y\r\nb;\r\n");
  QTest::keyClick(&shown.editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(shown.document->text(), "a; x\r\nb;\r\n");
  QTest::keyClick(&shown.editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(shown.document->text(), original);

  // Each clipboard text gets a fresh document with an empty history, so a single undo must lead
  // back to the original. The three differ in their line break alone and must all arrive as CR LF.
  for (const char* clipboard : {"p\r\nq", "p\nq", "p\rq"}) {
    Shown again(original);
    again.caretAt(4);  // the start of the second line
    QApplication::clipboard()->setText(clipboard);
    again.editor.paste();
    EXPECT_EQ(again.document->text(), "a;\r\np\r\nqb;\r\n") << clipboard;
    QTest::keyClick(&again.editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(again.document->text(), original) << clipboard;
  }
}

// A pasted instantiation lines up with the line it lands on, every line of
// it, in the file's own indentation.
TEST(CodeTextViewTest, APastedBlockIsIndentedAsTheLineItLandsOn) {
  // "module top;" and its break take 12 units and the four blanks another 4, hence offset 16
  // below.
  Shown shown("module top;\n    \nendmodule\n");
  shown.caretAt(16);  // the end of the indented blank line
  QApplication::clipboard()->setText("counter u (\n  .clk(clk),\n  .q(q)\n);");
  shown.editor.paste();
  // The first pasted line uses the four blanks already there. The later ones get those four in
  // front of their own indentation: ".clk" had 2 and ends up at 6, the closing bracket had 0 and
  // ends up at 4.
  EXPECT_EQ(shown.document->text(), "module top;\n    counter u (\n      .clk(clk),\n      .q(q)\n    );\nendmodule\n");
}

// Colours and fonts alter the layout of the text document that also reports edits, so none of it
// may reach the file's text, its change count or its undo history.
TEST(CodeTextViewTest, ColouringRefontingAndScrollingAreNoEdits) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "always @(posedge clk) q <= 8'hFF; // " + std::to_string(i) + "\r\n";
  Shown shown(text);
  QCoreApplication::processEvents();
  EXPECT_GT(shown.editor.colouredLineCount(), 100);
  EXPECT_LT(shown.editor.colouredLineCount(), 400);  // the visible lines and a margin, not the file
  // The new font and the scroll bring other lines into view, which gives the colouring more work
  // before the checks.
  shown.editor.setFont(QFont("DejaVu Sans Mono", 20));
  shown.editor.verticalScrollBar()->setValue(1000);
  QCoreApplication::processEvents();
  EXPECT_FALSE(shown.document->isDirty());
  EXPECT_EQ(shown.document->changeCount(), 0);
  EXPECT_FALSE(shown.document->canUndo());
  EXPECT_EQ(shown.document->text(), text);
}

// A change of appearance colours the tokens again in its own colours: the
// dark appearance's pale ones don't read on a light editor.
TEST(CodeTextViewTest, TokenColoursFollowAChangeOfAppearance) {
  Shown shown("localparam N = 8'hFF;\n");
  // Reads the colour from the layout's formats of the first line. "localparam" covers columns 0 to
  // 9, so a start beyond 10 skips the keyword. An empty string means that no such range was
  // coloured, which is why the dark result is checked for being empty before the two are compared.
  const auto numberColour = [&] {
    QCoreApplication::processEvents();
    for (const auto& range : shown.editor.document()->firstBlock().layout()->formats())
      if (range.start > 10) return range.format.foreground().color().name();
    return QString();
  };
  shown.editor.setPalette(AppearanceSettings::palette(AppearanceSettings::Mode::dark));
  const QString dark = numberColour();
  shown.editor.setPalette(AppearanceSettings::palette(AppearanceSettings::Mode::light));
  const QString light = numberColour();
  EXPECT_FALSE(dark.isEmpty());
  EXPECT_NE(dark, light) << dark.toStdString();
}

// Colours set on screen must not wait for the next keystroke: the view
// would then take every line coloured since the last edit as changed by it.
TEST(CodeTextViewTest, AKeystrokeChangesOnlyItsCharacterAfterColouringElsewhere) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "assign w" + std::to_string(i) + " = 8'hFF; // note\n";
  Shown shown(text);
  QCoreApplication::processEvents();
  shown.caretAt(shown.document->lineIndex().lineStarts[2500] + 2);
  QCoreApplication::processEvents();
  ASSERT_GT(shown.editor.colouredLineCount(), 300);  // the top and the lines around 2500
  std::vector<std::pair<int, int>> changes;
  // Connected after the colouring, so the list holds what the key press causes and nothing
  // earlier. The position is ignored; each pair is the number of characters removed and added.
  QObject::connect(shown.editor.document(), &QTextDocument::contentsChange,
                   [&](int, int removed, int added) { changes.emplace_back(removed, added); });
  QTest::keyClick(&shown.editor, Qt::Key_X);
  // Exactly one report of nothing removed and one character added. Colouring still pending in the
  // text document would widen the range or add a report.
  EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{0, 1}}));
  EXPECT_EQ(shown.document->text().find("asxsign w2500 ="), shown.document->lineIndex().lineStarts[2500]);
  EXPECT_EQ(shown.document->changeCount(), 1);
}

// The view waits up to a second for a size before it centres the place a
// document opens at; a reveal asked for meanwhile is not undone by that.
TEST(CodeTextViewTest, ARevealWhileTheViewWaitsForASizeIsTheOneKept) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "x;\n";
  Shown shown(text);
  shown.document->reveal(30, 1);
  // Gives the deferred centring time to run; checking at once would pass even if it later undid
  // the reveal.
  QTest::qWait(100);
  EXPECT_EQ(shown.document->cursor(), (CursorPosition{30, 1}));
}

TEST(CodeTextViewTest, TheTextStartsAfterTheGutterWhateverTheFont) {
  Shown shown("module top;\nendmodule\n");
  // First larger, then smaller, so the margin has to shrink again as well as grow.
  for (int size : {20, 9}) {
    shown.editor.setFont(QFont("DejaVu Sans Mono", size));
    // The distance from the widget's inner left edge to the viewport is the room kept free for the
    // gutter. If it were smaller than the gutter's width, numbers would cover text.
    EXPECT_EQ(shown.editor.viewport()->x() - shown.editor.contentsRect().left(), shown.editor.gutterWidth()) << size;
  }
}

TEST(CodeTextViewTest, AChangeFromDiskShowsAndUndoesAsOneStep) {
  Shown shown("a\nb\nc\n");
  shown.caretAt(6);
  QTest::keyClicks(&shown.editor, "x");
  // The new text already contains the typed x, so the difference is the second line alone. The
  // first undo therefore turns B back into b and leaves x; the second takes x away.
  ASSERT_TRUE(shown.document->applyDiskChange("a\nB\nc\nx"));
  EXPECT_EQ(shown.editor.toPlainText().toStdString(), "a\nB\nc\nx");
  QTest::keyClick(&shown.editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(shown.document->text(), "a\nb\nc\nx");
  QTest::keyClick(&shown.editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(shown.document->text(), "a\nb\nc\n");
  EXPECT_EQ(shown.editor.toPlainText().toStdString(), "a\nb\nc\n");
}

// The file indents by two, so Return after "begin" goes from 2 to 4 blanks instead of using the
// fallback of four more.
TEST(CodeTextViewTest, ReturnIndentsAndAClosingWordMovesUnderItsOpener) {
  const std::string original = "module m;\r\n  always @* begin\r\nendmodule\r\n";
  Shown shown(original);
  // Line one takes 11 units with its CR LF and "  always @* begin" takes 17, which gives 28.
  shown.caretAt(28);  // after "begin"
  QTest::keyClick(&shown.editor, Qt::Key_Return);
  QTest::keyClicks(&shown.editor, "x = 1;");
  QTest::keyClick(&shown.editor, Qt::Key_Return);
  // "end" is here the start of a longer word, so the line must stay where it is.
  QTest::keyClicks(&shown.editor, "end_x");
  EXPECT_EQ(shown.document->text(), "module m;\r\n  always @* begin\r\n    x = 1;\r\n    end_x\r\nendmodule\r\n");
  // Removes the five characters of "end_x" and leaves the four blanks of indentation.
  for (int i = 0; i < 5; ++i) QTest::keyClick(&shown.editor, Qt::Key_Backspace);
  // The blank completes the word, and the line then moves from 4 to 2 blanks, under "always". The
  // dedent follows the typing as a step of its own, so the first undo restores the four blanks and
  // keeps "end ".
  QTest::keyClicks(&shown.editor, "end ");
  EXPECT_EQ(shown.document->text(), "module m;\r\n  always @* begin\r\n    x = 1;\r\n  end \r\nendmodule\r\n");
  // One undo per command: the dedent, then the typing, ...
  QTest::keyClick(&shown.editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(shown.document->text(), "module m;\r\n  always @* begin\r\n    x = 1;\r\n    end \r\nendmodule\r\n");
  while (shown.document->canUndo()) QTest::keyClick(&shown.editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(shown.document->text(), original);
}

// One line without a marker is enough for the command to add one to both, so "// b;" becomes "//
// // b;". The second toggle then finds both lines commented and takes off a single marker, which
// restores the text exactly.
TEST(CodeTextViewTest, ToggleCommentAddsToMixedLinesAndRemovesFromCommentedOnes) {
  Shown shown("  a;\n  // b;\n");
  QTextCursor all(shown.editor.document());
  all.select(QTextCursor::Document);
  shown.editor.setTextCursor(all);
  QTest::keyClick(&shown.editor, Qt::Key_Slash, Qt::ControlModifier);
  // The marker goes after the indentation, and the empty last line inside the selection gets none.
  EXPECT_EQ(shown.document->text(), "  // a;\n  // // b;\n");
  EXPECT_EQ(shown.document->undoTitle(), "Undo Toggle Comment");
  // The selection is made anew because the first toggle has changed the text under it.
  all.select(QTextCursor::Document);
  shown.editor.setTextCursor(all);
  QTest::keyClick(&shown.editor, Qt::Key_Slash, Qt::ControlModifier);
  EXPECT_EQ(shown.document->text(), "  a;\n  // b;\n");
}

TEST(CodeTextViewTest, TheGutterFitsTheLineNumbersAndTellsTheFindingsOfALine) {
  Shown shown("a\nb\nc\n");
  const int three = shown.editor.gutterWidth();
  std::string many;
  for (int i = 0; i < 12000; ++i) many += "x\n";
  Shown large(many);
  // The small file reserves three digits although it needs one, so a file of 999 lines would not
  // be wide enough for this comparison; 12000 lines need five.
  EXPECT_GT(large.editor.gutterWidth(), three);  // five digits against the least of three
  shown.editor.setFont(QFont("DejaVu Sans Mono", 9));
  EXPECT_EQ(shown.editor.numberFont().pointSizeF(), 8);  // never below 8 points
  shown.document->setDiagnostics({{1, {}, EditorDiagnostic::Severity::warning, "latch inferred", EditorDiagnostic::Source::tools},
                                  {1, {}, EditorDiagnostic::Severity::error, "width mismatch", EditorDiagnostic::Source::lint}});
  shown.document->onDiagnosticsChange();
  const int y = shown.editor.cursorRect(QTextCursor(shown.editor.document()->findBlockByNumber(1))).center().y();
  EXPECT_EQ(shown.editor.gutterToolTipAt(y).toStdString(), "While typing: width mismatch\nlatch inferred");
  EXPECT_EQ(shown.editor.gutterToolTipAt(shown.editor.cursorRect(QTextCursor(shown.editor.document())).center().y()), "");
}

TEST(CodeTextViewTest, TheBlockAtTheCaretIsTintedWithItsPartner) {
  Shown shown("always begin\n  x = (a);\nend\nbegin\n");
  // The argument is false for the light appearance's colours.
  const QString match = EditorColours::blockMatch(false).name(), lone = EditorColours::blockUnmatched(false).name();
  shown.caretAt(12);  // after the first "begin"
  // The word at the caret comes first and its partner second, whichever stands earlier in the
  // text; the bracket case below gives ")" before "(".
  EXPECT_EQ(shown.tints(), QStringList({"begin:" + match, "end:" + match}));
  shown.caretAt(33);  // after the lone "begin"
  EXPECT_EQ(shown.tints(), QStringList({"begin:" + lone}));
  // Inside "always", which is no half of a pair.
  shown.caretAt(4);
  EXPECT_EQ(shown.tints(), QStringList());
  // Selects the first "begin" with the caret at 12, where a plain caret gave two tints above.
  shown.select(7, 12);  // a selection shows none
  EXPECT_EQ(shown.tints(), QStringList());
  shown.caretAt(22);  // after ")"
  EXPECT_EQ(shown.tints(), QStringList({"):" + match, "(:" + match}));
  EXPECT_FALSE(shown.document->isDirty());
}

TEST(CodeTextViewTest, AChangeFromDiskFlashesItsLinesForAMomentAndANewerFlashTakesOverTheOlderLines) {
  Shown shown("a\nb\nc\nd\n");
  const QString flash = EditorColours::changeFlash(false).name();
  ASSERT_TRUE(shown.document->applyDiskChange("a\nb\nnew 1\nnew 2\nc\nd\n"));
  EXPECT_EQ(shown.tints(), QStringList({"new 1:" + flash, "new 2:" + flash}));
  // Longer than the flash's default duration.
  QTest::qWait(1300);
  EXPECT_EQ(shown.tints(), QStringList());

  // A known, short duration makes the overlap below countable. The first flash starts at 0 ms and
  // would end at 400; the second starts at about 200 and ends at about 600.
  shown.editor.changeFlasher().duration = std::chrono::milliseconds(400);
  ASSERT_TRUE(shown.document->applyDiskChange("A\nb\nnew 1\nnew 2\nc\nd\n"));
  QTest::qWait(200);
  // The removed "d" leaves no line to tint, so the line before it, "c", is flashed in its place.
  ASSERT_TRUE(shown.document->applyDiskChange("A\nb\nnew 1\nnew 2\nc\n"));  // a deletion at the end
  // Now at about 500 ms, past the end of the first flash but within the second. "A" must still be
  // tinted since the newer flash took it over.
  QTest::qWait(300);  // the first flash's time is up: its line stays with the second
  EXPECT_EQ(shown.tints(), QStringList({"A:" + flash, "c:" + flash}));
  // At about 750 ms the second flash has ended too, and both lines lose their tint together.
  QTest::qWait(250);
  EXPECT_EQ(shown.tints(), QStringList());
  EXPECT_EQ(shown.document->text(), "A\nb\nnew 1\nnew 2\nc\n");
  EXPECT_EQ(shown.editor.toPlainText().toStdString(), "A\nb\nnew 1\nnew 2\nc\n");
}

TEST(CodeTextViewTest, TabAndTheShiftCommandsAreOneUndoStepEachAndKeepLineEndings) {
  struct Case {
    const char* name;
    std::string text;
    // Offsets in the file's text, so a CR LF counts as two. Equal values mean a caret without a
    // selection.
    std::int64_t from, to;
    std::function<void(CodeTextView&)> command;
    std::string after;
    // Start and length, not start and end.
    std::pair<std::int64_t, std::int64_t> selection;
  };
  // Makes a command that sends one key press to the view it is given, so the table can list keys
  // as values.
  const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    return [k, m](CodeTextView& v) { QTest::keyClick(&v, k, m); };
  };
  // Tab fills up to the next multiple of four, from column 2 to 4 or from 4 to 8. Over several
  // lines a shift leaves whole lines selected up to the last line's ending: offsets 0 to 5 of
  // "a;\r\nb;\r\n" become 14 units, 8 for the first line with its CR LF and 6 for "    b;". A
  // blank line stays blank.
  for (const Case& c : std::vector<Case>{
           {"tab to the next stop", "ab;\n", 2, 2, key(Qt::Key_Tab), "ab  ;\n", {4, 0}},
           {"tab at a stop", "    x;\n", 4, 4, key(Qt::Key_Tab), "        x;\n", {8, 0}},
           {"tab over a selection shifts", "a;\r\nb;\r\n", 0, 5, key(Qt::Key_Tab), "    a;\r\n    b;\r\n", {0, 14}},
           {"shift right keeps the caret on its character (the file indents by 2)", "  a;\rb;\r", 3, 3,
            key(Qt::Key_BracketRight, Qt::ControlModifier), "    a;\rb;\r", {5, 0}},
           {"backtab", "  a;\n", 0, 0, key(Qt::Key_Backtab, Qt::ShiftModifier), "a;\n", {0, 0}},
           {"shift left of three lines", "    a;\n\n    b;\n", 0, 13, key(Qt::Key_BracketLeft, Qt::ControlModifier),
            "a;\n\nb;\n", {0, 6}},
       }) {
    Shown shown(c.text);
    shown.select(c.from, c.to);
    c.command(shown.editor);
    EXPECT_EQ(shown.document->text(), c.after) << c.name;
    // CR LF is replaced before the lone CR; the other way round each CR LF would turn into two
    // breaks.
    EXPECT_EQ(shown.editor.toPlainText().toStdString(), QString::fromStdString(c.after).replace("\r\n", "\n").replace('\r', '\n').toStdString()) << c.name;
    EXPECT_EQ(shown.document->selection(), (LineDiff::Range{c.selection.first, c.selection.second})) << c.name;
    QTest::keyClick(&shown.editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shown.document->text(), c.text) << c.name;
    // An empty history after one undo shows that the command was recorded as a single step.
    EXPECT_FALSE(shown.document->canUndo()) << c.name;
  }
  // A shift that changes nothing records nothing.
  Shown flush("a;\n");
  QTest::keyClick(&flush.editor, Qt::Key_BracketLeft, Qt::ControlModifier);
  EXPECT_FALSE(flush.document->canUndo());
}

// VHDL and PCF bring their own markers. Plain text has none, so the command leaves the line as it
// is.
TEST(CodeTextViewTest, ToggleCommentFollowsTheLanguage) {
  struct Case {
    Language language;
    std::string text, after;
  };
  for (const Case& c : {Case{Language::vhdl, "x <= 1;\r\n", "-- x <= 1;\r\n"}, Case{Language::pcf, "set_io a 1\n", "# set_io a 1\n"},
                        Case{Language::plainText, "notes\n", "notes\n"}}) {
    Shown shown(c.text, c.language);
    QTest::keyClick(&shown.editor, Qt::Key_Slash, Qt::ControlModifier);
    EXPECT_EQ(shown.document->text(), c.after);
  }
}

TEST(CodeTextViewTest, TheStatusBarFollowsTheCaretTheSelectionAndTheLines) {
  // No line break at the end, so the text has two lines.
  auto document = std::make_shared<EditorDocumentBridge>("module m;\nendmodule", Language::verilog);
  CodeEditorView view;
  view.resize(600, 400);
  view.textView()->show(WorkspaceModel::OpenDocument{.bridge = document});
  view.show();
  auto& bar = *view.statusBar();
  EXPECT_EQ(bar.positionText(), "Line 1, Column 1");
  EXPECT_EQ(bar.selectionText(), "");
  EXPECT_EQ(bar.linesText(), "2 lines");
  QTest::keyClick(view.textView(), Qt::Key_Down);
  QTest::keyClick(view.textView(), Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(view.textView(), Qt::Key_Right, Qt::ShiftModifier);
  // The caret has moved two characters on, to column 3, but the position given is the start of the
  // selection.
  EXPECT_EQ(bar.positionText(), "Line 2, Column 1");
  EXPECT_EQ(bar.selectionText(), "2 selected");
  document->reveal(0, 3);
  EXPECT_EQ(bar.positionText(), "Line 1, Column 4");
  EXPECT_EQ(bar.selectionText(), "");
  auto single = std::make_shared<EditorDocumentBridge>("x", Language::verilog);
  // The bar has to follow the newly shown document, and one line takes the singular.
  view.textView()->show(WorkspaceModel::OpenDocument{.bridge = single});
  EXPECT_EQ(bar.linesText(), "1 line");
}

TEST(CodeTextViewTest, ARevealBeforeTheViewHasASizeWaitsForIt) {
  auto document = std::make_shared<EditorDocumentBridge>(std::string(400, '\n') + "target\n", Language::verilog);
  document->reveal(400);  // no view yet: kept as pending
  CodeTextView editor;
  editor.show(WorkspaceModel::OpenDocument{.bridge = document});
  EXPECT_EQ(document->selection(), (LineDiff::Range{400, 6}));
  editor.resize(600, 300);
  editor.QWidget::show();
  // The scroll waits for the first layout, which a slow (sanitized) run takes longer to reach.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    // The caret's line lies wholly inside the viewport and not at its very top, so the view has
    // scrolled to it.
    return editor.cursorRect().top() > 0 && editor.cursorRect().bottom() < editor.viewport()->height();
  }, 5000));
  EXPECT_EQ(editor.textCursor().selectedText(), "target");
}

TEST(CodeTextViewTest, TheContextMenuKeepsTheDocumentsItemsAndCutCopyPaste) {
  Shown shown("wire counter;\n");
  std::optional<std::string> asked;
  // The actions are created with the parent handed in, which owns them, so the test frees none
  // itself.
  shown.editor.extraMenuItems = [&](std::int64_t, std::optional<std::string> identifier, QObject* parent) {
    asked = identifier;
    return QList<QAction*>{new QAction("Probe Signal", parent)};
  };
  // The cursor's rectangle is at column 0; 60 pixels to the right lands in "counter" with the
  // editor's font. A much wider or narrower font would hit another word.
  const QPoint onCounter = shown.editor.cursorRect(QTextCursor(shown.editor.document()->findBlockByNumber(0))).center() + QPoint(60, 0);
  // The caller owns the menu that is returned.
  std::unique_ptr<QMenu> menu(shown.editor.makeContextMenu(onCounter));
  QStringList titles;
  // A separator with a text is a section title and keeps it, while a bare one becomes "-".
  // Mnemonic marks and the shortcut after a tab are cut off.
  for (QAction* a : menu->actions()) titles << (a->isSeparator() && a->text().isEmpty() ? "-" : a->text().remove('&').section('\t', 0, 0));
  EXPECT_EQ(titles, QStringList({"Quarnel", "Probe Signal", "-", "Cut", "Copy", "Paste"}));
  EXPECT_EQ(asked, "counter");
  shown.editor.extraMenuItems = nullptr;
  menu.reset(shown.editor.makeContextMenu(onCounter));
  // Without the callback the title and the dividing separator go as well, which leaves Cut, Copy
  // and Paste.
  EXPECT_EQ(menu->actions().size(), 3);
}

// A long file (here anything from 100 lines) is laid into the view on a
// worker thread; the view shows the lines around the caret meanwhile.
struct Loading {
  std::shared_ptr<EditorDocumentBridge> document;
  CodeTextView editor;

  explicit Loading(std::string_view text, std::int64_t line)
      : document(std::make_shared<EditorDocumentBridge>(text, Language::verilog)) {
    document->reveal(line, 2);  // pending until the view opens it
    // Lowers the limit so that 3000 lines already count as a long file.
    editor.setBackgroundLoadLines(100);
    editor.resize(600, 400);
    editor.QWidget::show();  // sized first, so the place is centred at once
    editor.show(WorkspaceModel::OpenDocument{.bridge = document});
    editor.setFocus();
  }
  // Runs the event loop until the lines are in, or gives up after 20 seconds and returns false, so
  // that a stuck load fails the test instead of hanging it.
  bool waitUntilLoaded() {
    QElapsedTimer waited;
    waited.start();
    while (editor.isLoading() && waited.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return !editor.isLoading();
  }
};

std::string mixedEndingLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "assign w" + std::to_string(i) + " = 8'hFF;" + (i % 3 ? "\r\n" : i % 2 ? "\r" : "\n");
  return text;
}

TEST(CodeTextViewTest, ALongFileOpensAtItsPlaceAtOnceAndEditsExactlyOnceAllLinesAreIn) {
  const std::string text = mixedEndingLines(3000);
  Loading open(text, 2000);
  auto& editor = open.editor;
  // Checked before any event is processed, while the load cannot have been completed through the
  // event loop.
  ASSERT_TRUE(editor.isLoading());
  EXPECT_TRUE(editor.isReadOnly());
  EXPECT_LT(editor.blockCount(), 1000);
  EXPECT_EQ(editor.textCursor().block().text(), "assign w2000 = 8'hFF;");
  EXPECT_GT(editor.colouredLineCount(), 0);
  const QRect caret = editor.cursorRect();
  EXPECT_TRUE(caret.top() > 0 && caret.bottom() < editor.viewport()->height());
  QTest::keyClick(&editor, Qt::Key_X);  // no edit while loading
  // Compared inside EXPECT_TRUE, so a failure does not print two texts of 3000 lines.
  EXPECT_TRUE(open.document->text() == text);

  ASSERT_TRUE(open.waitUntilLoaded());
  EXPECT_FALSE(editor.isReadOnly());
  // 3000 lines and the empty block after the last line ending.
  EXPECT_EQ(editor.blockCount(), 3001);
  EXPECT_EQ(editor.textCursor().block().text(), "assign w2000 = 8'hFF;");
  EXPECT_EQ(editor.cursorRect(), caret);  // nothing moved on screen
  EXPECT_EQ(editor.document()->findBlockByNumber(2999).text(), "assign w2999 = 8'hFF;");
  QTest::keyClick(&editor, Qt::Key_X);
  // The fixture revealed column 2, so the x goes between "as" and "sign". The edit lies after the
  // line's start, which therefore still holds in the index.
  const auto at = open.document->lineIndex().lineStarts[2000] + 2;
  EXPECT_TRUE(open.document->text() == text.substr(0, std::size_t(at)) + "x" + text.substr(std::size_t(at)));
  QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(open.document->text() == text);
}

TEST(CodeTextViewTest, RevealsAndChangesWhileALongFileLoadsAreKept) {
  const std::string text = mixedEndingLines(3000);
  Loading open(text, 2000);
  ASSERT_TRUE(open.editor.isLoading());
  open.document->reveal(10, 1);  // far outside the lines shown
  EXPECT_EQ(open.editor.textCursor().block().text(), "assign w10 = 8'hFF;");
  const std::string changed = "// new first line\n" + text;
  ASSERT_TRUE(open.document->applyDiskChange(changed));
  ASSERT_FALSE(open.editor.extraSelections().isEmpty());  // the flash, in the lines shown
  ASSERT_TRUE(open.waitUntilLoaded());
  // Tints never point into the lines shown while loading.
  for (const auto& tint : open.editor.extraSelections()) EXPECT_EQ(tint.cursor.document(), open.editor.document());
  open.editor.setExtraSelections({});
  // The 3000 lines, the new first one and the empty block at the end.
  EXPECT_EQ(open.editor.blockCount(), 3002);
  EXPECT_EQ(open.editor.document()->findBlockByNumber(0).text(), "// new first line");
  EXPECT_TRUE(open.document->text() == changed);
  // A view closed before its lines are in gives the work up.
  Loading closed(text, 1500);
  EXPECT_TRUE(closed.editor.isLoading());
}

}  // namespace
}  // namespace quarnel
