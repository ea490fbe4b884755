/*
 * Builds the form from the preset and the project's modules and folders, then asks the files model
 * after every change what the current request would lead to. The change handlers adjust the
 * dependent fields first and end in showOutcome, which sets the outcome line and enables Create.
 * Name and folder follow the chosen module and kind only until the user sets them. Create sends
 * the same request for real; the sheet closes on success and stays open with the error on failure.
 */
#include "navigator/NewFileSheet.hpp"

#include "build/BuildLook.hpp"
#include "support/QtText.hpp"
#include "workspace/FilesModel.hpp"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel {

using NewSourceFileKind = NewSourceFile::Kind;
using BuildPresentationTone = BuildPresentation::Tone;

// The order matters: the constructor adds the picker's items in this order, and currentKind turns
// the picker's index back into a kind by position.
const std::vector<NewFileSheet::KindLook>& NewFileSheet::kinds() {
  static const std::vector<KindLook> looks{
      {NewSourceFileKind::verilogModule, QT_TR_NOOP("Verilog Module"), QT_TR_NOOP("Module Name"), "uart_tx", "src"},
      {NewSourceFileKind::systemVerilogModule, QT_TR_NOOP("SystemVerilog Module"), QT_TR_NOOP("Module Name"), "uart_tx", "src"},
      {NewSourceFileKind::testbench, QT_TR_NOOP("Testbench"), QT_TR_NOOP("Module Name"), "uart_tx_tb", "sim"},
      {NewSourceFileKind::constraints, QT_TR_NOOP("Constraints File"), QT_TR_NOOP("File Name"), "pins", "constraints"},
      {NewSourceFileKind::empty, QT_TR_NOOP("Empty File"), QT_TR_NOOP("File Name"), "notes.md", "src"},
      {NewSourceFileKind::folder, QT_TR_NOOP("Folder"), QT_TR_NOOP("Folder Name"), "uart", "src"}};
  return looks;
}

const NewFileSheet::KindLook& NewFileSheet::lookOf(NewSourceFileKind kind) {
  // The result is dereferenced without a check, so every kind passed in must have an entry in the
  // table.
  return *std::ranges::find(kinds(), kind, &KindLook::kind);
}

NewFileSheet::NewFileSheet(std::shared_ptr<WorkspaceContext> model, FilesModel& files, NewFilePreset preset,
                           QWidget* parent)
    : QDialog(parent), model_(std::move(model)), files_(files), preset_(std::move(preset)) {
  setObjectName("newFileSheet");
  setWindowTitle(tr("New File"));
  setWindowModality(Qt::WindowModal);
  setFixedWidth(480);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(20, 20, 20, 20);
  stack->setSpacing(16);
  stack->addWidget(headlineLabel(tr("New File"), this));

  kind_ = new QComboBox(this);
  kind_->setObjectName("newFileKind");
  for (const auto& look : kinds()) kind_->addItem(tr(look.title));
  module_ = new QComboBox(this);
  module_->setObjectName("newFileModule");
  module_->addItem(tr("Choose\u2026"), QString());
  for (const auto& [name, file] : files_.moduleFilePaths()) module_->addItem(qText(name), qText(name));
  name_ = new QLineEdit(this);
  name_->setObjectName("newFileName");
  folder_ = new QComboBox(this);
  folder_->setObjectName("newFileFolder");
  folder_->addItem(tr("Project Folder"), QString());
  for (const auto& folder : files_.newFileFolders()) folder_->addItem(qText(folder), qText(folder));
  auto* form = new QFormLayout;
  form->addRow(tr("Kind"), kind_);
  moduleLabel_ = new QLabel(tr("Module to Test"), this);
  form->addRow(moduleLabel_, module_);
  nameLabel_ = new QLabel(this);
  form->addRow(nameLabel_, name_);
  form->addRow(tr("Folder"), folder_);
  stack->addLayout(form);

  outcome_ = new QLabel(this);
  outcome_->setObjectName("newFileOutcome");
  outcome_->setWordWrap(true);
  failure_ = tintedLabel(new QLabel(this), BuildPresentationTone::red);
  failure_->setObjectName("newFileFailure");
  failure_->setWordWrap(true);
  failure_->hide();
  stack->addWidget(outcome_);
  stack->addWidget(failure_);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QDialogButtonBox::Cancel);
  create_ = buttons->addButton(tr("Create"), QDialogButtonBox::AcceptRole);
  create_->setDefault(true);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(create_, &QPushButton::clicked, this, &NewFileSheet::create);
  stack->addWidget(buttons);

  // The preset fills the form once; the change rules below take over.
  filling_ = true;
  kind_->setCurrentIndex(int(std::ranges::find(kinds(), preset_.kind, &KindLook::kind) - kinds().begin()));
  selectFolder(preset_.folder.value_or(lookOf(preset_.kind).folder));
  // A folder given by the preset counts as the user's choice, so a later change of kind won't
  // replace it; a default folder may still be replaced.
  folderChosen_ = preset_.folder.has_value();
  if (preset_.module) {
    // A preset module that the files model doesn't list is added to the picker; otherwise findData
    // would give -1 and the selection would be lost.
    if (module_->findData(qText(*preset_.module)) < 0) module_->addItem(qText(*preset_.module), qText(*preset_.module));
    module_->setCurrentIndex(module_->findData(qText(*preset_.module)));
    // Remembering the module lets moduleChanged recognise the name filled in below as a generated
    // one.
    shownModule_ = *preset_.module;
    if (preset_.kind == NewSourceFileKind::testbench) name_->setText(qText(*preset_.module + "_tb"));
  }
  filling_ = false;
  // The handlers are connected only after the preset is in place, so filling the fields doesn't
  // run them on a half-filled form. The kindChanged call at the end then sets the labels and the
  // first outcome.
  connect(kind_, &QComboBox::currentIndexChanged, this, &NewFileSheet::kindChanged);
  connect(module_, &QComboBox::currentIndexChanged, this, &NewFileSheet::moduleChanged);
  // activated is sent only when the user picks an item, unlike currentIndexChanged. A folder set
  // by selectFolder is therefore not mistaken for a choice, but its caller has to refresh the
  // outcome itself.
  connect(folder_, &QComboBox::activated, this, [this] {
    folderChosen_ = true;
    showOutcome();
  });
  connect(name_, &QLineEdit::textChanged, this, &NewFileSheet::showOutcome);
  kindChanged();
}

