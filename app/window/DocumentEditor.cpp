/*
 * Keeps a plain text view and a core document in step, in both directions. A user's edit arrives
 * at takeChange(), which maps it to core offsets, trims it to what really changed and calls
 * replace(); the core answers through onReplaced, and mirror() moves the colour flags along. Undo,
 * redo and outside changes come only by that second way, and mirror() then loads the text again
 * with synchronize(). While loading_ is set, a change is not sent back to the side it came from.
 * Newline, dedent and comment commands edit through text cursors, so they take the first path too.
 */
#include "window/DocumentEditor.hpp"

#include "editor/EditorDocumentBridge.hpp"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QToolTip>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

namespace quarnel {

namespace {

constexpr int colourMargin = 100;

QColor colourOf(TokenKind kind, bool dark) {
  switch (kind) {
    case TokenKind::keyword: return dark ? QColor(0xfc, 0x5f, 0xa3) : QColor(0x9b, 0x23, 0x93);
    case TokenKind::type: return dark ? QColor(0x5d, 0xd8, 0xff) : QColor(0x0b, 0x4f, 0x79);
    case TokenKind::number: return dark ? QColor(0xd0, 0xbf, 0x69) : QColor(0x1c, 0x00, 0xcf);
    case TokenKind::string: return dark ? QColor(0xfc, 0x6a, 0x5d) : QColor(0xc4, 0x1a, 0x16);
    case TokenKind::comment: return dark ? QColor(0x6c, 0x79, 0x86) : QColor(0x5d, 0x6c, 0x79);
    case TokenKind::directive: return dark ? QColor(0xfd, 0x8f, 0x3f) : QColor(0x64, 0x38, 0x20);
    case TokenKind::systemTask: return dark ? QColor(0xa1, 0x67, 0xe6) : QColor(0x6c, 0x36, 0xa9);
    case TokenKind::attribute: return dark ? QColor(0xbf, 0x85, 0x55) : QColor(0x81, 0x5f, 0x03);
    default: return {};
  }
}

// The terminator a new line takes: that of the line it follows, else of the
// line before, else LF.
std::u16string terminatorAt(const EditorDocumentBridge& doc, std::int64_t line) {
  for (std::int64_t l : {line, line - 1}) {
    if (l < 0 || l + 1 >= doc.lineCount()) continue;
    const auto start = doc.lineIndex().lineStarts[std::size_t(l)];
    const auto next = doc.lineIndex().lineStarts[std::size_t(l + 1)];
    const auto length = std::int64_t(doc.line(l).size());
    return doc.text16().substr(std::size_t(start + length), std::size_t(next - start - length));
  }
  return u"\n";
}

}  // namespace

// Line numbers and the findings of each line, left of the text.
class Gutter final : public QWidget {
 public:
  explicit Gutter(DocumentEditor* editor) : QWidget(editor), editor_(editor) { setObjectName("gutter"); }
  QSize sizeHint() const override { return {editor_->gutterWidth(), 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override { editor_->paintGutter(event); }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ToolTip) {
      const auto* help = static_cast<QHelpEvent*>(event);
      const QString tip = editor_->gutterToolTip(help->pos().y());
      if (tip.isEmpty()) QToolTip::hideText();
      else QToolTip::showText(help->globalPos(), tip, this);
      return true;
    }
    return QWidget::event(event);
  }

