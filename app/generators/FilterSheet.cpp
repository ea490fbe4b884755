/*
 * Lets the user design a digital filter in a form that edits one FilterRequest, request_, and
 * shows what the design amounts to. An edit writes its value into request_ and then calls
 * changed(), which copies the whole request back into the widgets and starts a pause timer. When
 * the timer fires, runCheck() hands the request to FiltersModel, and the answer returns through
 * checks_ to showCheck(), which draws the curves, the summary and the result rows. The functions
 * that turn a check into points, axis limits and lines work from their arguments alone, apart from
 * the widgets. Handlers that also touch the default name must do so before changed(), because that
 * is where the name reaches its field.
 */
#include "generators/FilterSheet.hpp"

#include "support/CountText.hpp"
#include "generators/FilterText.hpp"
#include "generators/GeneratorFields.hpp"
#include "generators/NumberField.hpp"
#include "support/QtText.hpp"
#include "workspace/FiltersModel.hpp"
#include "workspace/GeneratedBlocksModel.hpp"
#include "workspace/ProjectBoardModel.hpp"

#include <QButtonGroup>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quarnel {

namespace {

using Kind = FilterRequest::Kind;
using Response = FilterRequest::Response;

// The order here is the order of the Response list. changed() leaves the equalizers out when the
// kind is FIR.
constexpr std::array allResponses{Response::lowPass,  Response::highPass, Response::bandPass, Response::bandStop,
                                  Response::peaking,  Response::lowShelf, Response::highShelf};

// This name labels the design's points and is also what the constructor gives ResponsePlot::make
// as the dashed series. The plot compares the two as text, so both must come from here for the
// design curve to be dashed.
QString designName() { return QObject::tr("Design"); }
QString roundedName() { return QObject::tr("Rounded"); }

}  // namespace

