/*
 * Tints whole lines for a short time after a change. flash() maps ranges to lines and adds one
 * selection per line, then starts a timer that empties the list; flash() and clear() both advance
 * generation_, which decides whether a timer may still act.
 */
#include "editor/ChangeFlasher.hpp"

#include "editor/CodeTextView.hpp"
#include "editor/EditorColours.hpp"
#include "editor/EditorDocumentBridge.hpp"

#include <QTextBlock>
#include <QTimer>

#include <set>

namespace quarnel {

ChangeFlasher::ChangeFlasher(CodeTextView* view) : QObject(view), view_(view) {}

void ChangeFlasher::flash(const std::vector<LineDiff::Range>& ranges) {
  const EditorDocumentBridge* doc = view_->bridge();
  if (!doc || doc->text16().empty()) return;
  const auto length = std::int64_t(doc->text16().size());
  const auto& lines = doc->lineIndex();
  std::set<std::int64_t> tinted;
  for (const auto& range : ranges) {
    const std::int64_t from = std::clamp<std::int64_t>(range.location, 0, length);
    const std::int64_t to = std::clamp<std::int64_t>(range.location + range.length, from, length);
    // A deletion leaves an empty range: its line is the one that changed.
    const std::int64_t first = lines.line(from == to ? std::min(length - 1, from) : from);
    const std::int64_t last = from == to ? first : lines.line(to - 1);
    for (std::int64_t l = first; l <= last; ++l) tinted.insert(l);
  }
  if (tinted.empty()) return;
  // The lines of a flash still showing are taken over by this one.
  QTextCharFormat format;
  format.setBackground(EditorColours::changeFlash(view_->isDark()));
  format.setProperty(QTextFormat::FullWidthSelection, true);
  for (const std::int64_t line : tinted) {
    QTextEdit::ExtraSelection s;
    s.cursor = QTextCursor(view_->document());
    s.cursor.setPosition(view_->viewPosition(lines.lineStarts[std::size_t(line)]));
    s.format = format;
    selections_.append(s);
  }
  // With 1200 ms, a second flash at 800 makes the first timer find 2 instead of 1 and return; the
  // tints of both go at 2000.
  const std::int64_t generation = ++generation_;
  QTimer::singleShot(duration, this, [this, generation] {
    if (generation != generation_) return;
    selections_.clear();
    Q_EMIT changed();
  });
  Q_EMIT changed();
}

void ChangeFlasher::clear() {
  ++generation_;
  if (selections_.isEmpty()) return;
  selections_.clear();
  Q_EMIT changed();
}

}  // namespace quarnel
