/*
 * Builds its panel from the project's stored settings and tears all sections down again on each
 * redraw, so no widget in them holds state that must last. An edit copies the current settings,
 * changes one part and hands the whole back through store(); the observers set up in the
 * constructor then bring the redraw. Text typed but not committed, and the reason a text was
 * refused, live in maps keyed by signal path, from which the next redraw fills the fields. The
 * part about the running board follows the layout of the last build, not the settings, so the two
 * can differ until the next build.
 */
#include "instruments/VirtualInputsView.hpp"

#include "build/BuildLook.hpp"
#include "flow/InstrumentedBuild.hpp"
#include "flow/instrumented/VirtualInputChecks.hpp"
#include "instruments/InstrumentLook.hpp"
#include "instruments/InstrumentPanel.hpp"
#include "instruments/VirtualInputControls.hpp"
#include "pane/EditorPane.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/VirtualInputsModel.hpp"
#include "workspace/WorkspaceCapabilities.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quarnel {

namespace {

using Tone = BuildPresentation::Tone;
using Input = VirtualInputSettings::Input;

/// The value the signal's declaration assigns, if any.
std::optional<std::uint64_t> sourceValue(const std::optional<ModuleIndex::DesignSignal>& signal, const std::string& path) {
  // Lines count from 1, so a smaller number means that the place of the declaration isn't known.
  if (!signal || signal->line < 1) return std::nullopt;
  const auto line = InstrumentedBuild::sourceLine(signal->file, signal->line);
  const auto dot = path.rfind('.');
  // A declaration names the signal without its instances: for "top.u1.count" the line is searched
  // for "count", while a path without a dot is used whole.
  return line ? VirtualInputSettings::findSignal(*line, dot == std::string::npos ? path : path.substr(dot + 1))
              : std::nullopt;
}

}  // namespace

// The order of the members matters here. controls_ keeps a reference to boardDrafts_ and calls
// back into redraw_, and both are declared before it, so they are built earlier and destroyed
// later. subscriptions_ is declared last and goes first, before the redraw_ that its callbacks
// use.
VirtualInputsView::VirtualInputsView(WorkspaceContext& model, VirtualInputsModel& virtualInputs,
                                     ProjectBoardModel& projectBoard, ProgrammingModel& programming, QWidget* parent)
    : QWidget(parent),
      model_(model),
      virtualInputs_(virtualInputs),
      projectBoard_(projectBoard),
      programming_(programming),
      redraw_(std::make_unique<DeferredCall>(this, [this] { rebuild(); })),
      controls_(std::make_unique<VirtualInputControls>(virtualInputs, boardDrafts_, [this] { redraw_->request(); })) {
  setObjectName("virtualInputsPanel");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The title scrolls with the sections.
  const auto list = addInstrumentSections(this, layout);
  content_ = list.content;
  sections_ = list.sections;
  sections_->setContentsMargins(16, 10, 16, 16);
  bottom_ = addInstrumentBar(this, layout, "virtualInputsBottom");
  // store() asks for no redraw itself: the handlers that only store a change count on these
  // observers to show it.
  observeInstrumentSources(model_, *virtualInputs_.virtualInputs, [this] { redraw_->request(); }, subscriptions_);
  rebuild();
}

// Defined here because the header only forward-declares DeferredCall, and the unique_ptr to it
// needs the complete type to destroy it.
VirtualInputsView::~VirtualInputsView() = default;

// The maker is assigned under its kind, so a second call puts the same maker in the same place
// instead of adding another.
void VirtualInputsView::registerMaker() {
  EditorPane::viewMakers()[PaneContent::Kind::virtualInputs] = [](WorkspaceModel& model, const PaneContent&,
                                                                    QWidget* parent) -> QWidget* {
    return new VirtualInputsView(contextOf(model), capabilityOf<VirtualInputsModel>(model),
                                 capabilityOf<ProjectBoardModel>(model), capabilityOf<ProgrammingModel>(model), parent);
  };
}

// Returns a copy that callers may change freely; nothing reaches the project until it goes through
// store(). Handlers call this when they run instead of capturing what rebuild() saw, so they don't
// write back settings that have changed since.
VirtualInputSettings VirtualInputsView::settings() const {
  const auto& project = model_.project.get();
  return project && project->project.virtualInputs ? *project->project.virtualInputs : VirtualInputSettings{};
}


