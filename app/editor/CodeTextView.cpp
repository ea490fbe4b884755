#include "editor/CodeTextView.hpp"

#include "editor/BlockMatchHighlighter.hpp"
#include "editor/ChangeFlasher.hpp"
#include "editor/Editor.hpp"
#include "editor/EditorDocumentBridge.hpp"
#include "editor/FindBar.hpp"
#include "support/QtMainExecutor.hpp"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QToolTip>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QPlainTextDocumentLayout>

#include <cmath>
#include <stop_token>
#include <thread>

namespace quarnel {

namespace {

constexpr int colourMargin = 100;
// While a long file loads, the view holds this many lines on either side of
// the caret: more than half of any screen, so centring looks the same.
constexpr std::int64_t windowMargin = 300;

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

// The view holds one separator per line break, whatever the file uses.
QString viewText(std::u16string_view core) {
  QString text = QString::fromUtf16(core.data(), qsizetype(core.size()));
  return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QChar('\r'), QChar('\n'));
}

// The view characters of a core text: a CR LF pair is one.
int viewLength(std::u16string_view core) {
  int pairs = 0;
  for (std::size_t i = 1; i < core.size(); ++i) pairs += core[i - 1] == u'\r' && core[i] == u'\n';
  return int(core.size()) - pairs;
}

// The view's document for a whole text, built off the GUI thread. Only this
// document and its plain layout are touched there; both are reentrant, and
// the layout answers an insertion of many lines by clearing their line
// layouts, so no text is shaped on that thread. The text goes in pieces so a
// cancelled load ends soon.
std::unique_ptr<QTextDocument> buildDocument(const QString& text, const QString& fontName, const QTextOption& option,
                                             qreal margin, std::stop_token stop) {
  QFont font;  // a font of this thread's own, not shared with the view's
  font.fromString(fontName);
  auto document = std::make_unique<QTextDocument>();
  document->setUndoRedoEnabled(false);
  document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
  document->setDefaultFont(font);
  document->setDefaultTextOption(option);
  document->setDocumentMargin(margin);
  constexpr qsizetype piece = qsizetype(1) << 20;
  QTextCursor cursor(document.get());
  cursor.beginEditBlock();
  for (qsizetype at = 0; at < text.size(); at += piece) {
    if (stop.stop_requested()) return nullptr;
    cursor.insertText(text.mid(at, piece));
  }
  cursor.endEditBlock();
  return document;
}

}  // namespace

// A whole text being laid into a document of its own on a worker thread;
// ending it cancels the work and waits for the thread.
struct CodeTextView::BackgroundLoad {
  std::uint64_t generation = 0;
  QString text;
  std::jthread worker;  // declared last: it ends first
};

// Line numbers and the findings of each line, left of the text.
class Gutter final : public QWidget {
 public:
  explicit Gutter(CodeTextView* editor) : QWidget(editor), editor_(editor) { setObjectName("gutter"); }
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
  CodeTextView* editor_;
};

CodeTextView::CodeTextView(QWidget* parent)
    : QPlainTextEdit(parent),
      gutter_(new Gutter(this)),
      blockMatcher_(new BlockMatchHighlighter(this)),
      flasher_(new ChangeFlasher(this)),
      revealWait_(new QTimer(this)) {
  setObjectName("editor");
  setFrameShape(QFrame::NoFrame);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setUndoRedoEnabled(false);  // the core document keeps the undo
  show(std::nullopt);
  connectDocument();
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
    if (!inEditPass_) colourVisibleLines();
    if (dy) gutter_->scroll(0, dy);
    else gutter_->update(0, rect.y(), gutter_->width(), rect.height());
  });
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { setViewportMargins(gutterWidth(), 0, 0, 0); });
  connect(this, &QPlainTextEdit::cursorPositionChanged, gutter_, qOverload<>(&QWidget::update));
  setViewportMargins(gutterWidth(), 0, 0, 0);
  revealWait_->setInterval(20);
  connect(revealWait_, &QTimer::timeout, this, [this] {
    if ((viewport()->height() > 0 && isVisible()) || ++revealChecks_ > 50) {
      revealWait_->stop();
      settleReveal();
    }
  });
  connect(blockMatcher_, &BlockMatchHighlighter::changed, this, &CodeTextView::updateBackgrounds);
  connect(flasher_, &ChangeFlasher::changed, this, &CodeTextView::updateBackgrounds);
  connect(this, &QPlainTextEdit::textChanged, blockMatcher_, &BlockMatchHighlighter::update);
  connect(this, &QPlainTextEdit::cursorPositionChanged, blockMatcher_, &BlockMatchHighlighter::update);
  connect(this, &QPlainTextEdit::blockCountChanged, this, &CodeTextView::statusChanged);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    if (!loading_) syncSelection();
  });
}

