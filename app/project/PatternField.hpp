#pragma once
// A labelled, multi-line, monospaced editor for a list of file patterns.
// Every keystroke goes straight to the caller's text; the caller splits and
// checks it.

#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;

namespace quarnel {

class PatternField final : public QWidget {
  Q_OBJECT
 public:
  PatternField(const QString& title, std::function<QString()> get, std::function<void(const QString&)> set,
               QWidget* parent = nullptr);

  /// Shows the caller's text again when it changed from elsewhere.
  void refresh();
  QPlainTextEdit* editor() const { return editor_; }
  QLabel* titleLabel() const { return title_; }

 private:
  void fitHeight();

  std::function<QString()> get_;
  std::function<void(const QString&)> set_;
  QLabel* title_;
  QPlainTextEdit* editor_;
};

}  // namespace quarnel
