#pragma once
// The window's content area: exactly one of the code editor, a tool panel,
// a viewer or a placeholder, as PaneContent decides from the model. The
// shown widget is replaced only when the content's identity changes (a new
// document, another netlist or waveform file, another panel); otherwise it
// lives on with its own state. Viewers and tool panels are made by views
// registered per kind; a kind without one shows a placeholder.

#include "workspace/PaneContent.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <QStackedWidget>

#include <functional>
#include <map>
#include <vector>

namespace quarnel {

class CodeEditorView;
class CodeTextView;

class EditorPane final : public QStackedWidget {
  Q_OBJECT
 public:
  /// Makes the widget of one content kind for the model (its identity says
  /// which file); the pane owns and deletes it.
  using ViewMaker = std::function<QWidget*(WorkspaceModel& model, const PaneContent& content, QWidget* parent)>;
  /// The makers of every pane; the viewer and panel areas add theirs at start.
  static std::map<PaneContent::Kind, ViewMaker>& viewMakers();

  /// The editor stays the pane's page for text files; the window keeps it
  /// showing the open document.
  EditorPane(WorkspaceModel& model, CodeEditorView* editor, QWidget* parent = nullptr);

  const PaneContent& content() const { return shown_; }
  /// The widget shown for anything but a text file, if any.
  QWidget* contentView() const { return view_; }
  CodeTextView* editor() const;
  /// Re-evaluates what to show (every observed field calls it).
  void showContent();

 private:
  QWidget* makeView(const PaneContent& content);
  void revealLine();

  WorkspaceModel& model_;
  CodeEditorView* editor_;
  QWidget* view_ = nullptr;
  PaneContent shown_;
  bool hasShown_ = false;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