CodeTextView::~CodeTextView() {
  background_.reset();
  detach();
}

void CodeTextView::connectDocument() {
  connect(document(), &QTextDocument::contentsChange, this, &CodeTextView::takeChange);
  // Colours are set once the view's edit pass is over: inside it the text
  // layout must not be touched.
  connect(document(), &QTextDocument::contentsChanged, this, [this] {
    inEditPass_ = false;
    colourVisibleLines();
  });
}

void CodeTextView::revealLine(std::int64_t line) {
  if (document_) {
    const auto start = document_->lineIndex().lineStarts[std::size_t(std::clamp<std::int64_t>(line - 1, 0, document_->lineCount() - 1))];
    return showSelection(start, start, true);
  }
  const QTextBlock block = document()->findBlockByNumber(int(std::clamp<std::int64_t>(line - 1, 0, blockCount() - 1)));
  QTextCursor c(block);
  setTextCursor(c);
  centerCursor();
  setFocus();
}

std::int64_t CodeTextView::topLine() const {
  return waitingTop_ ? *waitingTop_ : firstLine_ + firstVisibleBlock().blockNumber();
}

void CodeTextView::restorePlace(std::int64_t offset, std::int64_t topLine) {
  if (!document_) return;
  waitingReveal_ = {offset, 0};
  waitingTop_ = topLine;
  if (!revealWait_->isActive()) settleReveal();
  else showSelection(offset, offset, false);  // the caret now, the scroll once there is a size
}

void CodeTextView::settleReveal() {
  showSelection(waitingReveal_.location, waitingReveal_.location + waitingReveal_.length, !waitingTop_);
  if (const auto top = std::exchange(waitingTop_, std::nullopt))
    verticalScrollBar()->setValue(int(std::clamp<std::int64_t>(*top - firstLine_, 0, verticalScrollBar()->maximum())));
}

void CodeTextView::detach() {
  revealWait_->stop();
  if (!document_) return;
  document_->onReplaced = nullptr;
  document_->onReveal = nullptr;
  document_->onDiagnosticsChange = nullptr;
  document_->onWillApplyExternalChange = nullptr;
  document_->onExternalChange = nullptr;
}

void CodeTextView::show(const std::optional<WorkspaceContext::OpenDocument>& open) {
  detach();
  waitingTop_.reset();
  bridge_ = open ? open->bridge : nullptr;
  document_ = dynamic_cast<EditorDocumentBridge*>(bridge_.get());
  // The document's last place, or where it was asked to open.
  const auto pending = document_ ? document_->takePendingReveal() : std::nullopt;
  openedAtRequest_ = pending.has_value();
  if (document_) waitingReveal_ = pending.value_or(document_->selection());
  readOnly_ = !document_ || open->readOnly;
  load(document_ ? waitingReveal_.location : 0);
  setPlaceholderText(bridge_ ? QString() : tr("Choose a file in the navigator to edit it here."));
  blockMatcher_->clear();
  findMatches_.clear();
  Q_EMIT statusChanged();
  Q_EMIT shown();
  if (!document_) return;
  document_->onReplaced = [this](const auto&, const auto& inverse) { mirror(inverse); };
  document_->onDiagnosticsChange = [this] { gutter_->update(); };
  document_->onReveal = [this](EditorDocumentBridge::Range range) {
    // While the view waits for a size, the newest reveal is the one it
    // centres once it has one.
    const bool waiting = revealWait_->isActive();
    if (waiting) {
      waitingReveal_ = range;
      waitingTop_.reset();
    }
    showSelection(range.location, range.location + range.length, !waiting);
  };
  document_->onWillApplyExternalChange = [this] { document_->breakUndoCoalescing(); };
  document_->onExternalChange = [this](const std::vector<EditorDocumentBridge::Range>& changed,
                                       EditorDocumentBridge::Range selection) {
    showSelection(selection.location, selection.location + selection.length, false);
    flasher_->flash(changed);
  };
  policy_ = IndentPolicy::detect(document_->text16());
  // Centred once the view has a size to centre it in.
  showSelection(waitingReveal_.location, waitingReveal_.location + waitingReveal_.length, false);
  revealChecks_ = 0;
  if (viewport()->height() > 0 && isVisible()) settleReveal();
  else revealWait_->start();
}

