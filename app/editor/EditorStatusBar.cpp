/*
 * Turns the state of the view's document bridge into three captions: caret position, selection
 * length and line count. Both signals connected in the constructor lead to refresh, which asks the
 * bridge for everything again, so the bar keeps no copy of the document's state apart from the
 * label texts. A view may have no bridge, and each text method has its own fallback for that.
 */
#include "editor/EditorStatusBar.hpp"

#include "support/CountText.hpp"
#include "editor/CodeTextView.hpp"
#include "editor/EditorDocumentBridge.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace quarnel {

EditorStatusBar::EditorStatusBar(CodeTextView* view, QWidget* parent)
    : QWidget(parent), view_(view), position_(new QLabel(this)), selected_(new QLabel(this)), lines_(new QLabel(this)) {
  setObjectName("editorStatusBar");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 4, 12, 4);
  row->setSpacing(16);
  QFont caption = font();
  // A 13 point font becomes 12. A font sized in pixels reports -1 here, and the lower bound turns
  // that into 8.
  caption.setPointSizeF(std::max(8.0, caption.pointSizeF() - 1));
  caption.setStyleHint(QFont::TypeWriter);  // digits of one width
  for (QLabel* label : {position_, selected_, lines_}) {
    label->setFont(caption);
    label->setForegroundRole(QPalette::PlaceholderText);
  }
  row->addWidget(position_);
  row->addWidget(selected_);
  row->addStretch(1);
  row->addWidget(lines_);
  connect(view_, &CodeTextView::statusChanged, this, &EditorStatusBar::refresh);
  connect(view_, &QPlainTextEdit::selectionChanged, this, &EditorStatusBar::refresh);
  refresh();
}

QString EditorStatusBar::positionText() const {
  const auto* doc = view_->bridge();
  const auto cursor = doc ? doc->cursor() : CursorPosition{};
  // The bridge counts lines and columns from 0, the reader from 1.
  return tr("Line %1, Column %2").arg(cursor.line + 1).arg(cursor.column + 1);
}

QString EditorStatusBar::selectionText() const {
  const auto* doc = view_->bridge();
  if (!doc || doc->selection().length < 1) return {};
  return tr("%1 selected").arg(doc->selection().length);
}

QString EditorStatusBar::linesText() const {
  const auto* doc = view_->bridge();
  return QString::fromStdString(countText(doc ? doc->lineCount() : 0, "line"));
}

void EditorStatusBar::refresh() {
  position_->setText(positionText());
  selected_->setText(selectionText());
  // A hidden label takes no room in the row, so no double spacing is left without a selection.
  selected_->setVisible(!selected_->text().isEmpty());
  lines_->setText(linesText());
}

}  // namespace quarnel
