#include "instruments/VirtualInputsView.hpp"

#include "build/BuildLook.hpp"
#include "flow/InstrumentedBuild.hpp"
#include "flow/instrumented/VirtualInputChecks.hpp"
#include "pane/EditorPane.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace quarnel {

namespace {

using Tone = BuildPresentation::Tone;
using Input = VirtualInputSettings::Input;

QLabel* wrappingLabel(QLabel* label) {
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLabel* monospaced(const std::string& text, QWidget* parent) {
  auto* label = new QLabel(qText(text), parent);
  label->setFont(fixedFont());
  label->setTextFormat(Qt::PlainText);
  return label;
}

std::uint64_t maskOf(std::int64_t width) {
  return width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << std::max<std::int64_t>(width, 0)) - 1;
}

/// The value the signal's declaration assigns, if any.
std::optional<std::uint64_t> sourceValue(const std::optional<ModuleIndex::DesignSignal>& signal, const std::string& path) {
  if (!signal || signal->line < 1) return std::nullopt;
  const auto line = InstrumentedBuild::sourceLine(signal->file, signal->line);
  const auto dot = path.rfind('.');
  return line ? VirtualInputSettings::findSignal(*line, dot == std::string::npos ? path : path.substr(dot + 1))
              : std::nullopt;
}

/// Why a typed value isn't written, or none with the value to write (none:
/// the field is empty). `orEmpty` adds that an empty default field is
/// allowed.
std::expected<std::optional<std::uint64_t>, QString> typedValue(const QString& text, std::optional<std::int64_t> width,
                                                                bool orEmpty = false) {
  const auto check = VirtualInputSettings::checkDefault(text.trimmed().toStdString(), width);
  using Kind = VirtualInputSettings::DefaultCheck::Kind;
  switch (check.kind) {
    case Kind::noValue: return std::nullopt;
    case Kind::value: return check.value;
    case Kind::notANumber:
      return std::unexpected(orEmpty ? VirtualInputsView::tr("Not a number: write 5, 0x1F or 0b101, or leave it "
                                                             "empty for the source's value.")
                                     : VirtualInputsView::tr("Not a number: write 5, 0x1F or 0b101."));
    case Kind::tooWide:
      return std::unexpected(VirtualInputsView::tr("Doesn't fit in %1 bits: at most %2.")
                                 .arg(check.width)
                                 .arg(qText(virtualInputValueText(maskOf(check.width), check.width))));
  }
  return std::nullopt;
}

}  // namespace

VirtualInputsView::VirtualInputsView(WorkspaceModel& model, QWidget* parent)
    : QWidget(parent), model_(model), redraw_(std::make_unique<DeferredCall>(this, [this] { rebuild(); })) {
  setObjectName("virtualInputsPanel");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  content_ = new QWidget(scroll);
  sections_ = new QVBoxLayout(content_);
  sections_->setContentsMargins(16, 10, 16, 16);
  sections_->setSpacing(18);
  scroll->setWidget(content_);
  layout->addWidget(scroll, 1);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  layout->addWidget(line);
  bottom_ = new QWidget(this);
  bottom_->setObjectName("virtualInputsBottom");
  new QHBoxLayout(bottom_);
  bottom_->layout()->setContentsMargins(16, 10, 16, 10);
  layout->addWidget(bottom_);

  const auto later = [this] { redraw_->request(); };
  auto& activity = *model_.virtualInputs;
  subscriptions_.push_back(model_.project.observe(later));
  subscriptions_.push_back(model_.moduleIndex.observe(later));
  subscriptions_.push_back(model_.lastRun.observe(later));
  subscriptions_.push_back(model_.isBuilding.observe(later));
  subscriptions_.push_back(model_.isProgramming.observe(later));
  subscriptions_.push_back(model_.devicesRevision.observe(later));
  subscriptions_.push_back(activity.isActive.observe(later));
  subscriptions_.push_back(activity.failure.observe(later));
  subscriptions_.push_back(activity.values.observe(later));
  subscriptions_.push_back(activity.writes.observe(later));
  rebuild();
}

VirtualInputsView::~VirtualInputsView() = default;

void VirtualInputsView::registerMaker() {
  EditorPane::viewMakers()[PaneContent::Kind::virtualInputs] = [](WorkspaceModel& model, const PaneContent&,
                                                                    QWidget* parent) -> QWidget* {
    return new VirtualInputsView(model, parent);
  };
}