// The base class is built before the members, so it can still read model and request; they are
// moved from only afterwards. nameEdited_ starts true for a saved filter, which keeps
// refreshDefaultName() from renaming a block that already has files.
FilterSheet::FilterSheet(std::shared_ptr<WorkspaceContext> model, FiltersModel& filters,
                         GeneratedBlocksModel& generatedBlocks, ProjectBoardModel& projectBoard, FilterRequest request,
                         QWidget* parent)
    : GeneratorSheet(tr("Filter"), GeneratorFields::holds(model->project.get(), &Project::filters, request.name),
                     parent),
      model_(std::move(model)),
      filters_(filters),
      generatedBlocks_(generatedBlocks),
      projectBoard_(projectBoard),
      request_(std::move(request)),
      nameEdited_(isSaved()) {
  setObjectName("filterSheet");
  setMinimumSize(600, 720);

  auto* filter = GeneratorFields::section(tr("Filter"), formArea());
  designRows_ = new QFormLayout(filter);
  designRows_->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  auto* kinds = new QWidget(filter);
  auto* kindRow = new QHBoxLayout(kinds);
  kindRow->setContentsMargins(0, 0, 0, 0);
  kindRow->setSpacing(16);
  kind_ = new QButtonGroup(this);
  for (const auto kind : {Kind::fir, Kind::iir}) {
    auto* button = new QRadioButton(fromUtf8(FilterText::kindName(kind)), kinds);
    kind_->addButton(button, int(kind));
    kindRow->addWidget(button);
  }
  kindRow->addStretch();
  // idClicked comes from clicks and not from setChecked(), so changed() can set the button without
  // coming back here. Clicking the kind that is already chosen changes nothing.
  connect(kind_, &QButtonGroup::idClicked, this, [this](int id) {
    if (Kind(id) == request_.kind) return;
    writeKind(request_, Kind(id));
    refreshDefaultName();
    changed();
  });
  designRows_->addRow(tr("Kind"), kinds);
  response_ = new QComboBox(filter);
  response_->setObjectName("filterResponse");
  // activated is sent for a user's choice even when it picks the same item again, hence the
  // comparison before anything is written.
  connect(response_, &QComboBox::activated, this, [this](int index) {
    const auto response = Response(response_->itemData(index).toInt());
    if (response == request_.response) return;
    writeResponse(request_, response);
    refreshDefaultName();
    changed();
  });
  designRows_->addRow(tr("Response"), response_);
  design_ = new QComboBox(filter);
  design_->setObjectName("filterDesign");
  for (const auto design : {FilterRequest::Design::butterworth, FilterRequest::Design::chebyshev})
    design_->addItem(fromUtf8(FilterText::designName(design)), int(design));
  connect(design_, &QComboBox::activated, this, [this](int index) {
    const auto design = FilterRequest::Design(design_->itemData(index).toInt());
    // Butterworth is stored as no value, the default that changed() reads back. Choosing Chebyshev
    // and then Butterworth again therefore leaves the same request as never having touched the
    // list.
    request_.design = design == FilterRequest::Design::butterworth ? std::nullopt : std::optional(design);
    changed();
  });
  designRows_->addRow(tr("Design"), design_);
  addNumber(designRows_, tr("Sample Rate"), request_.sampleRate, 4, tr("Hz"), [this](double v) { request_.sampleRate = v; });
  addNumber(designRows_, tr("Frequency"), request_.frequency, 4, tr("Hz"), [this](double v) {
    request_.frequency = v;
    refreshDefaultName();
  });
  // The 0 here and in the rows below is a placeholder: changed(), at the end of the constructor,
  // puts in the request's value or the default to show.
  addNumber(designRows_, tr("Upper Frequency"), 0, 4, tr("Hz"), [this](double v) {
    request_.upperFrequency = v;
    refreshDefaultName();
  });
  addNumber(designRows_, tr("Gain"), 0, 4, tr("dB"), [this](double v) { request_.gain = v; });
  addNumber(designRows_, tr("Q"), 0, 4, {}, [this](double v) { request_.q = v; });
  order_ = new QSpinBox(filter);
  auto* order = order_;
  order->setObjectName("filterOrder");
  order->setRange(1, 16);
  connect(order, &QSpinBox::valueChanged, this, [this](int value) {
    // A value equal to the effective order is still written while the request has no order of its
    // own, which turns the implied order into a stated one.
    if (value == request_.effectiveOrder() && request_.order) return;
    request_.order = value;
    changed();
  });
  designRows_->addRow(tr("Order"), order);
  addNumber(designRows_, tr("Pass Band Ripple"), 0, 4, tr("dB"), [this](double v) { request_.ripple = v; });
  addNumber(designRows_, tr("Taps"), 0, 0, {}, [this](double v) { request_.taps = std::int64_t(v); });
  addNumber(designRows_, tr("Stop Band"), 0, 4, tr("dB"), [this](double v) { request_.attenuation = v; });
  // Rows of one height: a response whose rows differ from the last one's
  // keeps the section's height, so nothing below it moves.
  const int rowHeight = std::max(response_->sizeHint().height(), fields_.front().second->sizeHint().height());
  for (int row = 0; row < designRows_->rowCount(); ++row)
    if (auto* item = designRows_->itemAt(row, QFormLayout::FieldRole); item && item->widget())
      item->widget()->setFixedHeight(rowHeight);
  form()->addWidget(filter);

  auto* hardware = GeneratorFields::section(tr("Hardware"), formArea());
  auto* hardwareColumn = new QVBoxLayout(hardware);
  auto* hardwareRows = new QFormLayout;
  hardwareRows->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  addNumber(hardwareRows, tr("Clock"), 0, 4, tr("MHz"), [this](double v) {
    // The field is in MHz and the request in Hz: 50 typed is stored as 50,000,000. Zero means no
    // clock was given, and changed() shows a missing clock as 0 again.
    request_.clockFrequency = v > 0 ? std::optional(v * 1'000'000) : std::nullopt;
  });
  addNumber(hardwareRows, tr("Sample Bits"), 24, 0, tr("bits"), [this](double v) {
    // 24 bits is the default and is stored as no value, in the same way as Butterworth above.
    request_.dataBits = v == 24 ? std::nullopt : std::optional(std::int64_t(v));
  });
  coefficients_ = new QComboBox(hardware);
  coefficients_->setObjectName("filterCoefficientBits");
  // Automatic carries 0 as its data, a number outside the 12 to 25 offered below, so 0 can stand
  // for "no value" in both directions.
  coefficients_->addItem(tr("Automatic"), 0);
  for (int bits = 12; bits <= 25; ++bits) coefficients_->addItem(QString::number(bits), bits);
  connect(coefficients_, &QComboBox::activated, this, [this](int index) {
    const int bits = coefficients_->itemData(index).toInt();
    request_.coefficientBits = bits == 0 ? std::nullopt : std::optional<std::int64_t>(bits);
    changed();
  });
  hardwareRows->addRow(tr("Coefficient Bits"), coefficients_);
  hardwareColumn->addLayout(hardwareRows);
  hardwareColumn->addWidget(GeneratorFields::secondary(
      tr("Stereo, one product a clock: both channels share the arithmetic. The clock is the one the filter runs on; Quarnel checks "
         "that a sample's work fits between two samples. Automatic takes the fewest coefficient bits (18 to 25) that "
         "keep the rounded pass band within 0.05 dB of the design."),
      hardware));
  form()->addWidget(hardware);

  response_area_ = addSection(tr("Response"), "filterResponseSection");
  // plot_ is set only when the plot could be made. Without it the sheet still works, with a
  // sentence in the chart's place, so showCheck() tests plot_ before using it.
  if (auto made = ResponsePlot::make(designName(), response_area_)) {
    plot_ = *made;
    response_area_->layout()->addWidget(plot_->widget());
  } else
    response_area_->layout()->addWidget(GeneratorFields::secondary(
        tr("The response can't be drawn: %1").arg(QString::fromStdString(made.error())), response_area_));
  summary_ = GeneratorFields::secondary({}, response_area_);
  summary_->setObjectName("filterSummary");
  response_area_->layout()->addWidget(summary_);
  response_area_->layout()->addWidget(GeneratorFields::spinner(response_area_));
  static_cast<QVBoxLayout*>(response_area_->layout())->addStretch();

  result_ = addSection(tr("Result"), "filterResult");
  name_ = addNameRow(request_.name, [this] {
    // Nothing sets this back: from the first edit of the name, changes of kind, response or
    // frequency leave the name alone.
    nameEdited_ = true;
    changed();
  });
  writes_ = addWritesLine();
  instance_ = addInstanceSection(GeneratorFields::secondary(
      tr("Paste it into your design. A sample pair is taken on in_valid while ready (for example from i2s_receiver's "
         "valid, left and right); out_valid marks the filtered pair one sample's work later, for i2s_transmitter."),
      formArea()));
  form()->addStretch();

  // The text is asked for through a function, so it is worked out from the request as it stands at
  // that moment and not as it was when the sheet opened.
  offerInstance([this] { return instanceText(); });
  pause_ = GeneratorFields::pauseTimer(this, [this] { runCheck(); });
  connect(this, &GeneratorSheet::createRequested, this, &FilterSheet::create);
  connect(this, &GeneratorSheet::removeRequested, this, &FilterSheet::remove);
  // This has to come last, since changed() uses the widgets made above as well as pause_. It fills
  // the form and sets off the first check.
  changed();
}

