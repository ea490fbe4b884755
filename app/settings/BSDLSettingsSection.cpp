/*
 * Lists boundary-scan files with the actions that fit each one, and asks which device an imported
 * file describes. The buttons only call the shared BSDLModel; the widgets change when its observed
 * values do. Changes to the entries or operations rebuild the whole list in drawRows, an import
 * error shows the banner, and the pending import opens, refreshes or removes the device sheet
 * through followImport. The sheet writes the user's choice into that same pending import, so the
 * choice lives in the model and not in the dialog.
 */
#include "settings/BSDLSettingsSection.hpp"
#include "support/FileChooser.hpp"
#include "support/StatusColours.hpp"

#include "agent/AgentSymbols.hpp"
#include "build/BuildLook.hpp"
#include "support/LinkButton.hpp"
#include "support/QtText.hpp"

#include <QCollator>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel {

namespace {


// The label has no parent yet; the layout it is added to gives it one. Its text is a tenth smaller
// than the default, so 10 pt becomes 9 pt.
QLabel* captionLabel(const QString& text) {
  auto* label = new QLabel(text);
  auto font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.9);
  label->setFont(font);
  return label;
}

}  // namespace

BSDLDeviceSheet::BSDLDeviceSheet(BSDLModel& model, QWidget* parent) : QDialog(parent), model_(model) {
  setObjectName("bsdlDeviceSheet");
  setWindowTitle(tr("Which Device Is This File For?"));
  setWindowModality(Qt::WindowModal);
  setFixedWidth(420);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  auto* title = new QLabel(tr("Which Device Is This File For?"));
  auto font = title->font();
  font.setBold(true);
  title->setFont(font);
  column->addWidget(title);
  explanation_ = new QLabel;
  explanation_->setWordWrap(true);
  column->addWidget(explanation_);
  auto* pickerRow = new QHBoxLayout;
  pickerRow->addWidget(new QLabel(tr("Device")));
  picker_ = new QComboBox;
  picker_->setObjectName("bsdlDevicePicker");
  pickerRow->addWidget(picker_, 1);
  column->addLayout(pickerRow);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_ = new QPushButton(tr("Cancel"));
  import_ = new QPushButton(tr("Import"));
  import_->setDefault(true);
  buttons->addWidget(cancel_);
  buttons->addWidget(import_);
  column->addLayout(buttons);

  picker_->addItem(tr("None"), QString());
  // Without a database the picker offers None alone. The pointers refer to entries inside the
  // database and are used only while the menu is filled, which avoids copying the entries for the
  // sort.
  if (model_.database) {
    std::vector<const DeviceEntry*> devices;
    for (const auto& device : model_.database->devices) devices.push_back(&device);
    QCollator collator;
    // Numeric mode compares runs of digits as numbers, so a name ending in 35 comes before one
    // that is otherwise the same and ends in 100. Plain text order would reverse them.
    collator.setNumericMode(true);
    std::ranges::stable_sort(devices, [&](const DeviceEntry* a, const DeviceEntry* b) {
      return collator.compare(qText(a->displayName), qText(b->displayName)) < 0;
    });
    for (const auto* device : devices) picker_->addItem(qText(device->displayName), qText(BSDLModel::deviceKey(*device)));
  }
  connect(picker_, &QComboBox::activated, this, [this](int index) {
    if (!model_.pendingImport.get()) return;
    // The pending import is copied, changed and set as a whole, because observers learn of a
    // change through set. The check above covers a choice made after the import has gone. None has
    // an empty key, which is stored as no device.
    auto pending = *model_.pendingImport.get();
    const auto key = picker_->itemData(index).toString();
    pending.deviceKey = key.isEmpty() ? std::nullopt : std::optional(key.toStdString());
    model_.pendingImport.set(pending);
  });
  connect(cancel_, &QPushButton::clicked, this, [this] {
    // Clearing the pending import makes followImport schedule this sheet for deletion. That is
    // deferred, so the sheet still exists for the reject call that follows.
    model_.pendingImport.set(std::nullopt);
    reject();
  });
  connect(import_, &QPushButton::clicked, this, [this] {
    model_.confirmImport();
    accept();
  });
  // Escape and the window's close button reject the dialog without passing through the Cancel
  // handler, so the pending import is cleared here as well. Accepting does not emit rejected, so
  // Import does not take this path.
  connect(this, &QDialog::rejected, this, [this] { model_.pendingImport.set(std::nullopt); });
  refresh();
}

