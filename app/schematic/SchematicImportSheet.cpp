#include "schematic/SchematicImportSheet.hpp"

#include "build/BuildLook.hpp"
#include "workspace/SchematicsModel.hpp"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace quarnel {

namespace {

using ImportPhase = SchematicImportState::Phase;

QString schematicPartList(const std::vector<SchematicReport::Part>& parts) {
  QStringList texts;
  for (const auto& part : parts) texts << qText(part.reference + " " + part.value);
  return texts.join(", ");
}

}  // namespace

QStringList SchematicImportSheet::planLines(const SchematicImport::Plan& plan) {
  QStringList lines;
  lines << tr("Module %1 in %2").arg(qText(plan.module), qText(plan.file));
  if (plan.replacesFile) lines << tr("Replaces the file the last import generated.");
  QStringList ports;
  for (const auto& port : plan.report.ports) ports << qText(port.name);
  lines << (ports.isEmpty() ? tr("No ports") : tr("Ports: %1").arg(ports.join(", ")));
  QStringList instances;
  for (const auto& instance : plan.report.instances)
    instances << qText(instance.reference + " " + instance.value + " → " + instance.model);
  lines << tr("Parts modelled: %1").arg(instances.join(", "));
  if (!plan.report.unmappedParts.empty())
    lines << tr("Without a model, left out: %1").arg(schematicPartList(plan.report.unmappedParts));
  if (!plan.report.skippedParts.empty())
    lines << tr("Support parts, left out: %1").arg(schematicPartList(plan.report.skippedParts));
  if (!plan.coresToAdd.empty()) {
    QStringList cores;
    for (const auto& id : plan.coresToAdd) cores << qText(id);
    lines << tr("Cores to add: %1").arg(cores.join(", "));
  }
  for (const auto& issue : plan.report.issues) lines << qText(issue.message());
  return lines;
}

