#pragma once
// Tints the bracket or block keyword at the caret and its partner, or the
// token alone in another tint when it has none. The tints are extra
// selections of the view, never formats of the text, so they are no edit.

#include "design/BlockMatcher.hpp"

#include <QObject>
#include <QTextEdit>

#include <optional>

namespace quarnel {

class CodeTextView;
class EditorDocumentBridge;

class BlockMatchHighlighter final : public QObject {
  Q_OBJECT
 public:
  explicit BlockMatchHighlighter(CodeTextView* view);

  /// Recomputes the match for the caret; calls during one edit merge into
  /// one update once the event loop runs again.
  void update();
  void clear();
  const std::optional<BlockMatcher::Match>& current() const { return current_; }
  /// The tints in view positions, for the view's extra selections.
  const QList<QTextEdit::ExtraSelection>& selections() const { return selections_; }

 Q_SIGNALS:
  void changed();

 private:
  void updateNow();

  CodeTextView* view_;
  std::optional<BlockMatcher::Match> current_;
  QList<QTextEdit::ExtraSelection> selections_;
  bool isUpdateScheduled_ = false;
};

}  // namespace quarnel
