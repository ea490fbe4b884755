/*
 * Draws the Logic Analyzer panel from the stored settings and turns edits back into stored
 * settings. An edit reads the settings afresh, changes its part and saves the whole; the redraw
 * then comes from the observers the constructor sets up, through redraw_, and not from the
 * handlers. rebuild() takes the sections, strip and footer down and makes them again, keeping the
 * header, the probe rows while their key is unchanged, and the focus and cursor of a text field.
 * What must outlive a redraw, such as half-typed values, therefore sits in members and not in
 * widgets.
 */
#include "instruments/LogicAnalyzerView.hpp"

#include "build/BuildLook.hpp"
#include "flow/AgentSummary.hpp"
#include "flow/instrumented/LogicAnalyzerChecks.hpp"
#include "instruments/InstrumentLook.hpp"
#include "instruments/InstrumentPanel.hpp"
#include "instruments/LAReadout.hpp"
#include "instruments/VirtualInputControls.hpp"
#include "pane/EditorPane.hpp"
#include "support/DurationText.hpp"
#include "support/LinkButton.hpp"
#include "workspace/LogicAnalyzerModel.hpp"
#include "workspace/LogicAnalyzerText.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/VirtualInputsModel.hpp"
#include "workspace/WorkspaceCapabilities.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace quarnel {