 private:
  DocumentEditor* editor_;
};

DocumentEditor::DocumentEditor(QWidget* parent) : QPlainTextEdit(parent), gutter_(new Gutter(this)) {
  setObjectName("editor");
  setFrameShape(QFrame::NoFrame);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setUndoRedoEnabled(false);  // the core document keeps the undo
  show(std::nullopt);
  connect(document(), &QTextDocument::contentsChange, this, &DocumentEditor::takeChange);
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
    // An update may bring new lines into view. Lines coloured before are skipped by their flag, so
    // calling this each time costs little.
    colourVisibleLines();
    if (dy) gutter_->scroll(0, dy);
    else gutter_->update(0, rect.y(), gutter_->width(), rect.height());
  });
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { setViewportMargins(gutterWidth(), 0, 0, 0); });
  connect(this, &QPlainTextEdit::cursorPositionChanged, gutter_, qOverload<>(&QWidget::update));
  setViewportMargins(gutterWidth(), 0, 0, 0);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    if (!document_ || loading_) return;
    const QTextCursor c = textCursor();
    const auto at = [&](int p) {
      const QTextBlock b = document()->findBlock(p);
      return coreOffset(b.blockNumber(), p - b.position());
    };
    const auto from = at(c.selectionStart()), to = at(c.selectionEnd());
    document_->setSelection({from, to - from});
  });
}

DocumentEditor::~DocumentEditor() { detach(); }

void DocumentEditor::revealLine(std::int64_t line) {
  const QTextBlock block = document()->findBlockByNumber(int(std::clamp<std::int64_t>(line - 1, 0, blockCount() - 1)));
  QTextCursor c(block);
  setTextCursor(c);
  centerCursor();
  setFocus();
}

// The callbacks hold this view by a plain pointer, so they must be gone before it is destroyed or
// turns to another document.
void DocumentEditor::detach() {
  if (!document_) return;
  document_->onReplaced = nullptr;
  document_->onReveal = nullptr;
  document_->onDiagnosticsChange = nullptr;
}

void DocumentEditor::show(const std::optional<WorkspaceModel::OpenDocument>& open) {
  // Comes first, while bridge_ still keeps the old document alive; document_ is only a plain
  // pointer to the same object.
  detach();
  bridge_ = open ? open->bridge : nullptr;
  document_ = dynamic_cast<EditorDocumentBridge*>(bridge_.get());
  synchronize();
  setReadOnly(!document_ || open->readOnly);
  setPlaceholderText(bridge_ ? QString() : tr("Choose a file in the navigator to edit it here."));
  if (!document_) return;
  document_->onReplaced = [this](const auto& edits) { mirror(edits); };
  document_->onDiagnosticsChange = [this] { gutter_->update(); };
  document_->onReveal = [this](EditorDocumentBridge::Range range) {
    QTextCursor c = textCursor();
    c.setPosition(viewPosition(range.location));
    c.setPosition(viewPosition(range.location + range.length), QTextCursor::KeepAnchor);
    setTextCursor(c);
    centerCursor();
    setFocus();
  };
  policy_ = IndentPolicy::detect(document_->text16());
  // A reveal that is already waiting is carried out now. It needs onReveal set and the text
  // loaded, as viewPosition() looks up blocks of the view.
  if (const auto pending = document_->takePendingReveal()) document_->onReveal(*pending);
}

// Loads the core's text with loading_ set, so that takeChange() does not hand the load back as an
// edit. Equal text is not set again, which leaves the cursor alone; otherwise the cursor returns
// to its old position, cut to the new length: from 120 to 80 when the text shrank to 80. The
// colour flags are cleared in both cases.
void DocumentEditor::synchronize() {
  loading_ = true;
  const int position = textCursor().position();
  // Every terminator is one block separator in the view; the core keeps which.
  QString text = bridge_ ? QString::fromStdString(bridge_->text()) : QString();
  text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QChar('\r'), QChar('\n'));
  if (text != toPlainText()) {
    setPlainText(text);
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::min(position, int(text.size())));
    setTextCursor(cursor);
  }
  loading_ = false;
  coloured_.assign(document_ ? std::size_t(document_->lineCount()) : 0, 0);
  colourVisibleLines();
}

std::int64_t DocumentEditor::coreOffset(int line, int column) const {
  return document_->lineIndex().lineStarts[std::size_t(line)] + column;
}

