/*
 * Runs the import sheet and decides when it appears. SchematicSheets watches two values of
 * SchematicsModel: a request for the file chooser, which leads to an import being begun, and the
 * import state, which opens the sheet. The sheet redraws itself from that state through its phases
 * and sends the user's choices back to the model. It is the state that ends it: when the import is
 * gone the sheet accepts itself, and when the user closes the sheet first, the import is closed
 * with it.
 */
#include "schematic/SchematicImportSheet.hpp"

#include "build/BuildLook.hpp"
#include "support/FileChooser.hpp"
#include "schematic/PlanView.hpp"
#include "workspace/SchematicsModel.hpp"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace quarnel {

namespace {

using ImportPhase = SchematicImportState::Phase;

}  // namespace

SchematicImportSheet::SchematicImportSheet(std::shared_ptr<WorkspaceContext> model, SchematicsModel& schematics,
                                           QWidget* parent)
    : QDialog(parent), model_(std::move(model)), schematics_(schematics) {
  setObjectName("schematicImportSheet");
  setWindowTitle(tr("Import KiCad Schematic"));
  setWindowModality(Qt::WindowModal);
  setMinimumSize(560, 360);
  resize(620, 520);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  status_ = headlineLabel({}, this);
  status_->setObjectName("status");
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  column->addWidget(status_);
  busy_ = new QProgressBar(this);
  // An empty range makes the bar a busy indicator without a percentage.
  busy_->setRange(0, 0);
  busy_->setTextVisible(false);
  column->addWidget(busy_);
  // Holds the plan or the failure text, and is empty while the first export runs without a plan.
  // refresh() fills it.
  body_ = new QVBoxLayout;
  body_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(body_, 1);
  useAsTop_ = new QCheckBox(tr("Make it the project's top module"), this);
  useAsTop_->setObjectName("useAsTop");
  connect(useAsTop_, &QCheckBox::toggled, this, [this](bool on) { schematics_.setSchematicImportUseAsTop(on); });
  column->addWidget(useAsTop_);
  auto* buttons = new QHBoxLayout;
  fileLine_ = secondaryLabel({}, this);
  fileLine_->setObjectName("fileLine");
  fileLine_->setTextFormat(Qt::PlainText);
  buttons->addWidget(fileLine_);
  buttons->addStretch(1);
  close_ = new QPushButton(tr("Cancel"), this);
  close_->setObjectName("close");
  close_->setAutoDefault(false);  // focused, it would take Return from the import
  import_ = new QPushButton(tr("Import"), this);
  import_->setObjectName("import");
  // Like Cancel, it must not become the default on focus: Return stays with the import that also
  // asks the agent, unless that button is disabled.
  import_->setAutoDefault(false);
  importAndAsk_ = new QPushButton(tr("Import and Ask Claude"), this);
  importAndAsk_->setObjectName("importAndAsk");
  importAndAsk_->setDefault(true);
  buttons->addWidget(close_);
  buttons->addWidget(import_);
  buttons->addWidget(importAndAsk_);
  column->addLayout(buttons);
  // Cancel and Close both reject; the handler of finished() in SchematicSheets then closes the
  // import in the model.
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(import_, &QPushButton::clicked, this, [this] { schematics_.startSchematicImport(false); });
  connect(importAndAsk_, &QPushButton::clicked, this, [this] { schematics_.startSchematicImport(true); });
  subscriptions_.push_back(schematics_.schematicImport.observe([this] { refresh(); }));
  refresh();
}

// The plan's texts are asked of its view, as its labels aren't in this layout. In the other case
// the stretch has no widget, so the cast gives null and it is skipped.
QStringList SchematicImportSheet::lines() const {
  QStringList shown{status_->text()};
  if (planView_) return shown + planView_->texts();
  for (int i = 0; i < body_->count(); ++i)
    if (auto* label = qobject_cast<QLabel*>(body_->itemAt(i)->widget())) shown << label->text();
  return shown;
}

// takeAt() hands over the item but not its widget, so both are deleted. For a stretch widget() is
// null, and deleting that does nothing.
void SchematicImportSheet::clearBody() {
  while (body_->count() > 0) {
    auto* item = body_->takeAt(0);
    delete item->widget();
    delete item;
  }
}