namespace {

using AnalyzerCondition = LogicAnalyzerSettings::Trigger::Condition;
using AnalyzerTransport = LogicAnalyzerSettings::Transport;
using AnalyzerPhase = LogicAnalyzerActivity::Phase;

// The order is that of the condition picker. The enumerator itself is kept as item data, so
// reordering this list leaves stored settings alone.
constexpr std::array triggerConditions{AnalyzerCondition::equals, AnalyzerCondition::notEquals, AnalyzerCondition::rising, AnalyzerCondition::falling,
                                AnalyzerCondition::change};
constexpr std::array analyzerBaudRates{9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
// The spacings offered by default; addSampling slips a stored one that is missing here into its
// own copy.
constexpr std::array sampleSpacings{1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// There is no default label, so a compiler can point out a condition added to the enumeration but
// not here; the empty text below is for values outside it.
QString triggerConditionText(AnalyzerCondition condition) {
  switch (condition) {
    case AnalyzerCondition::equals: return LogicAnalyzerView::tr("equals");
    case AnalyzerCondition::notEquals: return LogicAnalyzerView::tr("doesn't equal");
    case AnalyzerCondition::rising: return LogicAnalyzerView::tr("rises");
    case AnalyzerCondition::falling: return LogicAnalyzerView::tr("falls");
    case AnalyzerCondition::change: return LogicAnalyzerView::tr("changes");
  }
  return {};
}

// Decides whether a value field is drawn. The other three conditions look at a change between
// clocks and need no number.
bool conditionComparesValue(AnalyzerCondition condition) { return condition == AnalyzerCondition::equals || condition == AnalyzerCondition::notEquals; }

// Grouped as the user's locale does it: 65536 reads "65,536" in English.
QString groupedNumber(std::int64_t number) { return QLocale().toString(qlonglong(number)); }

/// A picker with its label before it, both at their natural size.
QComboBox* labelledPicker(const QString& label, const QString& name, QWidget* parent, QHBoxLayout* row) {
  if (!label.isEmpty()) row->addWidget(new QLabel(label, parent));
  auto* picker = new QComboBox(parent);
  picker->setObjectName(name);
  picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  row->addWidget(picker);
  return picker;
}

QHBoxLayout* packedRow(int spacing = 8) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  return row;
}

/// "0x0403:0x6010" for a device without a product name.
QString usbAdapterName(const USBDevice& device) {
  if (device.product) return qText(*device.product);
  return qText(fmt::format("0x{:04x}:0x{:04x}", device.vendorID, device.productID));
}

}  // namespace

/// What one drawing reads of the design, collected once.
struct LogicAnalyzerView::Design {
  std::string top;
  std::string family;
  std::vector<ModuleIndex::DesignSignal> signals;
  // Points into `declarations`, so it holds only as long as that container's entries stay in
  // place; null when the top has no declaration.
  const VerilogStructure::Module* topModule = nullptr;
  ModuleIndex::Declarations declarations;
  std::optional<BoardLibrary::Entry> board;
  // The pointer leads into this Design's own `board`, so it must not be kept beyond the drawing.
  const BoardDefinition* boardDefinition() const { return board ? &board->board : nullptr; }
};

LogicAnalyzerView::LogicAnalyzerView(WorkspaceContext& model, LogicAnalyzerModel& logicAnalyzer,
                                     VirtualInputsModel& virtualInputs, ProjectBoardModel& projectBoard,
                                     ProgrammingModel& programming, QWidget* parent)
    : QWidget(parent),
      model_(model),
      logicAnalyzer_(logicAnalyzer),
      virtualInputs_(virtualInputs),
      projectBoard_(projectBoard),
      programming_(programming),
      redraw_(std::make_unique<DeferredCall>(this, [this] { rebuild(); })),
      controls_(std::make_unique<VirtualInputControls>(virtualInputs, stripDrafts_, [this] { redraw_->request(); })) {
  setObjectName("logicAnalyzerPanel");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The header is made once, here. rebuild() only updates its switch, which is why it isn't part
  // of the sections that are thrown away.
  addHeader(layout);
  // The title stays above the sections.
  const auto list = addInstrumentSections(this, layout);
  // A bar that is always there keeps the sections' width the same while rows come and go.
  list.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  content_ = list.content;
  sections_ = list.sections;
  // While the analyzer waits for its trigger, the virtual inputs can be
  // driven from here.
  strip_ = new QWidget(this);
  // The strip's area stays for the life of the panel; addStrip() fills, empties and hides it.
  strip_->setObjectName("virtualInputStripArea");
  auto* stripColumn = new QVBoxLayout(strip_);
  stripColumn->setContentsMargins(0, 0, 0, 0);
  stripColumn->setSpacing(0);
  layout->addWidget(strip_);
  footer_ = addInstrumentBar(this, layout, "logicAnalyzerFooter");
  footer_->layout()->setSpacing(10);

  // Observers go through redraw_ instead of calling rebuild(), because a change often starts in
  // the handler of a widget that rebuild() is about to take down.
  const auto later = [this] { redraw_->request(); };
  auto& activity = *logicAnalyzer_.logicAnalyzer;
  observeInstrumentSources(model_, *virtualInputs_.virtualInputs, later, subscriptions_);
  subscriptions_.push_back(model_.buildError.observe(later));
  subscriptions_.push_back(activity.phase.observe(later));
  subscriptions_.push_back(activity.failure.observe(later));
  subscriptions_.push_back(activity.lastCapture.observe(later));
  subscriptions_.push_back(activity.adapter.observe(later));
  subscriptions_.push_back(activity.serialAdapter.observe(later));
  // The texts come before the first drawing, since the value fields are filled from triggerValue_
  // and storeValue_ and not from the settings.
  loadValues();
  rebuild();
}

LogicAnalyzerView::~LogicAnalyzerView() = default;

// Until this has run, viewMakers() has no entry made here for the logic analyzer's kind of pane.
// The maker looks the models up each time a view is made and passes them on by reference, so they
// must outlive the view.
void LogicAnalyzerView::registerMaker() {
  EditorPane::viewMakers()[PaneContent::Kind::logicAnalyzer] = [](WorkspaceModel& model, const PaneContent&,
                                                                    QWidget* parent) -> QWidget* {
    return new LogicAnalyzerView(contextOf(model), capabilityOf<LogicAnalyzerModel>(model),
                                 capabilityOf<VirtualInputsModel>(model), capabilityOf<ProjectBoardModel>(model),
                                 capabilityOf<ProgrammingModel>(model), parent);
  };
}

LogicAnalyzerSettings LogicAnalyzerView::settings() const { return logicAnalyzer_.logicAnalyzerSettings(); }

// ---- Operations --------------------------------------------------------------

void LogicAnalyzerView::saveSettings(LogicAnalyzerSettings settings) {
  logicAnalyzer_.saveLogicAnalyzerSettings(std::move(settings), [](std::optional<std::string>) {});
}

// Fills both texts from the settings, in decimal: a stored 0x41 comes up as 65. Only the
// constructor calls this, so later redraws leave the user's own spelling alone. A condition
// without a value gives an empty text.
void LogicAnalyzerView::loadValues() {
  const auto current = settings();
  const auto text = [](const std::optional<LogicAnalyzerSettings::Trigger>& condition) {
    return condition && condition->value ? QString::number(qulonglong(*condition->value)) : QString();
  };
  triggerValue_ = text(current.trigger);
  storeValue_ = text(current.storeWhen);
}

// Parses the typed text and stores the result when it differs from what is stored. Without a
// condition there is nothing to hold a value. Typing 0x41 over a stored 65 changes the text but
// not the number, so nothing is saved and no redraw follows.
void LogicAnalyzerView::commitValue(bool store) {
  const auto parsed = VirtualInputSettings::parseValue((store ? storeValue_ : triggerValue_).toStdString());
  auto current = settings();
  auto& condition = store ? current.storeWhen : current.trigger;
  if (!condition || condition->value == parsed) return;
  condition->value = parsed;
  saveSettings(std::move(current));
}

// The member takes the text before anything is saved, because the redraw that follows a save fills
// the new field from it. An unchanged text ends here.
void LogicAnalyzerView::setValueText(bool store, const QString& text) {
  auto& value = store ? storeValue_ : triggerValue_;
  if (value == text) return;
  value = text;
  commitValue(store);
}

// A path already captured isn't added twice. Adding a probe also switches the analyzer on, even if
// the user had switched it off before.
void LogicAnalyzerView::addProbe(const std::string& path) {
  auto current = settings();
  if (!current.captures(path)) current.probes.push_back({path});
  current.enabled = true;
  saveSettings(std::move(current));
}

void LogicAnalyzerView::removeProbe(const std::string& path) { saveSettings(settings().removingProbe(path)); }

// An empty path is the picker's At Once entry and removes the trigger. Moving an existing trigger
// to another probe keeps its condition and value; a new one starts as "rises", which needs no
// value.
void LogicAnalyzerView::setTriggerProbe(const std::string& path) {
  auto current = settings();
  if (path.empty()) current.trigger.reset();
  else if (current.trigger) current.trigger->probe = path;
  else current.trigger = LogicAnalyzerSettings::Trigger{path, AnalyzerCondition::rising, std::nullopt};
  saveSettings(std::move(current));
}

// Like setTriggerProbe, with an empty path for Always, but a store condition comes with a value
// from the start.
void LogicAnalyzerView::setStoreProbe(const std::string& path) {
  auto current = settings();
  if (path.empty()) {
    current.storeWhen.reset();
  } else if (current.storeWhen) {
    current.storeWhen->probe = path;
    // A condition left without a value gets 1 when its probe changes; a value already there is
    // kept.
    if (!current.storeWhen->value) current.storeWhen->value = 1;
  } else {
    // "Equals 1" suits a one-bit strobe: the samples kept are those where it is high.
    current.storeWhen = LogicAnalyzerSettings::Trigger{path, AnalyzerCondition::equals, 1};
  }
  saveSettings(std::move(current));
}

// Only the condition changes. The value stays stored under "rises", "falls" and "changes", so
// going back to "equals" finds it again. Without a trigger or store condition the settings are
// saved as they were.
void LogicAnalyzerView::setCondition(bool store, AnalyzerCondition condition) {
  auto current = settings();
  auto& target = store ? current.storeWhen : current.trigger;
  if (target) target->condition = condition;
  saveSettings(std::move(current));
}

// Stores the whole set of pins the pickers showed, with one replaced, so that pins that were only
// proposed become the user's choice together with the one picked. With {"a", "b"} shown for UART,
// choosing "c" for RX, index 1, stores {"a", "c"}.
void LogicAnalyzerView::setPin(bool jtag, std::size_t index, const std::string& name, std::vector<std::string> shown) {
  auto current = settings();
  // A stored list may be shorter than the row of pickers; filling it up with empty names to four
  // for JTAG or two for UART keeps the index below in range. A longer list isn't cut.
  shown.resize(std::max<std::size_t>(shown.size(), jtag ? 4 : 2));
  shown[index] = name;
  (jtag ? current.jtagPins : current.uartPins) = std::move(shown);
  saveSettings(std::move(current));
}

// Selects the file under the path the module index knows it by, or under the capture's own path
// when the index doesn't have it. Without a capture nothing happens.
void LogicAnalyzerView::openLastCapture() {
  // The waveform viewer opens a capture at its trigger.
  if (const auto& capture = logicAnalyzer_.logicAnalyzer->lastCapture.get())
    model_.select(model_.indexedSource(*capture).value_or(*capture));
}

// ---- Drawing -----------------------------------------------------------------

void LogicAnalyzerView::rebuild() {
  // A value field keeps its focus and cursor across a redraw: every typed
  // character may store the settings and so draw the panel again.
  QString focused;
  int cursor = 0;
  // The field is remembered by its object name, as the widget itself is deleted below and a new
  // one of the same name takes its place. isAncestorOf keeps fields outside this panel out of it.
  if (auto* field = qobject_cast<QLineEdit*>(focusWidget()); field && isAncestorOf(field)) {
    focused = field->objectName();
    cursor = field->cursorPosition();
  }
  // The probe rows are many and change seldom: a drawing keeps them while
  // the probes, their widths and the signals offered stay the same.
  Design design = readDesign();
  // The key is worked out before anything is taken down, because it decides whether the old Probes
  // section may stay.
  const auto key = probesKey(design);
  QWidget* kept = probesBox_ && key == probesKey_ ? probesBox_ : nullptr;
  // The kept box has to leave the layout first: discardLayoutItems deletes whatever widgets it
  // still finds there. It keeps its parent and goes back in as the first section below.
  if (kept) sections_->removeWidget(kept);
  discardLayoutItems(sections_);
  if (auto* enabled = header_->findChild<QCheckBox*>("buildWithAnalyzer")) {
    // setChecked would emit toggled, whose handler saves the settings; blocked, a redraw never
    // causes another save.
    const QSignalBlocker quiet(enabled);
    enabled->setChecked(settings().enabled);
    enabled->setEnabled(model_.project.get().has_value());
  }

  if (kept) {
    sections_->addWidget(kept);
  } else {
    probesBox_ = addProbes(design);
    probesKey_ = key;
  }
  // Without probes the Store Only When section isn't drawn. Clearing the flag makes its next
  // appearance count as coming into view, so its text is read from the settings again.
  if (settings().probes.empty()) storeFieldShown_ = false;
  if (!settings().probes.empty()) {
    // What keeps the analyzer out of a build comes first, with its remedy.
    addProblems();
    addSampling();
    addTrigger();
    addStoreWhen();
    addReadout(design);
    addCost();
  }
  // Takes up the spare height, so that a few sections stay together at the top instead of
  // spreading out.
  sections_->addStretch();
  addStrip();
  addFooter();
  if (!focused.isEmpty())
    if (auto* field = content_->findChild<QLineEdit*>(focused)) {
      field->setFocus();
      // The new text may be shorter than the old one: a cursor at 4 goes to 2 in a text of two
      // characters.
      field->setCursorPosition(std::min(cursor, int(field->text().size())));
    }
}

// Reads the design once per drawing. Without a project the result stays empty, and the sections
// then draw without signals, widths or a board.
LogicAnalyzerView::Design LogicAnalyzerView::readDesign() const {
  Design design;
  const auto& project = model_.project.get();
  if (project) {
    design.top = project->project.top;
    design.family = project->project.target.family;
    // Comes before topModule and signals, which are both read out of this copy.
    design.declarations = model_.moduleIndex.get()->declarationsByModule();
    if (const auto found = design.declarations.find(design.top);
        found != design.declarations.end() && !found->second.empty())
      design.topModule = &found->second.front().module;
    design.signals = ModuleIndex::collectSignals(design.top, "", 0, {}, ModuleIndex::signalDepthLimit,
                                                 design.declarations);
    design.board = projectBoard_.projectBoardEntry();
  }
  return design;
}

// What the Probes section shows: each probe with its width, and the
// entries of Add Signal.
std::string LogicAnalyzerView::probesKey(const Design& design) const {
  // Spells out what addProbes() shows as one text, so that a plain comparison tells whether its
  // box can be kept. Anything new drawn there from the settings or the design has to go in here as
  // well, or the kept rows go stale.
  std::string key;
  const auto current = settings();
  for (const auto& probe : current.probes) {
    const auto signal = ModuleIndex::findSignal(probe.path, design.signals);
    key += probe.path + "\t" + (signal && signal->width ? std::to_string(*signal->width) : "") + "\n";
  }
  // Parts the probes from the signals on offer. Probing an 8-bit "u1.count" moves its line
  // "u1.count", tab, "8" from behind the bar to before it, and the key changes. A signal of
  // unknown width leaves the place after the tab empty.
  key += "|";
  for (const auto& signal : design.signals)
    if (!signal.isMemory && !current.captures(signal.path))
      key += signal.path + "\t" + (signal.width ? std::to_string(*signal.width) : "") + "\n";
  return key;
}

void LogicAnalyzerView::addHeader(QVBoxLayout* layout) {
  header_ = new QWidget(this);
  header_->setObjectName("logicAnalyzerHeader");
  auto* row = new QHBoxLayout(header_);
  row->setContentsMargins(16, 10, 16, 10);
  auto* enabled = addInstrumentTitle(
      row, header_, "waveform.path.ecg", tr("Logic Analyzer"),
      tr("Samples internal signals on the board at the design's clock and shows them as a waveform."),
      tr("Build with the Analyzer"), "buildWithAnalyzer");
  // rebuild() sets this switch with its signals blocked, so the handler runs for the user's clicks
  // and not for redraws.
  connect(enabled, &QCheckBox::toggled, this, [this](bool on) {
    auto current = settings();
    current.enabled = on;
    saveSettings(std::move(current));
  });
  layout->addWidget(header_);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  layout->addWidget(line);
}

QWidget* LogicAnalyzerView::section(const QString& title) { return instrumentSection(title, content_, sections_); }

QWidget* LogicAnalyzerView::addProbes(const Design& design) {
  auto* box = section(tr("Probes"));
  // The cast relies on instrumentSection giving its box a QVBoxLayout; the other sections do the
  // same.
  auto* column = static_cast<QVBoxLayout*>(box->layout());
  const auto current = settings();
  if (current.probes.empty())
    column->addWidget(noteLabel(tr("No signals yet. Add them here, or choose Probe in the editor's or the hierarchy's "
                              "context menu."),
                           box));
  for (const auto& probe : current.probes) {
    auto* row = new QWidget(box);
    row->setObjectName(qText("probe:" + probe.path));
    // A probe whose signal isn't found in the design keeps its row, just without a width, so that
    // it can still be removed.
    const auto signal = ModuleIndex::findSignal(probe.path, design.signals);
    auto* line = signalLine(row, probe.path, signal ? signal->width : std::nullopt);
    row->setLayout(line);
    // The handler takes a copy of the path, since `current` ends with this function and the button
    // doesn't.
    line->addWidget(removeButton(row, tr("Remove this probe"), [this, path = probe.path] { removeProbe(path); }));
    column->addWidget(row);
  }

  // Add Signal: the design's signals not probed yet, by the scope they sit in.
  std::vector<const ModuleIndex::DesignSignal*> offered;
  // Memories can't be probed from here and signals already captured aren't offered again. The
  // pointers lead into design.signals and are used only while the button is being made.
  for (const auto& signal : design.signals)
    if (!signal.isMemory && !current.captures(signal.path)) offered.push_back(&signal);
  auto* add = addSignalButton(box, std::move(offered), [this](const std::string& path) { addProbe(path); });
  column->addWidget(add, 0, Qt::AlignLeft);
  return box;
}

void LogicAnalyzerView::addSampling() {
  auto* box = section(tr("Sampling"));
  auto* column = static_cast<QVBoxLayout*>(box->layout());
  const auto current = settings();

  auto* row = packedRow();
  auto* clock = labelledPicker(tr("Clock"), "clock", box, row);
  const auto choices = projectBoard_.clockChoices();
  const auto sampling = projectBoard_.analyzerClock(current);
  // The clock the analyzer would sample on, whether the user named it or it was picked for them;
  // empty when none could be settled, and only then is Choose… offered.
  const auto resolved = sampling ? std::optional(sampling->signal) : std::nullopt;
  if (!resolved) clock->addItem(tr("Choose\u2026"), QString());
  for (const auto& choice : choices) clock->addItem(clockMenuLabel(choice), qText(choice.signal));
  // The user's stored clock comes first, then the resolved one. A stored name that is no longer
  // among the choices isn't found, and the picker stays blank rather than showing another clock.
  clock->setCurrentIndex(clock->findData(qText(current.clock.value_or(resolved.value_or("")))));
  // `activated` fires for the user's choice only, unlike currentIndexChanged, so the
  // setCurrentIndex above doesn't save anything. The other pickers of this panel rely on the same.
  connect(clock, &QComboBox::activated, this, [this, clock](int index) {
    const auto name = clock->itemData(index).toString().toStdString();
    auto now = settings();
    now.clock = name.empty() ? std::nullopt : std::optional(name);
    saveSettings(std::move(now));
  });
  row->addStretch();
  column->addLayout(row);
  // A clock taken for the user says which it is and why.
  if (sampling && sampling->reason) {
    auto* why = secondaryLabel(tr("It samples on %1, %2.").arg(qText(sampling->signal), qText(*sampling->reason)), box);
    why->setObjectName("clockReason");
    why->setWordWrap(true);
    column->addWidget(why);
  }
  if (sampling && sampling->slower) {
    auto* slower = warningLabel(qText(*sampling->slower), box);
    slower->setObjectName("slowSampling");
    column->addWidget(slower);
  }

  row = packedRow();
  auto* depth = labelledPicker(tr("Samples"), "samples", box, row);
  // Powers of two from 64 (power 6) to 65,536 (power 16). The data is a qlonglong, the type the
  // stored depth is looked up with below.
  for (int power = 6; power <= 16; ++power) depth->addItem(groupedNumber(std::int64_t{1} << power), qlonglong(1) << power);
  depth->setCurrentIndex(depth->findData(qlonglong(current.depth)));
  connect(depth, &QComboBox::activated, this, [this, depth](int index) {
    auto now = settings();
    now.depth = depth->itemData(index).toLongLong();
    saveSettings(std::move(now));
  });
  row->addStretch();
  column->addLayout(row);

  row = packedRow();
  auto* before = new QSpinBox(box);
  before->setObjectName("preTrigger");
  before->setRange(0, 100);
  before->setSingleStep(5);
  // With tracking off, typing 25 reports 25 once the entry is finished and not 2 on the way; each
  // report saves and redraws, which would replace the box under the user's hands.
  before->setKeyboardTracking(false);
  before->setPrefix(tr("Before the trigger: "));
  before->setSuffix(" %");
  // Set before the connection below, so that showing the stored value, clamped to 0 to 100,
  // doesn't save it back.
  before->setValue(int(std::clamp<std::int64_t>(current.preTrigger, 0, 100)));
  connect(before, &QSpinBox::valueChanged, this, [this](int value) {
    auto now = settings();
    now.preTrigger = value;
    saveSettings(std::move(now));
  });
  row->addWidget(before);
  row->addStretch();
  column->addLayout(row);

  row = packedRow();
  auto* every = labelledPicker(tr("Sample Every"), "sampleEvery", box, row);
  // No spacing, and any stored one below 2, means a sample at each clock and is shown as 1.
  const std::int64_t shown = current.sampleEvery && *current.sampleEvery >= 2 ? *current.sampleEvery : 1;
  std::vector<std::int64_t> spacings(sampleSpacings.begin(), sampleSpacings.end());
  // A stored spacing outside the list, say 50, is added and sorted in between 10 and 100, so the
  // picker can show it without changing it.
  if (std::ranges::find(spacings, shown) == spacings.end()) {
    spacings.push_back(shown);
    std::ranges::sort(spacings);
  }
  for (const auto n : spacings) every->addItem(n == 1 ? tr("Clock") : tr("%1 Clocks").arg(groupedNumber(n)), qlonglong(n));
  every->setCurrentIndex(every->findData(qlonglong(shown)));
  connect(every, &QComboBox::activated, this, [this, every](int index) {
    const auto n = every->itemData(index).toLongLong();
    auto now = settings();
    // One sample per clock is stored as no spacing at all, the counterpart of reading an empty one
    // as 1 above.
    now.sampleEvery = n >= 2 ? std::optional<std::int64_t>(n) : std::nullopt;
    saveSettings(std::move(now));
  });
  row->addStretch();
  column->addLayout(row);

  QString window;
  // With a store condition the time between kept samples varies, so a length computed from depth
  // and clock would mislead.
  if (current.storeWhen) {
    window = tr("Samples are stored only when the condition below holds: the capture shows their order, not their "
                "times.");
  } else {
    std::optional<double> hertz;
    // The frequency is looked up under the resolved clock's name: 12 MHz gives 12,000,000. If the
    // clock isn't among the choices or its frequency is unknown, hertz stays empty.
    if (const auto* chosen = resolved ? DesignClocks::named(choices, *resolved) : nullptr; chosen && chosen->mhz)
      hertz = *chosen->mhz * 1'000'000;
    const auto length = current.sampleInterval(hertz);
    window = length ? tr("%1 samples cover %2.").arg(groupedNumber(current.depth), qText(formatSignificant(*length * 1e15)))
                    : tr("The window's length depends on the clock's frequency.");
  }
  auto* windowText = noteLabel(window, box);
  windowText->setObjectName("windowText");
  column->addWidget(windowText);
}

// One row for both conditions: `store` picks the setting, the object names and the texts. The row
// grows with the setting: the probe picker is always there, the condition once a probe is chosen,
// the value field for the conditions that compare with a number. The object names matter beyond
// lookup, as rebuild() restores the focus by them.
QHBoxLayout* LogicAnalyzerView::conditionRow(QWidget* box, bool store) {
  const auto current = settings();
  const auto& condition = store ? current.storeWhen : current.trigger;
  auto* row = packedRow();
  auto* probe = labelledPicker(store ? tr("Store") : tr("Trigger"), store ? "store" : "trigger", box, row);
  // The entry for no condition has to stay first, since index 0 is selected below when there is
  // none.
  probe->addItem(store ? tr("Always") : tr("At Once"), QString());
  for (const auto& each : current.probes) probe->addItem(qText(each.path), qText(each.path));
  probe->setCurrentIndex(condition ? probe->findData(qText(condition->probe)) : 0);
  connect(probe, &QComboBox::activated, this, [this, probe, store](int index) {
    const auto path = probe->itemData(index).toString().toStdString();
    if (store) setStoreProbe(path);
    else setTriggerProbe(path);
  });
  if (condition) {
    auto* verb = labelledPicker({}, store ? "storeCondition" : "triggerCondition", box, row);
    for (const auto each : triggerConditions) verb->addItem(triggerConditionText(each), int(each));
    // Looked up by the enumerator's number, the same number the handler below turns back into a
    // condition.
    verb->setCurrentIndex(verb->findData(int(condition->condition)));
    connect(verb, &QComboBox::activated, this, [this, verb, store](int index) {
      setCondition(store, AnalyzerCondition(verb->itemData(index).toInt()));
    });
  }
  if (condition && conditionComparesValue(condition->condition)) {
    auto* field = new QLineEdit(box);
    field->setObjectName(store ? "storeValue" : "triggerValue");
    field->setPlaceholderText(tr("Value"));
    field->setFixedWidth(120);
    field->setToolTip(store ? tr("A number: 1, 0x41 or 0b1") : tr("A number: 300, 0x12C or 0b100101100"));
    // Filled from the member and not from the settings, so that what is being typed, such as 0x41,
    // isn't turned into 65 by the redraw it causes.
    field->setText(store ? storeValue_ : triggerValue_);
    // Connected after setText, so that filling the field doesn't count as typing.
    connect(field, &QLineEdit::textChanged, this, [this, store](const QString& text) { setValueText(store, text); });
    connect(field, &QLineEdit::returnPressed, this, [this, store] { commitValue(store); });
    row->addWidget(field);
  }
  row->addStretch();
  return row;
}

void LogicAnalyzerView::addTrigger() {
  auto* box = section(tr("Trigger"));
  static_cast<QVBoxLayout*>(box->layout())->addLayout(conditionRow(box, false));
}

void LogicAnalyzerView::addStoreWhen() {
  auto* box = section(tr("Store Only When"));
  auto* column = static_cast<QVBoxLayout*>(box->layout());
  // The field reloads its text whenever it comes into view.
  const auto current = settings();
  const bool fieldShown = current.storeWhen && conditionComparesValue(current.storeWhen->condition);
  // Reloads only at the moment the field comes into view: setStoreProbe may have put a 1 into the
  // settings while the text was still an old one. While the field stays in view the text belongs
  // to the user.
  if (fieldShown && !storeFieldShown_)
    storeValue_ = current.storeWhen->value ? QString::number(qulonglong(*current.storeWhen->value)) : QString();
  storeFieldShown_ = fieldShown;
  column->addLayout(conditionRow(box, true));
  if (current.storeWhen)
    column->addWidget(noteLabel(tr("Only samples where this holds are kept, e.g. one per character a UART sends. The "
                              "trigger fires on a kept sample; rising, falling and change compare with the clock "
                              "before."),
                           box));
}

void LogicAnalyzerView::addReadout(const Design& design) {
  auto* box = section(tr("Readout"));
  auto* column = static_cast<QVBoxLayout*>(box->layout());
  const auto current = settings();
  // Empty when the chip family offers no JTAG port of its own for the readout.
  const auto chip = LAReadout::chipJTAG(design.family);

  auto* row = packedRow();
  auto* through = labelledPicker(tr("Read Through"), "readThrough", box, row);
  through->addItem(tr("Automatic"), int(AnalyzerTransport::automatic));
  // Chip JTAG is offered where the family has it, and also where it is already stored, because the
  // picker couldn't show the stored choice otherwise.
  if (chip || current.transport == AnalyzerTransport::jtag) through->addItem(tr("JTAG (Chip)"), int(AnalyzerTransport::jtag));
  through->addItem(tr("JTAG on Pins"), int(AnalyzerTransport::jtagPins));
  through->addItem(tr("UART"), int(AnalyzerTransport::uart));
  through->addItem(tr("UART on Pins"), int(AnalyzerTransport::uartPins));
  through->setCurrentIndex(through->findData(int(current.transport)));
  connect(through, &QComboBox::activated, this, [this, through](int index) {
    auto now = settings();
    now.transport = AnalyzerTransport(through->itemData(index).toInt());
    saveSettings(std::move(now));
  });
  row->addStretch();
  column->addLayout(row);

  QLabel* text = nullptr;
  // The text below describes the transport that will really be used for this family, not the
  // stored choice: under Automatic the picker says so while the note names the actual way.
  switch (current.effectiveTransport(design.family)) {
    case AnalyzerTransport::automatic:
    case AnalyzerTransport::jtag:
      text = noteLabel(chip && chip->pins()
                      ? tr("Through the chip's JTAG pins and the board's own USB: the design takes the pins over while "
                           "it runs, so program it into SRAM. To program the board again, unplug it and plug it in "
                           "first.")
                      : tr("Through the chip's own JTAG port: no pins used."),
                  box);
      break;
    case AnalyzerTransport::uart:
      addBaudRate(column);
      text = noteLabel(tr("Through the board's pins uart_tx and uart_rx and its USB serial port."), box);
      break;
    // addPins writes its own notes, so the two cases on pins leave here. The others have all set
    // `text` by the time it is named and added below.
    case AnalyzerTransport::uartPins: return addPins(column, false, design);
    case AnalyzerTransport::jtagPins: return addPins(column, true, design);
  }
  text->setObjectName("readoutText");
  column->addWidget(text);
}

void LogicAnalyzerView::addBaudRate(QVBoxLayout* column) {
  // The column is the layout of the section's box, so its parent widget is that box; addPins and
  // addAdapters find theirs the same way.
  auto* box = column->parentWidget();
  auto* line = packedRow();
  auto* baud = labelledPicker(tr("Baud Rate"), "baud", box, line);
  for (const auto rate : analyzerBaudRates) baud->addItem(groupedNumber(rate), rate);
  // A stored rate outside the list isn't found and leaves the picker blank, without touching the
  // setting.
  baud->setCurrentIndex(baud->findData(int(settings().baud)));
  connect(baud, &QComboBox::activated, this, [this, baud](int index) {
    auto now = settings();
    now.baud = baud->itemData(index).toInt();
    saveSettings(std::move(now));
  });
  line->addStretch();
  column->addLayout(line);
}

void LogicAnalyzerView::addPins(QVBoxLayout* column, bool jtag, const Design& design) {
  auto* box = column->parentWidget();
  const auto current = settings();
  std::vector<std::string> names;
  if (const auto* board = design.boardDefinition())
    for (const auto& signal : board->signals) names.push_back(signal.name);
  // Pins are picked from the board's signals by name, so without a board there is nothing to pick;
  // the adapter can still be chosen.
  if (names.empty()) {
    column->addWidget(noteLabel(jtag ? tr("JTAG on pins needs the project's board: its pins are chosen by name.")
                                : tr("UART on pins needs the project's board: its pins are chosen by name."),
                           box));
    return addAdapters(column, jtag);
  }
  static const std::vector<std::string> jtagLabels{"TCK", "TMS", "TDI", "TDO"};
  static const std::vector<std::string> uartLabels{"TX", "RX"};
  const auto& labels = jtag ? jtagLabels : uartLabels;
  const auto& stored = jtag ? current.jtagPins : current.uartPins;
  // The stored pins come first, then a proposal for as many pins as there are labels, four or two.
  // If there is no proposal either, the names are empty and each picker shows Choose….
  auto shown = stored ? *stored
                      : LogicAnalyzerChecks::jtagPinsChoice(std::int64_t(labels.size()), design.boardDefinition())
                            .value_or(std::vector<std::string>(labels.size()));
  const auto taken = projectBoard_.constrainedPins();
  auto* row = packedRow(14);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    auto* picker = labelledPicker(qText(labels[i]), qText("pin:" + labels[i]), box, row);
    // A stored list may hold fewer names than there are labels; the rest count as not chosen.
    const auto pin = i < shown.size() ? shown[i] : std::string();
    // Choose… appears only while the current pin isn't one of the board's signals. It is then the
    // first entry, which is where the lookup below falls back to.
    if (std::ranges::find(names, pin) == names.end()) picker->addItem(tr("Choose\u2026"), QString());
    for (const auto& name : names) {
      // Asking about one name at a time ties the answer to that name. A pin the design uses is
      // marked but can still be chosen; its item data is the bare name, without the mark.
      const bool used =
          !LogicAnalyzerChecks::checkPins({name}, design.boardDefinition(), design.topModule, taken).inUse.empty();
      picker->addItem(used ? tr("%1 (the design's)").arg(qText(name)) : qText(name), qText(name));
    }
    picker->setCurrentIndex(std::max(0, picker->findData(qText(pin))));
    // `shown` is copied into each handler, so a choice in one picker stores what all of them
    // displayed when they were drawn.
    connect(picker, &QComboBox::activated, this, [this, picker, jtag, i, shown](int index) {
      const auto name = picker->itemData(index).toString().toStdString();
      if (!name.empty()) setPin(jtag, i, name, shown);
    });
  }
  row->addStretch();
  column->addLayout(row);
  // JTAG is clocked by the adapter over TCK, so only the UART needs a rate.
  if (!jtag) addBaudRate(column);
  column->addWidget(noteLabel(jtag ? tr("Connect a 3.3 V JTAG adapter to these pins (and GND): a CMSIS-DAP adapter such "
                                   "as vxJTAG, a DAPLink or an FT2232.")
                              : tr("Connect a 3.3 V USB serial adapter to these pins (and GND): the FPGA's TX to the "
                                   "adapter's RX, its RX to the adapter's TX."),
                         box));
  addAdapters(column, jtag);
}

