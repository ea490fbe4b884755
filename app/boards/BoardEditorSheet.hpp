#pragma once
// The sheet that edits one board draft of the Boards window: vendor, name,
// revision, the id they make (or one the user types), documentation and
// note; the part; the clocks, signals and USB matches row by row; the
// programmer; what an import reported; the problems that stop or warn a
// save; and Save and Cancel. Every edit goes straight into the model's
// editor, and every way of closing without Save leaves the draft unsaved.

#include "workspace/BoardLibraryModel.hpp"

#include <QDialog>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace quarnel {

class PartFields;
class PinField;
class ProgrammerFields;

class BoardEditorSheet final : public QDialog {
  Q_OBJECT
 public:
  BoardEditorSheet(BoardLibraryModel& model, QWidget* parent);

  const Uuid& editorID() const { return editorID_; }
  QLineEdit* nameField() const { return name_; }
  QLineEdit* vendorField() const { return vendor_; }
  QLineEdit* idField() const { return id_; }
  PartFields* partFields() const { return part_; }
  QTableWidget* clockTable() const { return clocks_; }
  QTableWidget* signalTable() const { return signals_; }
  QTableWidget* usbTable() const { return usb_; }
  /// The pin field of a clock (column 1 of clockTable) or signal row; none
  /// while the package's pins are unknown.
  PinField* pinField(QTableWidget* table, int row) const;
  /// "clock", "signal" or "usb": the button that adds a row.
  QPushButton* addButton(const char* section) const;
  QLineEdit* programmerField(const char* name) const;
  QComboBox* programmerTarget() const;
  ProgrammerFields* programmerFields() const { return programmer_; }
  QPushButton* saveButton() const { return save_; }
  QListWidget* problemList() const { return problems_; }
  QLabel* notes() const { return notes_; }
  QLabel* status() const { return status_; }

 private:
  QWidget* boardSection(const BoardDraft& draft);
  QWidget* partSection();
  QWidget* rowSection(const QString& title, QTableWidget*& table, const QStringList& columns, const QString& add,
                      const char* name, const QString& footer);
  void fillClocks();
  void fillSignals();
  void fillUSB();
  std::vector<PackagePinTable::Bank> pinBanks() const;
  void setPinField(QTableWidget* table, int row, const std::string& pin, const std::vector<PackagePinTable::Bank>& banks,
                   std::function<void(const QString&)> edited);
  void clockEdited(QTableWidgetItem* item);
  void signalEdited(QTableWidgetItem* item);
  void usbEdited(QTableWidgetItem* item);
  QWidget* removeButton(std::function<void(BoardDraft&)> remove, std::function<void()> refill);
  /// Applies one edit to the model's draft, then shows the id and problems.
  void change(const std::function<void(BoardDraft&)>& edit);
  const BoardDraft* draft() const;
  void showProblems();
  void trySave();

  BoardLibraryModel& model_;
  Uuid editorID_;
  bool filling_ = false;
  QLineEdit* name_;
  QLineEdit* vendor_;
  QLineEdit* revision_;
  QLineEdit* id_;
  QLineEdit* documentation_;
  QPlainTextEdit* note_;
  PartFields* part_ = nullptr;
  QTableWidget* clocks_ = nullptr;
  QTableWidget* signals_ = nullptr;
  QTableWidget* usb_ = nullptr;
  ProgrammerFields* programmer_ = nullptr;
  QLabel* notes_;
  QListWidget* problems_;
  QLabel* status_;
  QPushButton* save_;
};

}  // namespace quarnel
