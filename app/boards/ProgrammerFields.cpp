/*
 * Builds the programmer form over its own copy of the draft and reports each edit as a function to
 * apply, not as a finished draft. The controls' handlers call change, which runs that function on
 * the local copy, hands it to the host and then has refresh update the probe section and the
 * command preview. The local copy is read from the host only at construction, so a change the host
 * makes by itself does not appear here.
 */
#include "boards/ProgrammerFields.hpp"

#include "build/BuildLook.hpp"
#include "programmers/ProgrammerFieldRules.hpp"
#include "support/UserFolders.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quarnel {

namespace {

// A text field of the draft: object name, label, prompt and the member.
struct TextField {
  const char* name;
  const char* label;
  const char* prompt;
  // A pointer to the member lets one handler serve every text field; it works only for members
  // that are plain strings.
  std::string ProgrammerDraft::*member;
};

}  // namespace

// The list lives until the program ends, so a caller may keep the reference.
const std::vector<ProgrammerCables::Cable>& ProgrammerFields::knownCables() {
  static const auto cables = ProgrammerCables::load(resourcesFolder());
  return cables;
}

ProgrammerFields::ProgrammerFields(ProgrammerDraft draft, const QString& argumentsPrompt, Edit edit, QWidget* parent)
    : QWidget(parent), draft_(std::move(draft)), edit_(std::move(edit)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // The prompt is a separate argument so that the caller decides whether it is translated; the
  // label goes through tr() here.
  const auto addText = [this](QFormLayout* form, const TextField& text, const QString& prompt) {
    auto* field = new QLineEdit(qText(draft_.*text.member));
    field->setObjectName(text.name);
    field->setPlaceholderText(prompt);
    form->addRow(tr(text.label), field);
    // The member pointer is captured by value, because the TextField may be a temporary that is
    // gone before the user types.
    connect(field, &QLineEdit::textEdited, this, [this, member = text.member](const QString& typed) {
      change([&](ProgrammerDraft& d) { d.*member = typed.toStdString(); });
    });
  };

  auto* programmer = new QGroupBox(tr("Programmer"), this);
  auto* form = new QFormLayout(programmer);
  // The tool's and the arguments' prompts are commands, not sentences.
  addText(form, {"programmerTool", "Tool", "", &ProgrammerDraft::tool}, "openFPGALoader");
  addText(form, {"programmerArguments", "Arguments", "", &ProgrammerDraft::arguments}, argumentsPrompt);
  target_ = new QComboBox(programmer);
  target_->setObjectName("programmerTarget");
  target_->addItems({tr("Tool Default"), tr("SRAM (until power-off)"), tr("Flash (permanent)")});
  // The box has one entry more than there are targets: index 0 means no target, so a target is
  // shifted by one. Value 1 shows as index 2, and the handler turns index 2 back into value 1. The
  // order of the entries must follow the enum.
  target_->setCurrentIndex(draft_.target ? int(*draft_.target) + 1 : 0);
  form->addRow(tr("Target"), target_);
  connect(target_, &QComboBox::activated, this, [this](int index) {
    change([&](ProgrammerDraft& d) {
      d.target = index == 0 ? std::nullopt : std::optional(ProgrammingTarget(index - 1));
    });
  });
  column->addWidget(programmer);

  probe_ = new QGroupBox(tr("Probe and Flash"), this);
  probe_->setObjectName("probeAndFlash");
  auto* probeForm = new QFormLayout(probe_);
  cable_ = new QComboBox(probe_);
  cable_->setObjectName("programmerCable");
  probeForm->addRow(tr("Cable"), cable_);
  fillCables();
  connect(cable_, &QComboBox::activated, this, [this](int index) {
    // The first entry carries no name, so choosing it clears the draft's cable.
    const auto name = cable_->itemData(index).toString();
    change([&](ProgrammerDraft& d) {
      d.cable = name.isEmpty() ? std::nullopt : std::optional(name.toStdString());
    });
  });
  const TextField probeTexts[] = {
      {"programmerCableIndex", "Probe Index", "First", &ProgrammerDraft::cableIndex},
      {"programmerSerial", "Probe Serial Number", "Any", &ProgrammerDraft::usbSerial},
      {"programmerFrequency", "JTAG Clock (MHz)", "Tool Default", &ProgrammerDraft::frequency},
      {"programmerFlashOffset", "Flash Offset", "0x0", &ProgrammerDraft::flashOffset},
  };
  for (const auto& text : probeTexts) addText(probeForm, text, tr(text.prompt));
  verify_ = new QCheckBox(tr("Verify Flash After Writing"), probe_);
  verify_->setObjectName("programmerVerify");
  // Set before toggled is connected. That signal is also emitted for changes made in code, so the
  // starting value would otherwise reach the host as an edit.
  verify_->setChecked(draft_.verify);
  probeForm->addRow(QString(), verify_);
  connect(verify_, &QCheckBox::toggled, this, [this](bool on) { change([&](ProgrammerDraft& d) { d.verify = on; }); });
  auto* footer = new QLabel(tr("A cable is only needed for a probe the board name doesn't imply. When Quarnel detects "
                               "the board, it picks the probe by its USB address; index and serial number are used "
                               "otherwise. Offset and verification apply when writing the flash."),
                            probe_);
  footer->setWordWrap(true);
  footer->setForegroundRole(QPalette::PlaceholderText);
  probeForm->addRow(footer);
  preview_ = new QLabel(probe_);
  preview_->setObjectName("programmerPreview");
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSizeF(mono.pointSizeF() * 0.85);
  preview_->setFont(mono);
  preview_->setForegroundRole(QPalette::PlaceholderText);
  preview_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  preview_->setWordWrap(true);
  probeForm->addRow(preview_);
  column->addWidget(probe_);
  // Comes last because it uses probe_ and preview_, which must both exist by now.
  refresh();
}

// Fills the box from the known cables and the draft, then selects the draft's cable.
void ProgrammerFields::fillCables() {
  cable_->clear();
  cable_->addItem(tr("From the Board"), QString());
  // The separator takes index 1, so the cable names start at index 2.
  cable_->insertSeparator(1);
  for (const auto& name : ProgrammerFieldRules::cableChoices(knownCables(), draft_))
    cable_->addItem(qText(name), qText(name));
  // Looked up by name rather than by a computed position, which the separator would put off by
  // one. A name missing from the list gives -1, which leaves the box without a choice.
  cable_->setCurrentIndex(draft_.cable ? cable_->findData(qText(*draft_.cable)) : 0);
}

// Applies one edit to both drafts. The functions passed in capture the handlers' locals by
// reference, so the host must run them before edit_ returns and must not store them. The local
// draft has to change before refresh, which reads nothing else.
void ProgrammerFields::change(const std::function<void(ProgrammerDraft&)>& edit) {
  edit(draft_);
  edit_(edit);
  refresh();
}

void ProgrammerFields::refresh() {
  // The section goes with another tool, but the draft keeps its values.
  probe_->setVisible(ProgrammerFieldRules::showsProbeSection(draft_));
  const auto preview = ProgrammerFieldRules::commandPreview(draft_);
  // Without a command to show, the label is hidden and its old text cleared.
  preview_->setVisible(preview.has_value());
  preview_->setText(qText(preview.value_or("")));
}

}  // namespace quarnel