// Adds a number row whose edits go through write first and changed() second, so changed() sees the
// new value. The label is also the key under which fields_ keeps the field. Order matters too: the
// constructor takes the first entry for its row height and changed() takes entry 1 as the
// frequency, so a row added ahead of those two would shift both.
NumberField* FilterSheet::addNumber(QFormLayout* rows, const QString& label, double value, int decimals,
                                    const QString& unit, std::function<void(double)> write) {
  auto* field = new NumberField(value, decimals, 100, unit, rows->parentWidget());
  connect(field, &NumberField::valueEdited, this, [this, write = std::move(write)](double typed) {
    write(typed);
    changed();
  });
  rows->addRow(label, field);
  fields_.emplace_back(label, field);
  return field;
}

// Finds a field by the label it was added with: the frequency row is "Frequency" here even while
// the form reads "Corner Frequency". A design row that is hidden gives null, as an unknown label
// does. Hardware fields aren't in designRows_, so the indexOf() test comes first and they are
// returned as they are.
NumberField* FilterSheet::field(const QString& label) const {
  for (const auto& [name, field] : fields_)
    if (name == label) return designRows_->indexOf(field) >= 0 && !designRows_->isRowVisible(field) ? nullptr : field;
  return nullptr;
}

// Lists the labels as the user sees them now, so the frequency row appears under its current
// wording, unlike in field().
QStringList FilterSheet::designRows() const {
  QStringList shown;
  for (int row = 0; row < designRows_->rowCount(); ++row) {
    if (!designRows_->isRowVisible(row)) continue;
    if (auto* label = qobject_cast<QLabel*>(designRows_->itemAt(row, QFormLayout::LabelRole)->widget()))
      shown << label->text();
  }
  return shown;
}