// Brings the text and the picker in line with the pending import. It runs at construction and
// again from followImport, and setting the index by code does not emit activated, so nothing is
// written back to the model.
void BSDLDeviceSheet::refresh() {
  const auto& pending = model_.pendingImport.get();
  const auto entity = pending ? qText(pending->entity) : QString();
  explanation_->setText(pending && pending->matchedByIDCODE
                            ? tr("The chip ID in \u201C%1\u201D matches the device below. Check it and import, so the "
                                 "live pin view can use the file.")
                                  .arg(entity)
                            : tr("Quarnel doesn't know \u201C%1\u201D. Choose the device it describes, so the live pin "
                                 "view can use it.")
                                  .arg(entity));
  const auto key = pending && pending->deviceKey ? qText(*pending->deviceKey) : QString();
  // findData returns -1 for a key that no item carries; max turns that into 0, the None item.
  picker_->setCurrentIndex(std::max(0, picker_->findData(key)));
}

std::optional<std::filesystem::path> BSDLSettingsSection::askForFile(QWidget* parent) {
  return FileChooser::chooseOne(
      parent, {.title = tr("Import BSDL File"), .message = tr("Choose a BSDL file (.bsd, .bsdl)."), .accept = tr("Import")});
}

BSDLSettingsSection::BSDLSettingsSection(BSDLModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName("bsdlSection");
  // Both actions are kept as replaceable functions and looked up at each click. An empty one makes
  // its button do nothing.
  chooseFile = askForFile;
  openPage = [](const std::string& url) { QDesktopServices::openUrl(QUrl(qText(url))); };
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);
  auto* header = new QHBoxLayout;
  auto* title = new QLabel(tr("Boundary-Scan Files"));
  auto font = title->font();
  font.setBold(true);
  title->setFont(font);
  header->addWidget(title);
  header->addStretch(1);
  import_ = new QPushButton(tr("Import BSDL File\u2026"));
  header->addWidget(import_);
  column->addLayout(header);
  auto* note = captionLabel(tr("The live pin view needs the chip vendor's BSDL file. Quarnel downloads it from the vendor "
                          "when you ask; it isn't part of the app."));
  note->setWordWrap(true);
  note->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(note);
  area_ = new QScrollArea;
  area_->setWidgetResizable(true);
  area_->setFrameShape(QFrame::NoFrame);
  rowsWidget_ = new QWidget;
  rows_ = new QVBoxLayout(rowsWidget_);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(8);
  area_->setWidget(rowsWidget_);
  column->addWidget(area_);
  errorBanner_ = new QWidget;
  auto* banner = new QHBoxLayout(errorBanner_);
  banner->setContentsMargins(0, 0, 0, 0);
  banner->setSpacing(6);
  auto* mark = new QLabel;
  mark->setPixmap(AgentSymbols::pixmap("exclamationmark.triangle", QColor(0xe0, 0x3e, 0x36), 12));
  banner->addWidget(mark);
  importError_ = captionLabel({});
  importError_->setWordWrap(true);
  StatusColours::tint(importError_, StatusColours::Tone::failure);
  banner->addWidget(importError_, 1);
  auto* dismiss = linkButton(tr("Dismiss"));
  banner->addWidget(dismiss);
  column->addWidget(errorBanner_);
  connect(dismiss, &QPushButton::clicked, this, [this] { model_.clearImportError(); });
  connect(import_, &QPushButton::clicked, this, [this] {
    // No file, as when the chooser is cancelled, leaves the model untouched.
    if (const auto file = chooseFile ? chooseFile(this) : std::nullopt) model_.importFile(*file);
  });
  subscriptions_.push_back(model_.entries.observe([this] { drawRows(); }));
  subscriptions_.push_back(model_.operations.observe([this] { drawRows(); }));
  subscriptions_.push_back(model_.importError.observe([this] {
    errorBanner_->setVisible(model_.importError.get().has_value());
    importError_->setText(sentenceText(model_.importError.get().value_or("")));
  }));
  subscriptions_.push_back(model_.pendingImport.observe([this] { followImport(); }));
  errorBanner_->setVisible(model_.importError.get().has_value());
  drawRows();
}

BSDLSettingsSection::~BSDLSettingsSection() = default;

// The order of the tests matters. A file already present is described by how it arrived, and one
// not yet present by where it can be had. A source with both a download address and a Vivado path,
// but no file yet, reads as available from the vendor, since the Vivado wording needs the address
// to be absent. A row with neither entry nor source gets an empty text.
QString BSDLSettingsSection::originText(const BSDLModel::Row& row) {
  using Origin = BSDLStore::Entry::Origin;
  const auto vendor = row.source ? qText(row.source->vendor) : QString();
  if (row.entry && row.entry->origin == Origin::vivadoHost) return tr("Copied from the Vivado host");
  if (!row.entry && row.source && !row.source->url && row.source->vivadoPath)
    return tr("Ships with Vivado: copied from the Vivado host");
  if (row.entry && row.entry->origin == Origin::downloaded)
    return row.source ? tr("Downloaded from %1").arg(vendor) : tr("Downloaded");
  if (row.entry) return tr("Imported");
  return row.source ? tr("Available from %1").arg(vendor) : QString();
}