SchematicImportSheet::SchematicImportSheet(std::shared_ptr<WorkspaceModel> model, QWidget* parent)
    : QDialog(parent), model_(std::move(model)) {
  setObjectName("schematicImportSheet");
  setWindowTitle(tr("Import KiCad Schematic"));
  setWindowModality(Qt::WindowModal);
  setMinimumSize(560, 360);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  status_ = headlineLabel({}, this);
  status_->setObjectName("status");
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  column->addWidget(status_);
  busy_ = new QProgressBar(this);
  busy_->setRange(0, 0);
  busy_->setTextVisible(false);
  column->addWidget(busy_);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* holder = new QWidget(scroll);
  body_ = new QVBoxLayout(holder);
  body_->setContentsMargins(0, 0, 0, 0);
  body_->addStretch(1);
  scroll->setWidget(holder);
  column->addWidget(scroll, 1);
  useAsTop_ = new QCheckBox(tr("Make it the project's top module"), this);
  useAsTop_->setObjectName("useAsTop");
  connect(useAsTop_, &QCheckBox::toggled, this, [this](bool on) { model_->schematics().setSchematicImportUseAsTop(on); });
  column->addWidget(useAsTop_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  close_ = new QPushButton(tr("Cancel"), this);
  close_->setObjectName("close");
  import_ = new QPushButton(tr("Import"), this);
  import_->setObjectName("import");
  import_->setAutoDefault(false);
  importAndAsk_ = new QPushButton(tr("Import and Ask Claude"), this);
  importAndAsk_->setObjectName("importAndAsk");
  importAndAsk_->setDefault(true);
  buttons->addWidget(close_);
  buttons->addWidget(import_);
  buttons->addWidget(importAndAsk_);
  column->addLayout(buttons);
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(import_, &QPushButton::clicked, this, [this] { model_->schematics().startSchematicImport(false); });
  connect(importAndAsk_, &QPushButton::clicked, this, [this] { model_->schematics().startSchematicImport(true); });
  subscriptions_.push_back(model_->schematics().schematicImport.observe([this] { refresh(); }));
  refresh();
}

QStringList SchematicImportSheet::lines() const { return QStringList{status_->text()} + lines_; }

void SchematicImportSheet::clearBody() {
  while (body_->count() > 1) {
    auto* item = body_->takeAt(0);
    delete item->widget();
    delete item;
  }
  lines_.clear();
}

void SchematicImportSheet::refresh() {
  const auto& state = model_->schematics().schematicImport.get();
  if (!state) {
    if (isVisible()) accept();  // imported, or closed elsewhere
    return;
  }
  const QString name = qText(state->schematic.filename().string());
  const bool ready = state->phase == ImportPhase::ready && state->plan;
  busy_->setVisible(state->phase == ImportPhase::exporting || state->phase == ImportPhase::importing);
  for (auto* button : {import_, importAndAsk_}) {
    button->setVisible(state->phase != ImportPhase::failed);
    button->setEnabled(ready);
  }
  close_->setText(state->phase == ImportPhase::failed ? tr("Close") : tr("Cancel"));
  useAsTop_->setVisible(state->plan && !state->plan->isTop);
  if (state->plan) {
    const QSignalBlocker quiet(useAsTop_);
    useAsTop_->setChecked(state->plan->useAsTop);
    useAsTop_->setEnabled(ready);
  }
  switch (state->phase) {
    case ImportPhase::exporting: status_->setText(tr("Exporting the netlist of %1 with KiCad…").arg(name)); break;
    case ImportPhase::importing: status_->setText(tr("Importing %1…").arg(name)); break;
    case ImportPhase::failed: status_->setText(tr("%1 can't be imported").arg(name)); break;
    case ImportPhase::ready: status_->setText(tr("Import %1").arg(name)); break;
  }
  clearBody();
  QStringList rows;
  if (state->phase == ImportPhase::failed) rows << qText(state->failure.value_or(""));
  else if (state->plan) rows = planLines(*state->plan);
  for (const auto& row : rows) {
    auto* label = new QLabel(row, body_->parentWidget());
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body_->insertWidget(body_->count() - 1, label);
  }
  lines_ = rows;
}

std::function<std::optional<std::filesystem::path>(QWidget*)> SchematicSheets::chooseSchematic =
    [](QWidget* window) -> std::optional<std::filesystem::path> {
  const QString file = QFileDialog::getOpenFileName(
      window, QObject::tr("Choose a KiCad schematic (.kicad_sch). For a design with sheets, choose the root sheet."),
      {}, QObject::tr("KiCad schematics (*.kicad_sch)"));
  if (file.isEmpty()) return std::nullopt;
  return std::filesystem::path(file.toStdString());
};

SchematicSheets::SchematicSheets(std::shared_ptr<WorkspaceModel> model, QWidget* window)
    : QObject(window), model_(std::move(model)), window_(window) {
  subscriptions_.push_back(model_->schematics().isSchematicChooserPresented.observe([this] {
    // After the menu's own event: a dialog must not run inside a notification.
    if (model_->schematics().isSchematicChooserPresented.get()) QTimer::singleShot(0, this, [this] { choose(); });
  }));
  subscriptions_.push_back(model_->schematics().schematicImport.observe([this] { present(); }));
  present();
}

void SchematicSheets::choose() {
  if (!model_->schematics().isSchematicChooserPresented.get()) return;
  model_->schematics().isSchematicChooserPresented.set(false);
  if (model_->isClosed()) return;
  if (const auto file = chooseSchematic(window_)) model_->schematics().beginSchematicImport(*file);
}

void SchematicSheets::present() {
  if (!model_->schematics().schematicImport.get() || sheet_ || model_->isClosed()) return;
  auto* sheet = new SchematicImportSheet(model_, window_);
  sheet_ = sheet;
  connect(sheet, &QDialog::finished, this, [this, sheet] {
    sheet->deleteLater();
    if (model_->schematics().schematicImport.get()) model_->schematics().closeSchematicImport();
  });
  sheet->open();
}

}  // namespace quarnel
