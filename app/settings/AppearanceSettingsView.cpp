/*
 * Edits the application's appearance through a row of mode buttons, a font menu and a size box,
 * with sample code drawn in the editor font. Control runs in a circle: the user's action calls a
 * setter on the settings, their change signal calls showMode or showFont, and these read the
 * settings back into the widgets. A change made elsewhere arrives by the same signals. The
 * settings object is held by reference and must outlive the view.
 */
#include "settings/AppearanceSettingsView.hpp"

#include "settings/SettingsForm.hpp"
#include "shell/AppearanceSettings.hpp"
#include "support/PaletteFollower.hpp"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace quarnel {

namespace {

constexpr const char* previewText =
    "always @(posedge clk) begin\n    if (count == 24'd11_999_999) led <= ~led;\nend";

}  // namespace

AppearanceSettingsView::AppearanceSettingsView(AppearanceSettings& settings, QStringList families, QWidget* parent)
    : QWidget(parent), settings_(settings), families_(std::move(families)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout* page = nullptr;
  outer->addWidget(SettingsForm::page(this, page));

  auto* look = SettingsForm::section(page, {}, AppearanceSettings::modeDescription(settings_.mode()), &lookNote_);
  auto* lookForm = new QFormLayout;
  static_cast<QVBoxLayout*>(look->layout())->addLayout(lookForm);
  auto* segments = new QWidget(look);
  auto* segmentRow = new QHBoxLayout(segments);
  segmentRow->setContentsMargins(0, 0, 0, 0);
  segmentRow->setSpacing(0);
  modes_ = new QButtonGroup(this);
  for (auto mode : {AppearanceSettings::Mode::system, AppearanceSettings::Mode::light, AppearanceSettings::Mode::dark}) {
    auto* button = new QPushButton(AppearanceSettings::modeName(mode), segments);
    button->setCheckable(true);
    // The mode's enum value is the button's id, so the click handler and showMode can cast between
    // the two without a table. No mode may have the value -1, for which Qt picks an id itself.
    modes_->addButton(button, static_cast<int>(mode));
    PaletteFollower::showChosen(button);
    segmentRow->addWidget(button);
  }
  segmentRow->addStretch(1);
  lookForm->addRow(tr("Appearance"), segments);
  connect(modes_, &QButtonGroup::idClicked, this,
          [this](int id) { settings_.setMode(static_cast<AppearanceSettings::Mode>(id)); });

  auto* editor = SettingsForm::section(
      page, tr("Editor"),
      tr("The console uses the same font, one point smaller. View ▸ Bigger, Smaller and Actual Size "
         "(Ctrl++, Ctrl+−, Ctrl+0) change the size too."));
  auto* editorForm = new QFormLayout;
  static_cast<QVBoxLayout*>(editor->layout())->addLayout(editorForm);
  font_ = new QComboBox(editor);
  font_->setObjectName("fontMenu");
  editorForm->addRow(tr("Font"), font_);
  // activated comes only from the user's choice, so refilling the menu in showFont writes nothing
  // back. The first item has no data, and that null is stored as no family.
  connect(font_, &QComboBox::activated, this, [this](int index) {
    const QVariant family = font_->itemData(index);
    settings_.setFamily(family.isNull() ? std::nullopt : std::optional<QString>(family.toString()));
  });
  size_ = new QSpinBox(editor);
  size_->setRange(static_cast<int>(AppearanceSettings::minimumSize), static_cast<int>(AppearanceSettings::maximumSize));
  size_->setSuffix(" pt");
  editorForm->addRow(tr("Size"), size_);
  // valueChanged also fires when code sets the value, so showFont has to block it: a stored size
  // of 12.6 is shown as 13 and would otherwise be saved as 13.
  connect(size_, &QSpinBox::valueChanged, this, [this](int points) {
    if (points != settings_.size()) settings_.setSize(points);
  });
  preview_ = new QLabel(QString::fromUtf8(previewText), editor);
  preview_->setObjectName("fontPreview");
  preview_->setAccessibleName(tr("Preview"));
  // The sample contains less-than signs, so the format is fixed rather than left for Qt to guess.
  preview_->setTextFormat(Qt::PlainText);
  preview_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  preview_->setMargin(8);
  preview_->setStyleSheet("QLabel#fontPreview { background: palette(base); border-radius: 6px; }");
  editor->layout()->addWidget(preview_);

  connect(&settings_, &AppearanceSettings::modeChanged, this, &AppearanceSettingsView::showMode);
  connect(&settings_, &AppearanceSettings::editorFontDidChange, this, &AppearanceSettingsView::showFont);
  showMode();
  showFont();
}

void AppearanceSettingsView::showMode() {
  // The group is exclusive, so checking this button unchecks the previous one.
  if (auto* button = modes_->button(static_cast<int>(settings_.mode()))) button->setChecked(true);
  lookNote_->setText(AppearanceSettings::modeDescription(settings_.mode()));
}

void AppearanceSettingsView::showFont() {
  const QSignalBlocker blockFont(font_);
  font_->clear();
  font_->addItem(tr("System Monospaced"));
  font_->insertSeparator(1);
  for (const auto& family : families_) font_->addItem(family, family);
  // A stored family that is not offered (no longer installed, or not
  // monospaced) still shows as the selection.
  const auto& family = settings_.family();
  // With families A and B, the separator is at index 1, A at 2 and B at 3; a stored C is added at
  // 4. Without that item findData would return -1 and the menu would show no selection.
  if (family && !families_.contains(*family)) font_->addItem(*family, *family);
  font_->setCurrentIndex(family ? font_->findData(*family) : 0);

  const QSignalBlocker blockSize(size_);
  size_->setValue(static_cast<int>(std::lround(settings_.size())));
  QFont font = settings_.editorFont();
  preview_->setFont(font);
}

}  // namespace quarnel
