#pragma once
// The font ROM sheet: the font (a built-in one, a BDF or .hex file, or a
// font installed on this computer drawn at a size), the characters, the
// glyphs as converted, the check's result and the instance; checked again
// after each pause in editing.

#include "generators/CheckResultView.hpp"
#include "generators/GeneratorFields.hpp"
#include "generators/GeneratorSheet.hpp"
#include "generators/LatestCheck.hpp"
#include "workspace/ROMsModel.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <cstdint>
#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace quarnel {

class GeneratedBlocksModel;
class ROMsModel;
class InstancePanel;
class PixelPreview;

class FontROMSheet final : public GeneratorSheet {
  Q_OBJECT
 public:
  FontROMSheet(std::shared_ptr<WorkspaceContext> model, GeneratedBlocksModel& generatedBlocks, ROMsModel& roms,
               FontROMRequest request, QWidget* parent);

  FontROMRequest request() const { return request_; }
  QComboBox* fontField() const { return font_; }
  QComboBox* charactersField() const { return characters_; }
  QLineEdit* customField() const { return custom_; }
  QComboBox* familyField() const { return family_; }
  QSpinBox* sizeField() const { return size_; }
  QPushButton* renderButton() const { return render_; }
  QPushButton* chooseButton() const { return choose_; }
  QLineEdit* nameField() const { return name_; }
  QLabel* licenceLabel() const { return licence_; }
  CheckResultView* result() const { return result_; }
  PixelPreview* preview() const { return preview_; }
  InstancePanel* instance() const { return instance_; }
  bool hasContents() const;
  static std::vector<CheckResultView::Row> rowsFor(const ROMsModel::FontCheck& check,
                                                   const FontROMRequest& request);

  /// What Remove asks, here and in Project Settings ▸ Blocks.
  static GeneratorFields::Removal removal();

 private:
  void setSource(std::string source);
  void edited();
  void chooseFile();
  void renderFont();
  void runCheck();
  void showCheck();
  void refreshControls();
  void create();
  void remove();

  std::shared_ptr<WorkspaceContext> model_;
  GeneratedBlocksModel& generatedBlocks_;
  ROMsModel& roms_;
  FontROMRequest request_;
  std::string savedName_;
  QComboBox* font_;
  QPushButton* choose_;
  QComboBox* family_;
  QSpinBox* size_;
  QPushButton* render_;
  QLabel* keptCellNote_;
  QLabel* licence_;
  QComboBox* characters_;
  QLineEdit* custom_;
  QLabel* charactersFooter_;
  PixelPreview* preview_;
  CheckResultView* result_;
  QLineEdit* name_;
  QLabel* nameFooter_;
  InstancePanel* instance_;
  QTimer* pause_;
  LatestCheck<FontROMRequest, ROMsModel::FontCheck> checks_;
  std::optional<ROMsModel::KeptCell> keptCell_;
};

}  // namespace quarnel
