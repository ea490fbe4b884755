#pragma once
// The document of one file open in the code editor. Its text is the file's
// text with every line ending as read; the editor view only mirrors it, so
// saving never goes through the view's own storage. Every character edit
// keeps the line index, the tokens and the diagnostics exact at a cost in
// proportion to the edited lines, and leaves a LineEdit behind for the
// colouring. Main thread only.

#include "design/IncrementalHighlighter.hpp"
#include "design/Language.hpp"
#include "editor/EditorDiagnostic.hpp"
#include "support/LineDiff.hpp"
#include "support/TextDocument.hpp"
#include "workspace/EditorDocument.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

/// What the latest editing pass did to the lines.
struct LineEdit {
  std::int64_t changeCount = 0;
  std::int64_t firstLine = 0;
  std::int64_t lastLine = 0;
  std::int64_t lineDelta = 0;
  IncrementalHighlighter::LineRange relexedLines;
  friend bool operator==(const LineEdit&, const LineEdit&) = default;
};

struct CursorPosition {
  std::int64_t line = 0;
  std::int64_t column = 0;
  friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

class EditorDocumentBridge final : public EditorDocument {
 public:
  using Range = LineDiff::Range;
  /// One replacement of the text: [location, location + length) of the text
  /// before it became `replacement`.
  using Replacement = LineDiff::Edit;

  EditorDocumentBridge(std::string_view text, Language language);

  // EditorDocument
  std::string text() const override { return document_.utf8(); }
  std::int64_t changeCount() const override { return changeCount_; }
  bool isDirty() const override { return dirty_; }
  void markSaved(std::int64_t changeCount) override;
  void applyFromDisk(std::string_view text) override;

  const std::u16string& text16() const { return document_.text(); }
  const LineIndex& lineIndex() const { return document_.lines(); }
  std::int64_t lineCount() const { return document_.lineCount(); }
  std::u16string_view line(std::int64_t i) const { return document_.line(i); }
  const IncrementalHighlighter& highlighter() const { return highlighter_; }
  const std::optional<LineEdit>& lastLineEdit() const { return lastLineEdit_; }
  Language language() const { return language_; }

  /// One editing pass that changes characters: `edits` apply to the text
  /// from the last to the first (ascending, not overlapping, positions of
  /// the text before the pass). Recorded for undo; `userEdit` false for
  /// undo, redo and changes from disk, which do not call the edit callback.
  void edit(std::vector<Replacement> edits, bool userEdit = true);
  /// A single replacement made by the user.
  void replace(std::int64_t from, std::int64_t count, std::u16string_view with) {
    edit({{from, count, std::u16string(with)}});
  }

  /// Merges the file's new text as line hunks in one undo step named
  /// "Changes from Disk"; false (and nothing happens) when it is equal.
  bool applyDiskChange(std::string_view text);

  // Undo: every editing command is one step; typing or deleting in one
  // line at the caret joins the typing before it, until a caret move, a
  // line break, a command or a pause of `typingPause` breaks the run.
  static constexpr std::chrono::milliseconds typingPause{1000};
  /// The clock that times the pauses; tests set their own.
  std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
  void beginUndoGroup(std::string name = {});
  void endUndoGroup();
  void breakUndoCoalescing() { coalescing_ = false; }
  bool canUndo() const { return !undoStack_.empty(); }
  bool canRedo() const { return !redoStack_.empty(); }
  /// "Undo Typing"-style labels: "Undo" alone when the step has no name.
  std::string undoTitle() const;
  std::string redoTitle() const;
  void undo();
  void redo();

  const std::vector<EditorDiagnostic>& diagnostics() const { return diagnostics_; }
  void setDiagnostics(std::vector<EditorDiagnostic> diagnostics) { diagnostics_ = std::move(diagnostics); }

  const Range& selection() const { return selection_; }
  const CursorPosition& cursor() const { return cursor_; }
  void setSelection(Range selection);
  /// Selects a line's content, or puts the caret at a column; both clamped.
  Range reveal(std::int64_t line, std::optional<std::int64_t> column = {});
  std::optional<Range> takePendingReveal();
  /// The identifier around a position; none for system tasks and numbers.
  std::optional<std::string> identifierAt(std::int64_t index) const;
  static bool isIdentifierCharacter(std::u16string_view text, std::int64_t index);

  /// The view's hooks; the view removes them when it goes.
  /// After every pass, with its edits and the edits that reverse it (their
  /// locations in the new text, the removed text as replacement).
  std::function<void(const std::vector<Replacement>& edits, const std::vector<Replacement>& inverse)> onReplaced;
  std::function<void()> onDiagnosticsChange;
  std::function<void(Range)> onReveal;
  std::function<void()> onWillApplyExternalChange;
  std::function<void(const std::vector<Range>&, Range)> onExternalChange;
  std::function<void()> onChange;  ///< after any pass: counts, dirty flag, lines

 private:
  struct UndoStep {
    std::string name;
    // Each pass with the edits that reverse it, in the order to apply them.
    std::vector<std::vector<Replacement>> inverse;
    bool fromDisk = false;
  };

  void record(const std::vector<Replacement>& applied, const std::vector<Replacement>& inverse);
  void replay(UndoStep step, std::vector<UndoStep>& into);
  void moveDiagnostics(const LineEdit& edit);

  Language language_;
  TextDocument document_;
  IncrementalHighlighter highlighter_;
  std::optional<LineEdit> lastLineEdit_;
  std::int64_t changeCount_ = 0;
  bool dirty_ = false;
  std::vector<EditorDiagnostic> diagnostics_;
  Range selection_;
  CursorPosition cursor_;
  std::optional<Range> pendingReveal_;
  std::u16string diskText_;  ///< the latest text from disk, its storage reused

  std::vector<UndoStep> undoStack_, redoStack_;
  int groupDepth_ = 0;
  bool replaying_ = false;
  bool coalescing_ = false;
  std::int64_t typingEnd_ = -1;  ///< where the typing run left the caret
  std::chrono::steady_clock::time_point lastTyped_;
};

}  // namespace quarnel
