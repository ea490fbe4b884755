/*
 * Builds the form in which an image ROM is set up: picture, part and size, pixel format, layout
 * and name. The settings gather in request_: a control's handler passes a change to edit, edit
 * stores it, refreshControls writes the request back into the controls, and after a pause runCheck
 * hands it to the ROMs model. The answer arrives in showCheck, which fills the result rows and the
 * two previews and refreshes the controls again. The apply functions and clampedCrop work on plain
 * values without touching a widget, and they keep settings that depend on one another consistent.
 * Creating and removing go through the same model, with callbacks that report the outcome.
 */
#include "generators/ImageROMSheet.hpp"

#include "support/CountText.hpp"
#include "generators/CropEditor.hpp"
#include "generators/GeneratorFields.hpp"
#include "generators/ScrolledForm.hpp"
#include "generators/InstancePanel.hpp"
#include "generators/PixelPreview.hpp"
#include "generators/ProjectFileChooser.hpp"
#include "generation/images/ImageText.hpp"
#include "support/QtText.hpp"
#include "workspace/GeneratedBlocksModel.hpp"
#include "workspace/ROMsModel.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include <fmt/format.h>

#include <tuple>

#include <algorithm>

namespace quarnel {

namespace {

using Transparency = ImageROMRequest::Transparency;

/// Two numbers side by side with a sign between them.
QWidget* sideBySide(QSpinBox* first, const QString& between, QSpinBox* second, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->addWidget(first);
  line->addWidget(new QLabel(between, row));
  line->addWidget(second);
  line->addStretch(1);
  return row;
}

// The range reaches far beyond a usual picture and below zero, so a field takes whatever is typed.
// For the four area fields setCrop then pulls the numbers back into the picture, and the refresh
// shows the corrected ones.
QSpinBox* pixelField(QWidget* parent) {
  auto* field = new QSpinBox(parent);
  field->setRange(-1'000'000, 1'000'000);
  field->setMinimumWidth(72);
  return field;
}

// Used while refreshControls fills the form: with signals blocked, writing a value doesn't look
// like the user typing it. Without the block, setting x alone would already call the crop handler
// while y, width and height still show the old area.
void setSpinQuietly(QSpinBox* field, std::int64_t value) {
  const QSignalBlocker quiet(field);
  field->setValue(int(value));
}

bool usesPalette(ImageROMRequest::PixelFormat format) { return ImageROMRequest::isPaletteFormat(format); }

}  // namespace

// Moves the corner into the picture first, then cuts the size to what is left from there, so the
// order matters: the size limits use the clamped corner. In a 640-pixel-wide picture, x 700 with
// width 50 becomes x 639 with width 1. A negative corner is moved, not cut: x -10 with width 100
// becomes x 0, still 100 wide. A width or height below 1 is raised to 1 before the limit is
// applied.
ImageROMSheet::Crop ImageROMSheet::clampedCrop(const Crop& crop, std::int64_t width, std::int64_t height) {
  Crop clamped;
  clamped.x = std::clamp<std::int64_t>(crop.x, 0, std::max<std::int64_t>(width - 1, 0));
  clamped.y = std::clamp<std::int64_t>(crop.y, 0, std::max<std::int64_t>(height - 1, 0));
  clamped.width = std::min(std::max<std::int64_t>(crop.width, 1), width - clamped.x);
  clamped.height = std::min(std::max<std::int64_t>(crop.height, 1), height - clamped.y);
  return clamped;
}

// Turns the chosen size into the scaled size stored in the request. The width and height passed in
// are the whole picture's; a crop in the request replaces them, so Half means half of the part. A
// caller that changes the crop must therefore do so before calling this.
void ImageROMSheet::applySize(ImageROMRequest& request, SizeChoice choice, std::int64_t width, std::int64_t height) {
  if (request.crop) {
    width = request.crop->width;
    height = request.crop->height;
  }
  // Integer division rounds down, and the lower bound of 1 keeps a small side from vanishing: 25
  // halved gives 12, while an eighth of 5 would be 0 and becomes 1.
  const auto divided = [](std::int64_t side, std::int64_t by) { return std::max<std::int64_t>(side / by, 1); };
  switch (choice) {
    case SizeChoice::asIs:
      // An unscaled image has no use for a scaling method, so that goes too. Nearest chosen
      // earlier doesn't come back when a scaled size is picked again.
      request.scaledWidth.reset();
      request.scaledHeight.reset();
      request.scaling.reset();
      return;
    case SizeChoice::half:
    case SizeChoice::quarter:
    case SizeChoice::eighth: {
      const std::int64_t by = choice == SizeChoice::half ? 2 : choice == SizeChoice::quarter ? 4 : 8;
      request.scaledWidth = divided(width, by);
      request.scaledHeight = divided(height, by);
      return;
    }
    case SizeChoice::custom:
      // A complete custom size stays as it is, also when setCrop calls this again for a new part.
      // The part's own size is only the starting value when a side is missing.
      if (request.scaledWidth && request.scaledHeight) return;
      request.scaledWidth = width;
      request.scaledHeight = height;
      return;
  }
}

// Palette formats and the others offer different kinds of transparency, so a change of format has
// to carry the old choice over to one the new format has. From a palette, index0 becomes mask;
// into a palette, mask and the alpha kinds all become index0. The way back isn't exact: alpha4
// turns into index0 and then into mask. An unset transparency stays unset in both directions.
void ImageROMSheet::applyFormat(ImageROMRequest& request, Format format) {
  request.format = format;
  if (!usesPalette(format)) {
    if (request.transparency == Transparency::index0) request.transparency = Transparency::mask;
    // Dithering is offered for palette formats only, so the setting mustn't linger in a request
    // whose checkbox is hidden.
    request.dither.reset();
  } else if (request.transparency && *request.transparency != Transparency::none &&
             *request.transparency != Transparency::index0) {
    request.transparency = Transparency::index0;
  }
}

// Sets the three fields that together encode the layout, so that layoutOf reads the same layout
// back. An existing frame size survives a change between frames and tiles: from the whole image,
// tiles start at 8 × 8, but coming from 16 × 16 frames they stay 16 × 16. Going through the whole
// image clears the size.
void ImageROMSheet::applyLayout(ImageROMRequest& request, Layout layout) {
  switch (layout) {
    case Layout::whole:
      request.frameWidth.reset();
      request.frameHeight.reset();
      request.tiles.reset();
      return;
    case Layout::frames:
      request.frameWidth = request.frameWidth.value_or(16);
      request.frameHeight = request.frameHeight.value_or(16);
      request.tiles.reset();
      return;
    case Layout::tiles:
      request.frameWidth = request.frameWidth.value_or(8);
      request.frameHeight = request.frameHeight.value_or(8);
      request.tiles = true;
      return;
  }
}

// The layout isn't stored as such but derived. Tiles are asked first because a tiled request has a
// frame width as well and would otherwise count as frames.
ImageROMSheet::Layout ImageROMSheet::layoutOf(const ImageROMRequest& request) {
  if (request.tiles == true) return Layout::tiles;
  return request.frameWidth ? Layout::frames : Layout::whole;
}

// The base class is initialised first, so it can still read the model and the request's name
// before both are moved into members; code after that must use request_, not request. A saved ROM
// counts as having an edited name, so choosing another picture doesn't rename it. The request
// holds a scaled size but not the preset that made it, so a ROM saved with Half opens as Custom
// with the same numbers.
ImageROMSheet::ImageROMSheet(std::shared_ptr<WorkspaceContext> model, GeneratedBlocksModel& generatedBlocks,
                             ROMsModel& roms, ImageROMRequest request, QWidget* parent)
    : GeneratorSheet(tr("Image ROM"), GeneratorFields::holds(model->project.get(), &Project::images, request.name),
                     parent),
      model_(std::move(model)),
      generatedBlocks_(generatedBlocks),
      roms_(roms),
      request_(std::move(request)),
      savedName_(request_.name),
      nameEdited_(isSaved()),
      sizeChoice_(request_.scaledWidth ? SizeChoice::custom : SizeChoice::asIs) {
  setObjectName("imageROMSheet");
  setMinimumSize(600, 720);
  auto* sections = scrolledForm(form(), this);

  auto* imageBox = GeneratorFields::section(tr("Image"), this);
  auto* imageRows = new QFormLayout(imageBox);
  auto* sourceRow = new QHBoxLayout;
  source_ = new QLabel(imageBox);
  source_->setObjectName("imageSource");
  source_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  choose_ = new QPushButton(tr("Choose…"), imageBox);
  choose_->setObjectName("imageChoose");
  // Return in a dialog can press an auto-default button; this keeps it from opening the file
  // chooser while a field is being filled in.
  choose_->setAutoDefault(false);
  sourceRow->addWidget(source_, 1);
  sourceRow->addWidget(choose_);
  imageRows->addRow(tr("Image"), sourceRow);
  pictureSize_ = new QLabel(imageBox);
  imageRows->addRow(tr("Size"), pictureSize_);
  importLabel_ = GeneratorFields::secondary(QString(), imageBox);
  imageRows->addRow(importLabel_);
  imageRows->addRow(GeneratorFields::secondary(
      tr("PNG, or JPEG, GIF, BMP, TIFF and WebP, which Quarnel saves as a PNG copy in assets/images/. Images with a "
         "colour profile other than sRGB are converted to sRGB, the colours an HDMI monitor shows."),
      imageBox));
  sections->addWidget(imageBox);

  auto* partGroup = GeneratorFields::section(tr("Part and Size"), this);
  partBox_ = partGroup;
  auto* partRows = new QFormLayout(partGroup);
  usePart_ = new QCheckBox(tr("Use Part of the Image"), partGroup);
  usePart_->setObjectName("imageUsePart");
  partRows->addRow(usePart_);
  cropRows_ = new QWidget(partGroup);
  auto* cropForm = new QFormLayout(cropRows_);
  cropForm->setContentsMargins(0, 0, 0, 0);
  crop_ = new CropEditor(QSizeF(520, 300), cropRows_);
  cropForm->addRow(crop_);
  cropX_ = pixelField(cropRows_);
  cropY_ = pixelField(cropRows_);
  cropWidth_ = pixelField(cropRows_);
  cropHeight_ = pixelField(cropRows_);
  cropForm->addRow(tr("Area Position"), sideBySide(cropX_, "y", cropY_, cropRows_));
  cropForm->addRow(tr("Area Size"), sideBySide(cropWidth_, QString::fromUtf8("×"), cropHeight_, cropRows_));
  snap_ = new QComboBox(cropRows_);
  snap_->setObjectName("imageSnap");
  // The step travels as item data, and Off is simply a step of one pixel, so the handler can pass
  // the number on without a special case.
  for (const auto& [label, step] : std::vector<std::pair<QString, int>>{
           {tr("Off"), 1}, {tr("8 Pixels"), 8}, {tr("16 Pixels"), 16}, {tr("32 Pixels"), 32}})
    snap_->addItem(label, step);
  snap_->setCurrentIndex(1);
  cropForm->addRow(tr("Snap to Grid"), snap_);
  partRows->addRow(cropRows_);
  size_ = new QComboBox(partGroup);
  size_->setObjectName("imageSize");
  // The handler casts the index to SizeChoice and refreshControls casts it back, so these entries
  // must stay in the order of that enum.
  for (const auto& label : {tr("As It Is"), tr("Half"), tr("Quarter"), tr("Eighth"), tr("Custom")}) size_->addItem(label);
  partRows->addRow(tr("Size"), size_);
  scaledWidth_ = pixelField(partGroup);
  scaledHeight_ = pixelField(partGroup);
  scaledRow_ = sideBySide(scaledWidth_, QString::fromUtf8("×"), scaledHeight_, partGroup);
  partRows->addRow(tr("Scaled Size"), scaledRow_);
  scaling_ = new QComboBox(partGroup);
  scaling_->addItem(tr("Average (Photos, Captured Frames)"));
  scaling_->addItem(tr("Nearest (Pixel Art)"));
  partRows->addRow(tr("Scaling"), scaling_);
  inROM_ = new QLabel(partGroup);
  inROM_->setObjectName("imageInROM");
  partRows->addRow(tr("In the ROM"), inROM_);
  partRows->addRow(GeneratorFields::secondary(
      tr("Drag across the picture to choose a part, or inside the part to move it. The image file stays as it is: "
         "every build takes the part again."),
      partGroup));
  sections->addWidget(partGroup);

  auto* pixelBox = GeneratorFields::section(tr("Pixels"), this);
  auto* pixelRows = new QFormLayout(pixelBox);
  format_ = new QComboBox(pixelBox);
  format_->setObjectName("imageFormat");
  // Here the enum value is stored with the entry and looked up by findData, so the order of the
  // entries doesn't matter, unlike in the size and layout lists.
  for (const auto& [format, name] : jsonNames(Format{})) format_->addItem(fromUtf8(ImageText::formatName(format)), int(format));
  pixelRows->addRow(tr("Format"), format_);
  transparency_ = new QComboBox(pixelBox);
  transparency_->setObjectName("imageTransparency");
  pixelRows->addRow(tr("Transparency"), transparency_);
  thresholdRow_ = new QWidget(pixelBox);
  auto* thresholdLine = new QHBoxLayout(thresholdRow_);
  thresholdLine->setContentsMargins(0, 0, 0, 0);
  threshold_ = new QSlider(Qt::Horizontal, thresholdRow_);
  // Pixels at least as opaque as the threshold are kept, so 0 would keep every pixel and leave
  // nothing transparent; the slider starts at 1.
  threshold_->setRange(1, 255);
  threshold_->setFixedWidth(180);
  thresholdValue_ = new QLabel(thresholdRow_);
  thresholdLine->addWidget(threshold_);
  thresholdLine->addWidget(thresholdValue_);
  thresholdLine->addStretch(1);
  thresholdRow_->setToolTip(tr("Pixels at least this opaque become part of the image; fainter ones transparent. Watch "
                               "the edges in the preview."));
  pixelRows->addRow(tr("Alpha Threshold"), thresholdRow_);
  dither_ = new QCheckBox(tr("Dither"), pixelBox);
  dither_->setToolTip(tr("Spreads the colour error over neighbouring pixels: smoother gradients with few colours."));
  pixelRows->addRow(dither_);
  sections->addWidget(pixelBox);

  auto* layoutBox = GeneratorFields::section(tr("Layout"), this);
  auto* layoutRows = new QFormLayout(layoutBox);
  layout_ = new QComboBox(layoutBox);
  layout_->setObjectName("imageLayout");
  // As with the sizes, the index is cast to Layout and back, so the entries have to follow the
  // enum's order.
  for (const auto& label : {tr("Whole Image"), tr("Frames (Sprite Sheet)"), tr("Tiles (with a Map)")}) layout_->addItem(label);
  layoutRows->addRow(tr("Layout"), layout_);
  frameWidth_ = pixelField(layoutBox);
  frameHeight_ = pixelField(layoutBox);
  frameRow_ = sideBySide(frameWidth_, QString::fromUtf8("×"), frameHeight_, layoutBox);
  layoutRows->addRow(tr("Frame Size"), frameRow_);
  layoutFooter_ = GeneratorFields::secondary(QString(), layoutBox);
  layoutRows->addRow(layoutFooter_);
  sections->addWidget(layoutBox);

  auto* previewGroup = GeneratorFields::section(tr("Preview"), this);
  previewBox_ = previewGroup;
  auto* previewColumn = new QVBoxLayout(previewGroup);
  auto* panes = new QHBoxLayout;
  previewColumn->addLayout(panes);
  // Makes one preview column and hands the view and its caption back through the reference
  // parameters. The caption of the first pane is kept in a member because refreshControls rewrites
  // it; the second one's text never changes, so a local is enough.
  const auto pane = [&](PixelPreview*& view, QLabel*& caption, const QString& text) {
    auto* column = new QVBoxLayout;
    view = new PixelPreview(220, previewGroup);
    caption = new QLabel(text, previewGroup);
    caption->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(view, 0, Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(caption, 0, Qt::AlignHCenter);
    column->addStretch(1);
    panes->addLayout(column);
  };
  QLabel* fpgaCaption = nullptr;
  pane(prepared_, preparedCaption_, tr("Original"));
  pane(fpga_, fpgaCaption, tr("On the FPGA"));
  previewColumn->addWidget(
      GeneratorFields::secondary(tr("Pixel for pixel, as the reader sends it; the checkerboard shows transparent pixels."),
                                 previewGroup));
  prepared_->setObjectName("imagePrepared");
  fpga_->setObjectName("imageOnFPGA");
  sections->addWidget(previewGroup);

  const auto end = addFormEnd(sections, request_.name, tr("Choose an image to see the instance."));
  std::tie(result_, name_, nameFooter_, instance_) = std::tuple(end.result, end.name, end.nameFooter, end.instance);

  pause_ = GeneratorFields::pauseTimer(this, [this] { runCheck(); });
  pause_->setInterval(300);
  // The connections come after the lists and ranges are filled. A combo box already signals a new
  // index when its first entry is added, and the handlers below would take that for a choice by
  // the user.
  connect(choose_, &QPushButton::clicked, this, &ImageROMSheet::chooseImage);
  connect(usePart_, &QCheckBox::toggled, this, [this](bool on) {
    // Until a check has delivered the original picture its size is unknown, and there is nothing
    // to base an area on. Ticking the box starts with the whole picture, so at first the result
    // stays the same and the user narrows it from there.
    const auto& original = check() ? check()->original : std::nullopt;
    if (!original) return;
    setCrop(on ? std::optional(Crop{0, 0, original->width, original->height}) : std::nullopt);
  });
  connect(crop_, &CropEditor::cropChanged, this, [this](const Crop& crop) { setCrop(crop); });
  for (auto* field : {cropX_, cropY_, cropWidth_, cropHeight_})
    connect(field, &QSpinBox::valueChanged, this, [this] {
      // Any of the four fields sends the whole area. The other three hold the current values
      // because each refresh writes the stored crop into them.
      setCrop(Crop{cropX_->value(), cropY_->value(), cropWidth_->value(), cropHeight_->value()});
    });
  connect(snap_, &QComboBox::currentIndexChanged, this, [this] { crop_->setSnap(snap_->currentData().toInt()); });
  connect(size_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Set before edit, because the refresh inside edit shows or hides rows by sizeChoice_, and
    // setCrop applies it again whenever the part changes.
    sizeChoice_ = SizeChoice(index);
    const auto [w, h] = partSize();
    edit([&](ImageROMRequest& r) { applySize(r, sizeChoice_, w, h); });
  });
  connect(scaledWidth_, &QSpinBox::valueChanged, this, [this](int value) {
    edit([&](ImageROMRequest& r) {
      r.scaledWidth = value;
      // A scaled size counts only when both sides are there, so typing one side fills a missing
      // other one with the part's size instead of leaving half a pair.
      if (!r.scaledHeight) r.scaledHeight = partSize().second;
    });
  });
  connect(scaledHeight_, &QSpinBox::valueChanged, this, [this](int value) {
    edit([&](ImageROMRequest& r) {
      r.scaledHeight = value;
      if (!r.scaledWidth) r.scaledWidth = partSize().first;
    });
  });
  connect(scaling_, &QComboBox::currentIndexChanged, this, [this](int index) {
    edit([&](ImageROMRequest& r) {
      // Average is the default and is stored as no value. The handlers for transparency, threshold
      // and dithering do the same with their defaults.
      r.scaling = index == 1 ? std::optional(ImageROMRequest::Scaling::nearest) : std::nullopt;
    });
  });
  connect(format_, &QComboBox::currentIndexChanged, this,
          [this] { edit([&](ImageROMRequest& r) { applyFormat(r, Format(format_->currentData().toInt())); }); });
  connect(transparency_, &QComboBox::currentIndexChanged, this, [this] {
    const auto chosen = Transparency(transparency_->currentData().toInt());
    edit([&](ImageROMRequest& r) {
      r.transparency = chosen == Transparency::none ? std::nullopt : std::optional(chosen);
    });
  });
  connect(threshold_, &QSlider::valueChanged, this, [this](int value) {
    // 128 is the default that refreshControls shows for an unset threshold. Storing it as unset
    // means that moving the slider away and back to 128 gives an equal request again.
    edit([&](ImageROMRequest& r) { r.alphaThreshold = value == 128 ? std::nullopt : std::optional<std::int64_t>(value); });
  });
  connect(dither_, &QCheckBox::toggled, this,
          [this](bool on) { edit([&](ImageROMRequest& r) { r.dither = on ? std::optional(true) : std::nullopt; }); });
  connect(layout_, &QComboBox::currentIndexChanged, this,
          [this](int index) { edit([&](ImageROMRequest& r) { applyLayout(r, Layout(index)); }); });
  connect(frameWidth_, &QSpinBox::valueChanged, this,
          [this](int value) { edit([&](ImageROMRequest& r) { r.frameWidth = value; }); });
  connect(frameHeight_, &QSpinBox::valueChanged, this,
          [this](int value) { edit([&](ImageROMRequest& r) { r.frameHeight = value; }); });
  // textEdited comes from typing, not from setText, so a name proposed by chooseImage doesn't mark
  // itself as the user's own. Once the user has typed, later pictures leave the name alone.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
    nameEdited_ = true;
    edit([&](ImageROMRequest& r) { r.name = text.trimmed().toStdString(); });
  });
  connect(this, &GeneratorSheet::createRequested, this, &ImageROMSheet::create);
  connect(this, &GeneratorSheet::removeRequested, this, &ImageROMSheet::remove);
  refreshControls();
  // The first check runs at once, without the pause: for a saved ROM the part and preview sections
  // stay hidden until the original picture has arrived.
  runCheck();
}