void CodeTextView::showSelection(std::int64_t from, std::int64_t to, bool centre) {
  if (!document_) return;
  if (isLoading()) {
    // A place near or past the edge of the lines held while loading moves them.
    const std::int64_t line = document_->lineIndex().line(std::clamp<std::int64_t>(from, 0, std::int64_t(document_->text16().size())));
    const bool nearTop = firstLine_ > 0 && line < firstLine_ + windowMargin / 2;
    const bool nearEnd = firstLine_ + blockCount() < document_->lineCount() && line >= firstLine_ + blockCount() - windowMargin / 2;
    if (nearTop || nearEnd) showWindow(line);
  }
  QTextCursor c = textCursor();
  c.setPosition(viewPosition(from));
  c.setPosition(viewPosition(to), QTextCursor::KeepAnchor);
  setTextCursor(c);
  if (!centre) return;
  centerCursor();
  setFocus();
}

bool CodeTextView::isDark() const { return palette().base().color().lightness() < 128; }

void CodeTextView::synchronize() { load(document_ ? document_->selection().location : 0); }

// Lays the document's text into the view: at once, or for a long file in
// the background, showing the lines around the offset "around" meanwhile.
void CodeTextView::load(std::int64_t around) {
  if (isLoading() && document_ && background_->text == viewText(document_->text16())) return;
  background_.reset();
  setReadOnly(readOnly_);
  // The text area gets its final width before the text arrives, with the
  // gutter and the scroll bar the text will need: a width that changes
  // afterwards lays out every line of the file again.
  setViewportMargins(gutterWidth(), 0, 0, 0);
  settlePendingResize();
  const auto lines = document_ ? document_->lineCount() : 0;
  verticalScrollBar()->setRange(0, lines * fontMetrics().height() > viewport()->height() ? int(lines) : 0);
  QResizeEvent same(size(), size());  // lays out the scroll bars and the text area now, even while hidden
  QCoreApplication::sendEvent(this, &same);
  settlePendingResize();
  shapedFrom_ = shapedTo_ = 0;
  loading_ = true;
  const int position = textCursor().position();
  // Every terminator is one block separator in the view; the core keeps which.
  const QString text = document_ ? viewText(document_->text16())
                                 : bridge_ ? viewText(utf16FromUtf8(bridge_->text())) : QString();
  coloured_.assign(document_ ? std::size_t(document_->lineCount()) : 0, 0);
  if (firstLine_ != 0 || text.size() != document()->characterCount() - 1 || text != toPlainText()) {
    if (document_ && document_->lineCount() >= backgroundLoadLines_) {
      loading_ = false;
      const QPointer<CodeTextView> view(this);
      const auto generation = ++loads_;
      background_ = std::make_unique<BackgroundLoad>();
      background_->generation = generation;
      background_->text = text;
      background_->worker = std::jthread([view, text, generation, font = document()->defaultFont().toString(), option = document()->defaultTextOption(),
                                          margin = document()->documentMargin(), gui = thread()](std::stop_token stop) {
        auto whole = buildDocument(text, font, option, margin, stop);
        if (!whole) return;
        whole->moveToThread(gui);
        // A view that ends first cancels and waits for this thread, and
        // the call then finds it gone: the holder frees the document. The
        // main executor's hand-over is one ThreadSanitizer sees.
        auto holder = std::make_shared<std::unique_ptr<QTextDocument>>(std::move(whole));
        QtMainExecutor::shared().post([view, holder, generation] {
          if (view) view->adopt(std::move(*holder), generation);
        });
      });
      if (!readOnly_) setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
      showWindow(document_->lineIndex().line(std::clamp<std::int64_t>(around, 0, std::int64_t(document_->text16().size()))));
      return;
    }
    firstLine_ = 0;
    setPlainText(text);
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::min(position, int(text.size())));
    setTextCursor(cursor);
  }
  loading_ = false;
  colourVisibleLines();
}