void LogicAnalyzerView::addAdapters(QVBoxLayout* column, bool jtag) {
  auto* box = column->parentWidget();
  auto& activity = *logicAnalyzer_.logicAnalyzer;
  // Refers to a value in the activity, not in this panel. The handler below keeps the reference,
  // so the activity must outlive the picker; setting the value notifies the panel, which redraws.
  auto& chosen = jtag ? activity.adapter : activity.serialAdapter;
  std::vector<std::pair<std::uint32_t, QString>> entries;
  if (jtag) {
    for (const auto& adapter : logicAnalyzer_.laJTAGAdapters())
      entries.emplace_back(adapter.device.locationID, usbAdapterName(adapter.device));
  } else {
    const auto adapters = logicAnalyzer_.laSerialAdapters();
    // With a single serial adapter there is nothing to choose, but its port is worth knowing, so
    // it is named in a line of text.
    if (adapters.size() == 1) {
      auto* only = noteLabel(tr("Reads through %1 (%2).").arg(usbAdapterName(adapters.front().device),
                                                         qText(adapters.front().port.path)),
                        box);
      only->setObjectName("adapterText");
      column->addWidget(only);
      return;
    }
    for (const auto& adapter : adapters)
      entries.emplace_back(adapter.device.locationID,
                           usbAdapterName(adapter.device) + " (" + qText(adapter.port.path) + ")");
  }
  // None, or one JTAG adapter, needs no picker; a single serial adapter has already been dealt
  // with above.
  if (entries.size() < 2) return;
  auto* row = packedRow();
  auto* picker = labelledPicker(tr("Adapter"), "adapter", box, row);
  // A location of 0 stands for no choice, and the handler turns it back into an empty value. The
  // entry is there only until an adapter has been chosen.
  if (!chosen.get()) picker->addItem(jtag ? tr("Choose\u2026") : tr("Automatic"), 0u);
  for (const auto& [location, name] : entries) picker->addItem(name, location);
  picker->setCurrentIndex(std::max(0, picker->findData(chosen.get().value_or(0))));
  connect(picker, &QComboBox::activated, this, [picker, &chosen](int index) {
    const auto location = picker->itemData(index).toUInt();
    chosen.set(location == 0 ? std::nullopt : std::optional<std::uint32_t>(location));
  });
  row->addStretch();
  column->addLayout(row);
}