// The size before scaling: the crop if there is one, else the whole picture. With neither known it
// answers 1 × 1, so that callers always have positive numbers to work with.
std::pair<std::int64_t, std::int64_t> ImageROMSheet::partSize() const {
  if (request_.crop) return {request_.crop->width, request_.crop->height};
  const auto& original = check() ? check()->original : std::nullopt;
  return original ? std::pair(original->width, original->height) : std::pair<std::int64_t, std::int64_t>(1, 1);
}

// The way by which the handlers change the request. The change is made on a copy and compared, so
// one without effect neither refreshes nor starts a check. Starting the timer again restarts its
// 300 ms, so typing 1, 2, 8 quickly leads to a check of 128 rather than one for each digit.
void ImageROMSheet::edit(const std::function<void(ImageROMRequest&)>& change) {
  // refreshControls is writing the request into the controls at this moment; a signal from them is
  // an echo and must not alter the request.
  if (refreshing_) return;
  auto changed = request_;
  change(changed);
  if (changed == request_) return;
  request_ = std::move(changed);
  refreshControls();
  pause_->start();
}

void ImageROMSheet::setCrop(std::optional<Crop> crop) {
  const auto& original = check() ? check()->original : std::nullopt;
  if (!original) return;
  // The crop is stored first, since applySize takes its measures from it. Running applySize again
  // keeps a preset in step with the part: with Half, shrinking the area from 64 × 64 to 32 × 32
  // changes the scaled size from 32 × 32 to 16 × 16. A custom size is left alone.
  edit([&](ImageROMRequest& r) {
    r.crop = crop ? std::optional(clampedCrop(*crop, original->width, original->height)) : std::nullopt;
    applySize(r, sizeChoice_, original->width, original->height);
  });
}