// Rebuilds every row from the model instead of updating them, so no widget pointer may be kept
// across a call except through shown_, which is cleared and filled again here.
void BSDLSettingsSection::drawRows() {
  while (auto* item = rows_->takeAt(0)) {
    // A click on a row's own button can lead back here through the model, so the old widgets are
    // deleted later, once that button's handler has returned. takeAt hands over the layout item,
    // which is deleted at once.
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  shown_.clear();
  const auto& operations = model_.operations.get();
  int height = 0;
  for (const auto& row : model_.rows()) {
    RowWidgets w{.id = row.id};
    auto* box = new QWidget;
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(3);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    auto* mark = new QLabel;
    if (row.entry) mark->setPixmap(AgentSymbols::pixmap("checkmark.circle.fill", QColor(0x34, 0xc7, 0x59), 14));
    else AgentSymbols::showPixmap(mark, "circle.dashed", AgentSymbols::role(QPalette::PlaceholderText), 14);
    first->addWidget(mark);
    // The entity comes from the file if there is one, then from the source, then from the row's
    // id. Without a device name it also serves as the name, so both labels show the same text.
    const auto entity = row.entry ? row.entry->entity : row.source ? row.source->entity : row.id;
    w.name = new QLabel(qText(row.deviceName.value_or(entity)));
    first->addWidget(w.name);
    w.entity = captionLabel(qText(entity));
    w.entity->setFont(QFont("monospace", w.entity->font().pointSize()));
    w.entity->setForegroundRole(QPalette::PlaceholderText);
    first->addWidget(w.entity);
    first->addStretch(1);
    const auto operation = operations.find(row.id);
    // An operation is either a running download or a failure waiting to be dismissed. A running
    // one takes precedence, so the button reads Cancel even when a file is present; after a
    // failure the usual button returns, with the message on a third line.
    const bool downloading = operation != operations.end() && operation->second.downloading;
    if (downloading) {
      w.action = new QPushButton(tr("Cancel"));
      connect(w.action, &QPushButton::clicked, this, [this, id = row.id] { model_.cancelFetch(id); });
    } else if (row.entry) {
      w.action = new QPushButton(tr("Remove"));
      // The row is captured by value because the list it comes from is gone once the loop ends,
      // long before a click.
      connect(w.action, &QPushButton::clicked, this, [this, row] { model_.remove(row); });
    } else if (row.source) {
      w.action = new QPushButton(tr("Get BSDL File"));
      connect(w.action, &QPushButton::clicked, this, [this, row] { model_.fetch(row); });
    }
    if (w.action) first->addWidget(w.action);
    lines->addLayout(first);
    auto* second = new QHBoxLayout;
    second->setContentsMargins(22, 0, 0, 0);
    second->setSpacing(6);
    w.origin = captionLabel(originText(row));
    w.origin->setForegroundRole(QPalette::PlaceholderText);
    second->addWidget(w.origin);
    if (row.source && row.source->page) {
      w.vendorPage = linkButton(tr("Vendor Page"));
      connect(w.vendorPage, &QPushButton::clicked, this, [this, page = *row.source->page] {
        if (openPage) openPage(page);
      });
      second->addWidget(w.vendorPage);
    }
    second->addStretch(1);
    lines->addLayout(second);
    if (operation != operations.end() && !operation->second.downloading) {
      auto* third = new QHBoxLayout;
      third->setContentsMargins(22, 0, 0, 0);
      third->setSpacing(6);
      w.failure = captionLabel(qText(operation->second.failure));
      w.failure->setWordWrap(true);
      StatusColours::tint(w.failure, StatusColours::Tone::failure);
      third->addWidget(w.failure, 1);
      w.dismiss = linkButton(tr("Dismiss"));
      connect(w.dismiss, &QPushButton::clicked, this, [this, id = row.id] { model_.dismissFailure(id); });
      third->addWidget(w.dismiss);
      lines->addLayout(third);
    }
    rows_->addWidget(box);
    // New rows are shown when the layout runs next; their height counts now.
    height += box->sizeHint().height() + (shown_.empty() ? 0 : rows_->spacing());
    shown_.push_back(w);
  }
  // The list is as tall as its rows up to 150 pixels and scrolls beyond that. Two rows of 40 with
  // a spacing of 8 give 88, while four give 184 and are cut to 150. An empty list keeps a height
  // of 1.
  area_->setFixedHeight(std::min(150, std::max(1, height)));
}

// Keeps at most one sheet, open exactly while an import is pending. The pointer is cleared as soon
// as deletion is scheduled, so a new import gets a new sheet even if the old one has not been
// destroyed yet.
void BSDLSettingsSection::followImport() {
  if (!model_.pendingImport.get()) {
    if (sheet_) {
      sheet_->deleteLater();
      sheet_ = nullptr;
    }
    return;
  }
  if (!sheet_) {
    sheet_ = new BSDLDeviceSheet(model_, this);
    sheet_->open();
  }
  // This also runs for a sheet that is already open, so a device chosen in its picker comes back
  // from the model and is shown again.
  sheet_->refresh();
}

}  // namespace quarnel