// Redraws the whole sheet for the present state. It runs once from the constructor, before the
// sheet is visible, and then on each change of the state.
void SchematicImportSheet::refresh() {
  const auto& state = schematics_.schematicImport.get();
  if (!state) {
    if (isVisible()) accept();  // imported, or closed elsewhere
    return;
  }
  const QString name = qText(state->schematic.filename().string());
  // Both conditions count: the buttons stay disabled in the ready phase as long as there is no
  // plan to import.
  const bool ready = state->phase == ImportPhase::ready && state->plan;
  busy_->setVisible(state->phase == ImportPhase::exporting || state->phase == ImportPhase::importing);
  for (auto* button : {import_, importAndAsk_}) {
    button->setVisible(state->phase != ImportPhase::failed);
    button->setEnabled(ready);
  }
  close_->setText(state->phase == ImportPhase::failed ? tr("Close") : tr("Cancel"));
  // Offered just when there is a plan whose module isn't the top already.
  useAsTop_->setVisible(state->plan && !state->plan->isTop);
  if (state->plan) {
    // Without the blocker setChecked() would emit toggled and write to the model in the middle of
    // drawing the model's state.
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
  // The plan stays in view while it is being imported; after a failure the reason takes its place
  // even if a plan is still there.
  const bool planShown = state->plan && state->phase != ImportPhase::failed;
  fileLine_->setVisible(planShown);
  if (planShown)
    fileLine_->setText(state->plan->replacesFile ? tr("Writes %1 again.").arg(qText(state->plan->file))
                                                 : tr("Creates %1.").arg(qText(state->plan->file)));
  // The plan's view is made again only for another plan: a redraw for
  // the same one keeps where it was scrolled to.
  if (planShown && planView_ && planView_->shows(*state->plan)) return;
  // Reached when the body has to differ, for a first plan, another plan or a failure, and also
  // while there is no plan to show.
  clearBody();
  if (planShown) {
    planView_ = new PlanView(*state->plan, this);
    body_->addWidget(planView_);
    // A child made under a visible parent starts hidden; show() brings it up without waiting for
    // the layout.
    planView_->show();
  } else if (state->phase == ImportPhase::failed) {
    auto* label = new QLabel(qText(state->failure.value_or("")), this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body_->addWidget(label);
    body_->addStretch(1);
    label->show();
  }
}

// Builds the dialog without running it, so its set-up can be looked at apart from the user's
// choice.
std::unique_ptr<QFileDialog> SchematicSheets::schematicDialog(QWidget* window, const std::filesystem::path& folder) {
  return FileChooser::make(
      window,
      {.title = QObject::tr("Import Schematic"),
       .message = QObject::tr("Choose a KiCad schematic (.kicad_sch). For a design with sheets, choose the root sheet."),
       .filter = QObject::tr("KiCad schematics (*.kicad_sch)"),
       .folder = folder});
}

// A variable rather than a function, so that another chooser can be put in its place; choose()
// goes through it. Dismissing the dialog and choosing nothing both give nullopt.
std::function<std::optional<std::filesystem::path>(QWidget*, const std::filesystem::path&)>
    SchematicSheets::chooseSchematic =
        [](QWidget* window, const std::filesystem::path& folder) -> std::optional<std::filesystem::path> {
  const auto dialog = schematicDialog(window, folder);
  if (!FileChooser::run(*dialog) || dialog->selectedFiles().isEmpty()) return std::nullopt;
  return std::filesystem::path(dialog->selectedFiles().front().toStdString());
};

SchematicSheets::SchematicSheets(std::shared_ptr<WorkspaceContext> model, SchematicsModel& schematics, QWidget* window)
    : QObject(window), model_(std::move(model)), schematics_(schematics), window_(window) {
  subscriptions_.push_back(schematics_.isSchematicChooserPresented.observe([this] {
    // After the menu's own event: a dialog must not run inside a notification.
    if (schematics_.isSchematicChooserPresented.get()) QTimer::singleShot(0, this, [this] { choose(); });
  }));
  subscriptions_.push_back(schematics_.schematicImport.observe([this] { present(); }));
  // An import may already be under way when this object is made, and its sheet must open without a
  // further change.
  present();
}

// The request is checked again because this runs later than the notification; if two calls were
// queued, the second finds the flag down. The flag is lowered before the dialog runs, so a new
// request is a change again. Lowering it also notifies the observer, which ignores false.
void SchematicSheets::choose() {
  if (!schematics_.isSchematicChooserPresented.get()) return;
  schematics_.isSchematicChooserPresented.set(false);
  if (model_->isClosed()) return;
  if (const auto file = chooseSchematic(window_, model_->rootURL)) schematics_.beginSchematicImport(*file);
}

// Called on every change of the import state, so the check of sheet_ keeps a phase change from
// opening a second sheet.
void SchematicSheets::present() {
  if (!schematics_.schematicImport.get() || sheet_ || model_->isClosed()) return;
  auto* sheet = new SchematicImportSheet(model_, schematics_, window_);
  sheet_ = sheet;
  // finished() comes for both endings. After a cancel the state is still set and is closed here;
  // after an import it is already empty, so nothing more is closed. deleteLater() is needed
  // because the sheet is still emitting this signal.
  connect(sheet, &QDialog::finished, this, [this, sheet] {
    sheet->deleteLater();
    if (schematics_.schematicImport.get()) schematics_.closeSchematicImport();
  });
  // open() returns at once, so the notification that led here isn't held up until the sheet
  // closes.
  sheet->open();
}

}  // namespace quarnel