int DocumentEditor::viewPosition(std::int64_t offset) const {
  const auto& lines = document_->lineIndex();
  const std::int64_t line = lines.line(offset);
  const auto column = std::min<std::int64_t>(offset - lines.lineStarts[std::size_t(line)],
                                             std::int64_t(document_->line(line).size()));
  return document()->findBlockByNumber(int(line)).position() + int(column);
}

// Turns one change reported by Qt into at most one replace() on the core. It runs when the view
// has changed and the core has not, so the new text is read from the view, while the removed
// stretch is measured on the core's lines.
void DocumentEditor::takeChange(int position, int removed, int added) {
  if (loading_ || !document_) return;
  // A change that touches the last block counts the document's closing
  // separator too, which is not part of the text.
  const int end = document()->characterCount() - 1;
  if (const int over = position + added - end; over > 0) {
    added -= over;
    removed = std::max(0, removed - over);
  }
  QTextCursor cursor(document());
  cursor.setPosition(position);
  cursor.setPosition(position + added, QTextCursor::KeepAnchor);
  const std::u16string inserted = cursor.selectedText().toStdU16String();
  // The start has not moved; walk the removed view characters over the
  // core's lines, whose terminators may be two units long.
  const QTextBlock block = document()->findBlock(position);
  std::int64_t line = block.blockNumber(), column = position - block.position();
  const std::int64_t from = coreOffset(int(line), int(column));
  std::int64_t left = removed;
  // Passing a line end takes one unit from left but jumps to the core's next line start, however
  // long the terminator is. With a, CR LF, b and one unit removed at position 1, left goes from 1
  // to 0, line becomes 1 and the end offset 3, so both CR and LF are removed.
  while (line + 1 < document_->lineCount() && left > std::int64_t(document_->line(line).size()) - column) {
    left -= std::int64_t(document_->line(line).size()) - column + 1;
    ++line, column = 0;
  }
  std::int64_t to = coreOffset(int(line), int(column)) + left;
  // Qt reports more than it changed (a new block spans to the end of the
  // old one): keep what stayed, so its line endings stay as they are.
  const std::u16string_view old = std::u16string_view(document_->text16()).substr(std::size_t(from), std::size_t(to - from));
  const auto terminatorLength = [&](std::size_t i) {  // 0 when no terminator starts at old[i]
    if (old[i] == u'\r') return i + 1 < old.size() && old[i + 1] == u'\n' ? std::size_t(2) : std::size_t(1);
    return old[i] == u'\n' ? std::size_t(1) : std::size_t(0);
  };
  // Trims the common start, then the common end. With old text ab and a, separator, b inserted,
  // head stops at 1 and tail comes back to 1, which leaves one terminator to insert at from + 1. A
  // separator in the view matches any terminator in the core and takes it whole, so a CR LF is not
  // split.
  std::size_t head = 0, kept = 0;
  while (kept < inserted.size() && head < old.size()) {
    const std::size_t t = terminatorLength(head);
    const bool same = inserted[kept] == QChar::ParagraphSeparator ? t > 0 : t == 0 && old[head] == inserted[kept];
    if (!same) break;
    head += std::max<std::size_t>(t, 1), ++kept;
  }
  std::size_t tail = old.size(), keptEnd = inserted.size();
  // Stops at head and kept, so that units matched from the front are not counted twice: when a
  // becomes aa, the first a is kept and one is inserted.
  while (keptEnd > kept && tail > head) {
    std::size_t t = 0;
    if (old[tail - 1] == u'\n') t = tail >= head + 2 && old[tail - 2] == u'\r' ? 2 : 1;
    else if (old[tail - 1] == u'\r') t = 1;
    const bool same = inserted[keptEnd - 1] == QChar::ParagraphSeparator ? t > 0 : t == 0 && old[tail - 1] == inserted[keptEnd - 1];
    if (!same) break;
    tail -= std::max<std::size_t>(t, 1), --keptEnd;
  }
  const std::int64_t changedFrom = from + std::int64_t(head);
  to = from + std::int64_t(tail);
  const std::u16string terminator = terminatorAt(*document_, block.blockNumber());
  std::u16string with;
  for (std::size_t i = kept; i < keptEnd; ++i) {
    if (inserted[i] == QChar::ParagraphSeparator) with += terminator;
    else with += inserted[i];
  }
  // A pass that changed formats only is not an edit.
  if (changedFrom == to && with.empty()) return;
  // replace() comes back through onReplaced to mirror(), which with loading_ set updates the
  // colour flags but does not load the text again under the user's cursor.
  loading_ = true;
  document_->replace(changedFrom, to - changedFrom, with);
  loading_ = false;
  Q_EMIT edited();
}