void ImageROMSheet::chooseImage() {
  const auto chosen = ProjectFileChooser::choose(
      this, tr("Choose an Image"), tr("Choose the image for the ROM."),
      tr("Images (*.png *.jpg *.jpeg *.gif *.bmp *.tif *.tiff *.webp);;All files (*)"), model_->rootURL);
  if (!chosen) return;
  // The import answers later, when the sheet may already be closed and destroyed. The QPointer is
  // then null and the answer is dropped. The chosen path is captured by value because the local is
  // gone by that time.
  roms_.importPicture(*chosen, [self = QPointer(this), chosen = *chosen](auto outcome) {
    if (!self) return;
    if (!outcome) return self->showFailure("The image couldn't be read or copied: " + outcome.error().caseText());
    self->showFailure(std::nullopt);
    if (const auto* copied = std::get_if<ImageImport::Outcome::Copied>(&outcome->value))
      self->importNote_ = "Copied into the project: " + copied->path + ".";
    else if (const auto* converted = std::get_if<ImageImport::Outcome::Converted>(&outcome->value))
      self->importNote_ = "Converted from " + converted->from + " into " + converted->path + ".";
    else
      self->importNote_.reset();
    // The proposal is built from the file name without its extension, so hero.png contributes
    // hero, and the model makes it unique among the ROMs. Source and name then change in a single
    // edit, which means one refresh and one check.
    const auto name = self->nameEdited_
                          ? self->request_.name
                          : self->roms_.uniqueROMName(ROMsModel::moduleNameFromFile(chosen.stem().string()));
    self->edit([&](ImageROMRequest& r) {
      r.source = outcome->path();
      r.name = name;
    });
    // edit has changed only the request, and refreshControls doesn't touch the name field, so the
    // new name is written here.
    const QSignalBlocker quiet(self->name_);
    self->name_->setText(fromUtf8(self->request_.name));
  });
}

