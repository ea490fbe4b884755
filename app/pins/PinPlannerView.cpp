/*
 * Builds the planner as one column: header, monitor bar, virtual-input strip, and a stack of three
 * pages for progress, no top module and the table. rebuild() redraws it from the pin report and
 * replaces the whole table, while followPins() only refreshes the live cells of the rows already
 * there. A row's controls call the closures from actionsFor(), which run an operation on pins_ and
 * hand its result to setError(). The view doesn't touch the table after an edit; a change of the
 * report or the project asks for the next rebuild() through redraw_. filter_, shownLive_ and rows_
 * describe the table now drawn.
 */
#include "pins/PinPlannerView.hpp"

#include "pins/PinMonitorBar.hpp"

#include "agent/AgentSymbols.hpp"
#include "build/BuildLook.hpp"
#include "instruments/InstrumentLook.hpp"
#include "pane/EditorPane.hpp"
#include "support/PaletteFollower.hpp"
#include "support/QtText.hpp"
#include "workspace/LivePinsModel.hpp"
#include "workspace/PinMonitorModel.hpp"
#include "workspace/VirtualInputsModel.hpp"
#include "workspace/WorkspaceCapabilities.hpp"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

namespace quarnel {

namespace {

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// Nine tenths of the base size, so 10 points become 9. The base has to be sized in points, because
// pointSizeF() gives -1 for a font sized in pixels.
QFont captionFont(const QFont& base) {
  QFont font = base;
  font.setPointSizeF(font.pointSizeF() * 0.9);
  return font;
}

// Equal stretches above and below hold the content in the middle of the page's height. Adding it
// to the layout makes it a child of the page, so the parent it was created with no longer matters.
QWidget* centred(QWidget* content, QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* column = new QVBoxLayout(page);
  column->addStretch();
  column->addWidget(content, 0, Qt::AlignHCenter);
  column->addStretch();
  return page;
}

QWidget* noTopModule(QWidget* parent) {
  auto* state = new QWidget(parent);
  state->setObjectName("noTopModule");
  auto* column = new QVBoxLayout(state);
  column->setSpacing(8);
  auto* symbol = new QLabel(state);
  AgentSymbols::showPixmap(symbol, "cpu", AgentSymbols::role(QPalette::PlaceholderText), 40);
  column->addWidget(symbol, 0, Qt::AlignHCenter);
  auto* title = headlineLabel(QObject::tr("No Top Module"), state);
  column->addWidget(title, 0, Qt::AlignHCenter);
  auto* text = secondaryLabel(
      QObject::tr("Set the top module in Project Settings \u25B8 General, or add the design's sources."), state);
  text->setAlignment(Qt::AlignHCenter);
  column->addWidget(wrappingPlainLabel(text), 0, Qt::AlignHCenter);
  return centred(state, parent);
}

// The live cell of a row, from the state's signal of the row's name.
PinLiveCell liveCellFor(const PinMonitor::State& state, const std::map<std::string, PinMonitor::Hint>& hints,
                        const std::string& name) {
  // The three parts are looked up separately by the row's name, and one that isn't found stays as
  // the cell initialises it. A row can therefore have a signal but no reading or hint yet.
  PinLiveCell cell;
  const auto signal = std::ranges::find(state.signals, name, &PinMonitor::Signal::name);
  if (signal != state.signals.end()) cell.signal = *signal;
  if (const auto* reading = state.reading(name)) cell.reading = *reading;
  if (const auto hint = hints.find(name); hint != hints.end()) cell.hint = hint->second;
  return cell;
}

}  // namespace

PinPlannerView::PinPlannerView(WorkspaceContext& model, PinsModel& pins, LivePinsModel& livePins,
                               VirtualInputsModel& virtualInputs, ProjectBoardModel& projectBoard, QWidget* parent)
    : QWidget(parent), model_(model), pins_(pins), livePins_(livePins) {
  setObjectName("pinPlanner");
  redraw_ = std::make_unique<DeferredCall>(this, [this] { rebuild(); });
  // drafts_ belongs to the view and is declared before controls_, so it exists first and is
  // destroyed after it. Its contents also outlast the strip's widgets, which every rebuildStrip()
  // throws away.
  controls_ = std::make_unique<VirtualInputControls>(virtualInputs, drafts_, [this] { rebuildStrip(); });
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  buildHeader(column);
  column->addWidget(divider(this));
  // The environment is read here, once: the bar gets the settings callback by value and the BSDL
  // model as a pointer, null when no provider is set. Changing the environment later doesn't reach
  // a planner that already exists.
  bar_ = new PinMonitorBar(model_, livePins_, projectBoard, environment().bsdl ? environment().bsdl() : nullptr,
                           environment().openSettings, this);
  column->addWidget(bar_);
  column->addWidget(divider(this));
  stripHolder_ = new QWidget(this);
  stripHolder_->setObjectName("stripHolder");
  auto* strip = new QVBoxLayout(stripHolder_);
  strip->setContentsMargins(0, 0, 0, 0);
  strip->setSpacing(0);
  column->addWidget(stripHolder_);

  pages_ = new QStackedWidget(this);
  auto* busy = new QProgressBar(this);
  busy->setObjectName("progress");
  // An empty range makes Qt show a busy indicator instead of a percentage.
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setFixedWidth(160);
  progress_ = centred(busy, pages_);
  noTop_ = noTopModule(pages_);
  scroll_ = new QScrollArea(pages_);
  scroll_->setObjectName("pinTable");
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  pages_->addWidget(progress_);
  pages_->addWidget(noTop_);
  pages_->addWidget(scroll_);
  column->addWidget(pages_, 1);

  // The report and the project decide which rows and columns exist, so both ask for a full
  // rebuild, through redraw_ and not from inside the notification. The monitor's state goes to
  // followPins(), which mostly gets by with updating cells, and the virtual inputs redraw just
  // their strip.
  subscriptions_.push_back(pins_.pinReport.observe([this] { redraw_->request(); }));
  subscriptions_.push_back(model_.project.observe([this] { redraw_->request(); }));
  subscriptions_.push_back(livePins_.pinMonitor->state.observe([this] { followPins(); }));
  auto& inputs = *virtualInputs.virtualInputs;
  subscriptions_.push_back(inputs.isActive.observe([this] { rebuildStrip(); }));
  subscriptions_.push_back(inputs.failure.observe([this] { rebuildStrip(); }));
  subscriptions_.push_back(inputs.writes.observe([this] { rebuildStrip(); }));
  subscriptions_.push_back(inputs.values.observe([this] { rebuildStrip(); }));
  // The first drawing has to come last: rebuild() uses the header's labels, the strip holder,
  // controls_ and all three pages.
  rebuild();
}

PinPlannerView::~PinPlannerView() {
  // Left to Qt, the alert would be deleted as a child in the base class's destructor, after this
  // class's members are gone. Its finished handler uses alert_ and error_, so it is deleted while
  // they still exist.
  if (alert_) delete alert_.data();
}

PinPlannerView::Environment& PinPlannerView::environment() {
  // One object for the whole application, made on first use and handed out by mutable reference,
  // so whoever sets it has to do so before the first planner is constructed.
  static Environment shared;
  return shared;
}

void PinPlannerView::registerMaker() {
  // Assigning to the map entry replaces an earlier maker for this kind, so calling this twice
  // leaves one. The pane content itself is ignored, as the planner takes everything from the
  // workspace's models.
  EditorPane::viewMakers()[PaneContent::Kind::pinPlanner] = [](WorkspaceModel& model, const PaneContent&,
                                                                 QWidget* parent) -> QWidget* {
    return new PinPlannerView(contextOf(model), capabilityOf<PinsModel>(model), capabilityOf<LivePinsModel>(model),
                              capabilityOf<VirtualInputsModel>(model), capabilityOf<ProjectBoardModel>(model), parent);
  };
}

void PinPlannerView::buildHeader(QVBoxLayout* column) {
  auto* header = new QWidget(this);
  header->setObjectName("pinHeader");
  auto* line = new QHBoxLayout(header);
  line->setContentsMargins(12, 8, 12, 8);
  line->setSpacing(12);
  auto* symbol = new QLabel(header);
  AgentSymbols::showPixmap(symbol, "mappin.and.ellipse", AgentSymbols::role(QPalette::PlaceholderText), 20);
  line->addWidget(symbol);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  title_ = new QLabel(header);
  title_->setObjectName("title");
  title_->setTextFormat(Qt::PlainText);
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  texts->addWidget(title_);
  subtitle_ = secondaryLabel({}, header);
  subtitle_->setObjectName("subtitle");
  subtitle_->setTextFormat(Qt::PlainText);
  subtitle_->setFont(captionFont(subtitle_->font()));
  texts->addWidget(subtitle_);
  line->addLayout(texts);
  line->addStretch();
  summaryHolder_ = new QWidget(header);
  auto* summary = new QHBoxLayout(summaryHolder_);
  summary->setContentsMargins(0, 0, 0, 0);
  line->addWidget(summaryHolder_);

  // The filter: three segments, one checked.
  auto* segments = new QWidget(header);
  segments->setObjectName("filter");
  segments->setAccessibleName(tr("Show"));
  auto* row = new QHBoxLayout(segments);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* group = new QButtonGroup(segments);
  // The order has to match the numeric values of Filter, because filterButton() uses the value as
  // an index into filters_.
  const std::pair<Filter, QString> choices[]{
      {Filter::all, tr("All")}, {Filter::unassigned, tr("Unassigned")}, {Filter::problems, tr("Problems")}};
  for (const auto& [filter, title] : choices) {
    auto* button = new QToolButton(segments);
    button->setText(title);
    button->setCheckable(true);
    // The checked state is set before the signal is connected, and clicked comes from the user's
    // clicks, so building the header doesn't start a rebuild.
    button->setChecked(filter == filter_);
    PaletteFollower::showChosen(button);
    group->addButton(button);
    row->addWidget(button);
    // The filter changes nothing in the report, so the table is redrawn from the one at hand
    // without reading the sources again.
    connect(button, &QToolButton::clicked, this, [this, filter] {
      filter_ = filter;
      rebuild();
    });
    filters_.push_back(button);
  }
  line->addWidget(segments);

  auto* refresh =
      PinRow::iconButton("refresh", tr("Refresh"), "arrow.clockwise", tr("Read the sources and constraints again"), header);
  // Nothing is redrawn here; the table changes when pinReport notifies its observers.
  connect(refresh, &QToolButton::clicked, this, [this] { pins_.refreshPinReport(); });
  refresh_ = refresh;
  line->addWidget(refresh);
  column->addWidget(header);
}

// Found by the object name that PinRow::statusLabel() sets, so renaming it there breaks this
// lookup. The result is null while the presentation gives no summary.
QWidget* PinPlannerView::summary() const { return summaryHolder_->findChild<QWidget*>("status"); }

QAbstractButton* PinPlannerView::filterButton(Filter filter) const { return filters_.at(std::size_t(filter)); }

QWidget* PinPlannerView::virtualInputStrip() const { return stripHolder_->findChild<QWidget*>("virtualInputStrip"); }

QWidget* PinPlannerView::content() const { return pages_->currentWidget(); }

QStringList PinPlannerView::headings() const {
  QStringList titles;
  // heading_ is null until the first table is built. After that it points into the table held by
  // the scroll area, even while another page is in front.
  if (!heading_) return titles;
  for (auto* label : heading_->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) titles << label->text();
  return titles;
}

PinRow* PinPlannerView::row(const std::string& name) const {
  // rows_ holds just the rows the filter lets through, so a port of the report that is filtered
  // out gives null too.
  const auto found = std::ranges::find(rows_, name, [](const PinRow* row) { return row->reportRow().name; });
  return found == rows_.end() ? nullptr : *found;
}

void PinPlannerView::rebuild() {
  const auto& report = pins_.pinReport.get();
  // The title, the subtitle, the summary and the strip are drawn before the early returns below,
  // since they stay visible above the progress and no-top pages.
  title_->setText(qText(PinPlannerPresentation::title(report)));
  auto shared = std::make_shared<PinRow::Shared>();
  shared->board = pins_.board();
  subtitle_->setText(qText(PinPlannerPresentation::subtitle(shared->board ? &*shared->board : nullptr)));
  shared->instruments = PinPlannerPresentation::instrumentUsers(pins_.instrumentPins());
  discardLayoutItems(summaryHolder_->layout());
  if (const auto summary = PinPlannerPresentation::summary(report, shared->instruments))
    summaryHolder_->layout()->addWidget(PinRow::statusLabel(*summary, summaryHolder_));
  rebuildStrip();

  // Both early returns leave the former table in the scroll area. The pointers in rows_ therefore
  // stay valid, and followPins() may still use them.
  if (!report) return pages_->setCurrentWidget(progress_);
  if (!report->top) return pages_->setCurrentWidget(noTop_);
  shared->package = pins_.packageBanks();
  // Recorded together with the columns drawn from it. If it were set later or left out, the
  // followPins() call at the end would see a mismatch and ask for another rebuild each time.
  shownLive_ = livePins_.pinMonitor->state.get() != nullptr;
  shared->columns = PinPlannerPresentation::columns(pins_.pinOptions(), shownLive_, !shared->package.empty(),
                                                    shared->board.has_value());
  shared->users = PinPlannerPresentation::users(*report, shared->instruments);
  // Measured over all rows of the report, not the filtered ones, so the column keeps its width
  // when the filter changes.
  shared->signalWidth = PinRow::signalWidth(report->rows, shared->columns.packagePicker, fontMetrics());
  shared->directionWidth = PinRow::directionWidth(fontMetrics());
  // The position is kept across the exchange of tables, so an edit far down the list doesn't jump
  // back to the top. A scroll bar clamps values to its range, which is why the new table gets its
  // size before the position is restored.
  const int x = scroll_->horizontalScrollBar()->value();
  const int y = scroll_->verticalScrollBar()->value();
  // A menu of the old table may still be open: it goes once that returns.
  if (auto* old = scroll_->takeWidget()) old->deleteLater();
  // setWidget() would delete a table still in place at once, so the old one has been taken out
  // before this call. buildTable() also points rows_, heading_ and the other members at the new
  // widgets, before the old ones are deleted.
  scroll_->setWidget(buildTable(*report, shared));
  scroll_->widget()->adjustSize();
  scroll_->horizontalScrollBar()->setValue(x);
  scroll_->verticalScrollBar()->setValue(y);
  pages_->setCurrentWidget(scroll_);
  // New rows start without a live cell and would stay blank until the monitor's next state.
  followPins();
}

QWidget* PinPlannerView::buildTable(const PinReport& report, const std::shared_ptr<const PinRow::Shared>& shared) {
  auto* table = new QWidget;
  table->setObjectName("pinRows");
  auto* column = new QVBoxLayout(table);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  leftOut_ = nullptr;
  if (report.leftOut) {
    leftOut_ = warningLabel(qText(PinReport::leftOutText(report.top, *report.leftOut)), table);
    leftOut_->setObjectName("leftOut");
    auto* notice = new QWidget(table);
    auto* line = new QHBoxLayout(notice);
    line->setContentsMargins(12, 8, 12, 8);
    line->addWidget(leftOut_, 1);
    column->addWidget(notice);
    column->addWidget(divider(table));
  }

  heading_ = new QWidget(table);
  heading_->setObjectName("heading");
  auto* headings = new QHBoxLayout(heading_);
  // These margins and this spacing have to equal those of PinRow's own line, 12 at the sides and
  // 10 between cells, or the headings drift from their columns.
  headings->setContentsMargins(12, 6, 12, 6);
  headings->setSpacing(10);
  const auto present = shared->columns.present();
  const auto headers = shared->columns.headers();
  // present and headers are read with the same index, so they have to list the same columns in the
  // same order, which is also the order in which PinRow adds its cells.
  for (std::size_t i = 0; i < headers.size(); ++i) {
    auto* title = secondaryLabel(tr(headers[i].title.c_str()), heading_);
    title->setFont(captionFont(title->font()));
    // The signal and direction columns take the widths measured for this table, which each row
    // reads from the same shared object. The others use the width stored with their header.
    title->setFixedWidth(present[i] == PinColumns::Column::signal      ? shared->signalWidth
                         : present[i] == PinColumns::Column::direction ? shared->directionWidth
                                                                       : headers[i].width);
    headings->addWidget(title);
  }
  headings->addStretch();
  column->addWidget(heading_);

  // The table owns the rows and rows_ merely points at them, so clearing it deletes nothing.
  rows_.clear();
  for (const auto& row : PinPlannerPresentation::selectedRows(report, filter_, shared->instruments)) {
    auto* widget = new PinRow(row, shared, actionsFor(row), table);
    rows_.push_back(widget);
    column->addWidget(widget);
    column->addWidget(divider(table));
  }

  unreadable_ = nullptr;
  if (!report.unreadable.empty()) {
    unreadable_ = new QWidget(table);
    unreadable_->setObjectName("unreadable");
    auto* lines = new QVBoxLayout(unreadable_);
    lines->setContentsMargins(12, 12, 12, 12);
    lines->setSpacing(2);
    auto* heading = secondaryLabel(tr("Lines Quarnel couldn't read:"), unreadable_);
    QFont semibold = captionFont(heading->font());
    semibold.setWeight(QFont::DemiBold);
    heading->setFont(semibold);
    lines->addWidget(heading);
    QFont fixed = captionFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    for (const auto& text : report.unreadable) {
      auto* line = secondaryLabel({}, unreadable_);
      // The format is set while the label is still empty, so a source line that happens to look
      // like markup is shown as written.
      line->setTextFormat(Qt::PlainText);
      line->setText(qText(text));
      line->setFont(fixed);
      lines->addWidget(line);
    }
    column->addWidget(unreadable_);
  }
  // The scroll area stretches a short table to its own height; this takes up the spare space and
  // keeps the rows at the top.
  column->addStretch();
  return table;
}

// Each closure keeps its own copy of the row, because the reference points into a report that can
// be replaced while the widget still exists. Bus assignment needs just the port and the group, and
// reveal has no result to show.
PinRow::Actions PinPlannerView::actionsFor(const PinReport::Row& row) {
  return {
      .setPin = [this, row](const std::string& pin) { setError(pins_.setPin(pin, row)); },
      .setSignal = [this, row](const BoardSignal& signal) { setError(pins_.writePinConstraint(signal, row)); },
      .setSettings = [this, row](const PinOptions::Settings& settings) { setError(pins_.applyPinSettings(settings, row)); },
      .assignBus = [this](const std::string& port, const std::string& group) { setError(pins_.assignPins(port, group)); },
      .remove = [this, row] { setError(pins_.removePinConstraint(row)); },
      .reveal = [this, row] { pins_.reveal(row); },
  };
}

void PinPlannerView::rebuildStrip() {
  auto* column = stripHolder_->layout();
  discardLayoutItems(column);
  QWidget* strip = controls_->strip(stripHolder_);
  // Without virtual inputs the holder is hidden along with its divider, so no empty band remains
  // under the monitor bar.
  stripHolder_->setVisible(strip != nullptr);
  if (!strip) return;
  column->addWidget(strip);
  column->addWidget(divider(stripHolder_));
}

void PinPlannerView::followPins() {
  const auto& state = livePins_.pinMonitor->state.get();
  // When the monitor starts, state is set while shownLive_ is still false, so a rebuild is
  // requested; it adds the column, sets shownLive_ and comes back here to fill the cells. When it
  // stops, the same test removes the column.
  if ((state != nullptr) != shownLive_) return redraw_->request();
  if (!state) return;
  // The hints are worked out once for the whole state and then looked up by name for each row.
  const auto hints = state->hints(100, 2.0);
  for (auto* row : rows_) row->setLive(liveCellFor(*state, hints, row->reportRow().name));
}

void PinPlannerView::setError(std::optional<std::string> error) {
  error_ = std::move(error);
  if (!error_) {
    // done() emits finished, so the handler below deletes the box and clears alert_, just as when
    // the user closes it.
    if (alert_) alert_->done(QMessageBox::Ok);
    return;
  }
  // A second failure while the alert is open replaces its text, so messages don't pile up over the
  // window.
  if (alert_) return alert_->setText(sentenceText(*error_));
  alert_ = new QMessageBox(QMessageBox::Warning, tr("Pins"), qText(*error_), QMessageBox::Ok, this);
  alert_->setObjectName("pinsAlert");
  alert_->setWindowModality(Qt::WindowModal);
  // The handler keeps the box's own pointer and compares it with alert_, so the stored error is
  // cleared just by the box that is still the current one.
  connect(alert_, &QMessageBox::finished, this, [this, alert = alert_.data()] {
    alert->deleteLater();
    if (alert_ == alert) {
      alert_ = nullptr;
      error_.reset();
    }
  });
  // open() returns at once, unlike exec(), so the row action that failed finishes before the user
  // answers.
  alert_->open();
}

}  // namespace quarnel