// Writes all three parts together, so a caller that changes one has to pass the other two as they
// stand now.
void VirtualInputsView::store(bool enabled, std::vector<Input> inputs, std::optional<std::string> clock) {
  virtualInputs_.setVirtualInputSettings(enabled, std::move(inputs), std::move(clock),
                                                 [](std::optional<std::string>) {});
}

// The constructor calls this directly, later redraws come through redraw_. The fields whose
// handlers ask for a redraw are among the widgets discarded here, so a handler should go through
// redraw_ and not call this itself.
void VirtualInputsView::rebuild() {
  discardLayoutItems(sections_);
  auto* header = new QWidget(content_);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  auto* enabled = addInstrumentTitle(headerRow, header, "slider.horizontal.3", tr("Virtual Inputs"),
                                     tr("Drives signals inside the running design over JTAG: switch, set or pulse "
                                        "them without changing the sources."),
                                     tr("Build with Virtual Inputs"), "buildWithVirtualInputs");
  const auto current = settings();
  const auto unavailable = virtualInputs_.unavailableReason();
  // Set before toggled is connected. The other way round, drawing the box would count as a click
  // and store the settings on each redraw.
  enabled->setChecked(current.enabled);
  // Switched on where they can't be built, they can still be switched off.
  enabled->setEnabled(model_.project.get().has_value() && (!unavailable || current.enabled));
  if (unavailable) enabled->setToolTip(qText(*unavailable));
  connect(enabled, &QCheckBox::toggled, this, [this](bool on) {
    const auto now = settings();
    store(on, now.inputs, now.clock);
  });
  sections_->addWidget(header);
  if (unavailable) {
    auto* notice =
        warningLabel(tr("Not available for this project. %1 Builds go on without them.").arg(qText(*unavailable)),
                     content_);
    notice->setObjectName("unavailableReason");
    sections_->addWidget(notice);
  }

  addSignals();
  // A clock matters only to signals that are driven, so the section appears with the first input.
  if (!current.inputs.empty()) addClock();
  addProblems();
  if (const auto layout = virtualInputs_.lastVirtualInputLayout()) addBoard(*layout);
  // Takes up the spare height, which keeps the sections together at the top.
  sections_->addStretch();
  addBottomBar();
}

QWidget* VirtualInputsView::section(const QString& title) { return instrumentSection(title, content_, sections_); }

