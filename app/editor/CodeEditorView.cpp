#include "editor/CodeEditorView.hpp"

#include "editor/CodeTextView.hpp"
#include "editor/EditorDocumentBridge.hpp"
#include "editor/EditorStatusBar.hpp"
#include "editor/FindBar.hpp"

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
  // Replacements go through the core document, as the user's own edits do.
  FindBar::Target target;
  target.text = [view = textView_] { return view->bridge() ? view->bridge()->text16() : std::u16string(); };
  target.selection = [view = textView_] { return view->selectedRange(); };
  target.select = [view = textView_](std::int64_t from, std::int64_t to) { view->selectRange(from, to); };
  target.replace = [view = textView_](std::vector<LineDiff::Edit> edits) {
    auto* document = view->bridge();
    if (!document || view->isReadOnly() || view->isLoading()) return;
    document->beginUndoGroup("Replace");
    document->edit(std::move(edits));
    document->endUndoGroup();
  };
  target.focusView = [view = textView_] { view->setFocus(); };
  findBar_ = new FindBar(std::move(target), this);
  column->addWidget(textView_, 1);
  column->addWidget(findBar_);
  column->addWidget(divider);
  column->addWidget(statusBar_);
}

}  // namespace quarnel