void LogicAnalyzerView::addCost() {
  auto* box = section(tr("Cost"));
  auto* column = static_cast<QVBoxLayout*>(box->layout());
  // The estimate needs its figures from the model; without them the section shows its title and,
  // if there is one, the measurement below.
  if (const auto cost = logicAnalyzer_.laCost()) {
    auto* text = new QLabel(tr("%1 bits × %2 samples: %3 of %4 block RAMs")
                                .arg(cost->bits)
                                .arg(groupedNumber(cost->depth))
                                .arg(cost->memory.needed)
                                .arg(cost->memory.available),
                            box);
    text->setObjectName("costEstimate");
    column->addWidget(text);
  }
  const auto overhead = logicAnalyzer_.laOverhead();
  if (!overhead || overhead->empty()) return;
  // Growth gets a plus sign, a decrease brings its own minus, and no change has no sign: +120, -3,
  // 0.
  QStringList parts;
  for (const auto& difference : *overhead)
    parts << qText(difference.name) + " " + (difference.added >= 1 ? "+" : "") + QString::number(difference.added);
  auto* measured = noteLabel(tr("Measured against the last build without it: ") + parts.join(", "), box);
  measured->setObjectName("measuredOverhead");
  column->addWidget(measured);
}

void LogicAnalyzerView::addProblems() {
  const auto problems = logicAnalyzer_.laSettingsIssues();
  if (problems.empty()) return;
  auto* box = section(tr("Problems"));
  for (const auto& issue : problems) box->layout()->addWidget(warningLabel(qText(LogicAnalyzerText::settingsProblem(issue)), box));
  // Asked for only when there are problems; empty when no set of free pins can be offered.
  const auto moved = logicAnalyzer_.laFreePinsSettings();
  if (!moved) return;
  // The Problem of a refused build offers the same move under the same words.
  auto* offer = new QPushButton(qText(logicAnalyzer_.laFreePinsFix(*moved).label()), box);
  offer->setObjectName("useFreePins");
  offer->setToolTip(tr("Pins of the board that the design doesn't use; wire the adapter to them."));
  // The button carries a copy of the whole proposed settings and saves exactly those, even if a
  // new proposal would turn out differently by the time of the click.
  connect(offer, &QPushButton::clicked, this, [this, settings = *moved] { saveSettings(settings); });
  box->layout()->addWidget(offer);
  // Without an alignment the column would stretch the button over its full width.
  box->layout()->setAlignment(offer, Qt::AlignLeft);
}