// Draws one row per stored input, then the button that offers the rest. An input whose path is no
// longer found in the design still gets its row, with unknown width and source value 0, so it can
// be removed.
void VirtualInputsView::addSignals() {
  auto* box = section(tr("Signals"));
  auto* column = static_cast<QVBoxLayout*>(box->layout());
  const auto current = settings();
  const auto& project = model_.project.get();
  const auto top = project ? project->project.top : std::string();
  if (current.inputs.empty() && !virtualInputs_.unavailableReason())
    column->addWidget(
        noteLabel(tr("No signals yet. Add them here, or choose Drive Signal in the hierarchy's context menu."), box));
  for (const auto& input : current.inputs) {
    // Without a project there is no top module to search from, and the signal counts as not found.
    const auto signal = project ? model_.moduleIndex.get()->findSignals(input.path, top) : std::nullopt;
    const auto width = signal ? signal->width : std::nullopt;
    const auto source = sourceValue(signal, input.path).value_or(0);
    auto* row = new QWidget(box);
    row->setObjectName(qText("signal:" + input.path));
    auto* rowColumn = new QVBoxLayout(row);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(2);
    auto* line = signalLine(row, input.path, width);
    line->addWidget(secondaryLabel(tr("Default after a Build"), row));
    // An unknown width is an empty optional, which doesn't equal 1, so such a signal gets the text
    // field and not the picker.
    if (width == 1) {
      auto* picker = new QComboBox(row);
      picker->setObjectName("default");
      // The number behind each entry is what the handler reads back: -1 stands for no default of
      // its own, 0 and 1 for themselves.
      picker->addItem(tr("From the Source (%1)").arg(source), -1);
      picker->addItem("0", 0);
      picker->addItem("1", 1);
      // Entry 0 is the source, so a stored value sits one place further down: none gives 0, value
      // 0 gives 1, value 1 gives 2. A larger value, which a one-bit signal can't hold, gives -1
      // and the picker shows no choice.
      picker->setCurrentIndex(!input.defaultValue ? 0 : *input.defaultValue <= 1 ? int(*input.defaultValue) + 1 : -1);
      // activated comes only from the user's choice, not from setCurrentIndex(), so drawing the
      // row stores nothing.
      connect(picker, &QComboBox::activated, this, [this, path = input.path, picker](int index) {
        const auto tag = picker->itemData(index).toInt();
        setDefault(path, tag < 0 ? std::nullopt : std::optional(std::uint64_t(tag)));
      });
      line->addWidget(picker);
    } else {
      auto* field = new QLineEdit(row);
      field->setObjectName("default");
      field->setFixedWidth(90);
      field->setPlaceholderText(QString::number(source));
      field->setToolTip(tr("What the signal holds until you set it on the board, built into the bitstream. Empty: "
                           "the source's value. A number: 5, 0x1F or 0b101"));
      // A text still being typed wins over the stored value, even when it is empty: a field the
      // user has cleared stays cleared across a redraw until Return commits it.
      const auto pending = defaults_.find(input.path);
      field->setText(pending != defaults_.end() ? pending->second
                     : input.defaultValue      ? QString::number(qulonglong(*input.defaultValue))
                                               : QString());
      // textEdited isn't sent for setText(), so filling the field above leaves no draft behind. No
      // redraw is asked for here, as it would replace the field in the middle of typing.
      connect(field, &QLineEdit::textEdited, this, [this, path = input.path](const QString& text) {
        defaults_[path] = text;
        defaultProblems_.erase(path);
      });
      // Only Return commits. Leaving the field keeps the text as a draft in defaults_.
      connect(field, &QLineEdit::returnPressed, this, [this, path = input.path, width, field] {
        commitDefault(path, width, field->text());
      });
      line->addWidget(field);
    }
    line->addWidget(removeButton(row, tr("Stop driving this signal"), [this, path = input.path] {
      auto now = settings();
      removeVirtualInput(now.inputs, path);
      store(now.enabled, now.inputs, now.clock);
    }));
    rowColumn->addLayout(line);
    if (const auto problem = defaultProblems_.find(input.path); problem != defaultProblems_.end())
      rowColumn->addWidget(tintedLabel(wrappingPlainLabel(new QLabel(problem->second, row)), Tone::orange));
    column->addWidget(row);
  }

  // Add Signal: the drivable signals not chosen yet, by the instance they sit in.
  const auto drivable = virtualInputs_.drivableSignals();
  // These point into drivable, which therefore has to stay alive and unchanged while they are
  // used.
  std::vector<const ModuleIndex::DesignSignal*> offered;
  for (const auto& signal : drivable)
    if (!containsVirtualInput(current.inputs, signal.path)) offered.push_back(&signal);
  auto* add = addSignalButton(box, std::move(offered), [this](const std::string& path) {
    auto now = settings();
    // Asked again at the time of the click, since the settings may have gained the signal after
    // the button was drawn. One entry per path is what setDefault() relies on.
    if (!containsVirtualInput(now.inputs, path)) now.inputs.push_back({path, std::nullopt});
    // Choosing a signal also switches building with virtual inputs on.
    store(true, now.inputs, now.clock);
  });
  const auto unavailable = virtualInputs_.unavailableReason();
  // Only ever narrows: a button that came disabled from addSignalButton() stays so.
  add->setEnabled(add->isEnabled() && !unavailable);
  if (unavailable) add->setToolTip(qText(*unavailable));
  column->addWidget(add, 0, Qt::AlignLeft);
  if (!current.inputs.empty())
    column->addWidget(
        noteLabel(tr("Quarnel takes each signal over when it builds: whatever drove it in the design is cut. Its "
                     "default is what it holds until you change it \u2014 the value the source assigns, or the one "
                     "set here."),
                  box));
}

// A refused text stays in defaults_, so the redraw shows it again with the reason under it. An
// accepted one is dropped from the drafts before the value is stored, and the row then shows the
// stored number: 0x1F typed for an 8-bit signal comes back as 31. An empty text is allowed and
// takes the default away, leaving the source's value.
void VirtualInputsView::commitDefault(const std::string& path, const std::optional<std::int64_t>& width,
                                      const QString& text) {
  const auto value = VirtualInputControls::typedValue(text, width, true);
  if (!value) {
    defaultProblems_[path] = value.error();
    redraw_->request();
    return;
  }
  defaults_.erase(path);
  setDefault(path, *value);
}

