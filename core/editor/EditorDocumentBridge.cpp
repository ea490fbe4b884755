/*
 * Keeps an open document's text, highlighting, diagnostics, selection and undo history in step.
 * Text changes pass through edit(), which computes the inverse, applies the replacements, updates
 * the dependent state, records an undo step and then calls the listeners. Undo and redo run stored
 * inverses through the same path with recording switched off, and changes from disk arrive as a
 * diff wrapped in an undo group. Offsets count UTF-16 units, and lines and columns start at zero.
 */
#include "editor/EditorDocumentBridge.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

namespace quarnel {

namespace {

constexpr std::string_view diskChangeName = "Changes from Disk";

bool holdsLineBreak(std::u16string_view text) { return text.find_first_of(u"\r\n") != std::u16string_view::npos; }

}  // namespace

EditorDocumentBridge::EditorDocumentBridge(std::string_view text, Language language)
    : language_(language), document_(TextDocument::fromUtf8(text)) {
  highlighter_ = IncrementalHighlighter::build(lexerFor(language), document_.text(), document_.lines());
}

void EditorDocumentBridge::markSaved(std::int64_t changeCount) {
  // Clears the flag only if nothing was edited since the saved state was taken; a newer count
  // means the text has moved on and stays dirty.
  if (changeCount == changeCount_) dirty_ = false;
}

void EditorDocumentBridge::applyFromDisk(std::string_view text) {
  applyDiskChange(text);
  // Runs after the change because edit() raises the count and sets the dirty flag. It also clears
  // the flag when the texts were already equal.
  markSaved(changeCount_);
}

// Locations refer to the text before the call, so the edits must be in ascending order and must
// not overlap.
void EditorDocumentBridge::edit(std::vector<Replacement> edits, bool userEdit) {
  // Dropping edits that do nothing keeps an empty call from raising the change count or adding an
  // undo step. The code below also needs at least one edit for front() and back().
  std::erase_if(edits, [](const Replacement& e) { return e.length == 0 && e.replacement.empty(); });
  if (edits.empty()) return;
  const std::int64_t linesBefore = document_.lineCount();
  std::vector<Replacement> inverse;
  std::int64_t shift = 0;
  for (const Replacement& e : edits) {
    const std::u16string removed = document_.text().substr(std::size_t(e.location), std::size_t(e.length));
    // Inverse locations refer to the text after all edits. Replacing 1 unit at 2 with 3 units
    // gives {2, 3}, and shift becomes 2; an insertion of 1 unit at 10 then gives {12, 1}. The
    // removed text must be collected now, before the document changes.
    inverse.push_back({e.location + shift, std::int64_t(e.replacement.size()), removed});
    shift += std::int64_t(e.replacement.size()) - e.length;
  }
  // From the last edit to the first, so that each one's positions still
  // hold; each is lexed and moves the diagnostics on its own, so hunks far
  // apart never relex the lines between them.
  const auto& lines = document_.lines();
  IncrementalHighlighter::LineRange relexed;
  for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
    const std::int64_t before = document_.lineCount();
    document_.replace(it->location, it->length, it->replacement);
    const std::int64_t end = it->location + std::int64_t(it->replacement.size());
    const auto lexed = highlighter_.update(it->location, end - it->location, document_.text(), lines);
    const std::int64_t delta = document_.lineCount() - before;
    moveDiagnostics({0, lines.line(it->location), lines.line(end), delta, lexed});
    // The range gathered so far lies further down, so it moves by this edit's line delta before
    // the two are merged.
    relexed = it == edits.rbegin() ? lexed
                                   : IncrementalHighlighter::LineRange{std::min(lexed.begin, relexed.begin + delta),
                                                                       std::max(lexed.end, relexed.end + delta)};
  }

  // Taken from the inverses, whose locations already match the new text, as does the line index by
  // now.
  const std::int64_t from = inverse.front().location;
  const std::int64_t to = inverse.back().location + inverse.back().length;
  ++changeCount_;
  const LineEdit lineEdit{changeCount_, lines.line(from), lines.line(to), document_.lineCount() - linesBefore, relexed};
  lastLineEdit_ = lineEdit;
  dirty_ = true;
  if (!replaying_) record(edits, inverse);
  // Listeners run last, once text, highlighting, dirty flag and undo history agree.
  if (onReplaced) onReplaced(edits, inverse);
  if (onChange) onChange();
  if (userEdit) edited();
}