// Fills in only what the new kind lacks: order 4 for an IIR, 63 taps for an FIR. Values of the
// other kind stay in the request, so 101 taps are still there after a visit to IIR. An equalizer
// falls back to low pass for an FIR, whose list doesn't offer it.
void FilterSheet::writeKind(FilterRequest& request, Kind kind) {
  request.kind = kind;
  if (kind == Kind::iir && !request.order) request.order = 4;
  if (kind == Kind::fir) {
    if (FilterRequest::isEqualizer(request.response)) request.response = Response::lowPass;
    if (!request.taps) request.taps = 63;
  }
}

void FilterSheet::writeResponse(FilterRequest& request, Response response) {
  request.response = response;
  if (FilterRequest::isBand(response)) {
    // A missing upper edge starts at four times the lower one, held to 0.4 of the sample rate so
    // it stays below half of it. At 48,000 Hz, a lower edge of 1,000 gives 4,000, while 8,000
    // gives 19,200 instead of 32,000.
    if (!request.upperFrequency) request.upperFrequency = std::min(request.sampleRate / 2.5, request.frequency * 4);
    // Band responses of an IIR take an even order, so an odd one goes up by one: 3 becomes 4. The
    // order box steps by 2 for the same reason.
    if (request.kind == Kind::iir && request.effectiveOrder() % 2 != 0) request.order = request.effectiveOrder() + 1;
  }
  // A symmetric FIR with an even number of taps has zero gain at half the sample rate, where these
  // two responses have to pass. An even count therefore goes up by one, 64 to 65.
  if (request.kind == Kind::fir && (response == Response::highPass || response == Response::bandStop) &&
      request.taps && *request.taps % 2 == 0)
    request.taps = *request.taps + 1;
}

QString FilterSheet::frequencyLabel(Response response) {
  if (FilterRequest::isBand(response)) return tr("Lower Frequency");
  // Peaking is tested ahead of the general equalizer case, which would give it the shelf wording.
  if (response == Response::peaking) return tr("Centre Frequency");
  if (FilterRequest::isEqualizer(response)) return tr("Shelf Frequency");
  return tr("Corner Frequency");
}

void FilterSheet::refreshDefaultName() {
  if (nameEdited_) return;
  request_.name = filters_.defaultFilterName(FiltersModel::filterBaseName(request_));
}

QString FilterSheet::instanceText() const {
  return fromUtf8(FilterGenerator::instanceText(request_, generatedBlocks_.instanceClockName()));
}

