#pragma once
// The sheet that turns a folder without a project file into a project: the
// part and the top module are asked for; Set Up writes "<folder>.quarnel"
// with the design files found in the folder, changes nothing else, and the
// window loads the new project.

#include "devices/DeviceDatabase.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QDialog>

#include <memory>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;

namespace quarnel {

class PartFields;
class SheetButtons;

class ProjectSetupView final : public QDialog {
  Q_OBJECT
 public:
  ProjectSetupView(std::shared_ptr<WorkspaceContext> workspace, const DeviceDatabase& database, QWidget* parent);

  const DeviceTarget& target() const { return target_; }
  QLineEdit* topField() const { return top_; }
  SheetButtons* buttons() const { return buttons_; }
  PartFields* partFields() const { return partFields_; }
  QLabel* footer() const { return footer_; }
  /// The top module as it is written: blanks at both ends taken off.
  std::string trimmedTop() const;

 private:
  void setUp();
  void refresh();

  std::shared_ptr<WorkspaceContext> workspace_;
  const DeviceDatabase& database_;
  DeviceTarget target_;
  std::optional<std::string> error_;
  PartFields* partFields_;
  QLabel* footer_;
  QLineEdit* top_;
  SheetButtons* buttons_;
};

}  // namespace quarnel