void EditorDocumentBridge::moveDiagnostics(const LineEdit& e) {
  for (EditorDiagnostic& d : diagnostics_) {
    if (d.line > e.lastLine - e.lineDelta) d.line += e.lineDelta;
    else if (d.line >= e.firstLine) d.line = std::min(d.line, e.lastLine);
  }
}

void EditorDocumentBridge::record(const std::vector<Replacement>& applied, const std::vector<Replacement>& inverse) {
  redoStack_.clear();
  const auto now = clock();
  // Typing or deleting within a line: one replacement that neither adds
  // nor removes a line break. A run of them at the caret is one step, as
  // long as the typist doesn't pause.
  const Replacement& change = applied.front();
  const bool inLine = applied.size() == 1 && !holdsLineBreak(change.replacement) &&
                      !holdsLineBreak(inverse.front().replacement);
  // The first test matches typing on from the caret, the second matches Backspace, whose removed
  // range ends there.
  const bool atCaret = change.location == typingEnd_ || change.location + change.length == typingEnd_;
  const bool joins =
      groupDepth_ > 0 || (inLine && coalescing_ && atCaret && now - lastTyped_ < typingPause);
  if (!joins || undoStack_.empty())
    undoStack_.push_back({groupDepth_ > 0 ? std::string{} : std::string(inLine ? "Typing" : ""), {}, false});
  // Each edit() call adds one pass to the step. Later passes build on the text left by earlier
  // ones, so replay() must run them backwards.
  undoStack_.back().inverse.push_back(inverse);
  coalescing_ = inLine && groupDepth_ == 0;
  // -1 can't equal an edit's start or end, so the next change opens a new step.
  typingEnd_ = inLine ? change.location + std::int64_t(change.replacement.size()) : -1;
  lastTyped_ = now;
}

void EditorDocumentBridge::beginUndoGroup(std::string name) {
  // Only the outermost group opens a step; nested groups add to it and their names are dropped.
  if (groupDepth_++ == 0) {
    undoStack_.push_back({std::move(name), {}, false});
    coalescing_ = false;
  }
}

void EditorDocumentBridge::endUndoGroup() {
  if (groupDepth_ == 0) return;
  // A group in which nothing changed leaves no entry behind.
  if (--groupDepth_ == 0 && undoStack_.back().inverse.empty()) undoStack_.pop_back();
  coalescing_ = false;
}

std::string EditorDocumentBridge::undoTitle() const {
  if (undoStack_.empty() || undoStack_.back().name.empty()) return "Undo";
  return "Undo " + undoStack_.back().name;
}

std::string EditorDocumentBridge::redoTitle() const {
  if (redoStack_.empty() || redoStack_.back().name.empty()) return "Redo";
  return "Redo " + redoStack_.back().name;
}

void EditorDocumentBridge::replay(UndoStep step, std::vector<UndoStep>& into) {
  coalescing_ = false;
  UndoStep reverse{step.name, {}, step.fromDisk};
  std::vector<Range> changed;
  if (step.fromDisk && onWillApplyExternalChange) onWillApplyExternalChange();
  // Keeps edit() from calling record(), which would clear the redo stack and push a step of its
  // own.
  replaying_ = true;
  for (auto pass = step.inverse.rbegin(); pass != step.inverse.rend(); ++pass) {
    std::int64_t shift = 0;
    std::vector<Replacement> back;
    // Builds the opposite step from the current text, with the same shifting as in edit(), so it
    // must happen before the edit below.
    for (const Replacement& e : *pass) {
      back.push_back({e.location + shift, std::int64_t(e.replacement.size()),
                      document_.text().substr(std::size_t(e.location), std::size_t(e.length))});
      shift += std::int64_t(e.replacement.size()) - e.length;
    }
    changed = LineDiff::changedRanges(*pass);
    edit(*pass, true);
    reverse.inverse.push_back(std::move(back));
  }
  replaying_ = false;
  into.push_back(std::move(reverse));
  if (step.fromDisk && onExternalChange) onExternalChange(changed, selection_);
}

