#include "console/ConsoleView.hpp"

#include "shell/AppearanceSettings.hpp"

#include <QEvent>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

namespace quarnel {

namespace {

// Positions in the document count UTF-16 units, a line break one of them.
int utf16Length(std::string_view text) {
  int length = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++length;
    if (c >= 0xF0) ++length;
  }
  return length;
}

}  // namespace

ConsoleView::ConsoleView(ConsoleModel& console, QWidget* parent) : QPlainTextEdit(parent), console_(console) {
  setObjectName("console");
  setReadOnly(true);
  setUndoRedoEnabled(false);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFrameShape(QFrame::NoFrame);
  document()->setDocumentMargin(6);
  palette_ = ConsolePalette::current();
  applyFont();
  timer_.setSingleShot(true);
  timer_.setInterval(33);  // about thirty repaints a second, however fast the output comes
  connect(&timer_, &QTimer::timeout, this, &ConsoleView::refresh);
  connect(&AppearanceSettings::shared(), &AppearanceSettings::editorFontDidChange, this, &ConsoleView::applyFont);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { followsEnd_ = isAtEnd(); });
  subscription_ = console_.observe([this] { scheduleUpdate(); });
  refresh();
}

void ConsoleView::scheduleUpdate() {
  if (!timer_.isActive()) timer_.start();
}

void ConsoleView::refresh() {
  const ConsoleBuffer& buffer = console_.buffer();
  if (console_.generation() != shownGeneration_) {
    reset();
    shownGeneration_ = console_.generation();
  }
  if (buffer.runsShifted() != shownShift_) dropFromTop();
  const std::size_t first = buffer.firstChangedRun(shownRevision_, shownRuns_);
  if (first < shownRuns_) truncateTo(first);
  shownRevision_ = buffer.replacementCount();
  const std::size_t runs = buffer.runs().size();
  if (shownRuns_ >= runs) return;
  const bool wasFollowing = followsEnd_;
  const int start = document()->characterCount() - 1;
  appendRuns(std::min(runs, shownRuns_ + runsPerUpdate));
  colourLinesFrom(start);
  if (wasFollowing) scrollToEnd();
  if (shownRuns_ < runs) QTimer::singleShot(0, this, [this] { scheduleUpdate(); });
}

void ConsoleView::reset() {
  clear();
  shownRuns_ = 0;
  shownRevision_ = 0;
  shownShift_ = console_.buffer().runsShifted();
  shownDropped_ = console_.buffer().droppedLines();
  runEnds_.clear();
}

// The buffer dropped its oldest lines: the same lines leave the top of the
// text, the notice line is rewritten, and the rest stays laid out. When the
// view is further behind than the drop, it starts over.
void ConsoleView::dropFromTop() {
  const ConsoleBuffer& buffer = console_.buffer();
  const bool hadNotice = shownDropped_ > 0;
  const std::size_t lines = buffer.droppedLines() - shownDropped_;
  const std::size_t shownLines = std::size_t(blockCount() - 1 - (hadNotice ? 1 : 0));
  const std::ptrdiff_t shift = buffer.runsShifted() - shownShift_;
  if (shownLines <= lines || std::ptrdiff_t(shownRuns_) <= shift) {
    const auto generation = shownGeneration_;
    reset();
    shownGeneration_ = generation;
    return;
  }
  QTextCursor cursor(document());
  cursor.beginEditBlock();
  const int firstKept = document()->findBlockByNumber(int(lines) + (hadNotice ? 1 : 0)).position();
  cursor.setPosition(0);
  cursor.setPosition(firstKept, QTextCursor::KeepAnchor);
  const ConsoleRun& notice = buffer.runs().front();
  cursor.insertText(QString::fromStdString(notice.text), palette_.format(notice.style));
  cursor.endEditBlock();
  // Every kept run (a trimmed one too) ends as far before as the text removed.
  const int noticeLength = utf16Length(notice.text);
  const int moved = firstKept - noticeLength;
  shownRuns_ = std::size_t(std::ptrdiff_t(shownRuns_) - shift);
  std::vector<int> ends(shownRuns_);
  ends[0] = noticeLength;
  for (std::size_t i = 1; i < shownRuns_; ++i) ends[i] = runEnds_[std::size_t(std::ptrdiff_t(i) + shift)] - moved;
  runEnds_ = std::move(ends);
  shownShift_ = buffer.runsShifted();
  shownDropped_ = buffer.droppedLines();
}

void ConsoleView::truncateTo(std::size_t run) {
  const int offset = run == 0 ? 0 : runEnds_[run - 1];
  QTextCursor cursor(document());
  cursor.setPosition(std::min(offset, document()->characterCount() - 1));
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  shownRuns_ = run;
  runEnds_.resize(run);
}

void ConsoleView::appendRuns(std::size_t last) {
  const auto& runs = console_.buffer().runs();
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  cursor.beginEditBlock();
  int end = runEnds_.empty() ? 0 : runEnds_.back();
  for (; shownRuns_ < last; ++shownRuns_) {
    const ConsoleRun& run = runs[shownRuns_];
    cursor.insertText(QString::fromStdString(run.text), palette_.format(run.style));
    runEnds_.push_back(end += utf16Length(run.text));
  }
  cursor.endEditBlock();
}

// From the line that held the old end (it may have been continued), each
// line gets its severity's colour, except text with a colour of its own.
void ConsoleView::colourLinesFrom(int position) {
  QTextCursor cursor(document());
  cursor.beginEditBlock();
  for (QTextBlock block = document()->findBlock(std::max(0, position)); block.isValid(); block = block.next()) {
    const QColor colour = palette_.lineColor(ConsoleTheme::severity(block.text().toStdString()));
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
      const QTextFragment piece = fragment.fragment();
      QTextCharFormat format = piece.charFormat();
      if (format.hasProperty(ConsolePalette::explicitColorProperty)) continue;
      const bool coloured = format.hasProperty(QTextFormat::ForegroundBrush);
      if (!colour.isValid() && !coloured) continue;
      if (colour.isValid() && coloured && format.foreground().color() == colour) continue;
      if (colour.isValid()) format.setForeground(colour);
      else format.clearForeground();
      cursor.setPosition(piece.position());
      cursor.setPosition(piece.position() + piece.length(), QTextCursor::KeepAnchor);
      cursor.setCharFormat(format);
    }
  }
  cursor.endEditBlock();
}

bool ConsoleView::isAtEnd() const {
  const QScrollBar* bar = verticalScrollBar();
  return bar->value() >= bar->maximum() - 1;  // the bar counts lines: one line is about twenty points
}

void ConsoleView::scrollToEnd() {
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  followsEnd_ = true;
}

void ConsoleView::resizeEvent(QResizeEvent* event) {
  const bool following = followsEnd_;
  QPlainTextEdit::resizeEvent(event);
  if (following) scrollToEnd();
}

void ConsoleView::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() != QEvent::PaletteChange) return;
  // Formats carry their colours: a new appearance lays the text out again.
  palette_ = ConsolePalette::current();
  const auto generation = shownGeneration_;
  reset();
  shownGeneration_ = generation;
  scheduleUpdate();
}

void ConsoleView::applyFont() {
  const bool following = followsEnd_;
  setFont(AppearanceSettings::shared().consoleFont());
  if (following) scrollToEnd();
}

}  // namespace quarnel