void DocumentEditor::mirror(const std::vector<LineDiff::Edit>&) {
  const auto& e = document_->lastLineEdit();
  if (e) {
    // Colours of the lines after the edit move with them; the edited ones go.
    const auto first = std::min<std::size_t>(std::size_t(e->firstLine), coloured_.size());
    // With ten flags, firstLine 4 and lineDelta 2, two cleared flags go in at 4 and the old flags
    // 4 to 9 become 6 to 11. A negative lineDelta drops that many flags from the same place, cut
    // to the end of the vector.
    if (e->lineDelta > 0) coloured_.insert(coloured_.begin() + std::ptrdiff_t(first), std::size_t(e->lineDelta), 0);
    else coloured_.erase(coloured_.begin() + std::ptrdiff_t(first),
                         coloured_.begin() + std::ptrdiff_t(std::min(coloured_.size(), first + std::size_t(-e->lineDelta))));
    coloured_.resize(std::size_t(document_->lineCount()), 0);
    // These line numbers belong to the text after the edit, so the flags must have been moved and
    // resized before.
    for (auto l = e->relexedLines.begin; l < e->relexedLines.end; ++l) coloured_[std::size_t(l)] = 0;
  }
  if (loading_) return;  // the view made this edit itself
  // Undo, redo or a change from disk: the view takes the text again.
  synchronize();
}

void DocumentEditor::colourVisibleLines() {
  if (!document_ || coloured_.empty()) return;
  const auto& tokens = document_->highlighter().lineTokens;
  const bool dark = palette().base().color().lightness() < 128;
  const int first = std::max(0, firstVisibleBlock().blockNumber() - colourMargin);
  const int visible = viewport()->height() / std::max(1, fontMetrics().height()) + 1;
  const int last = std::min(int(coloured_.size()), firstVisibleBlock().blockNumber() + visible + colourMargin);
  bool changed = false;
  for (QTextBlock block = document()->findBlockByNumber(first); block.isValid() && block.blockNumber() < last;
       block = block.next()) {
    const auto line = std::size_t(block.blockNumber());
    // A line whose tokens are not there yet keeps its flag at 0, so a later call tries it again.
    if (line >= tokens.size() || coloured_[line]) continue;
    QList<QTextLayout::FormatRange> formats;
    for (const Token& t : tokens[line]) {
      const QColor colour = colourOf(t.kind, dark);
      if (!colour.isValid()) continue;
      QTextCharFormat format;
      format.setForeground(colour);
      formats.append({int(t.location), int(t.length), format});
    }
    // Formats set on a layout change no content, so takeChange() is not called for them. They do
    // not repaint the text either, hence the update() at the end.
    block.layout()->setFormats(formats);
    coloured_[line] = 1;
    changed = true;
  }
  if (changed) viewport()->update();
}

std::int64_t DocumentEditor::colouredLineCount() const { return std::count(coloured_.begin(), coloured_.end(), 1); }

// Adds up 8 pixels of space, the digits, and a column as wide as the line height for the dot of a
// finding. At 1200 lines, with a 9 that is 8 wide and a line height of 16, that is 8 + 32 + 16 =
// 56.
int DocumentEditor::gutterWidth() const {
  const int digits = std::max(3, int(QString::number(std::max(1, blockCount())).size()));
  return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits + fontMetrics().height();
}

