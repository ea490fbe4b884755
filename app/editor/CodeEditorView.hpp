#pragma once
// The editor as the window's pane shows it: the text view above its find
// bar and its status bar.

#include <QWidget>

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

 private:
  CodeTextView* textView_;
  EditorStatusBar* statusBar_;
  FindBar* findBar_;
};

}  // namespace quarnel