// The lines around one while the whole text loads, coloured and numbered as
// in the whole view.
void CodeTextView::showWindow(std::int64_t line) {
  const auto& lines = document_->lineIndex();
  const std::int64_t first = std::max<std::int64_t>(0, line - windowMargin);
  const std::int64_t end = std::min(document_->lineCount(), line + windowMargin);
  const auto from = lines.lineStarts[std::size_t(first)];
  const auto to = end < document_->lineCount() ? lines.lineStarts[std::size_t(end - 1)] + std::int64_t(document_->line(end - 1).size())
                                               : std::int64_t(document_->text16().size());
  loading_ = true;
  firstLine_ = int(first);
  shapedFrom_ = shapedTo_ = 0;
  std::fill(coloured_.begin(), coloured_.end(), 0);
  setPlainText(viewText(std::u16string_view(document_->text16()).substr(std::size_t(from), std::size_t(to - from))));
  loading_ = false;
  colourVisibleLines();
}

// The whole text arrived: the view takes it in place of the lines around
// the caret, keeping the caret, the selection and the scroll position.
void CodeTextView::adopt(std::unique_ptr<QTextDocument> built, std::uint64_t generation) {
  if (!background_ || background_->generation != generation) return;  // a load given up since
  background_.reset();
  QTextDocument* whole = built.release();
  // The text control frees its own first document; one of ours is ours.
  QPointer<QTextDocument> window = document();
  const QTextCursor caret = textCursor();
  const auto anchor = coreOffset(caret.document()->findBlock(caret.anchor()).blockNumber(),
                                 caret.anchor() - caret.document()->findBlock(caret.anchor()).position());
  const auto position = coreOffset(caret.blockNumber(), caret.positionInBlock());
  const int top = firstLine_ + firstVisibleBlock().blockNumber();
  const int left = horizontalScrollBar()->value();
  // The tints hold cursors into the lines being replaced.
  flasher_->clear();
  blockMatcher_->clear();
  setExtraSelections({});
  loading_ = true;
  whole->setParent(this);
  setDocument(whole);
  delete window.data();
  connectDocument();
  firstLine_ = 0;
  shapedFrom_ = shapedTo_ = 0;
  std::fill(coloured_.begin(), coloured_.end(), 0);
  QTextCursor c(whole);
  c.setPosition(viewPosition(anchor));
  c.setPosition(viewPosition(position), QTextCursor::KeepAnchor);
  setTextCursor(c);
  verticalScrollBar()->setValue(top);
  horizontalScrollBar()->setValue(left);
  loading_ = false;
  setReadOnly(readOnly_);
  colourVisibleLines();
  blockMatcher_->update();
  updateBackgrounds();
  gutter_->update();
  Q_EMIT statusChanged();
  Q_EMIT loaded();
}

// A view not shown yet takes its size only when shown; taking it now keeps
// that from laying out a text loaded in between.
void CodeTextView::settlePendingResize() {
  for (QWidget* widget : {static_cast<QWidget*>(this), viewport()}) {
    if (!widget->testAttribute(Qt::WA_PendingResizeEvent)) continue;
    widget->setAttribute(Qt::WA_PendingResizeEvent, false);
    QResizeEvent event(widget->size(), QSize());
    QCoreApplication::sendEvent(widget, &event);
  }
}

std::int64_t CodeTextView::coreOffset(int line, int column) const {
  return document_->lineIndex().lineStarts[std::size_t(line + firstLine_)] + column;
}

std::pair<std::int64_t, std::int64_t> CodeTextView::selectedRange() const {
  if (!document_) return {0, 0};
  const auto offsetOf = [this](int position) {
    const QTextBlock block = document()->findBlock(position);
    return coreOffset(block.blockNumber(), position - block.position());
  };
  const QTextCursor cursor = textCursor();
  return {offsetOf(cursor.selectionStart()), offsetOf(cursor.selectionEnd())};
}

int CodeTextView::viewPosition(std::int64_t offset) const {
  const auto& lines = document_->lineIndex();
  offset = std::clamp<std::int64_t>(offset, 0, std::int64_t(document_->text16().size()));
  const std::int64_t line = lines.line(offset);
  const auto column = std::min<std::int64_t>(offset - lines.lineStarts[std::size_t(line)],
                                             std::int64_t(document_->line(line).size()));
  if (line < firstLine_) return 0;
  if (line >= firstLine_ + blockCount()) return document()->characterCount() - 1;
  return document()->findBlockByNumber(int(line - firstLine_)).position() + int(column);
}

