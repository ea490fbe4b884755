#pragma once
// The image ROM sheet: the picture (anything Qt reads, brought into the
// project as a PNG), the part of it and the size it takes in the ROM, the
// pixel format and transparency, the layout as one picture, frames or
// tiles, the two previews (the part as prepared, the picture as the FPGA
// holds it), the check's result and the instance. Checked again off the
// main thread after each pause in editing; older answers are dropped.

#include "generators/CheckResultView.hpp"
#include "generators/GeneratorFields.hpp"
#include "generators/GeneratorSheet.hpp"
#include "generators/LatestCheck.hpp"
#include "workspace/ROMsModel.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <cstdint>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;

namespace quarnel {

class GeneratedBlocksModel;
class ROMsModel;
class CropEditor;
class InstancePanel;
class PixelPreview;

class ImageROMSheet final : public GeneratorSheet {
  Q_OBJECT
 public:
  enum class SizeChoice { asIs, half, quarter, eighth, custom };
  enum class Layout { whole, frames, tiles };
  using Crop = ImageROMRequest::Crop;
  using Format = ImageROMRequest::PixelFormat;

  ImageROMSheet(std::shared_ptr<WorkspaceContext> model, GeneratedBlocksModel& generatedBlocks, ROMsModel& roms,
                ImageROMRequest request, QWidget* parent);

  const ImageROMRequest& request() const { return request_; }
  bool hasCheck() const { return checks_.check().has_value(); }
  const std::optional<ROMsModel::ImageCheck>& check() const { return checks_.check(); }
  QPushButton* chooseButton() const { return choose_; }
  QLabel* sourceLabel() const { return source_; }
  QCheckBox* partToggle() const { return usePart_; }
  CropEditor* cropEditor() const { return crop_; }
  QSpinBox* cropWidthField() const { return cropWidth_; }
  QComboBox* sizeField() const { return size_; }
  QComboBox* formatField() const { return format_; }
  QComboBox* transparencyField() const { return transparency_; }
  QComboBox* layoutField() const { return layout_; }
  QLineEdit* nameField() const { return name_; }
  QLabel* inROMLabel() const { return inROM_; }
  PixelPreview* preparedPreview() const { return prepared_; }
  PixelPreview* fpgaPreview() const { return fpga_; }
  CheckResultView* result() const { return result_; }
  InstancePanel* instance() const { return instance_; }

  /// The crop moved and cut to lie in a W × H picture, at least 1 × 1.
  static Crop clampedCrop(const Crop& crop, std::int64_t width, std::int64_t height);
  /// The scaled size the choice gives for a part of `width` × `height`.
  static void applySize(ImageROMRequest& request, SizeChoice choice, std::int64_t width, std::int64_t height);
  /// The format with a transparency it takes and no dither for direct colour.
  static void applyFormat(ImageROMRequest& request, Format format);
  static void applyLayout(ImageROMRequest& request, Layout layout);
  static Layout layoutOf(const ImageROMRequest& request);
  static std::vector<CheckResultView::Row> rowsFor(const ROMsModel::ImageCheck& check,
                                                   const ImageROMRequest& request);

  /// What Remove asks, here and in Project Settings ▸ Blocks.
  static GeneratorFields::Removal removal();

 private:
  void edit(const std::function<void(ImageROMRequest&)>& change);
  void setCrop(std::optional<Crop> crop);
  void chooseImage();
  void runCheck();
  void showCheck();
  void refreshControls();
  void create();
  void remove();
  std::pair<std::int64_t, std::int64_t> partSize() const;

  std::shared_ptr<WorkspaceContext> model_;
  GeneratedBlocksModel& generatedBlocks_;
  ROMsModel& roms_;
  ImageROMRequest request_;
  std::string savedName_;
  bool nameEdited_;
  SizeChoice sizeChoice_;
  std::optional<std::string> importNote_;
  QLabel* source_;
  QPushButton* choose_;
  QLabel* pictureSize_;
  QLabel* importLabel_;
  QWidget* partBox_;
  QCheckBox* usePart_;
  CropEditor* crop_;
  QWidget* cropRows_;
  QSpinBox* cropX_;
  QSpinBox* cropY_;
  QSpinBox* cropWidth_;
  QSpinBox* cropHeight_;
  QComboBox* snap_;
  QComboBox* size_;
  QWidget* scaledRow_;
  QSpinBox* scaledWidth_;
  QSpinBox* scaledHeight_;
  QComboBox* scaling_;
  QLabel* inROM_;
  QComboBox* format_;
  QComboBox* transparency_;
  QWidget* thresholdRow_;
  QSlider* threshold_;
  QLabel* thresholdValue_;
  QCheckBox* dither_;
  QComboBox* layout_;
  QWidget* frameRow_;
  QSpinBox* frameWidth_;
  QSpinBox* frameHeight_;
  QLabel* layoutFooter_;
  QWidget* previewBox_;
  PixelPreview* prepared_;
  QLabel* preparedCaption_;
  PixelPreview* fpga_;
  CheckResultView* result_;
  QLineEdit* name_;
  QLabel* nameFooter_;
  InstancePanel* instance_;
  QTimer* pause_;
  bool refreshing_ = false;
  LatestCheck<ImageROMRequest, ROMsModel::ImageCheck> checks_;
};

}  // namespace quarnel
