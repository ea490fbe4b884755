#pragma once
// The editor as the window's pane shows it: the text view above its find
// bar and its status bar.

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace quarnel {

class CodeTextView;
class EditorStatusBar;
class FindBar;

class CodeEditorView final : public QWidget {
  Q_OBJECT
 public:
  explicit CodeEditorView(QWidget* parent = nullptr);

  CodeTextView* textView() const { return textView_; }
  EditorStatusBar* statusBar() const { return statusBar_; }
  FindBar* findBar() const { return findBar_; }
  /// The bar over the text that leads back to a diagram the file was
  /// opened from; hidden without one.
  QWidget* returnBar() const { return returnBar_; }
  QPushButton* returnButton() const { return returnButton_; }
  void showReturn(const std::optional<QString>& diagramName);

 private:
  CodeTextView* textView_;
  EditorStatusBar* statusBar_;
  FindBar* findBar_;
  QWidget* returnBar_;
  QLabel* returnText_;
  QPushButton* returnButton_;
};

}  // namespace quarnel