// A picker without a selection reports -1, which is read as the first kind.
NewSourceFileKind NewFileSheet::currentKind() const { return kinds()[std::size_t(std::max(0, kind_->currentIndex()))].kind; }

std::string NewFileSheet::currentFolder() const { return folder_->currentData().toString().toStdString(); }

// The "Choose…" entry carries an empty string as its data, which stands for no module.
std::optional<std::string> NewFileSheet::currentModule() const {
  const auto module = module_->currentData().toString().toStdString();
  return module.empty() ? std::nullopt : std::optional(module);
}

// Selects the folder, adding it to the list if needed, so that a kind's default such as "sim" can
// be offered even when the files model doesn't list it.
void NewFileSheet::selectFolder(const std::string& folder) {
  int index = folder_->findData(qText(folder));
  if (index < 0) {
    folder_->addItem(qText(folder), qText(folder));
    index = folder_->count() - 1;
  }
  folder_->setCurrentIndex(index);
}

// Both the preview and Create take their input from here, so they can't read the form differently.
NewSourceFile::Request NewFileSheet::request() const {
  return {currentKind(), name_->text().toStdString(), currentFolder(), currentModule(), {}};
}

void NewFileSheet::kindChanged() {
  const auto& look = lookOf(currentKind());
  nameLabel_->setText(tr(look.label));
  name_->setPlaceholderText(look.placeholder);
  const bool testbench = currentKind() == NewSourceFileKind::testbench;
  moduleLabel_->setVisible(testbench);
  module_->setVisible(testbench);
  if (!folderChosen_ && !filling_) selectFolder(look.folder);
  showOutcome();
}

// With "uart_tx" shown before and "uart_tx_tb" in the name field, choosing "fifo" changes the name
// to "fifo_tb"; a typed "my_test" stays. Going back to no module clears a generated name.
// shownModule_ must be updated only after the comparison, which needs the old module.
void NewFileSheet::moduleChanged() {
  const std::string chosen = currentModule().value_or("");
  const std::string typed = name_->text().toStdString();
  // A name the user typed is left alone; one made from the old module follows.
  if (currentKind() == NewSourceFileKind::testbench && (typed.empty() || typed == shownModule_ + "_tb"))
    name_->setText(chosen.empty() ? QString() : qText(chosen + "_tb"));
  shownModule_ = chosen;
  // Needed even when the name stays the same, because the request also carries the module.
  showOutcome();
}

// The outcome has three cases: none at all, a result, or a problem. Only a result enables Create.
// An empty name blocks Create without a message, so a fresh form doesn't open with a warning.
void NewFileSheet::showOutcome() {
  const auto outcome = files_.newFileOutcome(request());
  const bool ready = outcome && outcome->has_value();
  // While a creation is running, typing still refreshes the line but can't enable the button
  // again.
  create_->setEnabled(ready && !isCreating_);
  QString line;
  BuildPresentationTone tone = BuildPresentationTone::secondary;
  std::string symbol = "doc.badge.plus";
  if (ready) {
    const auto& result = **outcome;
    line = result.projectChanged ? tr("Creates %1 and adds it to the project.").arg(qText(result.path))
                                 : tr("Creates %1.").arg(qText(result.path));
  } else if (outcome && !std::holds_alternative<NewSourceFile::Problem::EmptyName>(outcome->error().value)) {
    line = qText(outcome->error().message());
    tone = BuildPresentationTone::orange;
    symbol = "exclamationmark.triangle.fill";
  }
  outcome_->setVisible(!line.isEmpty());
  outcome_->setText(symbolGlyph(symbol) + "  " + line);
  tintedLabel(outcome_, tone);
}

void NewFileSheet::create() {
  if (isCreating_) return;
  isCreating_ = true;
  create_->setEnabled(false);
  failure_->hide();
  // The answer may come after the sheet is gone, so the callback holds a QPointer and does nothing
  // once that is null.
  files_.createNewFile(request(), [self = QPointer(this)](std::expected<std::filesystem::path, std::string> made) {
    if (!self) return;
    // Cleared before showOutcome runs below, which would otherwise leave Create disabled after a
    // failure.
    self->isCreating_ = false;
    if (made) return self->accept();
    self->failure_->setText(symbolGlyph("xmark.octagon.fill") + "  " + sentenceText(made.error()));
    self->failure_->show();
    self->showOutcome();
  });
}

}  // namespace quarnel