// Writes the request and the last check's findings into the controls, never the other way round.
// Two guards keep this from feeding back: refreshing_ makes edit ignore whatever arrives, and the
// signal blockers stop handlers that do more than call edit, such as the size handler, which sets
// sizeChoice_ itself. Code added here must stay between the two assignments of refreshing_, and an
// early return would leave the form deaf to input.
void ImageROMSheet::refreshControls() {
  refreshing_ = true;
  const auto& original = check() ? check()->original : std::nullopt;
  source_->setText(request_.source.empty() ? tr("No Image") : fromUtf8(request_.source));
  source_->setForegroundRole(request_.source.empty() ? QPalette::PlaceholderText : QPalette::WindowText);
  pictureSize_->setText(original ? QString("%1 × %2").arg(original->width).arg(original->height) : QString());
  setRowShown(pictureSize_, original.has_value());
  importLabel_->setText(importNote_ ? QString::fromUtf8("ⓘ ") + fromUtf8(*importNote_) : QString());
  setRowShown(importLabel_, importNote_.has_value());
  partBox_->setVisible(original.has_value());
  previewBox_->setVisible(original.has_value());
  {
    const QSignalBlocker quiet(usePart_);
    usePart_->setChecked(request_.crop.has_value());
  }
  cropRows_->setVisible(request_.crop.has_value());
  if (original && request_.crop) {
    crop_->setImage(*original, request_.source);
    crop_->setCrop(*request_.crop);
    setSpinQuietly(cropX_, request_.crop->x);
    setSpinQuietly(cropY_, request_.crop->y);
    setSpinQuietly(cropWidth_, request_.crop->width);
    setSpinQuietly(cropHeight_, request_.crop->height);
  }
  {
    const QSignalBlocker quiet(size_);
    size_->setCurrentIndex(int(sizeChoice_));
  }
  const auto [partWidth, partHeight] = partSize();
  setRowShown(scaledRow_, sizeChoice_ == SizeChoice::custom);
  setSpinQuietly(scaledWidth_, request_.scaledWidth.value_or(partWidth));
  setSpinQuietly(scaledHeight_, request_.scaledHeight.value_or(partHeight));
  setRowShown(scaling_, sizeChoice_ != SizeChoice::asIs);
  {
    const QSignalBlocker quiet(scaling_);
    scaling_->setCurrentIndex(request_.scaling == ImageROMRequest::Scaling::nearest ? 1 : 0);
  }
  // Both sides are needed, as the next lines read both; otherwise the image goes into the ROM at
  // the size of the part.
  const bool scaled = request_.scaledWidth && request_.scaledHeight;
  inROM_->setText(tr("%1 × %2 pixels")
                      .arg(scaled ? *request_.scaledWidth : partWidth)
                      .arg(scaled ? *request_.scaledHeight : partHeight));
  {
    const QSignalBlocker quiet(format_);
    format_->setCurrentIndex(format_->findData(int(request_.format)));
  }
  {
    const QSignalBlocker quiet(transparency_);
    // The entries depend on the format, so the list is rebuilt each time. Clearing and refilling
    // changes the index several times, which is why the blocker covers the whole block.
    transparency_->clear();
    const auto options = usesPalette(request_.format)
                             ? std::vector<Transparency>{Transparency::none, Transparency::index0}
                             : std::vector<Transparency>{Transparency::none, Transparency::mask, Transparency::alpha2,
                                                         Transparency::alpha4, Transparency::alpha8};
    for (const auto option : options) transparency_->addItem(fromUtf8(ImageText::transparencyName(option)), int(option));
    // findData gives -1 for a kind the list doesn't have, such as mask with a palette format. The
    // lower bound of 0 then shows the first entry, none, instead of an empty box.
    transparency_->setCurrentIndex(
        std::max(0, transparency_->findData(int(request_.transparency.value_or(Transparency::none)))));
  }
  setRowShown(thresholdRow_, ImageROMRequest::usesThreshold(request_.transparency));
  {
    const QSignalBlocker quiet(threshold_);
    threshold_->setValue(int(request_.alphaThreshold.value_or(128)));
  }
  // Read from the slider, not the request, so that the number always matches the handle, even if a
  // stored value outside 1 to 255 was limited by the slider.
  thresholdValue_->setText(QString::number(threshold_->value()));
  setRowShown(dither_, usesPalette(request_.format));
  {
    const QSignalBlocker quiet(dither_);
    dither_->setChecked(request_.dither == true);
  }
  const auto layout = layoutOf(request_);
  {
    const QSignalBlocker quiet(layout_);
    layout_->setCurrentIndex(int(layout));
  }
  setRowShown(frameRow_, layout != Layout::whole);
  // The row was added with a text only, so the form made the label itself and it has to be looked
  // up through the field. Tiles and frames share this row and differ only in its name.
  if (auto* form = qobject_cast<QFormLayout*>(frameRow_->parentWidget()->layout()))
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(frameRow_)))
      label->setText(layout == Layout::tiles ? tr("Tile Size") : tr("Frame Size"));
  setSpinQuietly(frameWidth_, request_.frameWidth.value_or(16));
  setSpinQuietly(frameHeight_, request_.frameHeight.value_or(16));
  layoutFooter_->setText(
      layout == Layout::whole ? tr("One picture; the reader takes x and y.")
      : layout == Layout::frames
          ? tr("Frames of the frame size, left to right, top to bottom; the reader takes a frame number and x and y "
               "within the frame.")
          : tr("Cells of the tile size, left to right, top to bottom; tiles that repeat are stored once, and a map ROM "
               "holds each cell's tile. The reader takes x and y over the whole image."));
  preparedCaption_->setText(request_.crop || request_.scaledWidth ? tr("Part and Size") : tr("Original"));
  nameFooter_->setText(tr("Quarnel writes src/images/%1.v and converts the PNG into build/images/ before every build and "
                          "simulation, so a saved image is in the next build.")
                           .arg(fromUtf8(request_.name)));
  // Contents are wrapped twice, and both levels must hold something before the double dereference
  // below. Without converted contents there is no instance text to show.
  const bool converted = check() && check()->contents && *check()->contents;
  instance_->setInstance(converted ? std::optional(ImageROMGenerator::instanceText(
                                         request_, **check()->contents, generatedBlocks_.instanceClockName()))
                                   : std::nullopt);
  instance_->setFooter(tr("Paste it into your design and connect the wires. The colour comes %1 clocks after x and y: "
                          "delay your sync and blanking signals by as much.")
                           .arg(request_.readLatency()));
  // Creating needs converted contents, a check without issues, and checks_ being settled.
  setCreatable(converted && check()->issues.empty() && checks_.isSettled());
  refreshing_ = false;
}

