#pragma once
// The sheet that turns a folder without a project file into a project: the
// board (or a bare part) and the top module are asked for, and the sheet
// shows what the build and the simulations will read before Set Up writes
// "<folder>.quarnel". The choices and the set-up are ProjectSetupModel's.
// While the model reads the folder, the sheet says so with a busy bar in
// place of what the project reads, and Cancel ends the read.

#include "devices/DeviceDatabase.hpp"
#include "workspace/ProjectSetupModel.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QStackedWidget;
class QLineEdit;
class QScrollArea;
class QTreeWidget;

namespace quarnel {

class PartFields;
class SheetButtons;

class ProjectSetupView final : public QDialog {
  Q_OBJECT
 public:
  ProjectSetupView(std::shared_ptr<WorkspaceContext> workspace, const DeviceDatabase& database, QWidget* parent);

  ProjectSetupModel& model() { return model_; }
  const DeviceTarget& target() const { return model_.target.get(); }
  QComboBox* boardBox() const { return board_; }
  QComboBox* topBox() const { return top_; }
  QLineEdit* topField() const;
  QLabel* topNote() const { return topNote_; }
  QTreeWidget* readingTree() const { return reading_; }
  SheetButtons* buttons() const { return buttons_; }
  PartFields* partFields() const { return partFields_; }
  QLabel* footer() const { return footer_; }
  QLabel* buildNotes() const { return buildNotes_; }
  QScrollArea* buildNotesArea() const { return notesArea_; }
  /// The line that says the folder is being read, with its busy bar.
  QLabel* readingLine() const { return readingLine_; }
  QProgressBar* readingBar() const { return readingBar_; }
  /// The top module as it is written: blanks at both ends taken off.
  std::string trimmedTop() const;

 private:
  void setUp();
  void refresh();
  /// The folder read: its top modules are offered and the choices open.
  void showRead();
  void showReading();
  int notesHeight() const;
  void fitNotes();
  /// The reasons of the left-out files broken into lines as wide as the list.
  void wrapReasons();
  /// Taller, as far as the screen allows, for many notes.
  void growForNotes();
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  std::shared_ptr<WorkspaceContext> workspace_;
  ProjectSetupModel model_;
  QGroupBox* partGroup_;
  QGroupBox* designGroup_;
  QStackedWidget* readsPages_;
  QLabel* readingLine_;
  QProgressBar* readingBar_;
  QComboBox* board_;
  PartFields* partFields_;
  QComboBox* top_;
  QLabel* topNote_;
  QLabel* partNote_;
  QLabel* clockNote_;  ///< where the clock target comes from
  QLabel* buildNotes_;
  QScrollArea* notesArea_;
  QTreeWidget* reading_;
  QLabel* footer_;
  SheetButtons* buttons_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
