#pragma once
// The sheet that edits one board draft of the Boards window: its name,
// vendor and revision, the id they make, the part, its clocks and signals
// with their pins and the clocks' frequencies,
// what an import reported, the problems that stop or warn a save, and
// Save and Cancel. Every way of closing without Save leaves the draft
// unsaved.

#include "workspace/BoardLibraryModel.hpp"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quarnel {

class BoardEditorSheet final : public QDialog {
  Q_OBJECT
 public:
  BoardEditorSheet(BoardLibraryModel& model, QWidget* parent);

  const Uuid& editorID() const { return editorID_; }
  QLineEdit* nameField() const { return name_; }
  QLineEdit* vendorField() const { return vendor_; }
  QPushButton* saveButton() const { return save_; }
  QListWidget* problemList() const { return problems_; }
  QLabel* notes() const { return notes_; }
  QTreeWidget* pins() const { return pins_; }

 private:
  void edited();
  void pinEdited(QTreeWidgetItem* item, int column);
  void showProblems();
  void trySave();

  BoardLibraryModel& model_;
  Uuid editorID_;
  QLineEdit* name_;
  QLineEdit* vendor_;
  QLineEdit* revision_;
  QLabel* id_;
  QLabel* part_;
  QLabel* notes_;
  QTreeWidget* pins_;
  QListWidget* problems_;
  QPushButton* save_;
};

}  // namespace quarnel