// The gutter's width follows the font; the text must start after it.
void DocumentEditor::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() != QEvent::FontChange) return;
  setViewportMargins(gutterWidth(), 0, 0, 0);
  const QRect area = contentsRect();
  gutter_->setGeometry(area.left(), area.top(), gutterWidth(), area.height());
}

void DocumentEditor::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  const QRect area = contentsRect();
  gutter_->setGeometry(area.left(), area.top(), gutterWidth(), area.height());
}

void DocumentEditor::paintGutter(QPaintEvent* event) {
  QPainter painter(gutter_);
  painter.fillRect(event->rect(), palette().window());
  const auto severities = document_ ? EditorDiagnostic::byLine(document_->diagnostics())
                                    : std::map<std::int64_t, EditorDiagnostic::Severity>{};
  const int caretLine = textCursor().blockNumber();
  const int lineHeight = fontMetrics().height();
  const int symbol = lineHeight - 6;
  for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
    // contentOffset() turns this into viewport coordinates. The gutter shares them vertically, as
    // both start at the top of contentsRect().
    const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
    if (box.top() > event->rect().bottom()) break;
    if (!block.isVisible() || box.bottom() < event->rect().top()) continue;
    const int line = block.blockNumber();
    QFont font = this->font();
    font.setBold(line == caretLine);
    painter.setFont(font);
    painter.setPen(line == caretLine ? palette().text().color() : palette().placeholderText().color());
    painter.drawText(QRectF(0, box.top(), gutter_->width() - lineHeight - 2, lineHeight), Qt::AlignRight,
                     QString::number(line + 1));
    if (const auto found = severities.find(line); found != severities.end()) {
      using S = EditorDiagnostic::Severity;
      const QColor colour = found->second == S::error ? QColor(0xe0, 0x3a, 0x3a)
                            : found->second == S::warning ? QColor(0xe8, 0xa3, 0x17) : QColor(0x3a, 0x8e, 0xe6);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setBrush(colour);
      painter.setPen(Qt::NoPen);
      painter.drawEllipse(QRectF(gutter_->width() - lineHeight + 1, box.top() + 3, symbol, symbol));
    }
  }
}

QString DocumentEditor::gutterToolTip(int y) const {
  if (!document_) return {};
  for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
    const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
    if (box.top() > y) break;
    if (y >= box.bottom()) continue;
    QStringList lines;
    for (const auto& d : EditorDiagnostic::onLine(block.blockNumber(), document_->diagnostics()))
      lines << QString::fromStdString(d.message);
    return lines.join('\n');
  }
  return {};
}

void DocumentEditor::newlineIndented() {
  // The group takes in the dedent and the new line together. The dedent comes first, because the
  // new indentation is measured on its result. Only text left of the caret counts: with an
  // indentWidth of 4, a caret behind an opener at column 4 gives 4 + 4 = 8, while an opener right
  // of the caret adds nothing.
  document_->beginUndoGroup();
  dedentClosingLine();
  QTextCursor cursor = textCursor();
  const std::u16string before = cursor.block().text().left(cursor.positionInBlock()).toStdU16String();
  int column = policy_.indentColumn(IndentPolicy::leadingWhitespace(before));
  if (EditorTokens::opensBlock(before, document_->language())) column += policy_.indentWidth;
  cursor.insertText(QChar('\n') + QString::fromStdU16String(policy_.indentString(column)));
  setTextCursor(cursor);
  document_->endUndoGroup();
}

