/*
 * Mirrors the model's console buffer in a read-only text widget by polling: a timer calls
 * synchronize(), which compares generations and then appends the new tail or replaces the whole
 * text.
 */
#include "build/PlainConsole.hpp"

#include <QFontDatabase>
#include <QScrollBar>
#include <QTimer>

namespace quarnel {

PlainConsole::PlainConsole(std::shared_ptr<WorkspaceModel> model, QWidget* parent)
    : QPlainTextEdit(parent), model_(std::move(model)) {
  setObjectName("console");
  setReadOnly(true);
  setFrameShape(QFrame::NoFrame);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // The console tells no one when it grows: a frame-rate look is cheap.
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &PlainConsole::synchronize);
  timer->start(50);
}

void PlainConsole::synchronize() {
  const auto& console = model_->console;
  if (console.generation == shownGeneration_) return;
  shownGeneration_ = console.generation;
  std::string text = console.buffer.plainText();
  auto* bar = verticalScrollBar();
  // Measured before the text changes, since inserting moves the maximum; a reader who scrolled up
  // is left there.
  const bool atEnd = bar->value() >= bar->maximum() - 4;
  // With "abc" shown, "abcde" appends "de"; "ab" or "xbc" is no continuation and replaces
  // everything.
  if (text.size() >= shown_.size() && text.compare(0, shown_.size(), shown_) == 0) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QString::fromStdString(text.substr(shown_.size())));
  } else {
    setPlainText(QString::fromStdString(text));
  }
  shown_ = std::move(text);
  if (atEnd) bar->setValue(bar->maximum());
}

}  // namespace quarnel