// Shows the request in the form: which rows stand, and their values.
void FilterSheet::changed() {
  checks_.drop();
  const bool iir = request_.kind == Kind::iir;
  const bool equalizer = FilterRequest::isEqualizer(request_.response);
  const bool band = FilterRequest::isBand(request_.response);
  kind_->button(int(request_.kind))->setChecked(true);
  {
    const QSignalBlocker quiet(response_);
    // An FIR offers no equalizers.
    if (listedKind_ != request_.kind) {
      // The list is refilled only when the kind differs from the one it was filled for. Clearing
      // loses the current item, so the selection below is set after this; writeKind() has already
      // replaced an equalizer the FIR list lacks.
      response_->clear();
      for (const auto response : allResponses)
        if (iir || !FilterRequest::isEqualizer(response))
          response_->addItem(fromUtf8(FilterText::responseName(response)), int(response));
      listedKind_ = request_.kind;
    }
    response_->setCurrentIndex(response_->findData(int(request_.response)));
  }
  design_->setCurrentIndex(design_->findData(int(request_.design.value_or(FilterRequest::Design::butterworth))));
  // The fallbacks given below are for show only. A request without a ripple displays 0.5 but keeps
  // no value until the user edits the field.
  const auto set = [this](const QString& label, double value) {
    for (const auto& [name, field] : fields_)
      if (name == label) field->setValue(value);
  };
  set(tr("Sample Rate"), request_.sampleRate);
  set(tr("Frequency"), request_.frequency);
  set(tr("Upper Frequency"), request_.upperFrequency.value_or(request_.frequency * 4));
  set(tr("Gain"), request_.gain.value_or(0));
  set(tr("Q"), request_.q.value_or(0.707));
  set(tr("Pass Band Ripple"), request_.ripple.value_or(0.5));
  set(tr("Taps"), double(request_.taps.value_or(63)));
  set(tr("Stop Band"), request_.attenuation.value_or(60));
  set(tr("Clock"), request_.clockFrequency.value_or(0) / 1'000'000);
  set(tr("Sample Bits"), double(request_.dataBits.value_or(24)));
  // findData() gives -1 for a width that isn't listed. The max turns that into index 0, so the box
  // shows Automatic while the request keeps its own number.
  coefficients_->setCurrentIndex(std::max(0, coefficients_->findData(int(request_.coefficientBits.value_or(0)))));
  auto* order = order_;
  {
    // Unlike the combo boxes' activated, valueChanged is also sent when code sets the value.
    // Unblocked, it would run the order handler and enter changed() again from within itself.
    const QSignalBlocker quiet(order);
    order->setSingleStep(band ? 2 : 1);
    order->setValue(int(request_.effectiveOrder()));
  }
  // Rows are matched by the text they show. The frequency row, relabelled just below, can't be
  // found this way and isn't switched by it.
  const auto show = [this](const QString& label, bool shown) {
    for (int row = 0; row < designRows_->rowCount(); ++row)
      if (auto* item = designRows_->itemAt(row, QFormLayout::LabelRole))
        if (auto* text = qobject_cast<QLabel*>(item->widget()); text && text->text() == label)
          designRows_->setRowVisible(row, shown);
  };
  if (auto* frequency = qobject_cast<QLabel*>(designRows_->labelForField(fields_[1].second)))
    frequency->setText(frequencyLabel(request_.response));
  // Showing a row lays out every section at once, before the row that goes
  // in its place is hidden: the section keeps its height meanwhile, so the
  // sections below don't move there and back and the whole sheet repaint.
  auto* section = designRows_->parentWidget();
  const int lowest = section->minimumHeight(), highest = section->maximumHeight();
  section->setFixedHeight(section->height());
  show(tr("Design"), iir && !equalizer);
  show(tr("Upper Frequency"), band);
  show(tr("Gain"), equalizer);
  show(tr("Q"), equalizer);
  show(tr("Order"), !equalizer && iir);
  // A design without a value compares unequal to Chebyshev, so the default Butterworth hides the
  // ripple row as well.
  show(tr("Pass Band Ripple"), !equalizer && iir && request_.design == FilterRequest::Design::chebyshev);
  show(tr("Taps"), !equalizer && !iir);
  show(tr("Stop Band"), !equalizer && !iir);
  // setFixedHeight() overwrote both limits, so both are put back; the section can then take the
  // height its new rows need.
  section->setMinimumHeight(lowest);
  section->setMaximumHeight(highest);

  // Setting the text moves the cursor to the end and clears the selection, so it is set only when
  // it differs. Otherwise typing in the middle of the name would be thrown off at each key.
  if (name_->text().toStdString() != request_.name) name_->setText(fromUtf8(request_.name));
  writes_->setText(tr("Quarnel writes src/filters/%1.v and a testbench in sim/filters/.").arg(fromUtf8(request_.name)));
  GeneratorFields::showVerilog(instance_, instanceText());
  showCheck();
  // An edit that was taken back can leave the request the kept check already answers, and then no
  // new check is due. Otherwise start() begins the pause afresh, so a run of quick edits ends in
  // one check.
  if (checks_.isAnswerTo(request_)) return pause_->stop();
  pause_->start();
}

