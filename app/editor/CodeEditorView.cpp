#include "editor/CodeEditorView.hpp"

#include "editor/CodeTextView.hpp"
#include "editor/EditorStatusBar.hpp"

#include <QFrame>
#include <QVBoxLayout>

namespace quarnel {

CodeEditorView::CodeEditorView(QWidget* parent)
    : QWidget(parent), textView_(new CodeTextView(this)), statusBar_(new EditorStatusBar(textView_, this)) {
  setObjectName("codeEditor");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setForegroundRole(QPalette::Mid);
  column->addWidget(textView_, 1);
  column->addWidget(divider);
  column->addWidget(statusBar_);
}

}  // namespace quarnel
