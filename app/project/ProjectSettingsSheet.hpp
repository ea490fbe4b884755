#pragma once
// Project ▸ Project Settings…: the project's part, top module, file
// patterns and toolchain pin; build options and lint; the programmer, its
// flash data and what Program runs now; the blocks and library cores. The
// fields edit a ProjectSettingsModel; Save is offered only for a valid
// change and writes the sheet's changes onto the project as it is then.
// The sheet opens on the tab asked for, else on the one shown last.

#include "workspace/ProjectSettingsModel.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace quarnel {

class ProjectToolchainChangesSection;

class LibrarySettingsSection;
class PartFields;
class PatternField;
class ProgrammerFields;
class ProjectSettingsTabBar;
class SheetButtons;

class ProjectSettingsSheet final : public QDialog {
  Q_OBJECT
 public:
  /// `database` must outlive the sheet; the workspace must hold a project.
  /// Without a `requested` tab the sheet opens on the one remembered.
  ProjectSettingsSheet(std::shared_ptr<WorkspaceModel> workspace, const DeviceDatabase& database,
                       std::optional<ProjectSettingsTab> requested, QWidget* parent);
  ~ProjectSettingsSheet() override;

  ProjectSettingsModel& model() { return *model_; }
  ProjectSettingsTabBar* tabBar() const { return tabBar_; }
  ProjectSettingsTab shownTab() const { return tab_; }
  SheetButtons* buttons() const { return buttons_; }
  PartFields* partFields() const { return partFields_; }
  QLineEdit* field(const std::string& name) const { return fields_.at(name); }
  QCheckBox* checkBox(const std::string& name) const { return checks_.at(name); }
  QComboBox* toolchainBox() const { return toolchain_; }
  QGroupBox* configPinsSection() const { return configPins_; }
  QGroupBox* flashDataSection() const { return flashData_; }
  PatternField* patternField(const std::string& name) const { return patterns_.at(name); }
  LibrarySettingsSection* librarySection() const { return libraries_; }
  /// Shows the setting whose field is `name` (a check box, a text or
  /// pattern field): its tab, scrolled to it, marked and focused. Nothing
  /// for a name the sheet has no field of.
  void markSetting(const std::string& name);
  /// The setting marked, while it is.
  QWidget* markedSetting() const { return marked_; }
  /// The alert of a failed save, while it is shown.
  QMessageBox* saveAlert() const { return saveAlert_; }
  /// The tab shown last, which a sheet opened without a request shows.
  static constexpr const char* lastTabKey = "projectSettingsTab";
  /// The flash data file chooser; tests answer it themselves.
  std::function<std::optional<std::filesystem::path>()> chooseFlashFile;

 private:
  QWidget* generalTab(const DeviceDatabase& database);
  QWidget* buildTab();
  QWidget* programmerTab();
  QWidget* blocksTab();
  QWidget* librariesTab();
  QLineEdit* textField(const std::string& name, Observed<std::string>& value, const QString& placeholder = {});
  QCheckBox* checkField(const std::string& name, const QString& title, std::function<bool()> get,
                        std::function<void(bool)> set);
  void fillToolchains();
  void fillFlashData();
  void fillRoute();
  void addFlashFile(std::optional<Uuid> row);
  void showTab(ProjectSettingsTab tab);
  void refresh();
  void save();
  void showSaveError();
  void scrollToMarked();
  void showEvent(QShowEvent* event) override;

  std::shared_ptr<WorkspaceModel> workspace_;
  std::unique_ptr<ProjectSettingsModel> model_;
  std::vector<ObserverList::Subscription> subscriptions_;
  ProjectSettingsTabBar* tabBar_;
  QStackedWidget* pages_;
  ProjectSettingsTab tab_;
  SheetButtons* buttons_;
  PartFields* partFields_ = nullptr;
  QComboBox* toolchain_ = nullptr;
  QLabel* toolchainFooter_ = nullptr;
  QLabel* toolchainWarning_ = nullptr;
  ProjectToolchainChangesSection* changes_ = nullptr;
  QGroupBox* configPins_ = nullptr;
  QWidget* configPinsFooter_ = nullptr;
  QGroupBox* flashData_ = nullptr;
  QVBoxLayout* flashRows_ = nullptr;
  QLabel* flashFooter_ = nullptr;
  QString flashPickError_;
  QGroupBox* route_ = nullptr;
  LibrarySettingsSection* libraries_ = nullptr;
  QFormLayout* routeForm_ = nullptr;
  std::map<std::string, QLineEdit*> fields_;
  std::map<std::string, QCheckBox*> checks_;
  std::map<std::string, PatternField*> patterns_;
  std::optional<std::string> saveError_;
  QPointer<QMessageBox> saveAlert_;
  QPointer<QWidget> marked_;
  bool filling_ = false;
};

}  // namespace quarnel
