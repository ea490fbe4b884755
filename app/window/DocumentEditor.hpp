#pragma once
// The editor area's text view over the workspace's open document. The
// core document keeps the text with its line endings exactly and its undo;
// this view mirrors it line for line (a column is the same on both sides)
// and hands each edit to it, so saving never takes the view's own text.
// Colours go into the line layouts of the visible lines and a hundred on
// either side, never into the text, so colouring is no edit.

#include "editor/IndentPolicy.hpp"
#include "support/LineDiff.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <QPlainTextEdit>

#include <memory>
#include <vector>

namespace quarnel {

class EditorDocumentBridge;

class DocumentEditor final : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit DocumentEditor(QWidget* parent = nullptr);
  ~DocumentEditor() override;

  /// Shows the document, or nothing.
  void show(const std::optional<WorkspaceModel::OpenDocument>& document);
  /// Takes the document's text again when it changed behind the view.
  void synchronize();
  /// Puts the cursor at the start of a line (from 1) and shows it.
  void revealLine(std::int64_t line);
  /// Lines whose colours are set, for tests and benchmarks.
  std::int64_t colouredLineCount() const;
  /// The gutter's width: the digits of the line count, at least three.
  int gutterWidth() const;
  /// The findings of the line at a height of the gutter, most severe first.
  QString gutterToolTipAt(int y) const { return gutterToolTip(y); }

 Q_SIGNALS:
  /// After each edit by the user has reached the document.
  void edited();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend class Gutter;
  void paintGutter(QPaintEvent* event);
  QString gutterToolTip(int y) const;
  void newlineIndented();
  void dedentClosingLine();
  void toggleComment();

 private:
  void takeChange(int position, int removed, int added);
  void mirror(const std::vector<LineDiff::Edit>& edits);
  void colourVisibleLines();
  void detach();
  int viewPosition(std::int64_t offset) const;
  std::int64_t coreOffset(int line, int column) const;

  std::shared_ptr<EditorDocument> bridge_;
  EditorDocumentBridge* document_ = nullptr;
  bool loading_ = false;
  std::vector<char> coloured_;
  QWidget* gutter_;
  IndentPolicy policy_;
};

}  // namespace quarnel