VirtualInputSettings VirtualInputsView::settings() const {
  const auto& project = model_.project.get();
  return project && project->project.virtualInputs ? *project->project.virtualInputs : VirtualInputSettings{};
}

bool VirtualInputsView::blocked() const {
  return model_.virtualInputs->isActive.get() || !model_.virtualInputSetup().has_value();
}

void VirtualInputsView::store(bool enabled, std::vector<Input> inputs, std::optional<std::string> clock) {
  model_.setVirtualInputSettings(enabled, std::move(inputs), std::move(clock), [](std::optional<std::string>) {});
}

void VirtualInputsView::rebuild() {
  while (auto* item = sections_->takeAt(0)) {
    if (auto* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  auto* header = new QWidget(content_);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  headerRow->setSpacing(12);
  headerRow->addWidget(symbolLabel("slider.horizontal.3", Tone::secondary, header));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(1);
  titles->addWidget(headlineLabel(tr("Virtual Inputs"), header));
  titles->addWidget(wrappingLabel(secondaryLabel(tr("Drives signals inside the running design over JTAG: switch, set or "
                                              "pulse them without changing the sources."),
                                           header)));
  headerRow->addLayout(titles, 1);
  auto* enabled = new QCheckBox(tr("Build with Virtual Inputs"), header);
  enabled->setObjectName("buildWithVirtualInputs");
  const auto current = settings();
  enabled->setChecked(current.enabled);
  enabled->setEnabled(model_.project.get().has_value());
  connect(enabled, &QCheckBox::toggled, this, [this](bool on) {
    const auto now = settings();
    store(on, now.inputs, now.clock);
  });
  headerRow->addWidget(enabled);
  sections_->addWidget(header);

  addSignals();
  if (!current.inputs.empty()) addClock();
  addProblems();
  if (const auto layout = model_.lastVirtualInputLayout()) addBoard(*layout);
  sections_->addStretch();
  addBottomBar();
}

QWidget* VirtualInputsView::section(const QString& title) {
  auto* box = new QWidget(content_);
  box->setObjectName(title);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* heading = secondaryLabel(title, box);
  QFont font = heading->font();
  font.setBold(true);
  heading->setFont(font);
  column->addWidget(heading);
  sections_->addWidget(box);
  return box;
}

void VirtualInputsView::addSignals() {
  auto* box = section(tr("Signals"));
  auto* column = static_cast<QVBoxLayout*>(box->layout());
  const auto current = settings();
  const auto& project = model_.project.get();
  const auto top = project ? project->project.top : std::string();
  if (current.inputs.empty())
    column->addWidget(wrappingLabel(secondaryLabel(
        tr("No signals yet. Add them here, or choose Drive Signal in the hierarchy's context menu."), box)));
  for (const auto& input : current.inputs) {
    const auto signal = project ? model_.moduleIndex.get()->findSignals(input.path, top) : std::nullopt;
    const auto width = signal ? signal->width : std::nullopt;
    const auto source = sourceValue(signal, input.path).value_or(0);
    auto* row = new QWidget(box);
    row->setObjectName(qText("signal:" + input.path));
    auto* rowColumn = new QVBoxLayout(row);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(monospaced(input.path, row));
    if (width) line->addWidget(secondaryLabel(tr("%1 bits").arg(*width), row));
    line->addStretch();
    line->addWidget(secondaryLabel(tr("Default after a Build"), row));
    if (width == 1) {
      auto* picker = new QComboBox(row);
      picker->setObjectName("default");
      picker->addItem(tr("From the Source (%1)").arg(source), -1);
      picker->addItem("0", 0);
      picker->addItem("1", 1);
      picker->setCurrentIndex(!input.defaultValue ? 0 : *input.defaultValue <= 1 ? int(*input.defaultValue) + 1 : -1);
      keepWheelForScrolling(picker);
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
      const auto pending = defaults_.find(input.path);
      field->setText(pending != defaults_.end() ? pending->second
                     : input.defaultValue      ? QString::number(qulonglong(*input.defaultValue))
                                               : QString());
      connect(field, &QLineEdit::textEdited, this, [this, path = input.path](const QString& text) {
        defaults_[path] = text;
        defaultProblems_.erase(path);
      });
      connect(field, &QLineEdit::returnPressed, this, [this, path = input.path, width, field] {
        commitDefault(path, width, field->text());
      });
      line->addWidget(field);
    }
    auto* remove = new QToolButton(row);
    remove->setObjectName("remove");
    remove->setText(symbolGlyph("minus.circle"));
    remove->setAutoRaise(true);
    remove->setToolTip(tr("Stop driving this signal"));
    connect(remove, &QToolButton::clicked, this, [this, path = input.path] {
      auto now = settings();
      removeVirtualInput(now.inputs, path);
      store(now.enabled, now.inputs, now.clock);
    });
    line->addWidget(remove);
    rowColumn->addLayout(line);
    if (const auto problem = defaultProblems_.find(input.path); problem != defaultProblems_.end())
      rowColumn->addWidget(tintedLabel(wrappingLabel(new QLabel(problem->second, row)), Tone::orange));
    column->addWidget(row);
  }

  // Add Signal: the drivable signals not chosen yet, by the instance they sit in.
  std::map<std::string, std::vector<ModuleIndex::DesignSignal>> groups;
  for (const auto& signal : model_.drivableSignals()) {
    if (containsVirtualInput(current.inputs, signal.path)) continue;
    const auto dot = signal.path.rfind('.');
    groups[dot == std::string::npos ? std::string() : signal.path.substr(0, dot)].push_back(signal);
  }
  auto* add = new QToolButton(box);
  add->setObjectName("addSignal");
  add->setText(symbolGlyph("plus") + " " + tr("Add Signal"));
  add->setPopupMode(QToolButton::InstantPopup);
  add->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto* menu = new QMenu(add);
  for (auto& [group, members] : groups) {
    std::ranges::sort(members, {}, &ModuleIndex::DesignSignal::path);
    auto* submenu = menu->addMenu(qText(group));
    for (const auto& signal : members) {
      const auto label = signal.width ? qText(signal.path) + "  [" + QString::number(*signal.width) + "]" : qText(signal.path);
      submenu->addAction(label, this, [this, path = signal.path] {
        auto now = settings();
        if (!containsVirtualInput(now.inputs, path)) now.inputs.push_back({path, std::nullopt});
        store(true, now.inputs, now.clock);
      });
    }
  }
  add->setMenu(menu);
  add->setEnabled(!groups.empty());
  column->addWidget(add, 0, Qt::AlignLeft);
  if (!current.inputs.empty())
    column->addWidget(wrappingLabel(secondaryLabel(
        tr("Quarnel takes each signal over when it builds: whatever drove it in the design is cut. Its default is "
           "what it holds until you change it \u2014 the value the source assigns, or the one set here."),
        box)));
}

void VirtualInputsView::commitDefault(const std::string& path, const std::optional<std::int64_t>& width,
                                      const QString& text) {
  const auto value = typedValue(text, width, true);
  if (!value) {
    defaultProblems_[path] = value.error();
    redraw_->request();
    return;
  }
  defaults_.erase(path);
  setDefault(path, *value);
}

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
  const auto declarations = model_.moduleIndex.get()->declarationsByModule();
  const auto found = declarations.find(model_.project.get()->project.top);
  const auto* top = found != declarations.end() && !found->second.empty() ? &found->second.front() : nullptr;
  const auto board = model_.projectBoardEntry();
  const auto chosen = VirtualInputChecks::clockCandidates(top, board ? &board->board : nullptr, current.clock);
  auto* line = new QHBoxLayout;
  line->addWidget(new QLabel(tr("Changes On"), box));
  auto* picker = new QComboBox(box);
  picker->setObjectName("clock");
  if (!chosen) picker->addItem(tr("Choose\u2026"), QString());
  if (top)
    for (const auto& port : top->module.ports)
      if (port.direction == VerilogStructure::Port::Direction::input && !port.range)
        picker->addItem(qText(port.name), qText(port.name));
  picker->setCurrentIndex(std::max(0, picker->findData(qText(chosen.value_or("")))));
  keepWheelForScrolling(picker);
  connect(picker, &QComboBox::activated, this, [this, picker](int index) {
    const auto name = picker->itemData(index).toString().toStdString();
    const auto now = settings();
    store(now.enabled, now.inputs, name.empty() ? std::nullopt : std::optional(name));
  });
  line->addWidget(picker);
  line->addStretch();
  column->addLayout(line);
  column->addWidget(wrappingLabel(secondaryLabel(tr("A write reaches the design on this clock: every signal changes in the "
                                              "same cycle, and a pulse lasts exactly one cycle."),
                                           box)));
}

void VirtualInputsView::addProblems() {
  if (!settings().enabled) return;
  std::vector<QString> sentences;
  for (const auto& issue : model_.virtualInputIssues())
    if (!std::holds_alternative<VirtualInputSettings::Issue::NoInputs>(issue.value))
      sentences.push_back(qText(issue.message()));
  if (sentences.empty()) return;
  auto* box = section(tr("Problems"));
  for (const auto& sentence : sentences)
    box->layout()->addWidget(tintedLabel(wrappingLabel(new QLabel(symbolGlyph("exclamationmark.triangle") + " " + sentence, box)),
                                         Tone::orange));
}

void VirtualInputsView::addBoard(const VirtualInputLayout& layout) {
  auto* box = section(tr("On the Board"));
  auto* column = static_cast<QVBoxLayout*>(box->layout());
  if (model_.virtualInputsNeedBuild())
    column->addWidget(tintedLabel(
        wrappingLabel(new QLabel(symbolGlyph("hammer") + " " + tr("Build to apply: the board runs the signals of the last build."),
                           box)),
        Tone::orange));
  const bool isBlocked = blocked();
  for (const auto& input : layout.inputs) column->addWidget(boardRow(input, isBlocked));
}

QWidget* VirtualInputsView::boardRow(const VirtualInputLayout::Input& input, bool isBlocked) {
  auto* row = new QWidget(content_);
  row->setObjectName(qText("board:" + input.path));
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* line = new QHBoxLayout;
  line->setSpacing(10);
  auto* path = monospaced(input.path, row);
  path->setMinimumWidth(160);
  line->addWidget(path);
  const auto& values = model_.virtualInputs->values.get();
  const auto readBack = values.contains(input.path) ? std::optional(values.at(input.path)) : std::nullopt;
  if (input.width == 1) {
    auto* toggle = new QCheckBox(row);
    toggle->setObjectName("switch");
    toggle->setAccessibleName(qText(input.path));
    toggle->setChecked(readBack.value_or(input.defaultValue) == 1);
    toggle->setEnabled(!isBlocked);
    connect(toggle, &QCheckBox::clicked, this, [this, path = input.path](bool on) {
      model_.writeVirtualInputs(WorkspaceModel::VirtualInputValues{{path, on ? 1u : 0u}}, std::set<std::string>{});
    });
    line->addWidget(toggle);
    auto* pulse = new QPushButton(tr("Pulse"), row);
    pulse->setObjectName("pulse");
    pulse->setToolTip(tr("The opposite of the default for exactly one clock"));
    pulse->setEnabled(!isBlocked);
    connect(pulse, &QPushButton::clicked, this, [this, input] {
      model_.writeVirtualInputs(WorkspaceModel::VirtualInputValues{{input.path, ~input.defaultValue & 1}},
                                std::set<std::string>{input.path});
    });
    line->addWidget(pulse);
  } else {
    auto* field = new QLineEdit(row);
    field->setObjectName("value");
    field->setAccessibleName(qText(input.path));
    field->setFixedWidth(110);
    field->setPlaceholderText(QString::number(qulonglong(input.defaultValue)));
    field->setToolTip(tr("A number: 5, 0x1F or 0b101"));
    const auto draft = drafts_.find(input.path);
    field->setText(draft != drafts_.end() ? draft->second
                   : readBack             ? QString::number(qulonglong(*readBack))
                                          : QString());
    connect(field, &QLineEdit::textEdited, this, [this, path = input.path](const QString& text) {
      drafts_[path] = text;
      valueProblems_.erase(path);
    });
    connect(field, &QLineEdit::returnPressed, this, [this, input] { apply(input, false); });
    line->addWidget(field);
    if (input.width <= 8) {
      auto* slider = new QSlider(Qt::Horizontal, row);
      slider->setObjectName("slider");
      slider->setFixedWidth(140);
      slider->setRange(0, int(maskOf(input.width)));
      const auto typed = draft != drafts_.end() ? VirtualInputSettings::parseValue(draft->second.toStdString())
                                                : std::nullopt;
      slider->setValue(int(typed ? (*typed & maskOf(input.width)) : readBack.value_or(input.defaultValue)));
      slider->setEnabled(!isBlocked);
      connect(slider, &QSlider::sliderMoved, this, [this, path = input.path, field](int position) {
        drafts_[path] = QString::number(position);
        field->setText(drafts_[path]);
      });
      connect(slider, &QSlider::sliderReleased, this, [this, input] { apply(input, false); });
      line->addWidget(slider);
    }
    auto* set = new QPushButton(tr("Set"), row);
    set->setObjectName("set");
    set->setEnabled(!isBlocked);
    connect(set, &QPushButton::clicked, this, [this, input] { apply(input, false); });
    line->addWidget(set);
    auto* pulse = new QPushButton(tr("Pulse"), row);
    pulse->setObjectName("pulse");
    pulse->setToolTip(tr("This value for exactly one clock, then the default"));
    pulse->setEnabled(!isBlocked);
    connect(pulse, &QPushButton::clicked, this, [this, input] { apply(input, true); });
    line->addWidget(pulse);
  }
  line->addStretch();
  if (readBack) {
    auto* shown = monospaced(virtualInputValueText(*readBack, input.width), row);
    shown->setObjectName("readBack");
    line->addWidget(tintedLabel(shown, Tone::secondary));
  }
  column->addLayout(line);
  if (const auto problem = valueProblems_.find(input.path); problem != valueProblems_.end())
    column->addWidget(tintedLabel(wrappingLabel(new QLabel(problem->second, row)), Tone::orange));
  return row;
}

// A typed value that is no number, or too wide for the input, is refused
// under its row and nothing is written; an empty field writes the default.
void VirtualInputsView::apply(const VirtualInputLayout::Input& input, bool pulse) {
  const auto draft = drafts_.find(input.path);
  const auto text = draft == drafts_.end() ? QString() : draft->second.trimmed();
  const auto value = typedValue(text, input.width);
  if (!value) {
    valueProblems_[input.path] = value.error();
    redraw_->request();
    return;
  }
  drafts_.erase(input.path);
  valueProblems_.erase(input.path);
  model_.writeVirtualInputs(WorkspaceModel::VirtualInputValues{{input.path, value->value_or(input.defaultValue)}},
                            pulse ? std::set<std::string>{input.path} : std::set<std::string>{});
  redraw_->request();
}

void VirtualInputsView::addBottomBar() {
  auto* layout = static_cast<QHBoxLayout*>(bottom_->layout());
  while (auto* item = layout->takeAt(0)) {
    if (auto* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  auto* buildAndProgram = new QPushButton(tr("Build && Program"), bottom_);
  buildAndProgram->setObjectName("buildAndProgram");
  buildAndProgram->setEnabled(model_.project.get() && settings().enabled && !model_.isBuilding.get() &&
                              !model_.isProgramming.get());
  connect(buildAndProgram, &QPushButton::clicked, this, [this] { model_.programAfterBuild(std::nullopt); });
  layout->addWidget(buildAndProgram);

  // The status line: Read, then busy, the last failure, why the board can't
  // be reached, or that the values were read back.
  auto* read = new QPushButton(tr("Read"), bottom_);
  read->setObjectName("read");
  read->setToolTip(tr("Read the values the core on the board holds"));
  const auto& activity = *model_.virtualInputs;
  const auto setup = activity.isActive.get() ? std::nullopt : std::optional(model_.virtualInputSetup());
  read->setEnabled(!activity.isActive.get() && setup && setup->has_value());
  connect(read, &QPushButton::clicked, this, [this] { model_.writeVirtualInputs(std::nullopt, std::nullopt); });
  layout->addWidget(read);
  QWidget* status = nullptr;
  if (activity.isActive.get()) {
    auto* busy = new QProgressBar(bottom_);
    busy->setRange(0, 0);
    busy->setMaximumWidth(80);
    status = busy;
  } else if (const auto& failure = activity.failure.get()) {
    status = tintedLabel(wrappingLabel(new QLabel(symbolGlyph("exclamationmark.triangle") + " " + qText(*failure), bottom_)),
                         Tone::orange);
  } else if (setup && !setup->has_value()) {
    status = wrappingLabel(secondaryLabel(qText(setup->error().message()), bottom_));
  } else if (activity.writes.get()) {
    status = secondaryLabel(tr("Values as read back from the chip."), bottom_);
  }
  if (status) {
    status->setObjectName("status");
    layout->addWidget(status, 1);
  }
  layout->addStretch();
}

}  // namespace quarnel
