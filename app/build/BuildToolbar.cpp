/*
 * Fills a row of toolbar controls from the shared workspace model and turns their clicks into
 * calls on the build, simulation and programming models. The constructor makes the widgets, then
 * subscribes to the model's fields; a change leads to a refresh that works out texts, visibility
 * and enabled states anew, so the toolbar keeps no run state of its own. The build button doubles
 * as the stop button, and both its look and its click ask BuildPresentation::buttonForm which role
 * it has. A flash request in the programming model opens a dialog whose answer goes back to that
 * model.
 */
#include "build/BuildToolbar.hpp"

#include "build/BoardStatusButton.hpp"
#include "build/BuildLook.hpp"
#include "support/PaletteFollower.hpp"
#include "support/AlertWidth.hpp"
#include "support/QtText.hpp"
#include "support/TwoLines.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/BuildPresentation.hpp"
#include "workspace/LivePinsModel.hpp"
#include "workspace/ProblemsModel.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/SimulationModel.hpp"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QToolButton>

#include <algorithm>

namespace quarnel {

namespace {

QToolButton* toolButton(const QString& objectName, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(objectName);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  return button;
}

// The glyph becomes part of the button's text, not its icon, so a screen reader would meet it
// unless an accessible name is set apart.
QString withGlyph(const std::string& symbol, const QString& title) { return symbolGlyph(symbol) + "  " + title; }

}  // namespace

// Shares ownership of the workspace model but holds the other models by reference, so they must
// outlive the toolbar. The parameter is moved from, so the body uses model_.
BuildToolbar::BuildToolbar(std::shared_ptr<WorkspaceContext> model, BuildModel& builds, ProblemsModel& problems,
                           ProgrammingModel& programming, SimulationModel& simulation, ProjectBoardModel& projectBoard,
                           LivePinsModel& livePins, QWidget* parent)
    : QWidget(parent),
      model_(std::move(model)),
      builds_(builds),
      problems_(problems),
      programming_(programming),
      simulation_(simulation),
      projectBoard_(projectBoard),
      livePins_(livePins) {
  setObjectName("buildToolbar");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  spinner_ = new QProgressBar(this);
  // An empty range makes Qt draw a busy bar instead of a percentage.
  spinner_->setRange(0, 0);
  spinner_->setFixedSize(48, 8);
  spinner_->setTextVisible(false);
  activity_ = new QLabel(this);
  activity_->setObjectName("activityText");
  activity_->setForegroundRole(QPalette::PlaceholderText);
  // As wide as the widest activity, so a new phase's title changes no
  // size and the toolbar is not laid out again while a build runs.
  int widest = 0;
  using Phase = BuildReport::Phase;
  for (const auto phase : {Phase::synthesis, Phase::placeAndRoute, Phase::pack, Phase::simulation, Phase::program})
    widest = std::max(widest, activity_->fontMetrics().horizontalAdvance(qText(BuildModel::buildActionTitle(phase))));
  // These activities are no phase titles, so they are measured apart. A wider text added elsewhere
  // has to join one of the two lists, or the label would outgrow its minimum when it shows.
  for (const char* text : {"Preparing…", "Simulating…", "Programming"})
    widest = std::max(widest, activity_->fontMetrics().horizontalAdvance(QString::fromUtf8(text)));
  // Has to come before statusSlotWidth() is first called below, as that reads this minimum back.
  activity_->setMinimumWidth(widest + 2);
  status_ = toolButton("statusButton", this);
  statusCounts_ = new QLabel(this);
  statusCounts_->setObjectName("statusCounts");
  simulate_ = toolButton("simulateButton", this);
  simulate_->setText(withGlyph("waveform.path.ecg", tr("Simulate")));
  simulate_->setAccessibleName(tr("Simulate"));
  build_ = toolButton("buildButton", this);
  program_ = toolButton("programButton", this);
  // The activity and the outcome share one place, as wide as the widest
  // of them, so that the buttons beside it stay put as the texts change.
  auto* slot = new QWidget(this);
  slot->setObjectName("statusSlot");
  auto* slotRow = new QHBoxLayout(slot);
  slotRow->setContentsMargins(0, 0, 0, 0);
  slotRow->setSpacing(6);
  // Two pairs take turns here: refreshActivity() shows the first two while something runs,
  // refreshStatus() the last two only when nothing does.
  for (QWidget* item : std::initializer_list<QWidget*>{spinner_, activity_, status_, statusCounts_}) {
    item->setParent(slot);
    slotRow->addWidget(item);
  }
  slotRow->addStretch(1);
  // Fixed, so that a long outcome is cut rather than pushing the buttons,
  // and tall enough for an error's two lines, so that none moves the window's rows.
  slot->setFixedWidth(statusSlotWidth());
  slot->setMinimumHeight(2 * status_->fontMetrics().lineSpacing() + 10);
  row->addWidget(slot);
  agentNote_ = new QLabel(tr("Started by an agent"), this);
  agentNote_->setObjectName("agentBuildText");
  agentNote_->setForegroundRole(QPalette::PlaceholderText);
  keepRunning_ = toolButton("keepRunningButton", this);
  keepRunning_->setText(tr("Keep Running"));
  keepRunning_->setToolTip(tr("Make this build the window's: it goes on when the agent disconnects"));
  row->addWidget(agentNote_);
  row->addWidget(keepRunning_);
  row->addSpacing(12);
  // Gets its models directly and is not touched by refresh().
  boardStatus_ = new BoardStatusButton(model_, projectBoard_, livePins_, this);
  row->addWidget(boardStatus_);
  for (QWidget* item : std::initializer_list<QWidget*>{simulate_, build_, program_}) row->addWidget(item);
  // Room the toolbar still gives while a button is hidden stays after them.
  row->addStretch(1);

  // The status is worked out again at the click, so the tab opened fits the model as it is then,
  // not as it was at the last refresh.
  connect(status_, &QToolButton::clicked, this, [this] {
    if (const auto tab = BuildPresentation::status(*model_, problems_).opens) problems_.showTab(*tab);
  });
  connect(keepRunning_, &QToolButton::clicked, this, [this] { builds_.takeOverBuild(); });
  connect(simulate_, &QToolButton::clicked, this, [this] { simulation_.simulate(std::nullopt); });
  // The form is asked for at the click too, so a run that has just ended is not mistaken for one
  // to cancel. The tasks are checked for null before cancel().
  connect(build_, &QToolButton::clicked, this, [this] {
    switch (BuildPresentation::buttonForm(*model_)) {
      case BuildPresentation::ButtonForm::idle: builds_.build(); break;
      case BuildPresentation::ButtonForm::cancelBuild:
        if (model_->buildTask) model_->buildTask->cancel();
        break;
      case BuildPresentation::ButtonForm::cancelSimulation:
        if (model_->simulationTask) model_->simulationTask->cancel();
        break;
      case BuildPresentation::ButtonForm::cancelProgramming:
        if (model_->programTask) model_->programTask->cancel();
        break;
    }
  });
  // Without a project or a programmer the button leads to the settings; this is the same condition
  // under which refreshProgram() labels it as set-up.
  connect(program_, &QToolButton::clicked, this, [this] {
    if (!model_->project.get() || !model_->project.get()->project.programmer)
      model_->showProjectSettings(ProjectSettingsTab::programmer);
    else
      programming_.requestProgram(programming_.defaultProgrammingTarget());
  });

  auto& m = *model_;
  // Generic because the fields hold different types. The subscriptions are kept in a member, as
  // their callbacks use this toolbar.
  const auto follow = [this](auto& field) { subscriptions_.push_back(field.observe([this] { refresh(); })); };
  follow(m.isBuilding);
  follow(m.isSimulating);
  follow(m.isProgramming);
  // Only the agent's note and button depend on this flag. Their other condition, isBuilding, is
  // followed above and reaches them through refresh().
  subscriptions_.push_back(builds_.isAgentBuild.observe([this] { refreshAgentBuild(); }));
  // A phase change only retitles the activity: the rest of the toolbar
  // (program menu, tooltips, enabled states) stays as it is.
  subscriptions_.push_back(m.buildPhase.observe([this] { refreshActivity(); }));
  follow(m.project);
  follow(m.projectFiles);
  follow(m.lastRun);
  follow(m.lastRunIsLastBuild);
  follow(m.untrustedSettings);
  follow(m.lastSucceededRun);
  follow(m.lastSimulation);
  follow(m.lastProgramming);
  follow(m.buildError);
  follow(m.simulationError);
  follow(m.programmingError);
  follow(m.lastActivity);
  follow(m.lastTestbench);
  follow(m.document);
  // The controls are brought up to date first, then the dialog is opened or closed to match the
  // request.
  subscriptions_.push_back(programming_.flashRequest.observe([this] {
    refresh();
    showFlashConfirmation();
  }));
  // Gives the widgets their first texts and states, which the code above mostly left unset.
  refresh();
  // The outcome symbol is drawn in its tone's colour for the appearance.
  PaletteFollower::follow(status_, [this] { refreshStatus(); });
}

// Takes the larger of the two pairs' widths. With a spinner of 48, an activity of 112, a text
// height of 16, a widest title of 90 and counts of 150, running needs 48 + 6 + 112 = 166 and the
// outcome 16 + 16 + 90 + 6 + 150 = 278, so the slot is 278 wide.
int BuildToolbar::statusSlotWidth() const {
  const QFontMetrics metrics = activity_->fontMetrics();
  const int running = spinner_->width() + 6 + activity_->minimumWidth();
  int title = 0;
  using Status = BuildReport::Status;
  // A status added to either enumeration needs a place in these lists, or its title is not counted
  // in the width.
  for (const auto status : {Status::succeeded, Status::failed, Status::cancelled})
    title = std::max(title, metrics.horizontalAdvance(qText(BuildPresentation::buildStatusTitle(status))));
  using Run = SimulationRun::Status;
  for (const auto status : {Run::passed, Run::failed, Run::noVerdict, Run::compileFailed, Run::timedOut, Run::cancelled})
    title = std::max(title, metrics.horizontalAdvance(qText(SimulationModel::simulationTitle(status))));
  // The symbol, the title and counts of two digits beside it.
  const int counts = metrics.horizontalAdvance(QStringLiteral("99 errors  99 warnings"));
  const int outcome = metrics.height() + 16 + title + 6 + counts;
  return std::max(running, outcome);
}

void BuildToolbar::refreshActivity() {
  // No value means that nothing is running; the spinner and label are then hidden and the text
  // emptied.
  const auto activity = BuildPresentation::activityText(*model_);
  spinner_->setVisible(activity.has_value());
  activity_->setVisible(activity.has_value());
  activity_->setText(qText(activity.value_or("")));
}

void BuildToolbar::refreshAgentBuild() {
  // Both must hold, so the note goes when the build ends even if the agent flag is still set.
  const bool agents = builds_.isAgentBuild.get() && model_->isBuilding.get();
  agentNote_->setVisible(agents);
  keepRunning_->setVisible(agents);
}

// Recomputes the toolbar from the model without regard to which field changed, so it may run at
// any time and any number of times with the same result.
void BuildToolbar::refresh() {
  using Form = BuildPresentation::ButtonForm;
  const auto& m = *model_;
  refreshActivity();
  refreshStatus();
  refreshAgentBuild();

  const Form form = BuildPresentation::buttonForm(m);
  const bool idle = form == Form::idle;
  // Hidden while anything runs, as the build button then offers the stop, and when there is no
  // testbench. A visible but disabled button explains itself in the tooltip.
  simulate_->setVisible(idle && !simulation_.testbenches().empty());
  simulate_->setEnabled(simulation_.canSimulate());
  simulate_->setToolTip(refusalOr(ProjectTrust::Action::simulation, qText(BuildPresentation::simulateHelp(simulation_))));
  switch (form) {
    case Form::idle:
      build_->setText(withGlyph("hammer", tr("Build")));
      build_->setToolTip(refusalOr(ProjectTrust::Action::build, tr("Synthesize, place and route, and write the bitstream (Ctrl+B)")));
      build_->setEnabled(builds_.canBuild());
      break;
    case Form::cancelBuild:
      build_->setText(withGlyph("stop.fill", tr("Cancel Build")));
      build_->setToolTip(tr("Stop the build (Ctrl+.)"));
      // Set explicitly, since the idle form may have left the button disabled and a running build
      // must stay stoppable. The two forms below do the same.
      build_->setEnabled(true);
      break;
    case Form::cancelSimulation:
      build_->setText(withGlyph("stop.fill", tr("Cancel Simulation")));
      build_->setToolTip(tr("Stop the simulation (Ctrl+.)"));
      build_->setEnabled(true);
      break;
    case Form::cancelProgramming:
      build_->setText(symbolGlyph("stop.fill"));
      // The text is the bare symbol here, so the words are given to screen readers separately.
      build_->setAccessibleName(tr("Cancel Programming"));
      build_->setToolTip(tr("Stop programming the board"));
      build_->setEnabled(true);
      break;
  }
  refreshProgram();
  // refreshProgram() copes with a missing project, but the button is shown only with one loaded
  // and nothing running.
  program_->setVisible(idle && m.project.get());
}

void BuildToolbar::refreshStatus() {
  using Kind = BuildPresentation::Status::Kind;
  const auto status = BuildPresentation::status(*model_, problems_);
  const bool running = BuildPresentation::activityText(*model_).has_value();
  const bool shown = !running && status.kind != Kind::none;
  status_->setVisible(shown);
  statusCounts_->setVisible(shown && status.kind != Kind::error);
  // The hidden widgets keep their old contents; the next refresh that shows them writes everything
  // again.
  if (!shown) return;
  // Only the symbol carries the outcome's colour.
  status_->setIcon(glyphIcon(status.symbol, toneColor(status.tone, palette())));
  // An error's message is a sentence or more: its first clause says why,
  // in up to two lines; the tooltip and the Problems tab hold it whole.
  const int textRoom = statusSlotWidth() - status_->iconSize().width() - 16;
  status_->setText(status.kind == Kind::error
                       ? twoLines(qText(BuildPresentation::errorClause(status.title)), status_->fontMetrics(),
                                  textRoom)
                       : qText(status.title));
  status_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // Takes the whole title, even where the button's own text was reduced to an error's first
  // clause.
  status_->setAccessibleName(sentenceText(status.title));
  status_->setToolTip(sentenceText(status.toolTip));
  // An outcome that opens no tab cannot be clicked.
  status_->setEnabled(status.opens.has_value());
  QStringList counts;
  // A count of zero adds nothing, so 2 errors and 0 warnings give one red span without a
  // separator, and none of either gives an empty label.
  const auto count = [&](int n, const char* noun, BuildPresentation::Tone tone) {
    if (n > 0)
      counts << QString("<span style='color:%1'>%2</span>")
                    .arg(toneColor(tone, palette()).name(), qText(BuildPresentation::countText(n, noun)));
  };
  count(status.errors, "error", BuildPresentation::Tone::red);
  count(status.warnings, "warning", BuildPresentation::Tone::orange);
  statusCounts_->setText(counts.join("&nbsp;&nbsp;"));
}

void BuildToolbar::refreshProgram() {
  const auto& m = *model_;
  const auto& loaded = m.project.get();
  if (!loaded || !loaded->project.programmer) {
    // With the menu gone and the popup mode reset, the button is a plain one whose whole face
    // opens the settings.
    program_->setMenu(nullptr);
    program_->setPopupMode(QToolButton::DelayedPopup);
    program_->setText(withGlyph("bolt.badge.xmark", tr("Set Up Programmer…")));
    program_->setToolTip(tr("This project has no programmer yet. Choose the tool and its arguments in Project "
                            "Settings ▸ Programmer, e.g. openFPGALoader -b <board>."));
    // Undoes a disabled state left from an earlier project, as the settings must stay reachable
    // from here.
    program_->setEnabled(true);
    return;
  }
  // The label names the target a plain click writes, since the click handler asks for the same
  // default.
  const auto target = programming_.defaultProgrammingTarget();
  program_->setText(withGlyph("bolt.fill", qText(ProgramMenuItems::programLabel(target))));
  program_->setToolTip(refusalOr(ProjectTrust::Action::programming,
                                 tr("Write the bitstream to the board (Ctrl+Shift+R); the arrow chooses SRAM or flash. "
                                    "Build & Program is Ctrl+R")));
  program_->setEnabled(programming_.canStartProgram());
  auto* menu = program_->menu();
  // The menu is made once and refilled on later refreshes. MenuButtonPopup splits the button: the
  // face programs the default target, the arrow opens the menu.
  if (!menu) {
    menu = new QMenu(program_);
    menu->setObjectName("programMenu");
    program_->setMenu(menu);
    program_->setPopupMode(QToolButton::MenuButtonPopup);
  }
  // Deletes the actions the menu owns along with their connections, so refills don't pile up.
  menu->clear();
  for (const auto row : {ProgrammingTarget::sram, ProgrammingTarget::flash}) {
    // A reason that blocks this target is written under its label, so one row can be unavailable
    // while the other still works.
    const auto reason = programming_.programBlockReason(row);
    QString text = qText(ProgramMenuItems::programDetailLabel(row));
    if (reason) text += "\n" + qText(*reason);
    auto* action = menu->addAction(text, this, [this, row] { programming_.requestProgram(row); });
    // A restricted project's refusal is the button's tooltip too.
    const auto refusal = m.refusalAsJudged(ProjectTrust::Action::programming);
    action->setEnabled(!reason && !refusal);
    // The target's own reason goes before the project's refusal when both apply.
    if (reason || refusal) action->setToolTip(qText(reason ? *reason : *refusal));
  }
}

// Supplies only the words; whether the control is enabled is set separately by the callers.
QString BuildToolbar::refusalOr(ProjectTrust::Action action, const QString& help) const {
  const auto refusal = model_->refusalAsJudged(action);
  return refusal ? qText(*refusal) : help;
}

void BuildToolbar::showFlashConfirmation() {
  const auto& request = programming_.flashRequest.get();
  if (!request) {
    // Closing also emits finished, so the handler below runs and answers with false.
    if (confirmation_) confirmation_->close();
    return;
  }
  // One dialog at a time: the pointer turns null by itself once the box is deleted.
  if (confirmation_) return;
  const bool dataOnly = request->dataOnly;
  auto* box = new QMessageBox(window());
  box->setObjectName("flashConfirmation");
  setReadableWidth(*box);
  box->setIcon(QMessageBox::Question);
  // Blocks only the project window it belongs to, and open() below returns at once, so the event
  // loop goes on and the model can still withdraw the request.
  box->setWindowModality(Qt::WindowModal);
  box->setText(dataOnly ? tr("Write the Flash Data?") : tr("Write the Design to the Flash?"));
  box->setInformativeText(
      dataOnly ? tr("Quarnel erases the 64 KB blocks the data files need and writes them; the bitstream's blocks stay "
                    "as they are. Afterwards the board restarts from its flash and runs the design stored there. "
                    "Quarnel asks once per window.")
               : tr("The board keeps this design after power-off and loads it at every start. For trying things out, "
                    "Program SRAM is faster and leaves the flash alone. Quarnel asks once per window."));
  auto* confirm = box->addButton(dataOnly ? tr("Write Flash Data") : tr("Program Flash"), QMessageBox::AcceptRole);
  box->addButton(QMessageBox::Cancel);
  // Return confirms; Escape takes the Cancel button.
  box->setDefaultButton(confirm);
  confirmation_ = box;
  // Every way the dialog goes (a button, Escape, closing) answers once.
  connect(box, &QMessageBox::finished, this, [this, box, confirm] {
    // Anything but the confirm button counts as no, including Escape and the window's close.
    const bool confirmed = box->clickedButton() == confirm;
    // Deferred because the box is still emitting the signal being handled.
    box->deleteLater();
    programming_.answerFlashRequest(confirmed);
  });
  box->open();
}

}  // namespace quarnel
