#include "boards/BoardEditorSheet.hpp"

#include "build/BuildLook.hpp"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel {

namespace {

QString partText(const DeviceTarget& target) {
  QStringList parts{qText(target.family), qText(target.device)};
  if (target.package) parts << qText(*target.package);
  if (target.speed) parts << qText(*target.speed);
  return parts.join(QString::fromUtf8(" \u00b7 "));
}

}  // namespace

BoardEditorSheet::BoardEditorSheet(BoardLibraryModel& model, QWidget* parent)
    : QDialog(parent), model_(model), editorID_(model.editor->value().id) {
  setObjectName("boardEditorSheet");
  setWindowModality(Qt::WindowModal);
  const auto& editor = **model.editor;
  setWindowTitle(editor.original ? tr("Edit Board") : tr("New Board"));
  resize(620, 560);

  auto* form = new QFormLayout;
  name_ = new QLineEdit(qText(editor.draft.name));
  vendor_ = new QLineEdit(qText(editor.draft.vendor));
  revision_ = new QLineEdit(qText(editor.draft.revision));
  id_ = new QLabel;
  id_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  part_ = new QLabel(partText(editor.draft.target));
  name_->setObjectName("boardName");
  vendor_->setObjectName("boardVendor");
  form->addRow(tr("Name"), name_);
  form->addRow(tr("Vendor"), vendor_);
  form->addRow(tr("Revision"), revision_);
  form->addRow(tr("Id"), id_);
  form->addRow(tr("Part"), part_);

  // Pins and clock frequencies are typed in the list; names and groups
  // stay as the board or the import gave them.
  pins_ = new QTreeWidget;
  pins_->setObjectName("boardPins");
  pins_->setRootIsDecorated(false);
  pins_->setHeaderLabels({tr("Name"), tr("Pin"), tr("MHz"), tr("Group")});
  pins_->header()->setStretchLastSection(true);
  pins_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::SelectedClicked);
  for (const auto& row : editor.draft.clocks) {
    auto* item = new QTreeWidgetItem({qText(row.clock.name), qText(row.clock.pin),
                                      QString::number(row.clock.frequencyMHz), tr("Clock")});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    pins_->addTopLevelItem(item);
  }
  for (const auto& row : editor.draft.signals) {
    auto* item = new QTreeWidgetItem(
        {qText(row.signal.name), qText(row.signal.pin), QString(), qText(row.signal.group.value_or(""))});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    pins_->addTopLevelItem(item);
  }
  connect(pins_, &QTreeWidget::itemChanged, this, &BoardEditorSheet::pinEdited);

  QStringList noteLines;
  for (const auto& line : editor.notes) noteLines << qText(line);
  notes_ = new QLabel(noteLines.join('\n'));
  notes_->setObjectName("boardImportNotes");
  notes_->setWordWrap(true);
  notes_->setVisible(!noteLines.isEmpty());

  problems_ = new QListWidget;
  problems_->setObjectName("boardProblems");
  problems_->setMaximumHeight(110);
  problems_->setWordWrap(true);

  auto* buttons = new QDialogButtonBox;
  save_ = buttons->addButton(tr("Save"), QDialogButtonBox::AcceptRole);
  save_->setDefault(true);
  buttons->addButton(QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &BoardEditorSheet::trySave);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(notes_);
  layout->addWidget(pins_, 1);
  layout->addWidget(problems_);
  layout->addWidget(buttons);

  for (auto* field : {name_, vendor_, revision_}) connect(field, &QLineEdit::textEdited, this, &BoardEditorSheet::edited);
  showProblems();
}

void BoardEditorSheet::edited() {
  if (!*model_.editor || model_.editor->value().id != editorID_) return;
  auto editor = **model_.editor;
  editor.draft.name = name_->text().toStdString();
  editor.draft.vendor = vendor_->text().toStdString();
  editor.draft.revision = revision_->text().toStdString();
  model_.editor.set(std::move(editor));
  showProblems();
}

void BoardEditorSheet::pinEdited(QTreeWidgetItem* item, int column) {
  if (!*model_.editor || model_.editor->value().id != editorID_) return;
  auto editor = **model_.editor;
  const int row = pins_->indexOfTopLevelItem(item);
  const int clocks = int(editor.draft.clocks.size());
  const auto text = item->text(column).trimmed().toStdString();
  if (row < clocks) {
    auto& clock = editor.draft.clocks[std::size_t(row)].clock;
    if (column == 0) clock.name = text;
    if (column == 1) clock.pin = text;
    if (column == 2) {
      bool number = false;
      const double mhz = item->text(column).trimmed().toDouble(&number);
      clock.frequencyMHz = number ? mhz : 0;
    }
  } else if (row - clocks < int(editor.draft.signals.size())) {
    auto& signal = editor.draft.signals[std::size_t(row - clocks)].signal;
    if (column == 0) signal.name = text;
    if (column == 1) signal.pin = text;
    if (column == 3) signal.group = text.empty() ? std::nullopt : std::optional(text);
  } else {
    return;
  }
  model_.editor.set(std::move(editor));
  showProblems();
}

void BoardEditorSheet::showProblems() {
  if (!*model_.editor) return;
  const auto& editor = **model_.editor;
  id_->setText(qText(editor.draft.effectiveID()));
  auto found = model_.problems(editor);
  std::ranges::stable_partition(found, &BoardDraft::Problem::isBlocking);
  problems_->clear();
  for (const auto& problem : found) {
    auto* item = new QListWidgetItem(qText(problem.message()), problems_);
    item->setForeground(problem.isBlocking() ? QColor(0xd7, 0x3a, 0x2f) : QColor(0xc2, 0x7c, 0x0e));
  }
  problems_->setVisible(!found.empty());
  save_->setEnabled(std::ranges::none_of(found, &BoardDraft::Problem::isBlocking));
}

void BoardEditorSheet::trySave() {
  // The model closes the editor on success, and the window this sheet.
  if (!model_.save()) showProblems();
}

}  // namespace quarnel