// The shared ROM rows come from sourcedROMRows, and the callback adds those that only images have.
// Colours appear only with a palette, so 12 colours used of a palette of 16 read "12 of 16"; the
// transparent count appears from one pixel on.
std::vector<CheckResultView::Row> ImageROMSheet::rowsFor(const ROMsModel::ImageCheck& check,
                                                         const ImageROMRequest& request) {
  using Row = CheckResultView::Row;
  return CheckResultView::sourcedROMRows<ImageText>(
      check, request, tr("image"), [&request](const ImageConverter::Contents& contents, std::vector<Row>& rows) {
        rows.push_back({Row::Kind::value, fromUtf8(ImageText::contentsSummary(contents, request)), tr("Pixels")});
        if (contents.palette)
          rows.push_back({Row::Kind::value, tr("%1 of %2").arg(contents.coloursUsed).arg(contents.palette->size()),
                          tr("Colours")});
        if (contents.transparentPixels >= 1)
          rows.push_back({Row::Kind::value,
                          QString::fromStdString(countText(std::int64_t(contents.transparentPixels), "pixel")),
                          tr("Transparent")});
      },
      tr("Fewer colours or a smaller image need less."));
}

// begin registers the request and yields the callback for the answer. It comes before
// refreshControls, which asks checks_ whether it is settled when it decides on the create button.
void ImageROMSheet::runCheck() {
  auto answer = checks_.begin(this, request_, [this] { showCheck(); });
  result_->setChecking(true);
  refreshControls();
  roms_.checkImageROM(request_, std::move(answer));
}

