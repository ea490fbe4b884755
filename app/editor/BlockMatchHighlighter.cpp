/*
 * Finds the block token at the caret and its partner and turns them into background selections. A
 * request is queued by update() and carried out by updateNow(), which rebuilds match and tints
 * from the view's document and caret, then emits changed() so the view can collect selections().
 */
#include "editor/BlockMatchHighlighter.hpp"

#include "editor/CodeTextView.hpp"
#include "editor/EditorColours.hpp"
#include "editor/EditorDocumentBridge.hpp"

#include <QTimer>

namespace quarnel {

namespace {

// How far the partner of a block token is sought, in lines.
constexpr std::int64_t searchWindow = 10000;

}  // namespace

BlockMatchHighlighter::BlockMatchHighlighter(CodeTextView* view) : QObject(view), view_(view) {}

void BlockMatchHighlighter::update() {
  if (isUpdateScheduled_) return;
  isUpdateScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    // Reset before the work, so a request made while changed() is handled queues another pass
    // instead of being lost.
    isUpdateScheduled_ = false;
    updateNow();
  });
}

void BlockMatchHighlighter::clear() {
  const bool had = !selections_.isEmpty();
  selections_.clear();
  current_.reset();
  if (had) Q_EMIT changed();
}

void BlockMatchHighlighter::updateNow() {
  const auto previous = current_;
  selections_.clear();
  current_.reset();
  const EditorDocumentBridge* doc = view_->bridge();
  const QTextCursor caret = view_->textCursor();
  if (doc && !caret.hasSelection()) {
    const std::int64_t at = view_->coreOffset(caret.blockNumber(), caret.positionInBlock());
    const auto& lines = doc->lineIndex();
    const auto& tokens = doc->highlighter().lineTokens;
    // The callback indexes both arrays by line, so the count handed over is the smaller size: 120
    // token lines and 118 line starts give 118.
    const auto count = std::min<std::int64_t>(std::int64_t(tokens.size()), std::int64_t(lines.lineStarts.size()));
    current_ = BlockMatcher::matchAt(at, lines.line(at), count, searchWindow, [&](std::int64_t line) {
      return BlockMatcher::lineTokens(tokens[std::size_t(line)], lines.lineStarts[std::size_t(line)], doc->text16(),
                                      doc->language());
    });
  }
  if (current_) {
    const bool dark = view_->isDark();
    const auto tint = [&](LineDiff::Range range, const QColor& colour) {
      QTextEdit::ExtraSelection s;
      s.cursor = QTextCursor(view_->document());
      s.cursor.setPosition(view_->viewPosition(range.location));
      s.cursor.setPosition(view_->viewPosition(range.location + range.length), QTextCursor::KeepAnchor);
      s.format.setBackground(colour);
      selections_.append(s);
    };
    if (!current_->partner) {
      tint(current_->token, EditorColours::blockUnmatched(dark));
    } else {
      tint(current_->token, EditorColours::blockMatch(dark));
      tint(*current_->partner, EditorColours::blockMatch(dark));
    }
  }
  // Equal matches still signal when there are tints, as these were rebuilt with new cursors; a
  // caret moving between places without a match stays silent.
  if (current_ != previous || !selections_.isEmpty()) Q_EMIT changed();
}

}  // namespace quarnel
