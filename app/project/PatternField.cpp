/*
 * Shows a caller's text in a plain editor under a title and hands each edit back through the
 * setter. The getter is read at construction and again in refresh(), and the height follows the
 * number of lines.
 */
#include "project/PatternField.hpp"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel {

PatternField::PatternField(const QString& title, std::function<QString()> get,
                           std::function<void(const QString&)> set, QWidget* parent)
    : QWidget(parent), get_(std::move(get)), set_(std::move(set)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  title_ = new QLabel(title, this);
  editor_ = new QPlainTextEdit(this);
  editor_->setObjectName("patternEditor");
  editor_->setAccessibleName(title);
  editor_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
  editor_->document()->setDocumentMargin(4);
  editor_->setFrameShape(QFrame::NoFrame);
  // The rounded frame of the sheets' text areas: the window's colour inside
  // a one-point line of the separator colour.
  editor_->setStyleSheet(
      "QPlainTextEdit { background: palette(window); border: 1px solid palette(mid); border-radius: 5px; }");
  editor_->setPlainText(get_());
  column->addWidget(title_);
  column->addWidget(editor_);
  // Connected after the first setPlainText, so filling the editor doesn't call the setter; the
  // height then needs its own call below.
  connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
    fitHeight();
    set_(editor_->toPlainText());
  });
  fitHeight();
}

void PatternField::fitHeight() {
  // As tall as the list, from two lines to six; a longer one scrolls.
  const int lines = std::clamp(editor_->document()->blockCount(), 2, 6);
  // The document margin of 4 counts twice, plus 2 for the border lines: 8 + 2 = 10.
  const int margins = int(2 * editor_->document()->documentMargin()) + 2;
  editor_->setFixedHeight(lines * editor_->fontMetrics().lineSpacing() + margins + 2);
}

void PatternField::refresh() {
  const QString text = get_();
  // Equal text is left alone, because setPlainText would put the cursor back at the start and
  // clear the undo history.
  if (editor_->toPlainText() != text) editor_->setPlainText(text);
}

}  // namespace quarnel
