/*
 * Decides which single widget fills the content area and swaps it when the content changes.
 * Notifications of the content fields lead to showContent(), which asks PaneContent what to show,
 * compares that with shown_ and, if a new view is needed, drops the old one and calls makeView().
 * The code editor is the exception: it is added once and only brought to the front. Reveal
 * requests take their own path and act only on the open document.
 */
#include "pane/EditorPane.hpp"

#include "pane/PlaceholderView.hpp"
#include "editor/CodeEditorView.hpp"
#include "editor/CodeTextView.hpp"

#include <QApplication>
#include <QStyle>
#include <QTextBlock>

namespace quarnel {

namespace {

using PaneContentKind = PaneContent::Kind;

}  // namespace

// A function-local static is built at the first call, so makers can be registered during static
// initialisation, in whatever order the files come.
std::map<PaneContent::Kind, EditorPane::ViewMaker>& EditorPane::viewMakers() {
  static std::map<PaneContent::Kind, ViewMaker> makers;
  return makers;
}

EditorPane::EditorPane(WorkspaceModel& model, CodeEditorView* editor, QWidget* parent)
    : QStackedWidget(parent), model_(model), editor_(editor) {
  setObjectName("editorPane");
  addWidget(editor_);
  auto& m = model_;
  const auto follow = [this] { showContent(); };
  const auto observeAll = [&](auto&... fields) { (subscriptions_.push_back(fields.observe(follow)), ...); };
  observeAll(m.document, m.netlist, m.showsPinPlanner, m.showsLogicAnalyzer, m.showsProgrammer, m.showsVirtualInputs,
             m.showsHDMIInput, m.showsSerialMonitor, m.waveform, m.imageFile, m.openError);
  subscriptions_.push_back(m.editorReveal.observe([this] { revealLine(); }));
  showContent();
}

CodeTextView* EditorPane::editor() const { return editor_->textView(); }

void EditorPane::showContent() {
  PaneContent content = PaneContent::of(model_);
  // The first call must pass whatever the comparison says, or the pane could start without its
  // placeholder.
  if (hasShown_ && !content.needsNewView(shown_)) return;
  hasShown_ = true;
  shown_ = std::move(content);
  if (view_) {
    removeWidget(view_);
    // Deferred, because the change that led here may have come from an event the old view is still
    // handling.
    view_->deleteLater();
    view_ = nullptr;
  }
  if (shown_.kind == PaneContentKind::codeEditor) {
    setCurrentWidget(editor_);
    return;
  }
  view_ = makeView(shown_);
  addWidget(view_);
  setCurrentWidget(view_);
}

QWidget* EditorPane::makeView(const PaneContent& content) {
  // An empty maker and one that returns null both end in the placeholders below.
  if (const auto found = viewMakers().find(content.kind); found != viewMakers().end() && found->second)
    if (QWidget* made = found->second(model_, content, this)) return made;
  const QStyle* style = QApplication::style();
  if (content.kind == PaneContentKind::cannotOpen)
    return new PlaceholderView(style->standardIcon(QStyle::SP_MessageBoxWarning), tr("Can't Open File"),
                               QString::fromStdString(content.description), this);
  // Nothing selected, or a viewer whose document went away meanwhile.
  return new PlaceholderView(style->standardIcon(QStyle::SP_FileIcon), tr("No File Selected"),
                             tr("Select a file in the navigator."), this);
}

void EditorPane::revealLine() {
  const auto& reveal = model_.editorReveal.get();
  const auto& open = model_.document.get();
  if (!reveal || !open || open->url != reveal->url) return;
  CodeTextView* text = editor();
  const QTextBlock block = text->document()->findBlockByNumber(int(std::max<std::int64_t>(reveal->line, 1) - 1));
  if (!block.isValid()) return;
  QTextCursor cursor(block);
  text->setTextCursor(cursor);
  text->centerCursor();
  text->setFocus();
}

}  // namespace quarnel
