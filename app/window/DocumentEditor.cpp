#include "window/DocumentEditor.hpp"

#include "editor/EditorDocumentBridge.hpp"

#include <QKeyEvent>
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

DocumentEditor::DocumentEditor(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName("editor");
  setFrameShape(QFrame::NoFrame);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setUndoRedoEnabled(false);  // the core document keeps the undo
  show(std::nullopt);
  connect(document(), &QTextDocument::contentsChange, this, &DocumentEditor::takeChange);
  connect(this, &QPlainTextEdit::updateRequest, this, [this] { colourVisibleLines(); });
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

void DocumentEditor::detach() {
  if (!document_) return;
  document_->onReplaced = nullptr;
  document_->onReveal = nullptr;
}

void DocumentEditor::show(const std::optional<WorkspaceModel::OpenDocument>& open) {
  detach();
  bridge_ = open ? open->bridge : nullptr;
  document_ = dynamic_cast<EditorDocumentBridge*>(bridge_.get());
  synchronize();
  setReadOnly(!document_);
  setPlaceholderText(bridge_ ? QString() : tr("Choose a file in the navigator to edit it here."));
  if (!document_) return;
  document_->onReplaced = [this](const auto& edits) { mirror(edits); };
  document_->onReveal = [this](EditorDocumentBridge::Range range) {
    QTextCursor c = textCursor();
    c.setPosition(viewPosition(range.location));
    c.setPosition(viewPosition(range.location + range.length), QTextCursor::KeepAnchor);
    setTextCursor(c);
    centerCursor();
    setFocus();
  };
  if (const auto pending = document_->takePendingReveal()) document_->onReveal(*pending);
}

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
  std::size_t head = 0, kept = 0;
  while (kept < inserted.size() && head < old.size()) {
    const std::size_t t = terminatorLength(head);
    const bool same = inserted[kept] == QChar::ParagraphSeparator ? t > 0 : t == 0 && old[head] == inserted[kept];
    if (!same) break;
    head += std::max<std::size_t>(t, 1), ++kept;
  }
  std::size_t tail = old.size(), keptEnd = inserted.size();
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
    if (e->lineDelta > 0) coloured_.insert(coloured_.begin() + std::ptrdiff_t(first), std::size_t(e->lineDelta), 0);
    else coloured_.erase(coloured_.begin() + std::ptrdiff_t(first),
                         coloured_.begin() + std::ptrdiff_t(std::min(coloured_.size(), first + std::size_t(-e->lineDelta))));
    coloured_.resize(std::size_t(document_->lineCount()), 0);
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
    if (line >= tokens.size() || coloured_[line]) continue;
    QList<QTextLayout::FormatRange> formats;
    for (const Token& t : tokens[line]) {
      const QColor colour = colourOf(t.kind, dark);
      if (!colour.isValid()) continue;
      QTextCharFormat format;
      format.setForeground(colour);
      formats.append({int(t.location), int(t.length), format});
    }
    block.layout()->setFormats(formats);
    coloured_[line] = 1;
    changed = true;
  }
  if (changed) viewport()->update();
}

std::int64_t DocumentEditor::colouredLineCount() const { return std::count(coloured_.begin(), coloured_.end(), 1); }

void DocumentEditor::keyPressEvent(QKeyEvent* event) {
  if (document_ && event->matches(QKeySequence::Undo)) return document_->undo();
  if (document_ && event->matches(QKeySequence::Redo)) return document_->redo();
  QPlainTextEdit::keyPressEvent(event);
}

}  // namespace quarnel
