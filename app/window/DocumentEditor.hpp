#pragma once
// The editor area's text view over the workspace's open document. The
// core document keeps the text with its line endings exactly; this view
// shows it and hands each edit to it. A text with carriage returns is
// shown read-only, because Qt's text document would fold them.

#include "workspace/WorkspaceModel.hpp"

#include <QPlainTextEdit>

#include <memory>

namespace quarnel {

class TextEditorDocument;

class DocumentEditor final : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit DocumentEditor(QWidget* parent = nullptr);

  /// Shows the document, or nothing.
  void show(const std::optional<WorkspaceModel::OpenDocument>& document);
  /// Takes the document's text again when it changed behind the view (a
  /// reload from disk).
  void synchronize();

 Q_SIGNALS:
  /// After each edit by the user has reached the document.
  void edited();

 private:
  void takeChange(int position, int removed, int added);

  std::shared_ptr<EditorDocument> bridge_;
  TextEditorDocument* editable_ = nullptr;
  bool loading_ = false;
};

}  // namespace quarnel
