#include "project/PatternField.hpp"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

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
  editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
  editor_->setFixedHeight(40);
  editor_->document()->setDocumentMargin(4);
  editor_->setFrameShape(QFrame::NoFrame);
  // The rounded frame of the sheets' text areas: the window's colour inside
  // a one-point line of the separator colour.
  editor_->setStyleSheet(
      "QPlainTextEdit { background: palette(window); border: 1px solid palette(mid); border-radius: 5px; }");
  editor_->setPlainText(get_());
  column->addWidget(title_);
  column->addWidget(editor_);
  connect(editor_, &QPlainTextEdit::textChanged, this, [this] { set_(editor_->toPlainText()); });
}

void PatternField::refresh() {
  const QString text = get_();
  if (editor_->toPlainText() != text) editor_->setPlainText(text);
}

}  // namespace quarnel