void CodeTextView::takeChange(int position, int removed, int added) {
  inEditPass_ = true;
  if (loading_ || !document_ || isLoading()) return;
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

void CodeTextView::insertFromMimeData(const QMimeData* source) {
  if (!document_ || !source->hasText()) return QPlainTextEdit::insertFromMimeData(source);
  // A paste is a step of its own, never part of the typing around it; its
  // line breaks become the file's, whatever the clipboard used, and its
  // later lines are indented as the line it lands on.
  document_->breakUndoCoalescing();
  QTextCursor cursor = textCursor();
  const QString text = source->text().replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QChar('\r'), QChar('\n'));
  const QString onLine = document()->findBlock(cursor.selectionStart()).text();
  const int column = policy_.indentColumn(IndentPolicy::leadingWhitespace(onLine.toStdU16String()));
  cursor.insertText(QString::fromStdU16String(policy_.indentPasted(text.toStdU16String(), column)));
  setTextCursor(cursor);
  ensureCursorVisible();
  document_->breakUndoCoalescing();
}

void CodeTextView::mirror(const std::vector<LineDiff::Edit>& inverse) {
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
  if (isLoading()) return synchronize();  // the load starts again from the new text
  // Undo, redo, a command or a change from disk: the view takes the same
  // replacements, in ascending order, so that the text before each one is
  // already the document's new text and positions map through its lines.
  loading_ = true;
  QTextCursor cursor(document());
  cursor.beginEditBlock();
  for (const LineDiff::Edit& edit : inverse) {
    const int from = viewPosition(edit.location);
    cursor.setPosition(from);
    cursor.setPosition(from + viewLength(edit.replacement), QTextCursor::KeepAnchor);
    cursor.insertText(viewText(std::u16string_view(document_->text16()).substr(std::size_t(edit.location),
                                                                                std::size_t(edit.length))));
  }
  cursor.endEditBlock();
  loading_ = false;
  syncSelection();
  colourVisibleLines();
  Q_EMIT replacedBehind();
}

void CodeTextView::syncSelection() {
  if (document_) {
    const QTextCursor c = textCursor();
    const auto at = [&](int p) {
      const QTextBlock b = document()->findBlock(p);
      return coreOffset(b.blockNumber(), p - b.position());
    };
    const auto from = at(c.selectionStart()), to = at(c.selectionEnd());
    document_->setSelection({from, to - from});
  }
  Q_EMIT statusChanged();
}

void CodeTextView::setFindMatches(const std::vector<LineDiff::Range>& matches) {
  findMatches_ = matches;
  updateBackgrounds();
}

void CodeTextView::updateBackgrounds() {
  // A view still loading has no positions for the matches yet; its load
  // ends here again.
  std::vector<std::pair<int, int>> spans;
  if (document_ && !background_)
    for (std::size_t i = 0; i < findMatches_.size() && i < FindBar::markedMatches; ++i)
      spans.emplace_back(viewPosition(findMatches_[i].location),
                         viewPosition(findMatches_[i].location + findMatches_[i].length));
  setExtraSelections(FindBar::marks(document(), spans, isDark()) + flasher_->selections() + blockMatcher_->selections());
}

void CodeTextView::colourVisibleLines() {
  if (!document_ || coloured_.empty() || colouring_) return;
  colouring_ = true;
  const auto& tokens = document_->highlighter().lineTokens;
  const bool dark = isDark();
  const int top = firstVisibleBlock().blockNumber();
  const int visible = viewport()->height() / std::max(1, fontMetrics().height()) + 1;
  const int first = std::max(0, top - colourMargin);
  const int last = std::min(int(coloured_.size()) - firstLine_, top + visible + colourMargin);
  bool changed = false;
  for (QTextBlock block = document()->findBlockByNumber(first); block.isValid() && block.blockNumber() < last;
       block = block.next()) {
    const auto line = std::size_t(block.blockNumber() + firstLine_);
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
    // Settles this line now: left pending, the layout would take every line
    // coloured since the last edit for part of that edit.
    document()->markContentsDirty(block.position(), block.length());
    changed = true;
  }
  keepShapedText(top, top + visible);
  colouring_ = false;
  if (changed) viewport()->update();
}

