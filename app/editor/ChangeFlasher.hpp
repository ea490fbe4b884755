#pragma once
// Tints the lines a change from disk touched for a moment. A newer flash
// takes over the lines of the one before, so no tint outlives the newest
// flash's duration; a removal whose flash was superseded does nothing.

#include "support/LineDiff.hpp"

#include <QObject>
#include <QTextEdit>

#include <chrono>
#include <vector>

namespace quarnel {

class CodeTextView;

class ChangeFlasher final : public QObject {
  Q_OBJECT
 public:
  explicit ChangeFlasher(CodeTextView* view);

  /// Tints the whole lines that hold `ranges` (document offsets of the
  /// current text); an empty range tints the line it stands in.
  void flash(const std::vector<LineDiff::Range>& ranges);
  /// Ends the flash showing, if any.
  void clear();
  /// The tinted lines in view positions; they follow later edits.
  const QList<QTextEdit::ExtraSelection>& selections() const { return selections_; }
  std::int64_t generation() const { return generation_; }

  std::chrono::milliseconds duration{1200};

 Q_SIGNALS:
  void changed();

 private:
  CodeTextView* view_;
  QList<QTextEdit::ExtraSelection> selections_;
  std::int64_t generation_ = 0;
};

}  // namespace quarnel
