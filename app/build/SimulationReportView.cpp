#include "build/SimulationReportView.hpp"

#include "build/BuildLook.hpp"
#include "workspace/ProblemsModel.hpp"
#include "workspace/SimulationModel.hpp"
#include "workspace/SimulationReport.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel {

namespace {

using BuildPresentationTone = BuildPresentation::Tone;

QVBoxLayout* stackOf(QWidget* widget) { return static_cast<QVBoxLayout*>(widget->layout()); }

// A failed check or warning: the whole row is clickable when it names a file.
class MessageRow final : public QWidget {
 public:
  MessageRow(const SimulationReport::MessageRow& row, ProblemsModel& problems, QWidget* parent)
      : QWidget(parent), problem_(row.problem), problems_(problems) {
    setObjectName("messageRow");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(symbolLabel(row.symbol, row.tone, this), 0, Qt::AlignTop);
    auto* text = new QLabel(qText(row.text), this);
    text->setObjectName("messageText");
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    if (row.time) {
      auto* time = secondaryLabel(qText(*row.time), this);
      time->setFont(fixedFont());
      layout->addWidget(time, 0, Qt::AlignTop);
    }
    if (row.location) {
      auto* location = secondaryLabel(qText(*row.location), this);
      location->setObjectName("messageLocation");
      layout->addWidget(location, 0, Qt::AlignTop);
    }
    if (problem_) setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && problem_ && rect().contains(event->position().toPoint()))
      problems_.openRunFile(*problem_);
  }

 private:
  std::optional<BuildDiagnostic> problem_;
  ProblemsModel& problems_;
};

}  // namespace

SimulationReportView::SimulationReportView(std::shared_ptr<WorkspaceContext> model, ProblemsModel& problems,
                                           SimulationModel& simulation, SimulationRun run, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), problems_(problems), simulation_(simulation), run_(std::move(run)) {
  setObjectName("simulationReport");
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(12, 12, 12, 12);
  stack->setSpacing(14);
  addHeader();
  addMessages(tr("Failed Checks"), "failedChecks", true);
  addMessages(tr("Warnings"), "warnings", false);
  addOutput();
  addActions();
  stack->addStretch();
  for (auto* field : {&model_->isBuilding, &model_->isSimulating, &model_->isProgramming})
    subscriptions_.push_back(field->observe([this] { refreshActions(); }));
  subscriptions_.push_back(model_->project.observe([this] { refreshActions(); }));
  subscriptions_.push_back(model_->untrustedSettings.observe([this] { refreshActions(); }));
  refreshActions();
}

void SimulationReportView::addHeader() {
  auto* header = new QVBoxLayout;
  header->setSpacing(4);
  auto* title = headlineLabel(qText(SimulationReport::title(run_)), this);
  title->setObjectName("reportTitle");
  header->addWidget(title);
  auto* status = new QHBoxLayout;
  status->setSpacing(6);
  status->addWidget(symbolLabel(SimulationReport::statusSymbol(run_.status), SimulationReport::statusTone(run_.status), this));
  auto* verdict = new QLabel(qText(SimulationModel::simulationTitle(run_.status)), this);
  verdict->setObjectName("simulationVerdict");
  status->addWidget(verdict);
  if (const auto simulated = SimulationReport::simulatedText(run_)) {
    auto* label = secondaryLabel(qText(*simulated), this);
    label->setObjectName("simulatedTime");
    status->addWidget(label);
  }
  status->addWidget(secondaryLabel(qText(SimulationReport::durationText(run_)), this));
  status->addStretch();
  header->addLayout(status);
  // A run that no check failed says what failed it.
  if (const auto cause = run_.failureCause()) {
    auto* label = tintedLabel(new QLabel(qText(*cause), this), BuildPresentation::Tone::red);
    label->setObjectName("failureCause");
    label->setWordWrap(true);
    header->addWidget(label);
  }
  if (run_.toolchain) header->addWidget(secondaryLabel(tr("OSS CAD Suite %1").arg(qText(*run_.toolchain)), this));
  stackOf(this)->addLayout(header);
}

void SimulationReportView::addMessages(const QString& title, const std::string& name, bool failures) {
  const auto rows = failures ? SimulationReport::failureRows(run_) : SimulationReport::warningRows(run_);
  if (rows.empty()) return;
  auto* section = new QWidget(this);
  section->setObjectName(qText(name));
  auto* stack = new QVBoxLayout(section);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(6);
  stack->addWidget(headlineLabel(title, section));
  for (const auto& row : rows) stack->addWidget(new MessageRow(row, problems_, section));
  stackOf(this)->addWidget(section);
}

void SimulationReportView::addOutput() {
  if (!run_.outcome || run_.outcome->output.empty()) return;
  auto* section = new QVBoxLayout;
  section->setSpacing(6);
  section->addWidget(headlineLabel(tr("Output"), this));
  auto* text = new QLabel(qText(SimulationReport::outputText(run_.outcome->output)), this);
  text->setObjectName("simulationOutput");
  text->setFont(fixedFont());
  text->setTextFormat(Qt::PlainText);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  section->addWidget(text);
  stackOf(this)->addLayout(section);
}

void SimulationReportView::addActions() {
  auto* row = new QHBoxLayout;
  waveform_ = new QPushButton(tr("Open Waveform"), this);
  waveform_->setObjectName("openWaveform");
  waveform_->setToolTip(tr("Show the signals the testbench recorded"));
  connect(waveform_, &QPushButton::clicked, this, [this] { simulation_.openLastWaveform(); });
  row->addWidget(waveform_);
  auto* log = new QPushButton(tr("Show Log in Files"), this);
  log->setObjectName("showLog");
  connect(log, &QPushButton::clicked, this,
          [this] { revealFile(QString::fromStdString((model_->rootURL / run_.logPath).string())); });
  row->addWidget(log);
  again_ = new QPushButton(tr("Simulate Again"), this);
  again_->setObjectName("simulateAgain");
  connect(again_, &QPushButton::clicked, this, [this] { simulation_.simulate(run_.testbench); });
  row->addWidget(again_);
  row->addStretch();
  stackOf(this)->addLayout(row);
}

void SimulationReportView::refreshActions() {
  waveform_->setVisible(simulation_.lastWaveformURL().has_value());
  again_->setEnabled(simulation_.canSimulate());
}

}  // namespace quarnel