// The visible lines keep their shaped glyphs between repaints, so a
// keystroke repaints without shaping the screen again; a line that scrolls
// away gives them up at its next layout, which is asked for at once.
void CodeTextView::keepShapedText(int from, int to) {
  const int count = blockCount();
  from = std::clamp(from, 0, count), to = std::clamp(to, from, count);
  for (int line = shapedFrom_; line < std::min(shapedTo_, count); ++line) {
    if (line >= from && line < to) continue;
    const QTextBlock block = document()->findBlockByNumber(line);
    block.layout()->setCacheEnabled(false);
    document()->markContentsDirty(block.position(), block.length());
  }
  for (QTextBlock block = document()->findBlockByNumber(from); block.isValid() && block.blockNumber() < to;
       block = block.next())
    block.layout()->setCacheEnabled(true);
  shapedFrom_ = from, shapedTo_ = to;
}

std::int64_t CodeTextView::colouredLineCount() const { return std::count(coloured_.begin(), coloured_.end(), 1); }

// The line numbers' font: the editor's, two points smaller, never below 8.
QFont CodeTextView::numberFont() const {
  QFont font = this->font();
  font.setPointSizeF(std::max(8.0, font.pointSizeF() - 2));
  return font;
}

// 16 points for the findings' symbol on the left, then the widest number
// with 8 on either side.
int CodeTextView::gutterWidth() const {
  const auto lines = document_ ? document_->lineCount() : std::int64_t(blockCount());
  const int digits = std::max(3, int(QString::number(std::max<std::int64_t>(1, lines)).size()));
  return int(std::ceil(QFontMetricsF(numberFont()).horizontalAdvance(QLatin1Char('8')) * digits)) + 32;
}

// The gutter's width follows the font; the text must start after it. The
// token colours are made for one appearance: another colours every line
// again.
void CodeTextView::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    std::fill(coloured_.begin(), coloured_.end(), 0);
    colourVisibleLines();
    blockMatcher_->update();
    return;
  }
  if (event->type() != QEvent::FontChange) return;
  setViewportMargins(gutterWidth(), 0, 0, 0);
  const QRect area = contentsRect();
  gutter_->setGeometry(area.left(), area.top(), gutterWidth(), area.height());
  blockMatcher_->update();
}

void CodeTextView::resizeEvent(QResizeEvent* event) {
  // A resize that leaves the text's width as it is laid out (a pending one
  // delivered on show, a change of height) does not lay out the file again;
  // the scroll bars still follow.
  if (viewport()->width() == laidOutWidth_) {
    QResizeEvent same(event->size(), QSize(event->size().width(), event->oldSize().height()));
    QPlainTextEdit::resizeEvent(&same);
  } else {
    QPlainTextEdit::resizeEvent(event);
    if (event->oldSize().width() != event->size().width()) laidOutWidth_ = viewport()->width();
  }
  const QRect area = contentsRect();
  gutter_->setGeometry(area.left(), area.top(), gutterWidth(), area.height());
}

namespace {

// A finding's symbol in a 12-point square: a blue circle for a note, a
// yellow triangle for a warning, a red octagon for an error.
void drawSeverity(QPainter& painter, const QRectF& box, EditorDiagnostic::Severity severity) {
  using S = EditorDiagnostic::Severity;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QPointF c = box.center();
  const qreal r = box.width() / 2;
  QPolygonF shape;
  if (severity == S::warning) {
    painter.setBrush(QColor(0xe8, 0xb3, 0x17));
    shape << QPointF(c.x(), box.top()) << box.bottomRight() << box.bottomLeft();
  } else if (severity == S::error) {
    painter.setBrush(QColor(0xe0, 0x3a, 0x3a));
    for (int i = 0; i < 8; ++i) {
      const qreal angle = (22.5 + 45 * i) * M_PI / 180;
      shape << c + QPointF(r * std::cos(angle), r * std::sin(angle));
    }
  } else {
    painter.setBrush(QColor(0x3a, 0x8e, 0xe6));
    painter.drawEllipse(box);
  }
  if (!shape.isEmpty()) painter.drawPolygon(shape);
  painter.setPen(QPen(Qt::white, 1.5));
  if (severity == S::error) {
    painter.drawLine(c + QPointF(-2.5, -2.5), c + QPointF(2.5, 2.5));
    painter.drawLine(c + QPointF(-2.5, 2.5), c + QPointF(2.5, -2.5));
  } else {  // "!" or "i"
    const bool note = severity == S::note;
    painter.drawLine(c + QPointF(0, note ? -0.5 : -2), c + QPointF(0, note ? 3 : 1.5));
    painter.drawPoint(c + QPointF(0, note ? -3 : 3.5));
  }
  painter.restore();
}

}  // namespace

