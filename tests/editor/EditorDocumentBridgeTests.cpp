/*
 * Drives an EditorDocumentBridge through edits, undo, disk changes and reveals, and checks the
 * state it derives from its text. An edit enters through replace, which has to keep the line
 * index, highlighting, diagnostics, undo steps and change count in step with each other. Offsets
 * are UTF-16 code units and lines count from zero. Time comes from a clock the tests can replace,
 * so pauses in typing need no real waiting. The last test compares the derived state with a fresh
 * build after thousands of random edits.
 */
#include "editor/EditorDocumentBridge.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

namespace quarnel {
namespace {

// Each line gets an ending, the last one too, so the document has count + 1 lines, the final one
// empty.
std::string numberedLines(int count, std::string_view ending = "\n") {
  std::string text;
  for (int i = 0; i < count; ++i) text += "wire w" + std::to_string(i) + ";" + std::string(ending);
  return text;
}

// The line must exist, and the column is added unchecked, so a column past the line's end runs
// into the next line.
std::int64_t offsetOf(const EditorDocumentBridge& doc, std::int64_t line, std::int64_t column = 0) {
  return doc.lineIndex().lineStarts[std::size_t(line)] + column;
}

EditorDiagnostic on(std::int64_t line, std::string message = {}) {
  return {line, {}, EditorDiagnostic::Severity::warning, std::move(message), EditorDiagnostic::Source::tools};
}

TEST(EditorDocumentBridgeTest, TypingInsideALineRelexesFromTheLineBefore) {
  EditorDocumentBridge doc(numberedLines(20), Language::verilog);
  int edits = 0;
  doc.setEditCallback([&] { ++edits; });
  doc.replace(offsetOf(doc, 10, 3), 0, u"x");
  ASSERT_TRUE(doc.lastLineEdit());
  EXPECT_EQ(doc.lastLineEdit()->changeCount, 1);
  EXPECT_EQ(doc.lastLineEdit()->firstLine, 10);
  EXPECT_EQ(doc.lastLineEdit()->lastLine, 10);
  EXPECT_EQ(doc.lastLineEdit()->lineDelta, 0);
  EXPECT_EQ(doc.lastLineEdit()->relexedLines.begin, 9);
  EXPECT_TRUE(doc.isDirty());
  EXPECT_EQ(edits, 1);
}

TEST(EditorDocumentBridgeTest, DiagnosticsMoveWithTheLinesAroundThem) {
  EditorDocumentBridge doc(numberedLines(12), Language::verilog);
  doc.setDiagnostics({on(4, "a"), on(7, "b")});
  doc.replace(offsetOf(doc, 5) - 1, 0, u"\n");  // Return at the end of line 4
  EXPECT_EQ(doc.diagnostics()[0].line, 4);
  EXPECT_EQ(doc.diagnostics()[1].line, 8);
  EXPECT_EQ(doc.diagnostics()[1].message, "b");

  EditorDocumentBridge cut(numberedLines(12), Language::verilog);
  cut.setDiagnostics({on(2), on(3), on(5), on(6), on(7)});
  cut.replace(offsetOf(cut, 3), offsetOf(cut, 6) - offsetOf(cut, 3), u"");  // whole lines 3 to 5
  std::vector<std::int64_t> lines;
  for (const auto& d : cut.diagnostics()) lines.push_back(d.line);
  EXPECT_EQ(lines, (std::vector<std::int64_t>{2, 3, 3, 3, 4}));
}

TEST(EditorDocumentBridgeTest, LineEndingsAreKeptAndCounted) {
  const std::string text = "a\r\nb\rc\nd\r\n";
  EditorDocumentBridge doc(text, Language::verilog);
  // CR LF, a lone CR and a lone LF each end one line, which makes four, and the empty line after
  // the last ending is the fifth.
  EXPECT_EQ(doc.lineCount(), 5);
  EXPECT_EQ(doc.text(), text);
  // Splitting and joining a CR LF pair keeps the index exact.
  doc.replace(2, 0, u"x");
  EXPECT_EQ(doc.lineIndex(), LineIndex::build(doc.text16()));
  doc.replace(2, 1, u"");
  EXPECT_EQ(doc.text(), text);
  EXPECT_EQ(doc.lineIndex(), LineIndex::build(doc.text16()));
}

TEST(EditorDocumentBridgeTest, TypingIsOneUndoStepAndACommandGroupIsAnother) {
  EditorDocumentBridge doc("x\n", Language::verilog);
  // Each insertion goes to the current end of the text, right after the one before, so the three
  // join into one step.
  for (const char16_t* c : {u"b", u"e", u"g"}) doc.replace(doc.lineIndex().length, 0, c);
  doc.beginUndoGroup("Indent");
  // The group's two edits are at opposite ends of the text and would not join as typing; the open
  // group makes them one step.
  doc.replace(0, 0, u"  ");
  doc.replace(doc.lineIndex().length, 0, u"\n  ");
  doc.endUndoGroup();
  EXPECT_EQ(doc.undoTitle(), "Undo Indent");
  doc.undo();
  EXPECT_EQ(doc.text(), "x\nbeg");
  EXPECT_EQ(doc.undoTitle(), "Undo Typing");
  doc.undo();
  EXPECT_EQ(doc.text(), "x\n");
  EXPECT_FALSE(doc.canUndo());
  doc.redo();
  doc.redo();
  EXPECT_EQ(doc.text(), "  x\nbeg\n  ");
  // Five replacements were made, three typed and two grouped. Undoing both steps replays five and
  // redoing them five more: 5 + 5 + 5 = 15.
  EXPECT_EQ(doc.changeCount(), 15);  // one per editing pass, undo and redo included
}

// Keys as the editor view sends them: the edit, then the caret where it
// left it.
struct Typist {
  EditorDocumentBridge& doc;
  // Moves only when a test adds to it, so without an explicit pause the keys all arrive at the
  // same instant.
  std::chrono::steady_clock::time_point now{};
  std::int64_t caret;
  explicit Typist(EditorDocumentBridge& d, std::int64_t at) : doc(d), caret(at) {
    // The document's clock now points into this object, so a Typist must stay where it is while
    // the document may still ask for the time.
    doc.clock = [this] { return now; };
  }
  void type(std::u16string_view text) {
    doc.replace(caret, 0, text);
    moveTo(caret + std::int64_t(text.size()));
  }
  // Needs a caret above zero, as it removes the code unit before it.
  void backspace() {
    doc.replace(caret - 1, 1, u"");
    moveTo(caret - 1);
  }
  void forwardDelete() {
    doc.replace(caret, 1, u"");
    moveTo(caret);
  }
  // Serves both for the caret after an edit and for a deliberate move. The document gets the same
  // call either way and has to tell them apart by the position.
  void moveTo(std::int64_t at) {
    caret = at;
    doc.setSelection({at, 0});
  }
  // Uses up the whole undo history, so the document is back at its original text afterwards if
  // undo is exact.
  int undoSteps() {
    int steps = 0;
    for (; doc.canUndo(); ++steps) doc.undo();
    return steps;
  }
};

TEST(EditorDocumentBridgeTest, TypingAndDeletingInALineIsOneStepUntilACaretMoveALineBreakOrAPause) {
  using namespace std::chrono_literals;
  const std::string original = "module m;\r\nendmodule\r\n";
  struct Case {
    const char* name;
    std::function<void(Typist&)> keys;
    int steps;
  };
  // Groups break by time, by place and by line break. A gap of 900 ms still joins and 1500 ms does
  // not. Returning the caret to its old place does not rejoin, because the move away already
  // closed the step. In deletedLineBreak the typed "a" pushes the CR LF from 9 to 10, so
  // replace(10, 2) removes just that pair, and the backspace after it takes the ";" as a third
  // step.
  const std::vector<Case> cases{
      {"typingAndBackspaces",
       [](Typist& t) {
         for (const char16_t* key : {u"a", u"b", u"c"}) t.type(key);
         t.backspace();
         t.backspace();
       },
       1},
      {"forwardDelete",
       [](Typist& t) {
         t.type(u"wire");
         t.forwardDelete();
         t.backspace();
       },
       1},
      {"pause",
       [](Typist& t) {
         t.type(u"a");
         t.now += 1500ms;
         t.type(u"b");
         t.now += 900ms;
         t.backspace();
       },
       2},
      {"caretMovedAwayAndBack",
       [](Typist& t) {
         t.type(u"a");
         const auto at = t.caret;
         t.moveTo(0);
         t.moveTo(at);
         t.type(u"b");
       },
       2},
      {"lineBreak",
       [](Typist& t) {
         t.type(u"a");
         t.type(u"\r\n");
         t.type(u"b");
         t.backspace();
       },
       3},
      {"deletedLineBreak",
       [](Typist& t) {
         t.type(u"a");
         t.moveTo(12);
         t.doc.replace(10, 2, u"");
         t.moveTo(10);
         t.backspace();
       },
       3},
  };
  for (const auto& c : cases) {
    // A new document for each case, declared before the typist that refers to it.
    EditorDocumentBridge doc(original, Language::verilog);
    Typist typist(doc, 8);  // before the ";"
    c.keys(typist);
    EXPECT_EQ(typist.undoSteps(), c.steps) << c.name;
    EXPECT_EQ(doc.text(), original) << c.name;  // the line endings as they were
  }
}

TEST(EditorDocumentBridgeTest, SavingClearsTheDirtyFlagOnlyForTheCurrentCount) {
  EditorDocumentBridge doc("a", Language::verilog);
  doc.replace(0, 0, u"b");
  // Stands for the state a save has taken while typing goes on. Marking that older count as saved
  // must not hide the later edit.
  const auto taken = doc.changeCount();
  doc.replace(0, 0, u"c");
  doc.markSaved(taken);
  EXPECT_TRUE(doc.isDirty());
  doc.markSaved(doc.changeCount());
  EXPECT_FALSE(doc.isDirty());
}

TEST(EditorDocumentBridgeTest, AChangeFromDiskIsOneUndoStepAndKeepsTheCaretOnItsText) {
  EditorDocumentBridge doc("one\r\ntwo\r\nthree\r\n", Language::verilog);
  doc.replace(0, 0, u"// ");
  // Text equal to the document's is no change: the call returns false and leaves the typing step
  // on top of the undo stack.
  EXPECT_FALSE(doc.applyDiskChange(doc.text()));
  EXPECT_EQ(doc.undoTitle(), "Undo Typing");

  doc.setSelection({offsetOf(doc, 2, 2), 0});  // in "three"
  std::vector<LineDiff::Range> changed;
  int edits = 0;
  doc.setEditCallback([&] { ++edits; });
  doc.onExternalChange = [&](const auto& ranges, auto) { changed = ranges; };
  ASSERT_TRUE(doc.applyDiskChange("// one\r\nnew\r\nlines\r\ntwo\r\nthree\r\n"));
  // The inserted lines "new" and "lines" take 5 + 7 = 12 units at offset 8, before the caret, so
  // 15 becomes 27.
  EXPECT_EQ(doc.selection().location, 27);  // same place in "three"
  EXPECT_EQ(changed, (std::vector<LineDiff::Range>{{8, 12}}));
  // A disk change is reported through onExternalChange and not through the edit callback.
  EXPECT_EQ(edits, 0);
  EXPECT_EQ(doc.undoTitle(), "Undo Changes from Disk");

  const auto before = doc.changeCount();
  doc.undo();
  EXPECT_EQ(doc.text(), "// one\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(doc.redoTitle(), "Redo Changes from Disk");
  doc.undo();
  EXPECT_EQ(doc.text(), "one\r\ntwo\r\nthree\r\n");
  doc.redo();
  doc.redo();
  EXPECT_EQ(doc.text(), "// one\r\nnew\r\nlines\r\ntwo\r\nthree\r\n");
  // Two undos and two redos, each replaying a single replacement here, add four to the count.
  EXPECT_EQ(doc.changeCount(), before + 4);

  // A caret inside a replaced line lands inside it, or at its end.
  doc.setSelection({offsetOf(doc, 1, 1), 0});
  doc.applyDiskChange("// one\r\nNEW\r\nlines\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(doc.selection().location, offsetOf(doc, 1, 1));
  doc.setSelection({offsetOf(doc, 1, 3), 0});
  doc.applyDiskChange("// one\r\nX\r\nlines\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(doc.selection().location, offsetOf(doc, 2));
}

TEST(EditorDocumentBridgeTest, RevealClampsLineAndColumn) {
  EditorDocumentBridge doc("ab\r\ncdef\r\ngh", Language::verilog);
  using R = EditorDocumentBridge::Range;
  struct Case {
    std::int64_t line;
    std::optional<std::int64_t> column;
    R range;
  };
  // Lines start at 0, 4 and 10. Without a column the whole line is selected, less its ending; with
  // one the range is empty. Column 999 stops at 8, before the CR LF, and -3 at the line's start.
  for (const Case& c : {Case{-5, {}, R{0, 2}}, Case{99, {}, R{10, 2}}, Case{1, 999, R{8, 0}}, Case{1, {}, R{4, 4}},
                        Case{1, -3, R{4, 0}}})
    EXPECT_EQ(doc.reveal(c.line, c.column), c.range) << c.line;
  // With no handler set, the latest reveal waits to be taken. Once onReveal is set, a reveal goes
  // straight to it and nothing is left pending.
  EXPECT_EQ(doc.takePendingReveal(), (R{4, 0}));
  R shown;
  doc.onReveal = [&](R r) { shown = r; };
  doc.reveal(0, 1);
  EXPECT_EQ(shown, (R{1, 0}));
  EXPECT_FALSE(doc.takePendingReveal());
}

TEST(EditorDocumentBridgeTest, IdentifierAtAPosition) {
  // The cast is needed because a u8 literal has its own character type in C++20.
  EditorDocumentBridge doc(reinterpret_cast<const char*>(u8"clk $display _tmp1 8'hFF naïve"), Language::verilog);
  struct Case {
    std::int64_t index;
    std::optional<std::string> word;
  };
  // An index touching a word at either end finds it, so 3, just after "clk", still counts. A
  // system name such as $display and the start of a number give nothing. The "ï" at 27 is no
  // identifier character: 27 touches the end of "na" and 28 the start of "ve".
  for (const Case& c : {Case{3, "clk"}, Case{0, "clk"}, Case{6, {}}, Case{15, "_tmp1"}, Case{19, {}},
                        Case{27, "na"}, Case{28, "ve"}})
    EXPECT_EQ(doc.identifierAt(c.index), c.word) << c.index;
}

TEST(EditorDocumentBridgeTest, AFormerOpeningCommentRelexesUntilTheStateAgrees) {
  EditorDocumentBridge doc(numberedLines(50), Language::verilog);
  doc.replace(0, 0, u"/*");
  // An unclosed comment changes the state of each line after it, so all 51 are lexed again. The
  // range's end is exclusive.
  EXPECT_EQ(doc.lastLineEdit()->relexedLines, (IncrementalHighlighter::LineRange{0, 51}));
  doc.replace(0, 2, u"");
  doc.replace(offsetOf(doc, 20), 0, u"x");
  EXPECT_EQ(doc.lastLineEdit()->relexedLines, (IncrementalHighlighter::LineRange{19, 21}));
}

// After each random edit the derived state equals a fresh build, and every
// diagnostic stays on a line of the text; undoing everything gives the
// original back byte for byte.
TEST(EditorDocumentBridgeTest, RandomEditsKeepTheDerivedStateExact) {
  std::ifstream cells("/usr/share/yosys/ice40/cells_sim.v");
  std::stringstream read;
  read << cells.rdbuf();
  std::string original = read.str().substr(0, 6000);
  // The library file need not be installed; generated lines then take its place.
  if (original.empty()) original = numberedLines(150);
  EditorDocumentBridge doc(original, Language::verilog);
  doc.setDiagnostics({on(0), on(10), on(40), on(80)});
  // The fixed seed makes a failing iteration, printed as i, reproducible.
  std::mt19937 random(18);
  // Mostly halves of things: lone CR and LF that can join or split pairs, comment marks and an
  // unclosed string, which carry lexer state across lines.
  const std::u16string pieces[] = {u"\n", u"\r\n", u"\r", u"/*", u"*/", u"begin", u"\"s", u"// c", u"x", u"(* a *)"};
  const auto lexer = lexerFor(Language::verilog);
  for (int i = 0; i < 10000; ++i) {
    const auto length = std::int64_t(doc.text16().size());
    // The modulus is length + 1 so that the end of the text can be hit too; the cut below is
    // limited to what is left after this point.
    const auto at = std::int64_t(random() % std::uint32_t(length + 1));
    const auto cut = std::min<std::int64_t>(length - at, std::int64_t(random() % 4));
    // One time in three nothing is inserted, which makes a pure deletion, or an empty edit if the
    // cut is zero as well.
    const auto& with = random() % 3 == 0 ? std::u16string() : pieces[random() % std::size(pieces)];
    if (random() % 5 == 0) doc.breakUndoCoalescing();
    doc.replace(at, cut, with);
    ASSERT_EQ(doc.lineIndex(), LineIndex::build(doc.text16())) << i;
    ASSERT_TRUE(doc.highlighter() == IncrementalHighlighter::build(lexer, doc.text16(), doc.lineIndex())) << i;
    for (const auto& d : doc.diagnostics()) ASSERT_TRUE(d.line >= 0 && d.line < doc.lineCount()) << i;
  }
  const std::string edited = doc.text();
  while (doc.canUndo()) doc.undo();
  EXPECT_EQ(doc.text(), original);
  while (doc.canRedo()) doc.redo();
  EXPECT_EQ(doc.text(), edited);
}

}  // namespace
}  // namespace quarnel