// Moves a line that starts with a closer to the left, never to the right, judged by the nearest
// line above that is not blank. With an indentWidth of 4, a closer below an opener at column 4
// goes to 4, and one below a plain line at 8 goes to 8 - 4 = 4. A closer already there or further
// left stays.
void DocumentEditor::dedentClosingLine() {
  QTextBlock block = textCursor().block();
  const std::u16string line = block.text().toStdU16String();
  if (!EditorTokens::startsWithCloser(line, document_->language())) return;
  QTextBlock above = block.previous();
  while (above.isValid() && above.text().trimmed().isEmpty()) above = above.previous();
  if (!above.isValid()) return;
  const std::u16string upper = above.text().toStdU16String();
  int target = policy_.indentColumn(IndentPolicy::leadingWhitespace(upper));
  if (!EditorTokens::opensBlock(upper, document_->language())) target = std::max(0, target - policy_.indentWidth);
  const auto whitespace = IndentPolicy::leadingWhitespace(line);
  if (target >= policy_.indentColumn(whitespace)) return;
  document_->breakUndoCoalescing();
  QTextCursor cursor(block);
  cursor.setPosition(block.position() + int(whitespace.size()), QTextCursor::KeepAnchor);
  cursor.insertText(QString::fromStdU16String(policy_.indentString(target)));
  document_->breakUndoCoalescing();
}

void DocumentEditor::toggleComment() {
  const std::u16string marker(EditorTokens::lineComment(document_->language()));
  if (marker.empty()) return;
  const QTextCursor selection = textCursor();
  QTextBlock first = document()->findBlock(selection.selectionStart());
  QTextBlock last = document()->findBlock(selection.selectionEnd());
  if (selection.hasSelection() && last.position() == selection.selectionEnd() && last != first) last = last.previous();
  // Blank lines have no say, and a single uncommented line makes the toggle add markers. Lines
  // already commented then get a second one, so the next toggle takes one from each line and
  // leaves them as they were.
  bool allCommented = true;
  for (QTextBlock b = first; b.isValid(); b = b.next()) {
    const auto text = b.text().toStdU16String();
    const auto content = std::u16string_view(text).substr(IndentPolicy::leadingWhitespace(text).size());
    if (!content.empty() && !content.starts_with(marker)) allCommented = false;
    if (b == last) break;
  }
  document_->beginUndoGroup("Toggle Comment");
  for (QTextBlock b = first; b.isValid(); b = b.next()) {
    const auto text = b.text().toStdU16String();
    const auto indent = int(IndentPolicy::leadingWhitespace(text).size());
    const auto content = std::u16string_view(text).substr(std::size_t(indent));
    QTextCursor cursor(b);
    cursor.setPosition(b.position() + indent);
    if (!allCommented && !content.empty()) {
      cursor.insertText(QString::fromStdU16String(marker + u" "));
    } else if (allCommented && !content.empty()) {
      // Takes the marker and one space, if there is one: for a marker of two units that is 3, or 2
      // when the text follows directly. Further spaces stay.
      const int length = int(marker.size()) + (content.substr(marker.size()).starts_with(u" ") ? 1 : 0);
      cursor.setPosition(b.position() + indent + length, QTextCursor::KeepAnchor);
      cursor.removeSelectedText();
    }
    if (b == last) break;
  }
  document_->endUndoGroup();
}

void DocumentEditor::keyPressEvent(QKeyEvent* event) {
  if (document_ && event->matches(QKeySequence::Undo)) return document_->undo();
  if (document_ && event->matches(QKeySequence::Redo)) return document_->redo();
  if (document_ && !isReadOnly()) {
    // Shift counts as plain, since Qt would insert a line separator for Shift+Return. That stays
    // inside the block and is no line end to takeChange().
    const bool plain = !(event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier));
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) return newlineIndented();
    if (event->key() == Qt::Key_Slash && event->modifiers() == Qt::ControlModifier) return toggleComment();
    QPlainTextEdit::keyPressEvent(event);
    const QString typed = event->text();
    // A letter, digit or underscore may still lengthen a closing word, so the line is judged only
    // after some other character. The base class has run before, so the block already holds what
    // was typed.
    if (typed.size() == 1 && !typed[0].isLetterOrNumber() && typed[0] != '\t' && typed[0] != '_' && typed[0].isPrint())
      dedentClosingLine();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

}  // namespace quarnel
