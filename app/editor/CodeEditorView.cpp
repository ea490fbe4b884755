/*
 * Builds the editor pane and wires the find bar to the text view. The find bar gets callbacks for
 * reading, selecting, replacing and marking, so they act on whatever document the view shows when
 * called; the view's signals in turn make it refresh. showReturn() switches the bar above the
 * text, which starts hidden.
 */
#include "editor/CodeEditorView.hpp"

#include "editor/CodeTextView.hpp"
#include "editor/EditorDocumentBridge.hpp"
#include "editor/EditorStatusBar.hpp"
#include "editor/FindBar.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel {

// textView_ is declared before statusBar_ and so exists when the status bar's constructor receives
// it; swapping the members would pass an unset pointer.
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
  // The bridge is fetched at each call, since the view can be given another document; with none
  // the text is empty.
  target.text = [view = textView_] { return view->bridge() ? view->bridge()->text16() : std::u16string(); };
  target.selection = [view = textView_] { return view->selectedRange(); };
  target.select = [view = textView_](std::int64_t from, std::int64_t to) { view->selectRange(from, to); };
  target.replace = [view = textView_](std::vector<LineDiff::Edit> edits) {
    auto* document = view->bridge();
    if (!document || view->isReadOnly() || view->isLoading()) return;
    // The group makes a replacement of many matches one undo step.
    document->beginUndoGroup("Replace");
    document->edit(std::move(edits));
    document->endUndoGroup();
  };
  target.mark = [view = textView_](const std::vector<TextFinder::Match>& matches) {
    std::vector<LineDiff::Range> ranges;
    ranges.reserve(matches.size());
    for (const auto& match : matches) ranges.push_back({match.location, match.length});
    view->setFindMatches(ranges);
  };
  target.focusView = [view = textView_] { view->setFocus(); };
  target.view = textView_;
  // Must exist before the connections below, which use it as receiver.
  findBar_ = new FindBar(std::move(target), this);
  // The marks follow the text: an edit or another file moves them.
  for (const auto signal : {&CodeTextView::edited, &CodeTextView::replacedBehind, &CodeTextView::shown,
                            &CodeTextView::loaded})
    connect(textView_, signal, findBar_, &FindBar::refresh);
  returnBar_ = new QWidget(this);
  auto* returnRow = new QHBoxLayout(returnBar_);
  returnRow->setContentsMargins(10, 4, 10, 4);
  returnText_ = new QLabel(returnBar_);
  returnText_->setForegroundRole(QPalette::PlaceholderText);
  returnButton_ = new QPushButton(QStringLiteral("\u2039 ") + tr("Back to Diagram"), returnBar_);
  returnButton_->setObjectName("backToDiagram");
  returnRow->addWidget(returnButton_);
  returnRow->addWidget(returnText_, 1);
  returnBar_->hide();
  column->addWidget(returnBar_);
  // The stretch of 1 gives spare height to the text; the bars around it have none.
  column->addWidget(textView_, 1);
  column->addWidget(findBar_);
  column->addWidget(divider);
  column->addWidget(statusBar_);
}

void CodeEditorView::showReturn(const std::optional<QString>& diagramName) {
  // Without a name the bar hides and the label keeps its old text; an empty name still counts as
  // one and shows the bar.
  returnBar_->setVisible(diagramName.has_value());
  if (diagramName) returnText_->setText(tr("Opened from the diagram of %1").arg(*diagramName));
}

}  // namespace quarnel
