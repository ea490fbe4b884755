#pragma once
// The schematic import sheet: a progress row while KiCad exports the
// netlist, then the plan (module, file, ports, parts, cores to add and the
// issues an FPGA will meet) with Import, or the sentence why there is
// none. Closing it in any phase ends the import's sheet.

#include "schematic/PlanView.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QFileDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace quarnel {

class SchematicsModel;

class SchematicImportSheet final : public QDialog {
  Q_OBJECT
 public:
  SchematicImportSheet(std::shared_ptr<WorkspaceContext> model, SchematicsModel& schematics, QWidget* parent);

  QPushButton* importButton() const { return import_; }
  QPushButton* importAndAskButton() const { return importAndAsk_; }
  QCheckBox* useAsTopBox() const { return useAsTop_; }
  /// The lines the sheet shows, in order: status, then the plan's or the
  /// failure's texts.
  QStringList lines() const;
  /// The plan's view while a plan waits, else none.
  PlanView* planView() const { return planView_; }
  /// "Creates <file>." or "Writes <file> again." while there is a plan.
  QLabel* fileLine() const { return fileLine_; }

 private:
  void refresh();
  void clearBody();

  std::shared_ptr<WorkspaceContext> model_;
  SchematicsModel& schematics_;
  QLabel* status_;
  QProgressBar* busy_;
  QVBoxLayout* body_;
  QPointer<PlanView> planView_;
  QLabel* fileLine_;
  QCheckBox* useAsTop_;
  QPushButton* import_;
  QPushButton* importAndAsk_;
  QPushButton* close_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

/// The import sheets of one project window: the file chooser the Project
/// menu asks for, and the import sheet while the model has one.
class SchematicSheets final : public QObject {
  Q_OBJECT
 public:
  SchematicSheets(std::shared_ptr<WorkspaceContext> model, SchematicsModel& schematics, QWidget* window);
  SchematicImportSheet* importSheet() const { return sheet_; }

  /// Asks for a .kicad_sch file, starting in `folder` (the project's); tests
  /// answer instead. Default: schematicDialog over the window.
  static std::function<std::optional<std::filesystem::path>(QWidget* window, const std::filesystem::path& folder)>
      chooseSchematic;
  static std::unique_ptr<QFileDialog> schematicDialog(QWidget* window, const std::filesystem::path& folder);

 private:
  void choose();
  void present();

  std::shared_ptr<WorkspaceContext> model_;
  SchematicsModel& schematics_;
  QWidget* window_;
  QPointer<SchematicImportSheet> sheet_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