// begin() comes first so that checks_ counts as checking when showCheck() draws the progress. The
// callback it returns goes to the model, and the second showCheck() draws the answer.
void FilterSheet::runCheck() {
  auto answer = checks_.begin(this, request_, [this] { showCheck(); });
  showCheck();
  filters_.checkFilter(request_, std::move(answer));
}

double FilterSheet::levelFloor(Response response, const FiltersModel::FilterCheck& check) {
  // Filters with a stop band get a fixed floor of -100 dB. Equalizers move by far less, so their
  // floor follows the curves in steps of 6 dB, at least 12 below the lowest level: -9 gives -21 /
  // 6 = -3.5, rounded down to -4, so -24. Flat curves at 0 give -12.
  if (!FilterRequest::isEqualizer(response)) return -100;
  // Taking the minimum of an empty range is undefined, so a curve without levels counts as 0 dB.
  const auto lowest = [](const std::vector<double>& levels) { return levels.empty() ? 0.0 : std::ranges::min(levels); };
  const double m = std::min(lowest(check.designed), lowest(check.rounded));
  return std::min(-12.0, 6 * std::floor((m - 12) / 6));
}

// The mirror of levelFloor(), for every response: at least 6 dB above the highest level, rounded
// up to a multiple of 6. A peak of 9.5 gives 15.5 / 6 = 2.58, rounded up to 3, so 18; a highest
// level of 0 gives 6.
double FilterSheet::levelCeiling(const FiltersModel::FilterCheck& check) {
  const auto highest = [](const std::vector<double>& levels) { return levels.empty() ? 0.0 : std::ranges::max(levels); };
  const double m = std::max(highest(check.designed), highest(check.rounded));
  return std::max(6.0, 6 * std::ceil((m + 6) / 6));
}

ResponsePlot::Span FilterSheet::responseSpan(Response response, const FiltersModel::FilterCheck& check) {
  ResponsePlot::Span span;
  // The first and last frequencies become the ends of the axis, which relies on the list being in
  // ascending order. An empty list leaves the span's own defaults.
  if (!check.frequencies.empty()) span.lowHz = check.frequencies.front(), span.highHz = check.frequencies.back();
  span.floor = levelFloor(response, check);
  span.ceiling = levelCeiling(check);
  return span;
}

std::vector<ResponsePlot::Point> FilterSheet::responsePoints(const FiltersModel::FilterCheck& check,
                                                                   double floor) {
  std::vector<ResponsePlot::Point> points;
  const auto curve = [&](const QString& name, const std::vector<double>& levels) {
    // Stops at the shorter list, so a curve with fewer levels than frequencies isn't read past its
    // end. Levels under the floor are drawn on it: with a floor of -100, a notch at -140 runs
    // along the bottom edge.
    for (std::size_t i = 0; i < std::min(check.frequencies.size(), levels.size()); ++i)
      points.push_back({name, check.frequencies[i], std::max(floor, levels[i])});
  };
  curve(roundedName(), check.rounded);
  curve(designName(), check.designed);
  return points;
}