// Also drops an earlier refusal for this path. If the input has been removed in the meantime, the
// loop finds nothing and the settings are stored as they were.
void VirtualInputsView::setDefault(const std::string& path, std::optional<std::uint64_t> value) {
  defaultProblems_.erase(path);
  auto now = settings();
  for (auto& input : now.inputs)
    if (input.path == path) {
      input.defaultValue = value;
      break;
    }
  store(now.enabled, now.inputs, now.clock);
}

void VirtualInputsView::addClock() {
  auto* box = section(tr("Clock"));
  auto* column = static_cast<QVBoxLayout*>(box->layout());
  const auto current = settings();
  const auto choices = DesignClocks::ports(projectBoard_.clockChoices());
  const auto chosen = VirtualInputChecks::clockCandidates(projectBoard_.designClocks(), current.clock);
  auto* line = new QHBoxLayout;
  line->addWidget(new QLabel(tr("Changes On"), box));
  auto* picker = new QComboBox(box);
  picker->setObjectName("clock");
  // The placeholder is there only while no clock is settled; its empty name makes the handler
  // below store no clock.
  if (!chosen) picker->addItem(tr("Choose\u2026"), QString());
  for (const auto& choice : choices) picker->addItem(clockMenuLabel(choice), qText(choice.signal));
  // findData() gives -1 for a clock that isn't listed, which would leave the picker blank; the
  // maximum turns that into the first entry.
  picker->setCurrentIndex(std::max(0, picker->findData(qText(chosen.value_or("")))));
  connect(picker, &QComboBox::activated, this, [this, picker](int index) {
    const auto name = picker->itemData(index).toString().toStdString();
    const auto now = settings();
    store(now.enabled, now.inputs, name.empty() ? std::nullopt : std::optional(name));
  });
  line->addWidget(picker);
  line->addStretch();
  column->addLayout(line);
  column->addWidget(noteLabel(tr("A write reaches the design on this clock: every signal changes in the same cycle, "
                                 "and a pulse lasts exactly one cycle."),
                              box));
}

// Lists what stands in the way of a build, so it stays away while virtual inputs are switched off.
// A missing input isn't reported, because the Signals section already says that there are none.
void VirtualInputsView::addProblems() {
  if (!settings().enabled) return;
  std::vector<QString> sentences;
  // The part's own lack stands above the panel.
  const auto unavailable = virtualInputs_.unavailableReason();
  for (const auto& issue : virtualInputs_.virtualInputIssues())
    if (!std::holds_alternative<VirtualInputSettings::Issue::NoInputs>(issue.value) && issue.message() != unavailable)
      sentences.push_back(qText(issue.message()));
  // Checked before the section is made, so no empty box with a title appears.
  if (sentences.empty()) return;
  auto* box = section(tr("Problems"));
  for (const auto& sentence : sentences)
    box->layout()->addWidget(warningLabel(sentence, box));
}

// The rows come from the layout that was built, so a signal added since is missing here and a
// removed one is still shown; the warning tells the user that a build is due.
void VirtualInputsView::addBoard(const VirtualInputLayout& layout) {
  auto* box = section(tr("On the Board"));
  auto* column = static_cast<QVBoxLayout*>(box->layout());
  if (virtualInputs_.virtualInputsNeedBuild())
    column->addWidget(warningLabel(tr("Build to apply: the board runs the signals of the last build."), box, "hammer"));
  controls_->addRows(column, content_, layout);
}

// The bar is made once in the constructor, outside the scrolled sections, so rebuild() doesn't
// clear it with them and its items are discarded here.
void VirtualInputsView::addBottomBar() {
  auto* layout = static_cast<QHBoxLayout*>(bottom_->layout());
  discardLayoutItems(layout);
  // Needs a project with virtual inputs switched on and available, and neither a build nor a
  // programming run under way.
  layout->addWidget(buildAndProgramButton(bottom_,
                                          model_.project.get() && settings().enabled &&
                                              !virtualInputs_.unavailableReason() && !model_.isBuilding.get() &&
                                              !model_.isProgramming.get(),
                                          programming_));

  // Where they can't be built there is nothing to read; the notice above says why.
  if (!virtualInputs_.unavailableReason()) controls_->addStatusLine(layout, bottom_);
  layout->addStretch();
}

}  // namespace quarnel
