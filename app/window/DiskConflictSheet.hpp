#pragma once
// The sheet of a file changed on disk while it had unsaved edits: what
// happened, what Keep My Version keeps of the other program's changes, and
// the lines of theirs it would drop, before either button is pressed.

#include "workspace/DiskConflict.hpp"

#include <QDialog>
#include <QList>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quarnel {

class DiskConflictSheet final : public QDialog {
  Q_OBJECT

 public:
  DiskConflictSheet(const std::optional<DiskConflict>& conflict, QWidget* parent);

  QList<QAbstractButton*> buttons() const;
  /// The button pressed, once one was.
  QAbstractButton* clickedButton() const { return clicked_; }
  QAbstractButton* keepButton() const;
  QAbstractButton* useDiskButton() const;
  /// The other program's lines Keep My Version drops, as a diff; empty and
  /// hidden when it drops none.
  QString droppedDiff() const;
  QString explanation() const;

  /// No escape: the sheet stays until a button resolves the conflict.
  void reject() override {}

 private:
  QPushButton* keep_ = nullptr;
  QPushButton* useDisk_ = nullptr;
  QLabel* explanation_ = nullptr;
  QPlainTextEdit* diff_ = nullptr;
  QAbstractButton* clicked_ = nullptr;
};

}  // namespace quarnel