// Fills the area under the sections while the analyzer waits for its trigger and hides it
// otherwise. The layout is emptied and used again, not replaced, and the line above the controls
// is drawn only together with them.
void LogicAnalyzerView::addStrip() {
  auto* column = static_cast<QVBoxLayout*>(strip_->layout());
  discardLayoutItems(column);
  QWidget* strip = logicAnalyzer_.logicAnalyzer->phase.get().kind == AnalyzerPhase::Kind::waitingForTrigger
                       ? controls_->strip(strip_)
                       : nullptr;
  // controls_ may have no strip to give even while waiting; hidden, the area takes no room.
  strip_->setVisible(strip != nullptr);
  if (!strip) return;
  auto* line = new QFrame(strip_);
  line->setFrameShape(QFrame::HLine);
  column->addWidget(line);
  column->addWidget(strip);
}

// Draws the footer for the current phase: the actions when idle, otherwise the progress with a
// Cancel button. Then, when idle, one status at the right. `phase` is a copy, so the whole footer
// is drawn from a single state.
void LogicAnalyzerView::addFooter() {
  auto* layout = static_cast<QHBoxLayout*>(footer_->layout());
  discardLayoutItems(layout);
  const auto& activity = *logicAnalyzer_.logicAnalyzer;
  const auto phase = activity.phase.get();
  // The setup is asked for only when idle, as nothing else uses it. It has three states: not
  // asked, a reason why a capture can't start, or a setup that can.
  const auto setup = phase.isIdle() ? std::optional(logicAnalyzer_.laCaptureSetup()) : std::nullopt;
  // Adds the button to the row at once, so the order of the calls is the order on screen.
  const auto button = [&](const QString& title, const char* name, bool enabled, auto action) {
    auto* made = new QPushButton(title, footer_);
    made->setObjectName(name);
    made->setEnabled(enabled);
    connect(made, &QPushButton::clicked, this, action);
    layout->addWidget(made);
    return made;
  };
  switch (phase.kind) {
    case AnalyzerPhase::Kind::idle: {
      const bool canCapture = setup && setup->has_value();
      // Building needs the analyzer switched on in the settings and neither a build nor
      // programming under way; the observers on both redraw the footer when that changes.
      layout->addWidget(buildAndProgramButton(
          footer_, settings().enabled && !model_.isBuilding.get() && !model_.isProgramming.get(), programming_));
      auto* capture = button(tr("Capture"), "capture", canCapture,
                             [this] { logicAnalyzer_.startLogicAnalyzerCapture(true); });
      capture->setDefault(canCapture);
      button(tr("Read Last Capture"), "readLastCapture", canCapture,
             [this] { logicAnalyzer_.startLogicAnalyzerCapture(false); });
      break;
    }
    case AnalyzerPhase::Kind::connecting:
    case AnalyzerPhase::Kind::waitingForTrigger: {
      auto* busy = new QProgressBar(footer_);
      busy->setObjectName("progress");
      // A range from 0 to 0 makes Qt show a busy indicator, as the wait has no known end.
      busy->setRange(0, 0);
      busy->setMaximumWidth(80);
      layout->addWidget(busy);
      layout->addWidget(secondaryLabel(phase.kind == AnalyzerPhase::Kind::connecting ? tr("Connecting\u2026")
                                                                             : tr("Waiting for the trigger\u2026"),
                                       footer_));
      break;
    }
    case AnalyzerPhase::Kind::reading: {
      auto* bar = new QProgressBar(footer_);
      bar->setObjectName("progress");
      bar->setFixedWidth(120);
      bar->setTextVisible(false);
      // The maximum is at least 1, because 0 would turn the bar into a busy indicator, and at most
      // what an int holds. The value below is capped at that maximum: 512 of 1,024 fills half.
      bar->setRange(0, int(std::min<std::int64_t>(phase.of < 2 ? 1 : phase.of, std::numeric_limits<int>::max())));
      bar->setValue(int(std::min<std::int64_t>(phase.done, bar->maximum())));
      layout->addWidget(bar);
      auto* text = secondaryLabel(tr("Reading samples: %1 of %2").arg(phase.done).arg(phase.of), footer_);
      text->setObjectName("progressText");
      layout->addWidget(text);
      break;
    }
  }
  if (!phase.isIdle()) {
    auto* cancel = button(tr("Cancel"), "cancel", true, [this] { logicAnalyzer_.logicAnalyzer->cancel(); });
    // The shortcut belongs to the button and goes with it, so Escape cancels only while there is
    // something to cancel.
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
  }
  layout->addStretch();
  if (!phase.isIdle()) return;
  QWidget* status = nullptr;
  // The build error may come from anywhere in the project. It is repeated here only if the fix
  // offered with it concerns the logic analyzer.
  const auto refused = model_.buildErrorFix.get() ==
                       ProblemFix{ProblemFix::Instrument{ProblemFix::Instrument::Kind::logicAnalyzer}};
  // One status at most, the most pressing first: a failed capture, a refused build, the reason a
  // capture can't start, and only then the link to the last capture.
  if (const auto& failure = activity.failure.get()) {
    status = warningLabel(qText(*failure), footer_);
  } else if (const auto& error = model_.buildError.get(); error && refused) {
    // Build & Program was pressed here: the refusal is said here too.
    status = warningLabel(qText(*error), footer_);
    status->setObjectName("buildRefusal");
  } else if (setup && !setup->has_value()) {
    status = noteLabel(qText(setup->error().message()), footer_);
  } else if (activity.lastCapture.get()) {
    auto* open = linkButton(tr("Open Last Capture"));
    // linkButton takes no parent here, so the button is given to the footer, which then owns it.
    open->setParent(footer_);
    connect(open, &QPushButton::clicked, this, [this] { openLastCapture(); });
    status = open;
  }
  if (!status) return;
  // Room for two lines and 4 pixels more, so a long message can't push the footer up: with a line
  // spacing of 16 that is 36 pixels.
  if (auto* label = qobject_cast<QLabel*>(status)) label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2 + 4);
  // Keeps a name given above, such as "buildRefusal"; the other labels become "status", and the
  // link gets its own name in the next step.
  status->setObjectName(status->objectName().isEmpty() ? "status" : status->objectName());
  if (qobject_cast<QPushButton*>(status)) status->setObjectName("openLastCapture");
  layout->addWidget(status, 1);
}

}  // namespace quarnel