QStringList FilterSheet::responseSummary(const FiltersModel::FilterCheck& check) {
  QStringList lines;
  if (!check.design) return lines;
  if (!check.cutoffs.empty()) {
    QStringList cutoffs;
    for (const double hz : check.cutoffs) cutoffs << fromUtf8(FilterText::frequencyText(hz));
    lines << tr("\u22123 dB at %1").arg(cutoffs.join(", "));
  }
  const auto& quantized = check.design->quantized;
  QString size;
  if (quantized.kind == Kind::iir)
    size = QString::fromStdString(countText(std::int64_t(quantized.sections.size()), "section"));
  else size = QString::fromStdString(countText(std::int64_t(quantized.taps.size()), "tap"));
  const double deviation = check.design->passBandDeviation;
  // A deviation that would print as 0.000 is replaced by a plain 0, since a tiny negative one such
  // as -0.0002 could otherwise read "-0.000".
  lines << tr("%1, %2-bit coefficients; rounded within %3 dB of the design in the pass band")
               .arg(size)
               .arg(quantized.coefficientBits)
               .arg(QLocale().toString(std::abs(deviation) < 0.0005 ? 0.0 : deviation, 'f', 3));
  return lines;
}

// The rows grow with what is known. A failed design gives its message alone; a design gives its
// clocks, such as "40 of 1000" when the available clocks are known and "40" when they aren't; the
// cost rows follow once there is an estimate.
std::vector<FilterSheet::Line> FilterSheet::resultLines(const FiltersModel::FilterCheck& check,
                                                        const std::optional<std::string>& vendor) {
  std::vector<Line> lines;
  if (!check.design) return {{Line::Look::problem, {}, fromUtf8(check.design.error().message())}};
  const auto& design = *check.design;
  lines.push_back({Line::Look::value, tr("Clocks a Sample"),
                   design.cyclesAvailable ? tr("%1 of %2").arg(design.cyclesPerSample).arg(*design.cyclesAvailable)
                                          : QString::number(design.cyclesPerSample)});
  if (!design.settles)
    lines.push_back({Line::Look::problem, {},
                     tr("The rounded filter doesn't come back to zero in silence. Choose more coefficient bits.")});
  // The cost has three states: absent, which ends the rows here without a message; an error, which
  // estimateFailure() sorts into a note or a problem; and a measured cost.
  if (!check.cost) return lines;
  if (!*check.cost) {
    const auto [look, text] = GeneratorFields::estimateFailure(check.cost->error(), tr("Yosys couldn't measure the filter: "));
    lines.push_back({look == GeneratorFields::Message::note ? Line::Look::note : Line::Look::problem, {}, text});
    return lines;
  }
  const auto& cost = **check.cost;
  lines.push_back({Line::Look::value, tr("Cost"), fromUtf8(FilterText::costText(cost.cells, cost.fabricCells))});
  if (!fitsPart(check))
    lines.push_back({Line::Look::problem, {},
                     tr("This part doesn't have room for the filter: choose a lower order or fewer taps, or a part "
                        "with multiplier blocks.")});
  else if (cost.multipliers == 0 && check.dspBlocks && *check.dspBlocks == 0)
    lines.push_back({Line::Look::note, {}, tr("This part has no multiplier blocks: the multiplier is built from logic.")});
  if (vendor) lines.push_back({Line::Look::note, {}, GeneratorFields::vendorNote(*vendor)});
  return lines;
}

// Unknown figures count as fitting: no cost, block count or cell count means no objection. Zero
// multiplier blocks isn't a failure in itself, as the multiplier is then built from logic and the
// cell count decides. With 4 multipliers needed, a part with 2 blocks fails, while one with 0
// passes if its cells suffice.
bool FilterSheet::fitsPart(const FiltersModel::FilterCheck& check) {
  if (!check.cost || !*check.cost) return true;
  const auto& cost = **check.cost;
  return !(check.dspBlocks && *check.dspBlocks > 0 && *check.dspBlocks < cost.multipliers) &&
         !(check.lutCells && *check.lutCells < cost.fabricCells);
}