void CodeTextView::paintGutter(QPaintEvent* event) {
  QPainter painter(gutter_);
  const QRect area = event->rect() & gutter_->rect();
  if (area.isEmpty()) return;
  painter.fillRect(area, palette().base());
  painter.fillRect(QRect(gutter_->width() - 1, area.top(), 1, area.height()), palette().mid());
  const auto severities = document_ ? EditorDiagnostic::byLine(document_->diagnostics())
                                    : std::map<std::int64_t, EditorDiagnostic::Severity>{};
  const int caretLine = textCursor().blockNumber();
  const QFont numbers = numberFont();
  const QFontMetricsF metrics(numbers);
  const qreal rowHeight = fontMetrics().height();
  painter.setFont(numbers);
  for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
    const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
    if (box.top() > area.bottom()) break;
    if (!block.isVisible() || box.bottom() < area.top()) continue;
    const int line = block.blockNumber() + firstLine_;
    const qreal middle = box.top() + rowHeight / 2;  // of the first row, where a line wraps
    const QString number = QString::number(line + 1);
    painter.setPen(line == caretLine + firstLine_ ? palette().text().color() : palette().placeholderText().color());
    painter.drawText(QPointF(gutter_->width() - 8 - metrics.horizontalAdvance(number),
                             middle - metrics.height() / 2 + metrics.ascent()),
                     number);
    if (const auto found = severities.find(line); found != severities.end())
      drawSeverity(painter, QRectF(4, middle - 6, 12, 12), found->second);
  }
}

// A line's findings, most severe first; those found while typing say so.
QString CodeTextView::gutterToolTip(int y) const {
  if (!document_) return {};
  for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
    const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
    if (box.top() > y) break;
    if (y >= box.bottom()) continue;
    QStringList lines;
    for (const auto& d : EditorDiagnostic::onLine(block.blockNumber() + firstLine_, document_->diagnostics())) {
      const QString message = QString::fromStdString(d.message);
      lines << (d.source == EditorDiagnostic::Source::lint ? tr("While typing: %1").arg(message) : message);
    }
    return lines.join('\n');
  }
  return {};
}

