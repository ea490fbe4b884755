#include "generators/ClockSheet.hpp"

#include "answers/ClockSetupAnswer.hpp"
#include "generators/GeneratorFields.hpp"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace quarnel {

ClockSheet::ClockSheet(std::shared_ptr<WorkspaceModel> model, ClockRequest request, QWidget* parent)
    : GeneratorSheet(tr("Clock"), GeneratorFields::holds(model->project.get(), &Project::clocks, request.name), parent),
      model_(std::move(model)), base_(std::move(request)) {
  setObjectName("clockSheet");
  auto* fields = new QFormLayout;
  name_ = GeneratorFields::nameField(base_.name, this);
  fields->addRow(tr("Module name"), name_);
  input_ = GeneratorFields::frequencyField(base_.inputMHz, this);
  fields->addRow(tr("Input clock"), input_);
  port_ = new QLineEdit(QString::fromStdString(base_.inputPort.value_or("clk")), this);
  port_->setObjectName("clockInputPort");
  fields->addRow(tr("Input signal"), port_);
  output_ = GeneratorFields::frequencyField(base_.outputs.empty() ? 100.0 : base_.outputs.front().mhz, this);
  output_->setObjectName("clockOutput");
  fields->addRow(tr("Output clock"), output_);
  form()->addLayout(fields);
  plan_ = new QLabel(this);
  plan_->setObjectName("clockPlan");
  plan_->setWordWrap(true);
  plan_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  form()->addWidget(plan_);
  insert_ = new QCheckBox(tr("Put the instance into the top module"), this);
  insert_->setObjectName("clockInsert");
  insert_->setChecked(!isSaved() && !model_->topInstantiates(base_.name));
  insert_->setEnabled(!model_->topInstantiates(base_.name));
  form()->addWidget(insert_);

  pause_ = GeneratorFields::pauseTimer(this, [this] { calculate(); });
  for (auto* field : {input_, output_})
    connect(field, &QDoubleSpinBox::valueChanged, pause_, qOverload<>(&QTimer::start));
  connect(this, &GeneratorSheet::createRequested, this, &ClockSheet::create);
  connect(this, &GeneratorSheet::removeRequested, this, &ClockSheet::remove);
  calculate();
}

ClockRequest ClockSheet::request() const {
  auto request = base_;
  request.name = name_->text().trimmed().toStdString();
  request.inputMHz = input_->value();
  const auto port = port_->text().trimmed().toStdString();
  request.inputPort = port.empty() ? std::nullopt : std::optional(port);
  if (request.outputs.empty()) request.outputs.emplace_back();
  request.outputs.front().mhz = output_->value();
  request.outputs.front().achievedMHz.reset();
  return request;
}

void ClockSheet::calculate() {
  const auto generation = ++generation_;
  latest_.reset();
  plan_->setText(tr("Working out the PLL…"));
  createButton()->setEnabled(false);
  model_->calculateClock(request(), [self = QPointer(this), generation](WorkspaceModel::ClockPlan plan) {
    // A newer calculation supersedes this one's answer.
    if (!self || generation != self->generation_) return;
    self->latest_ = std::move(plan);
    self->showPlan();
  });
}

void ClockSheet::showPlan() {
  const auto& plan = *latest_;
  createButton()->setEnabled(plan.has_value());
  if (!plan) return plan_->setText(QString::fromStdString(plan.error().message()));
  const auto summary = AgentSummary::clockSetup(request(), *plan, std::nullopt, false, std::nullopt);
  QStringList lines;
  lines << tr("%1 from %2 MHz").arg(QString::fromStdString(summary.primitive)).arg(summary.inputMHz);
  const auto asked = request();
  const auto achieved = plan->achievedMHz();
  for (std::size_t i = 0; i < asked.outputs.size() && i < achieved.size(); ++i)
    lines << tr("%1: %2 MHz (asked %3 MHz)")
                 .arg(QString::fromStdString(PLLPlanner::portName(i)))
                 .arg(achieved[i], 0, 'f', 4)
                 .arg(asked.outputs[i].mhz);
  for (const auto& note : summary.notes.value_or(std::vector<std::string>{})) lines << QString::fromStdString(note);
  plan_->setText(lines.join('\n'));
}

void ClockSheet::create() {
  if (!hasPlan()) return;
  const auto written = request();
  setWriting(true);
  showFailure(std::nullopt);
  const bool insert = insert_->isChecked() && insert_->isEnabled();
  model_->createClock(written, **latest_, [self = QPointer(this), written, insert](std::optional<std::string> failure) {
    if (!self) return;
    if (failure) {
      self->setWriting(false);
      return self->showFailure(failure);
    }
    if (!insert) return self->accept();
    self->model_->insertClockIntoTop(written, [self](std::optional<std::string> refused) {
      if (!self) return;
      self->setWriting(false);
      if (refused) return self->showFailure(refused);
      self->accept();
    });
  });
}

void ClockSheet::remove() {
  if (!GeneratorFields::confirmRemoval(this, base_.name,
                                       tr("Quarnel deletes its file in src/clocks/. Remove the instance from your "
                                          "design yourself.")))
    return;
  setWriting(true);
  model_->removeClock(base_.name, GeneratorFields::closingOn(this));
}

}  // namespace quarnel