// Redraws what changed since the last time: the curves when the check or
// the floor did, the result rows when the check or its progress did.
void FilterSheet::showCheck() {
  const auto& check = checks_.check();
  const bool checking = checks_.isChecking();
  // The count stands for the identity of the kept check, so a new answer is noticed by comparing
  // numbers rather than whole checks.
  const auto kept = checks_.keptCount();
  const bool designed = check && check->design.has_value();
  if (plot_) plot_->widget()->setVisible(designed);
  // A request that can't be designed has no curve: the section says so
  // rather than stand empty, and Result says why.
  summary_->setVisible(check.has_value());
  if (check && !designed) summary_->setText(tr("No response to show: the filter can't be designed as it stands."));
  // The spinner made in the constructor is found by its object name. It shows before the first
  // answer and while an undesignable request is checked again; with a curve on show, the old curve
  // stays instead.
  response_area_->findChild<QWidget*>("generatorProgress")->setVisible(!check || (checking && !designed));
  const bool current = checks_.isAnswerTo(request_);
  // Create needs a design that worked and checks that have settled. Once the block is created, its
  // state is no longer changed from here.
  if (!isCreated()) setCreatable(designed && checks_.isSettled());
  // The rows of the request as it was are drawn dimmed until the check of this one answers.
  result_->setEnabled(current || !check);
  // The floor follows the response chosen now, while the levels come from the kept check. Going
  // from peaking to low pass thus moves it to -100 and redraws the old curves before the new
  // answer arrives.
  const double floor = check ? levelFloor(request_.response, *check) : 0;
  if (designed && (shown_.check != kept || shown_.floor != floor)) {
    if (plot_) plot_->plot(responsePoints(*check, floor), responseSpan(request_.response, *check));
    summary_->setText(responseSummary(*check).join('\n'));
  }
  // This must be worked out before shown_ is overwritten on the next line, or the rows would look
  // unchanged every time.
  const bool rowsChanged = shown_.check != kept || shown_.checking != checking;
  shown_ = {kept, checking, floor};
  GeneratorFields::holdHeight(response_area_);
  if (!rowsChanged) return;

  auto* column = static_cast<QVBoxLayout*>(result_->layout());
  GeneratorFields::clear(column);
  if (check) {
    auto* rows = new QFormLayout;
    column->addLayout(rows);
    for (const auto& line : resultLines(*check, projectBoard_.vendorToolName())) {
      if (line.look == Line::Look::value) {
        auto* value = new QLabel(line.text, result_);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rows->addRow(line.title, value);
        continue;
      }
      rows->addRow(GeneratorFields::message(
          line.look == Line::Look::problem ? GeneratorFields::Message::problem : GeneratorFields::Message::note,
          line.text, result_));
    }
  }
  // Whether progress still shows is decided afresh with the rows, which were cleared above.
  GeneratorFields::endResultColumn(column, result_, !check || checking);
  GeneratorFields::holdHeight(result_);
  refit();
}

void FilterSheet::create() {
  setWriting(true);
  // The sentence is put together before the write starts, so it keeps the name Create was pressed
  // with even if the request changes before the answer.
  const auto written = generatedBlocks_.writtenSentence("src/filters/" + request_.name + ".v", request_.name);
  filters_.addFilter(request_,
                     GeneratorFields::createdOn(this, fromUtf8(written) + tr(" Run Testbench checks it."), pause_));
}

GeneratorFields::Removal FilterSheet::removal() {
  return {tr("Remove the filter “%1”?"),
          tr("Quarnel deletes its files in src/filters/ and sim/filters/. Remove the instance from your design "
             "yourself.")};
}

void FilterSheet::remove() {
  // The question comes before setWriting(), so declining leaves the sheet as it was.
  if (!GeneratorFields::confirmRemoval(this, request_.name, removal())) return;
  setWriting(true);
  filters_.removeFilter(request_.name, GeneratorFields::closingOn(this));
}

}  // namespace quarnel