void CodeTextView::newlineIndented() {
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

void CodeTextView::dedentClosingLine() {
  QTextBlock block = textCursor().block();
  const std::u16string line = block.text().toStdU16String();
  if (!EditorTokens::startsWithCloser(line, document_->language())) return;
  // The opener is looked for in the 500 lines above at most, so a closer
  // under a long blank run costs no walk over the file.
  QTextBlock above = block.previous();
  for (int looked = 1; above.isValid() && above.text().trimmed().isEmpty() && looked < 500; ++looked)
    above = above.previous();
  if (!above.isValid() || above.text().trimmed().isEmpty()) return;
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

void CodeTextView::transformLines(const std::string& name,
                                  const std::function<std::vector<std::u16string>(std::vector<std::u16string>)>& transform) {
  if (!document_ || isReadOnly()) return;
  const QTextCursor selection = textCursor();
  const auto at = [&](int p) {
    const QTextBlock b = document()->findBlock(p);
    return coreOffset(b.blockNumber(), p - b.position());
  };
  const std::int64_t start = at(selection.selectionStart()), end = at(selection.selectionEnd());
  const auto& lines = document_->lineIndex();
  const std::u16string& text = document_->text16();
  const std::int64_t first = lines.line(start), last = lines.line(end > start ? end - 1 : end);
  const std::int64_t blockStart = lines.lineStarts[std::size_t(first)];
  const std::int64_t blockEnd = last + 1 < document_->lineCount() ? lines.lineStarts[std::size_t(last + 1)]
                                                                  : std::int64_t(text.size());
  std::vector<std::u16string> contents;
  std::vector<std::u16string_view> endings;
  for (std::int64_t l = first; l <= last; ++l) {
    const auto content = document_->line(l);
    const std::int64_t contentEnd = lines.lineStarts[std::size_t(l)] + std::int64_t(content.size());
    const std::int64_t lineEnd = l + 1 < document_->lineCount() ? lines.lineStarts[std::size_t(l + 1)] : blockEnd;
    contents.emplace_back(content);
    endings.push_back(std::u16string_view(text).substr(std::size_t(contentEnd), std::size_t(lineEnd - contentEnd)));
  }
  const auto changed = transform(contents);
  std::u16string block;
  for (std::size_t i = 0; i < changed.size(); ++i) block += changed[i] + std::u16string(endings[i]);
  const auto oldLength = blockEnd - blockStart;
  if (std::u16string_view(text).substr(std::size_t(blockStart), std::size_t(oldLength)) == block) return;
  const std::u16string lastEnding(endings.back());
  document_->beginUndoGroup(name);
  document_->replace(blockStart, oldLength, block);
  document_->endUndoGroup();
  Q_EMIT edited();
  const auto newLength = std::int64_t(block.size());
  if (start == end && first == last) {
    const auto caret = std::clamp<std::int64_t>(start + newLength - oldLength, blockStart, blockStart + newLength);
    showSelection(caret, caret, false);
  } else {
    showSelection(blockStart, blockStart + std::max<std::int64_t>(0, newLength - std::int64_t(lastEnding.size())), false);
  }
}

void CodeTextView::toggleComment() {
  if (!document_) return;
  const std::u16string_view marker = EditorTokens::lineComment(document_->language());
  if (marker.empty()) return;
  transformLines("Toggle Comment", [marker](auto lines) { return Editor::commentToggle(std::move(lines), marker); });
}

void CodeTextView::shiftLines(bool right) {
  transformLines(right ? "Shift Right" : "Shift Left",
                 [right, this](auto lines) { return Editor::shiftLines(std::move(lines), right, policy_); });
}

void CodeTextView::insertTab() {
  if (!document_ || isReadOnly()) return;
  QTextCursor cursor = textCursor();
  if (cursor.hasSelection()) return shiftLines(true);
  if (policy_.usesTabs) return cursor.insertText(QStringLiteral("\t"));
  // The caret's visual column, tabs expanded.
  QString before = cursor.block().text().left(cursor.positionInBlock());
  for (QChar& c : before)
    if (c != '\t') c = ' ';
  const int column = policy_.indentColumn(before.toStdU16String());
  cursor.insertText(QString(policy_.indentWidth - column % policy_.indentWidth, ' '));
}

QMenu* CodeTextView::makeContextMenu(const QPoint& at) {
  QMenu* standard = createStandardContextMenu(at);
  auto* menu = new QMenu(this);
  if (document_ && extraMenuItems) {
    const QTextCursor click = cursorForPosition(at);
    const std::int64_t offset = coreOffset(click.blockNumber(), click.positionInBlock());
    const QList<QAction*> items = extraMenuItems(document_->lineIndex().line(offset), document_->identifierAt(offset), menu);
    if (!items.isEmpty()) {
      menu->addSection(tr("Quarnel"));
      menu->addActions(items);
    }
  }
  // Of the standard items only Cut, Copy and Paste stay.
  QList<QAction*> kept;
  for (QAction* action : standard->actions()) {
    const QString name = action->objectName();
    if (name == "edit-cut" || name == "edit-copy" || name == "edit-paste") kept << action;
  }
  if (!kept.isEmpty()) {
    if (!menu->actions().isEmpty()) menu->addSeparator();
    for (QAction* action : kept) {
      action->setParent(menu);
      menu->addAction(action);
    }
  }
  delete standard;
  return menu;
}

void CodeTextView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = makeContextMenu(event->pos());
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void CodeTextView::keyPressEvent(QKeyEvent* event) {
  if (document_ && event->matches(QKeySequence::Undo)) return document_->undo();
  if (document_ && event->matches(QKeySequence::Redo)) return document_->redo();
  if (document_ && !isReadOnly()) {
    const bool plain = !(event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier));
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) return newlineIndented();
    if (event->modifiers() == Qt::ControlModifier) {
      if (event->key() == Qt::Key_Slash) return toggleComment();
      if (event->key() == Qt::Key_BracketRight) return shiftLines(true);
      if (event->key() == Qt::Key_BracketLeft) return shiftLines(false);
    }
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier) return insertTab();
    if (event->key() == Qt::Key_Backtab) return shiftLines(false);
    QPlainTextEdit::keyPressEvent(event);
    const QString typed = event->text();
    if (typed.size() == 1 && !typed[0].isLetterOrNumber() && typed[0] != '\t' && typed[0] != '_' && typed[0].isPrint())
      dedentClosingLine();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

}  // namespace quarnel
