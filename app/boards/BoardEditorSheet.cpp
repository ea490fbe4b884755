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

  pins_ = new QTreeWidget;
  pins_->setObjectName("boardPins");
  pins_->setRootIsDecorated(false);
  pins_->setHeaderLabels({tr("Name"), tr("Pin"), tr("Kind")});
  pins_->header()->setStretchLastSection(true);
  for (const auto& row : editor.draft.clocks)
    pins_->addTopLevelItem(new QTreeWidgetItem(
        {qText(row.clock.name), qText(row.clock.pin), tr("Clock, %1 MHz").arg(row.clock.frequencyMHz)}));
  for (const auto& row : editor.draft.signals)
    pins_->addTopLevelItem(new QTreeWidgetItem(
        {qText(row.signal.name), qText(row.signal.pin), qText(row.signal.group.value_or(""))}));

  QStringList noteLines;
  for (const auto& line : editor.notes) noteLines << qText(line);
  notes_ = new QLabel(noteLines.join('\n'));
  notes_->setObjectName("boardImportNotes");
  notes_->setWordWrap(true);
  notes_->setVisible(!noteLines.isEmpty());

  problems_ = new QListWidget;
  problems_->setObjectName("boardProblems");
  problems_->setMaximumHeight(110);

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
