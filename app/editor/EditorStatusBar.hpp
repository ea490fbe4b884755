#pragma once
// The line below the editor: "Line, Column", the selected length when there
// is a selection, and the document's line count.

#include <QWidget>

class QLabel;

namespace quarnel {

class CodeTextView;

class EditorStatusBar final : public QWidget {
  Q_OBJECT
 public:
  explicit EditorStatusBar(CodeTextView* view, QWidget* parent = nullptr);

  QString positionText() const;
  /// Empty without a selection.
  QString selectionText() const;
  QString linesText() const;

 private:
  void refresh();

  CodeTextView* view_;
  QLabel* position_;
  QLabel* selected_;
  QLabel* lines_;
};

}  // namespace quarnel
