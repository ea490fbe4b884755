#include "window/DocumentEditor.hpp"

#include "workspace/TextEditorDocument.hpp"

#include <QTextBlock>
#include <QTextCursor>

namespace quarnel {

DocumentEditor::DocumentEditor(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName("editor");
  setFrameShape(QFrame::NoFrame);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  show(std::nullopt);
  connect(document(), &QTextDocument::contentsChange, this, &DocumentEditor::takeChange);
}

void DocumentEditor::show(const std::optional<WorkspaceModel::OpenDocument>& open) {
  bridge_ = open ? open->bridge : nullptr;
  editable_ = nullptr;
  const std::string text = bridge_ ? bridge_->text() : std::string();
  if (bridge_ && text.find('\r') == std::string::npos) editable_ = dynamic_cast<TextEditorDocument*>(bridge_.get());
  loading_ = true;
  setPlainText(QString::fromStdString(text));
  loading_ = false;
  setReadOnly(!editable_);
  setPlaceholderText(bridge_ ? QString() : tr("Choose a file in the navigator to edit it here."));
}

void DocumentEditor::synchronize() {
  if (!bridge_) return;
  const QString text = QString::fromStdString(bridge_->text());
  if (text == toPlainText()) return;
  loading_ = true;
  const int position = textCursor().position();
  setPlainText(text);
  QTextCursor cursor = textCursor();
  cursor.setPosition(std::min(position, int(text.size())));
  setTextCursor(cursor);
  loading_ = false;
}

void DocumentEditor::takeChange(int position, int removed, int added) {
  if (loading_ || !editable_) return;
  // A change that touches the last block counts the document's closing
  // separator too, which is not part of the text.
  const int end = document()->characterCount() - 1;
  if (const int over = position + added - end; over > 0) {
    added -= over;
    removed = std::max(0, removed - over);
  }
  QTextCursor cursor(document());
  cursor.setPosition(position);
  cursor.setPosition(position + added, QTextCursor::KeepAnchor);
  // Qt marks line breaks with the paragraph separator.
  QString text = cursor.selectedText().replace(QChar::ParagraphSeparator, '\n');
  editable_->replace(position, removed, text.toStdU16String());
  Q_EMIT edited();
}

}  // namespace quarnel