void ImageROMSheet::showCheck() {
  // Dereferenced without a test, so this may run only as the answer to a check. The rows are built
  // from the request that was checked, not from request_, which the user may have changed in the
  // meantime.
  const auto& check = *checks_.check();
  result_->setChecking(false);
  const auto rows = rowsFor(check, *checks_.checked());
  result_->setRows(rows);
  // Before a prepared picture exists, for instance because a later step failed, the original
  // stands in for it, so the user still sees what was chosen.
  prepared_->setImage(check.prepared ? check.prepared : check.original);
  fpga_->setImage(check.preview);
  // A pane without a picture says why, rather than standing empty.
  const auto* problem = CheckResultView::firstProblem(rows);
  for (auto* pane : {prepared_, fpga_})
    pane->setMessage(problem ? problem->text : tr("No picture to show."),
                     problem ? std::optional(CheckResultView::toneOf(*problem)) : std::nullopt);
  refreshControls();
}

void ImageROMSheet::create() {
  // The copy keeps the name and source as they were when creating began; the callback needs them
  // for its sentence, even if the fields change before the write ends. No failure is passed on as
  // an empty optional.
  const auto current = request_;
  roms_.addImageROM(current, [done = startCreate(generatedBlocks_.writtenSentence("src/images/" + current.name + ".v", current.name)), current](auto failure) {
    done(failure ? std::optional(ROMsModel::imageWriteProblem(*failure, current.name, current.source)) : std::nullopt);
  });
}

GeneratorFields::Removal ImageROMSheet::removal() {
  return {tr("Remove the image ROM “%1”?"),
          tr("Quarnel deletes its file in src/images/ and its converted contents. Your PNG stays; remove the "
             "instance from your design yourself.")};
}

void ImageROMSheet::remove() {
  // Works with the name the ROM had when the sheet opened. The name field may hold another one by
  // now, and the model knows the ROM under the saved name. Declining the question leaves
  // everything as it is.
  if (!GeneratorFields::confirmRemoval(this, savedName_, removal())) return;
  setWriting(true);
  roms_.removeImageROM(savedName_, GeneratorFields::closingOn(this));
}

}  // namespace quarnel