void EditorDocumentBridge::undo() {
  // Refused while a group is open, because record() and endUndoGroup() expect that group's step on
  // top of the stack.
  if (undoStack_.empty() || groupDepth_ > 0) return;
  UndoStep step = std::move(undoStack_.back());
  undoStack_.pop_back();
  replay(std::move(step), redoStack_);
}

void EditorDocumentBridge::redo() {
  if (redoStack_.empty() || groupDepth_ > 0) return;
  UndoStep step = std::move(redoStack_.back());
  redoStack_.pop_back();
  replay(std::move(step), undoStack_);
}

bool EditorDocumentBridge::applyDiskChange(std::string_view text) {
  assignUtf16FromUtf8(diskText_, text);
  const auto edits = LineDiff::edits(document_.text(), diskText_, 1000);
  if (edits.empty()) return false;
  if (onWillApplyExternalChange) onWillApplyExternalChange();
  // The selection is mapped while it still refers to the old text and set again only after the
  // edit.
  const std::int64_t start = LineDiff::mapOffset(selection_.location, edits);
  const std::int64_t end = LineDiff::mapOffset(selection_.location + selection_.length, edits);
  beginUndoGroup(std::string(diskChangeName));
  // Marks the step so that undoing or redoing it also calls the external-change listeners.
  undoStack_.back().fromDisk = true;
  edit(edits, false);
  endUndoGroup();
  setSelection({start, std::max<std::int64_t>(end - start, 0)});
  if (onExternalChange) onExternalChange(LineDiff::changedRanges(edits), selection_);
  return true;
}

void EditorDocumentBridge::setSelection(Range selection) {
  // The caret moved away from where the typing left it: the next edit starts a step.
  if (selection.length != 0 || selection.location != typingEnd_) coalescing_ = false;
  selection_ = selection;
  const auto& lines = document_.lines();
  // Only the cursor position is clamped; selection_ keeps the range as given.
  const std::int64_t at = std::clamp<std::int64_t>(selection.location, 0, lines.length);
  const std::int64_t line = lines.line(at);
  cursor_ = {line, at - lines.lineStarts[std::size_t(line)]};
}

EditorDocumentBridge::Range EditorDocumentBridge::reveal(std::int64_t line, std::optional<std::int64_t> column) {
  const auto [start, length] = document_.lines().contentRange(line, document_.text());
  const Range range = column ? Range{start + std::clamp<std::int64_t>(*column, 0, length), 0} : Range{start, length};
  if (onReveal) onReveal(range);
  else pendingReveal_ = range;
  return range;
}

std::optional<EditorDocumentBridge::Range> EditorDocumentBridge::takePendingReveal() {
  return std::exchange(pendingReveal_, std::nullopt);
}

bool EditorDocumentBridge::isIdentifierCharacter(std::u16string_view text, std::int64_t index) {
  if (index < 0 || index >= std::int64_t(text.size())) return false;
  const char16_t c = text[std::size_t(index)];
  // The range check must come first, since isalnum is undefined for larger values. Letters outside
  // ASCII therefore end an identifier.
  return c == u'$' || c == u'_' || (c < 128 && std::isalnum(int(c)));
}

std::optional<std::string> EditorDocumentBridge::identifierAt(std::int64_t index) const {
  const std::u16string& text = document_.text();
  std::int64_t i = std::min<std::int64_t>(index, std::int64_t(text.size()));
  // A caret just behind a name still counts: in "clk;" index 3 is the semicolon, so the search
  // starts at the k.
  if (!isIdentifierCharacter(text, i) && isIdentifierCharacter(text, i - 1)) --i;
  if (!isIdentifierCharacter(text, i)) return std::nullopt;
  std::int64_t from = i, to = i;
  while (isIdentifierCharacter(text, from - 1)) --from;
  while (isIdentifierCharacter(text, to)) ++to;
  const char16_t first = text[std::size_t(from)];
  // Tested on the first character of the whole run, so "$display" and "42" give nothing wherever
  // the index falls in them.
  if (first == u'$' || (first >= u'0' && first <= u'9')) return std::nullopt;
  return utf8FromUtf16(std::u16string_view(text).substr(std::size_t(from), std::size_t(to - from)));
}

}  // namespace quarnel
