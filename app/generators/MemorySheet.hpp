#pragma once
// The memory sheet: kind, width and depth (the name follows them until the
// user types one), the switches of the kind, the init file with its
// format, byte order and base address, the check's result (init file read,
// block RAMs measured by yosys) after each pause in typing, and the
// instance to paste into the design.

#include "generators/CheckResultView.hpp"
#include "generators/GeneratorFields.hpp"
#include "generators/GeneratorSheet.hpp"
#include "generators/LatestCheck.hpp"
#include "workspace/MemoriesModel.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <cstdint>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace quarnel {

class GeneratedBlocksModel;
class MemoriesModel;
class ProjectBoardModel;
class InstancePanel;

class MemorySheet final : public GeneratorSheet {
  Q_OBJECT
 public:
  MemorySheet(std::shared_ptr<WorkspaceContext> model, GeneratedBlocksModel& generatedBlocks, MemoriesModel& memories,
              ProjectBoardModel& projectBoard, MemoryRequest request, QWidget* parent);

  MemoryRequest request() const;
  QComboBox* kindField() const { return kind_; }
  QSpinBox* widthField() const { return width_; }
  QSpinBox* depthField() const { return depth_; }
  QLineEdit* nameField() const { return name_; }
  QLineEdit* baseField() const { return baseAddress_; }
  QComboBox* formatField() const { return format_; }
  QComboBox* byteOrderField() const { return byteOrder_; }
  QPushButton* chooseButton() const { return choose_; }
  QLabel* initFileLabel() const { return initFileLabel_; }
  CheckResultView* result() const { return result_; }
  InstancePanel* instance() const { return instance_; }
  bool hasCheck() const { return checks_.check().has_value(); }
  /// The rows shown for a check of a request.
  static std::vector<CheckResultView::Row> rowsFor(const MemoriesModel::MemoryCheck& check,
                                                    const MemoryRequest& request,
                                                    const std::optional<std::string>& vendorTool);

  /// What Remove asks, here and in Project Settings ▸ Blocks.
  static GeneratorFields::Removal removal();

 private:
  void shapeChanged();
  void changed();
  void chooseFile();
  void setInitFile(std::optional<std::string> file);
  void runCheck();
  void showCheck();
  void refreshControls();
  void create();
  void remove();

  std::shared_ptr<WorkspaceContext> model_;
  GeneratedBlocksModel& generatedBlocks_;
  MemoriesModel& memories_;
  ProjectBoardModel& projectBoard_;
  MemoryRequest base_;
  std::string proposedName_;
  std::optional<std::string> initFile_;
  std::optional<std::string> copyNote_;
  QComboBox* kind_;
  QSpinBox* width_;
  QSpinBox* depth_;
  QCheckBox* byteEnables_;
  QCheckBox* outputRegister_;
  QCheckBox* separateClocks_;
  QLabel* initFileLabel_;
  QPushButton* choose_;
  QPushButton* clearFile_;
  QComboBox* format_;
  QComboBox* byteOrder_;
  QLineEdit* baseAddress_;
  QWidget* fileOptions_;
  QLineEdit* name_;
  QLabel* nameFooter_;
  CheckResultView* result_;
  InstancePanel* instance_;
  QTimer* pause_;
  LatestCheck<MemoryRequest, MemoriesModel::MemoryCheck> checks_;
};

}  // namespace quarnel
