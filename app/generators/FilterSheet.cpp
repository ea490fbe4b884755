#include "generators/FilterSheet.hpp"

#include "generators/FilterText.hpp"
#include "generators/GeneratorFields.hpp"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace quarnel {

FilterSheet::FilterSheet(std::shared_ptr<WorkspaceModel> model, FilterRequest request, QWidget* parent)
    : GeneratorSheet(tr("Filter"), GeneratorFields::holds(model->project.get(), &Project::filters, request.name), parent),
      model_(std::move(model)), base_(std::move(request)), proposedName_(base_.name) {
  setObjectName("filterSheet");
  setMinimumWidth(600);
  auto* fields = new QFormLayout;
  name_ = GeneratorFields::nameField(base_.name, this);
  fields->addRow(tr("Module name"), name_);
  response_ = new QComboBox(this);
  response_->setObjectName("filterResponse");
  for (const auto& [value, spelling] : jsonNames(FilterRequest::Response{}))
    response_->addItem(QString::fromStdString(FilterText::responseName(value)), int(value));
  response_->setCurrentIndex(response_->findData(int(base_.response)));
  fields->addRow(tr("Response"), response_);
  kind_ = new QComboBox(this);
  for (const auto kind : {FilterRequest::Kind::iir, FilterRequest::Kind::fir})
    kind_->addItem(QString::fromStdString(FilterText::kindName(kind)), int(kind));
  kind_->setCurrentIndex(kind_->findData(int(base_.kind)));
  fields->addRow(tr("Kind"), kind_);
  sampleRate_ = GeneratorFields::hertzField(base_.sampleRate, this);
  fields->addRow(tr("Sample rate"), sampleRate_);
  frequency_ = GeneratorFields::hertzField(base_.frequency, this);
  frequency_->setObjectName("filterFrequency");
  fields->addRow(tr("Frequency"), frequency_);
  upper_ = GeneratorFields::hertzField(base_.upperFrequency.value_or(base_.frequency * 2), this);
  fields->addRow(tr("Upper frequency"), upper_);
  order_ = GeneratorFields::countField(base_.order.value_or(4), 1, 16, this);
  fields->addRow(tr("Order"), order_);
  form()->addLayout(fields);
  plot_ = new FilterResponsePlot(this);
  plot_->setMinimumHeight(240);
  form()->addWidget(plot_, 1);
  result_ = new QLabel(this);
  result_->setObjectName("filterResult");
  result_->setWordWrap(true);
  result_->setMinimumHeight(result_->fontMetrics().lineSpacing() * 2);
  form()->addWidget(result_);

  pause_ = GeneratorFields::pauseTimer(this, [this] { runCheck(); });
  for (auto* combo : {response_, kind_}) connect(combo, &QComboBox::currentIndexChanged, this, &FilterSheet::edited);
  for (auto* field : {sampleRate_, frequency_, upper_})
    connect(field, &QDoubleSpinBox::valueChanged, this, &FilterSheet::edited);
  connect(order_, &QSpinBox::valueChanged, this, &FilterSheet::edited);
  connect(this, &GeneratorSheet::createRequested, this, &FilterSheet::create);
  connect(this, &GeneratorSheet::removeRequested, this, &FilterSheet::remove);
  edited();
  runCheck();
}

FilterRequest FilterSheet::request() const {
  auto request = base_;
  request.name = name_->text().trimmed().toStdString();
  request.response = FilterRequest::Response(response_->currentData().toInt());
  request.kind = FilterRequest::Kind(kind_->currentData().toInt());
  request.sampleRate = sampleRate_->value();
  request.frequency = frequency_->value();
  request.upperFrequency = FilterRequest::isBand(request.response) ? std::optional(upper_->value()) : std::nullopt;
  if (request.kind == FilterRequest::Kind::iir) request.order = order_->value();
  else if (!request.taps && !request.transition) request.taps = 63;
  return request;
}

void FilterSheet::edited() {
  const auto now = request();
  upper_->setEnabled(FilterRequest::isBand(now.response));
  order_->setEnabled(now.kind == FilterRequest::Kind::iir && !FilterRequest::isEqualizer(now.response));
  // The proposed name follows the design until the user names the filter.
  if (!isSaved() && name_->text().toStdString() == proposedName_) {
    proposedName_ = model_->defaultFilterName(WorkspaceModel::filterBaseName(now));
    name_->setText(QString::fromStdString(proposedName_));
  }
  pause_->start();
}

std::vector<FilterResponsePlot::Curve> FilterSheet::curvesOf(const WorkspaceModel::FilterCheck& check) {
  const auto points = [&](const std::vector<double>& levels) {
    std::vector<FilterResponsePlot::Point> made;
    for (std::size_t i = 0; i < levels.size() && i < check.frequencies.size(); ++i)
      made.push_back({check.frequencies[i], levels[i]});
    return made;
  };
  return {{tr("Designed"), points(check.designed), QColor(0x8a, 0x8f, 0x98)},
          {tr("Rounded"), points(check.rounded), QColor(0x1f, 0x6f, 0xeb)}};
}

void FilterSheet::runCheck() {
  const auto generation = ++generation_;
  model_->checkFilter(request(), [self = QPointer(this), generation](WorkspaceModel::FilterCheck check) {
    if (!self || generation != self->generation_) return;
    self->showCheck(check);
  });
}

void FilterSheet::showCheck(const WorkspaceModel::FilterCheck& check) {
  createButton()->setEnabled(check.design.has_value());
  if (!check.design) {
    plot_->setCurves({}, {});
    return result_->setText(QString::fromStdString(check.design.error().message()));
  }
  plot_->setCurves(curvesOf(check), check.cutoffs);
  QStringList lines;
  QStringList cutoffs;
  for (const auto hz : check.cutoffs) cutoffs << QString::fromStdString(FilterText::frequencyText(hz));
  if (!cutoffs.isEmpty()) lines << tr("−3 dB at %1").arg(cutoffs.join(", "));
  if (check.cost) {
    if (*check.cost) lines << QString::fromStdString(FilterText::costText(check.cost->value().cells, check.cost->value().fabricCells));
    else lines << QString::fromStdString(check.cost->error().message());
  }
  result_->setText(lines.join('\n'));
}

void FilterSheet::create() {
  setWriting(true);
  showFailure(std::nullopt);
  model_->addFilter(request(), GeneratorFields::closingOn(this));
}

void FilterSheet::remove() {
  if (!GeneratorFields::confirmRemoval(this, base_.name, tr("Quarnel deletes its files in src/filters/ and "
                                                            "sim/filters/. Remove its instance from your design yourself.")))
    return;
  setWriting(true);
  model_->removeFilter(base_.name, GeneratorFields::closingOn(this));
}

}  // namespace quarnel
