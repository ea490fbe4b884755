#include "generators/FifoSheet.hpp"

#include "generators/GeneratorFields.hpp"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace quarnel {

FifoSheet::FifoSheet(std::shared_ptr<WorkspaceModel> model, FifoRequest request, QWidget* parent)
    : GeneratorSheet(tr("FIFO"), GeneratorFields::holds(model->project.get(), &Project::fifos, request.name), parent),
      model_(std::move(model)), base_(std::move(request)), proposedName_(base_.name) {
  setObjectName("fifoSheet");
  auto* fields = new QFormLayout;
  name_ = GeneratorFields::nameField(base_.name, this);
  fields->addRow(tr("Module name"), name_);
  width_ = GeneratorFields::countField(base_.width, 1, 64, this);
  width_->setObjectName("fifoWidth");
  width_->setSuffix(tr(" bits"));
  fields->addRow(tr("Width"), width_);
  depth_ = GeneratorFields::countField(base_.depth, 4, 65536, this);
  depth_->setObjectName("fifoDepth");
  depth_->setSuffix(tr(" words"));
  fields->addRow(tr("Depth"), depth_);
  separate_ = new QCheckBox(tr("Separate write and read clocks"), this);
  separate_->setChecked(base_.separateClocks.value_or(false));
  fields->addRow(QString(), separate_);
  almostFull_ = GeneratorFields::countField(base_.almostFull.value_or(4), 1, 65535, this);
  fields->addRow(tr("Almost full at"), almostFull_);
  almostEmpty_ = GeneratorFields::countField(base_.almostEmpty.value_or(4), 1, 65535, this);
  fields->addRow(tr("Almost empty at"), almostEmpty_);
  form()->addLayout(fields);
  check_ = new QLabel(this);
  check_->setObjectName("fifoCheck");
  check_->setWordWrap(true);
  form()->addWidget(check_);

  pause_ = GeneratorFields::pauseTimer(this, [this] { runCheck(); });
  for (auto* field : {width_, depth_}) connect(field, &QSpinBox::valueChanged, this, &FifoSheet::sizeChanged);
  for (auto* field : {almostFull_, almostEmpty_})
    connect(field, &QSpinBox::valueChanged, pause_, qOverload<>(&QTimer::start));
  connect(separate_, &QCheckBox::toggled, pause_, qOverload<>(&QTimer::start));
  connect(this, &GeneratorSheet::createRequested, this, &FifoSheet::create);
  connect(this, &GeneratorSheet::removeRequested, this, &FifoSheet::remove);
  runCheck();
}

FifoRequest FifoSheet::request() const {
  auto request = base_;
  request.name = name_->text().trimmed().toStdString();
  request.width = width_->value();
  request.depth = depth_->value();
  request.separateClocks = separate_->isChecked() ? std::optional(true) : std::nullopt;
  // The defaults stay unwritten, as the project file keeps them.
  request.almostFull = almostFull_->value() == 4 ? std::nullopt : std::optional<std::int64_t>(almostFull_->value());
  request.almostEmpty = almostEmpty_->value() == 4 ? std::nullopt : std::optional<std::int64_t>(almostEmpty_->value());
  return request;
}

void FifoSheet::sizeChanged() {
  // The proposed name follows the size until the user names the FIFO.
  if (!isSaved() && name_->text().toStdString() == proposedName_) {
    proposedName_ = model_->defaultFifoName(width_->value(), depth_->value());
    name_->setText(QString::fromStdString(proposedName_));
  }
  pause_->start();
}

QString FifoSheet::checkText(const WorkspaceModel::FifoCheck& check) {
  if (!check.issues.empty()) return QString::fromStdString(check.issues.front().message());
  if (!check.estimate) return {};
  if (!*check.estimate) return QString::fromStdString(check.estimate->error().message());
  const auto& estimate = **check.estimate;
  QString blocks = QObject::tr("%1 block RAMs").arg(estimate.blocks);
  if (estimate.available) blocks = QObject::tr("%1 of %2 block RAMs").arg(estimate.blocks).arg(*estimate.available);
  return QObject::tr("Estimate: %1, %2 logic cells").arg(blocks).arg(estimate.fabricCells);
}

void FifoSheet::runCheck() {
  const auto generation = ++generation_;
  check_->setText(tr("Estimating…"));
  model_->checkFifo(request(), [self = QPointer(this), generation](WorkspaceModel::FifoCheck check) {
    if (!self || generation != self->generation_) return;
    self->check_->setText(checkText(check));
  });
}

void FifoSheet::create() {
  setWriting(true);
  showFailure(std::nullopt);
  model_->addFifo(request(), [close = GeneratorFields::closingOn(this)](std::optional<FifoGenerator::AddFailure> failure) {
    close(failure ? std::optional(WorkspaceModel::fifoWriteProblem(*failure)) : std::nullopt);
  });
}

void FifoSheet::remove() {
  if (!GeneratorFields::confirmRemoval(this, base_.name, tr("Quarnel deletes its file in src/fifos/. Remove its "
                                                            "instance from your design yourself.")))
    return;
  setWriting(true);
  model_->removeFifo(base_.name, GeneratorFields::closingOn(this));
}

}  // namespace quarnel
