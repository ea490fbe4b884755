/*
 * Edits one clock request in a form and shows what the PLL would make of it. The input and output
 * controls write into request_ and call changed, which marks the shown result as pending and
 * starts a pause; calculate then asks the clocks model for a plan, whose answer redraws the result
 * and decides whether Create is offered. generation_ ties an answer to the request it was asked
 * for, so late answers are dropped. outputRows_ follows request_.outputs by index. create writes
 * the block first and then, if wanted, its instance into the top.
 */
#include "generators/ClockSheet.hpp"

#include "generators/GeneratorFields.hpp"
#include "generators/NumberField.hpp"
#include "support/DecimalText.hpp"
#include "support/QtText.hpp"
#include "support/StatusColours.hpp"
#include "generation/clocks/ClockGenerator.hpp"
#include "workspace/ClocksModel.hpp"
#include "workspace/ProjectBoardModel.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quarnel {

namespace {

QString megahertz(double mhz) { return fromUtf8(formatDecimal(mhz)) + " MHz"; }

// The board's clocks on the design's own ports, as the top names them.
std::optional<BoardDefinition> boardOf(const ProjectBoardModel& projectBoard) { return projectBoard.designBoard(); }

}  // namespace

// The base class is initialised before the members, so its arguments can still read model and
// request.name; the moves into model_ and request_ come afterwards. The sections are added from
// top to bottom. changed uses name_, insert_, writes_, result_ and pause_, so it may run only at
// the end, when all of them exist.
ClockSheet::ClockSheet(std::shared_ptr<WorkspaceContext> model, ClocksModel& clocks, ProjectBoardModel& projectBoard,
                       ClockRequest request, QWidget* parent)
    : GeneratorSheet(tr("Clock"), GeneratorFields::holds(model->project.get(), &Project::clocks, request.name), parent),
      model_(std::move(model)),
      clocks_(clocks),
      projectBoard_(projectBoard),
      request_(std::move(request)) {
  setObjectName("clockSheet");
  setMinimumSize(520, 520);
  buildInput(form());

  auto* outputs = GeneratorFields::section(tr("Outputs"), formArea());
  auto* outputColumn = new QVBoxLayout(outputs);
  outputs_ = new QFormLayout;
  outputColumn->addLayout(outputs_);
  addOutput_ = new QPushButton(tr("+ Add Output"), outputs);
  addOutput_->setObjectName("clockAddOutput");
  addOutput_->setFlat(true);
  addOutput_->setAutoDefault(false);
  connect(addOutput_, &QPushButton::clicked, this, &ClockSheet::addOutputRow);
  outputColumn->addWidget(addOutput_, 0, Qt::AlignLeft);
  if (family() == "gatemate") {
    performance_ = new QComboBox(outputs);
    performance_->setObjectName("clockPerformance");
    for (const auto& [label, value] : {std::pair{tr("Speed"), "SPEED"}, std::pair{tr("Economy"), "ECONOMY"},
                                       std::pair{tr("Low Power"), "LOWPOWER"}})
      performance_->addItem(label, QString(value));
    // findData gives -1 for a value that isn't listed, and the box then shows Speed. The request
    // keeps its own value until the user picks one, because activated fires only for the user's
    // choice and not for setCurrentIndex.
    performance_->setCurrentIndex(std::max(0, performance_->findData(fromUtf8(request_.performance.value_or("SPEED")))));
    connect(performance_, &QComboBox::activated, this, [this] {
      request_.performance = performance_->currentData().toString().toStdString();
      changed();
    });
    auto* row = new QFormLayout;
    row->addRow(tr("Performance"), performance_);
    outputColumn->addLayout(row);
  }
  familyNote_ = GeneratorFields::secondary(familyNote(family()), outputs);
  familyNote_->setObjectName("clockFamilyNote");
  outputColumn->addWidget(familyNote_);
  form()->addWidget(outputs);
  buildOutputs();

  result_ = addSection(tr("Result"), "clockResult");
  name_ = addNameRow(request_.name, [this] { changed(); });
  insert_ = new QCheckBox(formArea());
  insert_->setObjectName("clockInsert");
  form()->addWidget(insert_);
  writes_ = GeneratorFields::secondary({}, formArea());
  form()->addWidget(writes_);
  form()->addStretch();

  // It starts off when the top already has the instance.
  insert_->setChecked(!clocks_.topInstantiates(request_.name));
  pause_ = GeneratorFields::pauseTimer(this, [this] { calculate(); });
  connect(this, &GeneratorSheet::createRequested, this, &ClockSheet::create);
  connect(this, &GeneratorSheet::removeRequested, this, &ClockSheet::remove);
  showResult();
  changed();
}

// Empty while no project is open. An empty family matches none of the names compared in this
// sheet, so it gets the general phases and notes.
std::string ClockSheet::family() const {
  const auto& open = model_->project.get();
  return open ? open->project.target.family : std::string();
}

// Builds one of two forms. A board with clocks gets a list to pick from, and port, frequency and
// pin then come from the choice. Otherwise the port and the frequency are typed in. Only the
// second form creates port_ and input_, which is why missingNumber tests input_ first.
void ClockSheet::buildInput(QVBoxLayout* form) {
  auto* input = GeneratorFields::section(tr("Input"), formArea());
  auto* rows = new QFormLayout(input);
  const auto board = boardOf(projectBoard_);
  inputNote_ = GeneratorFields::secondary({}, input);
  inputNote_->setObjectName("clockInputNote");
  if (board && !board->clocks.empty()) {
    boardClock_ = new QComboBox(input);
    boardClock_->setObjectName("clockBoardClock");
    bool fromBlock = false;
    for (const auto& clock : clocks_.inputChoices(request_.name)) {
      const auto onBoard = std::ranges::find(board->clocks, clock.signal, &BoardClock::name);
      const auto where = clock.block ? tr("from %1").arg(fromUtf8(*clock.block))
                                     : onBoard != board->clocks.end() ? fromUtf8(onBoard->pin) : QString();
      // The text is for reading only; the item's data holds the bare signal name, which
      // selectBoardClock looks up. A clock without a known frequency is listed with 0 MHz.
      boardClock_->addItem(fromUtf8(clock.signal) + " \u00B7 " + megahertz(clock.mhz.value_or(0)) + " \u00B7 " + where,
                           fromUtf8(clock.signal));
      fromBlock = fromBlock || clock.block;
    }
    // Index -1 leaves the box without a choice, both when the request names no port and when its
    // port is not in the list.
    boardClock_->setCurrentIndex(request_.inputPort ? boardClock_->findData(fromUtf8(*request_.inputPort)) : -1);
    connect(boardClock_, &QComboBox::activated, this,
            [this](int index) { selectBoardClock(boardClock_->itemData(index).toString()); });
    rows->addRow(fromBlock ? tr("Input Clock") : tr("Board Clock"), boardClock_);
    // These notes cover every clock of the board, not just the chosen one, so they are gathered
    // once here. showBoardNotes adds the part that changes with the choice.
    boardNotes_ = {};
    for (const auto& clock : board->clocks)
      if (const auto text = clocks_.padTakenText(clock.name, request_.name)) boardNotes_ << fromUtf8(*text);
    showBoardNotes();
  } else {
    port_ = new QLineEdit(fromUtf8(request_.inputPort.value_or("")), input);
    port_->setObjectName("clockInputPort");
    port_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // textEdited fires for typing only. An empty field is stored as no port at all, and the
    // lookups then use "clk", so the pin found is the one constrained for that name.
    connect(port_, &QLineEdit::textEdited, this, [this](const QString& text) {
      request_.inputPort = text.isEmpty() ? std::nullopt : std::optional(text.toStdString());
      request_.inputPin = clocks_.constraintPin(request_.inputPort.value_or("clk"));
      showPortNote();
      changed();
    });
    rows->addRow(tr("Input Port"), port_);
    input_ = new NumberField(request_.inputMHz, 6, 110, tr("MHz"), input);
    input_->setObjectName("clockInputFrequency");
    connect(input_, &NumberField::valueEdited, this, [this](double mhz) {
      request_.inputMHz = mhz;
      changed();
    });
    // When the field loses its number, the request keeps the last one. changed still has to run,
    // so that missingNumber stops the calculation and Create is withdrawn.
    connect(input_, &NumberField::numberLost, this, &ClockSheet::changed);
    rows->addRow(tr("Input Frequency"), input_);
    showPortNote();
  }
  rows->addRow(inputNote_);
  form->addWidget(input);
}

void ClockSheet::showPortNote() {
  QStringList notes;
  if (const auto text = clocks_.padTakenText(request_.inputPort.value_or("clk"), request_.name))
    notes << fromUtf8(*text);
  if (const auto missing = clocks_.missingInputText(request_)) notes << fromUtf8(*missing);
  inputNote_->setText(notes.join(' '));
  inputNote_->setVisible(!notes.isEmpty());
}

// Works on a copy of boardNotes_, so the sentence about a missing input belongs to the current
// request and doesn't pile up as the user goes through the clocks.
void ClockSheet::showBoardNotes() {
  auto notes = boardNotes_;
  if (const auto missing = clocks_.missingInputText(request_)) notes << fromUtf8(*missing);
  inputNote_->setText(notes.join(' '));
  inputNote_->setVisible(!notes.isEmpty());
}

// Makes every output row anew from request_.outputs. The handlers capture the row's index, which
// goes stale when an output is removed, so the rows are rebuilt rather than patched. removeRow
// deletes the widgets of a row too, so outputRows_ is emptied along with them. This must not run
// inside a signal from one of these rows, as it would delete the sender.
void ClockSheet::buildOutputs() {
  while (outputs_->rowCount() > 0) outputs_->removeRow(0);
  outputRows_.clear();
  const auto phases = phaseChoices(family());
  for (std::size_t i = 0; i < request_.outputs.size(); ++i) {
    auto* row = new QWidget(formArea());
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    OutputRow parts;
    parts.frequency = new NumberField(request_.outputs[i].mhz, 6, 110, tr("MHz"), row);
    parts.frequency->setObjectName("clockOutput" + QString::number(i + 1));
    connect(parts.frequency, &NumberField::valueEdited, this, [this, i](double mhz) { setOutputFrequency(i, mhz); });
    connect(parts.frequency, &NumberField::numberLost, this, &ClockSheet::changed);
    line->addWidget(parts.frequency);
    // The first output has neither a phase nor a Remove button, so its phase and remove pointers
    // must not be used, and the sheet can't remove the last output through its rows.
    if (i >= 1) {
      parts.phase = new QComboBox(row);
      parts.phase->setObjectName("clockPhase" + QString::number(i + 1));
      for (const double phase : phases) parts.phase->addItem(QString::number(std::int64_t(phase)) + "\u00B0", phase);
      // The match is on the exact number, so a stored phase that isn't among the choices, such as
      // 30, shows as the first one, 0°. The request still holds 30 until the user picks another.
      const int shown = parts.phase->findData(request_.outputs[i].phase.value_or(0.0));
      parts.phase->setCurrentIndex(std::max(0, shown));
      connect(parts.phase, &QComboBox::activated, this, [this, i](int index) {
        // A removed output's row lives on until the deferred rebuild, so its index may already lie
        // past the end.
        if (i >= request_.outputs.size()) return;
        request_.outputs[i].phase = outputRows_[i].phase->itemData(index).toDouble();
        changed();
      });
      line->addWidget(parts.phase);
    }
    auto* common = new QToolButton(row);
    common->setText(QStringLiteral("\u2630"));
    common->setToolTip(tr("Common frequencies"));
    common->setPopupMode(QToolButton::InstantPopup);
    common->setAutoRaise(true);
    auto* menu = new QMenu(common);
    for (const auto& [label, mhz] : commonFrequencies())
      menu->addAction(label, this, [this, i, mhz = mhz] {
        // Sets the field as well as the request, so that the number on show and the one that is
        // calculated are the same.
        if (i < outputRows_.size()) outputRows_[i].frequency->setValue(mhz);
        setOutputFrequency(i, mhz);
      });
    common->setMenu(menu);
    line->addWidget(common);
    if (i >= 1) {
      parts.remove = new QPushButton(QStringLiteral("\u2212"), row);
      parts.remove->setToolTip(tr("Remove"));
      parts.remove->setFlat(true);
      parts.remove->setAutoDefault(false);
      parts.remove->setFixedWidth(28);
      connect(parts.remove, &QPushButton::clicked, this, [this, i] { removeOutputRow(i); });
      line->addWidget(parts.remove);
    }
    line->addStretch();
    outputs_->addRow(tr("Output %1").arg(i + 1), row);
    outputRows_.push_back(parts);
  }
  // Add Output goes away at the family's limit. addOutputRow makes no check of its own, so hiding
  // the button is what keeps the limit.
  addOutput_->setVisible(std::int64_t(request_.outputs.size()) < PLLPlanner::maxOutputs(family()));
  refit();
}

// Every edit of the request ends here. It ends the validity of running calculations, brings the
// name field and the insert line up to date, and either reports a missing number or schedules a
// calculation. It plans nothing itself, so a burst of keystrokes costs one calculation after the
// pause.
void ClockSheet::changed() {
  // A check of the request as it was is dropped when it answers.
  ++generation_;
  // setOutputFrequency may have given the request a new name. The texts are compared first because
  // setText moves the cursor to the end, which would disturb someone typing in the field.
  if (name_->text().toStdString() != request_.name) name_->setText(fromUtf8(request_.name));
  updateInsert();
  if (missingNumber()) {
    // Nothing is planned for a field without a number, nor offered.
    pause_->stop();
    // The bumped generation means that no answer to an earlier calculation will arrive to clear
    // this flag, so it is cleared here.
    calculating_ = false;
    showResult();
    updateCreate();
    return;
  }
  // The result shown is of the request as it was: pending until the
  // calculation of this one answers.
  if (!calculating_) {
    // Only the first edit of a burst redraws the result as pending; later ones find the flag set
    // and just restart the pause.
    calculating_ = true;
    showResult();
  }
  updateCreate();
  pause_->start();
}

// Gives the sentence for the first field without a number, or nothing when all have one. The
// request can't tell, as it keeps the last valid number; only the fields know.
std::optional<QString> ClockSheet::missingNumber() const {
  if (input_ && !input_->holdsNumber()) return tr("Enter the input frequency.");
  // Between removeOutputRow and its deferred rebuild there is one row more than there are outputs,
  // so the shorter list sets the bound.
  for (std::size_t i = 0; i < std::min(outputRows_.size(), request_.outputs.size()); ++i)
    if (!outputRows_[i].frequency->holdsNumber()) return tr("Enter a frequency for Output %1.").arg(i + 1);
  return std::nullopt;
}

// The field, the menu of common frequencies and the Use button all come through here. The index is
// checked because the last two can act on a row whose output has gone.
void ClockSheet::setOutputFrequency(std::size_t i, double mhz) {
  if (i >= request_.outputs.size()) return;
  request_.outputs[i].mhz = mhz;
  // A new clock's name follows its first output.
  if (i == 0 && !isSaved()) request_.name = ClockRequest::defaultModuleName(mhz);
  changed();
}

void ClockSheet::addOutputRow() {
  ClockRequest::Output output;
  // A new output copies the first one's frequency, or takes 50 MHz if there is none. On GateMate
  // it starts at 90°, which is one of that family's phaseChoices.
  output.mhz = request_.outputs.empty() ? 50.0 : request_.outputs.front().mhz;
  if (family() == "gatemate") output.phase = 90.0;
  request_.outputs.push_back(output);
  // Can rebuild at once, unlike a removal: the Add button sits outside the rows that are deleted.
  buildOutputs();
  changed();
}

void ClockSheet::removeOutputRow(std::size_t i) {
  if (i >= request_.outputs.size()) return;
  request_.outputs.erase(request_.outputs.begin() + std::ptrdiff_t(i));
  // The row's own button goes with it: rebuild once this click is over.
  QTimer::singleShot(0, this, [this] { buildOutputs(); });
  changed();
}

// Copies the chosen clock into the request. Port, frequency and pin have to change together, or
// the plan would be made for one clock and placed on the pin of another. A board clock is looked
// for first, so it wins if a block's output has the same name.
void ClockSheet::selectBoardClock(const QString& name) {
  const auto board = boardOf(projectBoard_);
  if (!board) return;
  const auto signal = name.toStdString();
  if (const auto found = std::ranges::find(board->clocks, signal, &BoardClock::name); found != board->clocks.end()) {
    request_.inputPort = found->name;
    request_.inputMHz = found->frequencyMHz;
    request_.inputPin = found->pin;
  } else {
    // Another block's output: a clock in the fabric, on no pin.
    const auto choices = clocks_.inputChoices(request_.name);
    const auto* clock = DesignClocks::named(choices, signal);
    if (!clock) return;
    request_.inputPort = clock->signal;
    // A block's output without a known frequency leaves the number from the previous choice in
    // place.
    request_.inputMHz = clock->mhz.value_or(request_.inputMHz);
    request_.inputPin.reset();
  }
  showBoardNotes();
  changed();
}

void ClockSheet::calculate() {
  if (missingNumber()) return;
  // Each calculation takes a number of its own. If one starts as 5, an edit makes it 6 and the
  // next calculation is 7; the answer to 5 then no longer matches and is dropped, even if it comes
  // last.
  const auto generation = ++generation_;
  calculating_ = true;
  showResult();
  updateCreate();
  clocks_.calculateClock(request_, [self = QPointer(this), generation](ClocksModel::ClockPlan plan) {
    // A newer calculation supersedes this one's answer.
    if (!self || generation != self->generation_) return;
    // The plan has to be stored and the flag cleared before the three updates, since all of them
    // read hasPlan, plan_ or calculating_. The insert line is among them because its text depends
    // on the plan's pad.
    self->plan_ = std::move(plan);
    self->calculating_ = false;
    self->updateInsert();
    self->showResult();
    self->updateCreate();
  });
}

// Clears the section and fills it again from plan_, calculating_ and the fields. Three states of
// plan_ count: no answer yet, an answer that is an error, and a plan. An earlier answer stays on
// show, dimmed and with a spinner, while a new one is worked out. The cast needs the section's
// layout to be a QVBoxLayout.
void ClockSheet::showResult() {
  auto* column = static_cast<QVBoxLayout*>(result_->layout());
  GeneratorFields::clear(column);
  if (const auto taken = clocks_.pllsTakenText(request_.name))
    column->addWidget(GeneratorFields::message(GeneratorFields::Message::problem, fromUtf8(*taken), result_));
  if (const auto missing = missingNumber()) {
    column->addWidget(GeneratorFields::message(GeneratorFields::Message::failure, *missing, result_));
    // An edit may have left the section dimmed as pending. This message is final, so it is drawn
    // in full.
    result_->setEnabled(true);
    return refit();
  }
  if (!plan_) {
    column->addWidget(GeneratorFields::spinner(result_));
    return;
  }
  if (!*plan_) {
    column->addWidget(
        GeneratorFields::message(GeneratorFields::Message::failure, fromUtf8(plan_->error().message()), result_));
  } else {
    const auto& plan = **plan_;
    auto* rows = new QFormLayout;
    for (std::size_t i = 0; i < plan.outputs.size(); ++i) {
      const auto& output = plan.outputs[i];
      auto* value = new QWidget(result_);
      auto* line = new QHBoxLayout(value);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(6);
      auto* reached = new QLabel(megahertz(output.achievedMHz), value);
      reached->setObjectName("clockReaches");
      line->addWidget(reached);
      const auto deviation = errorText(output.requestedMHz, output.achievedMHz);
      auto* error = new QLabel(deviation.text, value);
      error->setObjectName("clockDeviation");
      QPalette palette = error->palette();
      // Green for exact, the secondary colour for close and the warning colour for far, so only an
      // error of 1 % or more stands out as a problem.
      palette.setColor(QPalette::WindowText,
                       deviation.look == Deviation::Look::exact  ? StatusColours::of(StatusColours::Tone::success, palette)
                       : deviation.look == Deviation::Look::close ? palette.color(QPalette::PlaceholderText)
                                                                  : StatusColours::of(StatusColours::Tone::warning, palette));
      error->setPalette(palette);
      line->addWidget(error);
      line->addStretch();
      rows->addRow(i == 0 ? tr("Reaches") : tr("Output %1 reaches").arg(i + 1), value);
    }
    auto* primitive = new QLabel(fromUtf8(plan.primitive), result_);
    primitive->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    rows->addRow(tr("Primitive"), primitive);
    if (plan.vcoMHz) rows->addRow(tr("VCO"), new QLabel(megahertz(*plan.vcoMHz), result_));
    column->addLayout(rows);
    showOverBounds(column, plan);
    // The form's reason says where the clock comes from, which the core
    // PLL's note would only repeat.
    if (plan.padChoice)
      column->addWidget(
          GeneratorFields::message(GeneratorFields::Message::note, fromUtf8(plan.padChoice->message()), result_));
    for (const auto& note : plan.notes)
      if (!plan.padChoice || !std::holds_alternative<PLLPlanner::Note::CorePLL>(note.value))
        column->addWidget(GeneratorFields::message(GeneratorFields::Message::note, noteText(note), result_));
  }
  if (calculating_) column->addWidget(GeneratorFields::spinner(result_));
  // A pending result is drawn dimmed, so it isn't taken for the answer.
  result_->setEnabled(!calculating_);
  refit();
}

// An output faster than the last build's timing advice offers the logic on
// it says so, and offers the PLL's nearest setting at or under that bound.
void ClockSheet::showOverBounds(QVBoxLayout* column, const PLLPlanner::Result& plan) {
  // over.output counts from 0, while the texts and object names count from 1. The output is named
  // only if the plan has more than one.
  for (const auto& over : clocks_.overBounds(request_, plan)) {
    auto text = tr("%1 is above %2, the most the last build's timing allows the logic on it (a tenth below the %3 "
                   "it reached).")
                    .arg(megahertz(over.madeMHz), megahertz(over.boundMHz),
                         megahertz(roundedToDigits(over.reachedMHz, 2)));
    if (plan.outputs.size() > 1) text = tr("Output %1: %2").arg(over.output + 1).arg(text);
    if (over.settingMHz)
      text += " " + tr("The PLL's nearest setting at or under that is %1.").arg(megahertz(*over.settingMHz));
    auto* row = GeneratorFields::message(GeneratorFields::Message::problem, text, result_);
    row->setObjectName("clockOverBound" + QString::number(over.output + 1));
    // The button asks for askMHz, which is kept apart from the settingMHz named in the sentence.
    // Either can be absent, and then only its own part is left out.
    if (over.askMHz) {
      auto* use = new QPushButton(tr("Use %1").arg(megahertz(*over.askMHz)), row);
      use->setObjectName("clockUseSetting");
      use->setAutoDefault(false);
      // The new request's result replaces this row, button and all: after the click.
      connect(use, &QPushButton::clicked, this, [this, i = over.output, mhz = *over.askMHz] {
        QTimer::singleShot(0, this, [this, i, mhz] {
          if (i < outputRows_.size()) outputRows_[i].frequency->setValue(mhz);
          setOutputFrequency(i, mhz);
        });
      });
      // Needs GeneratorFields::message to lay its row out in a QHBoxLayout.
      static_cast<QHBoxLayout*>(row->layout())->addWidget(use, 0, Qt::AlignTop);
    }
    column->addWidget(row);
  }
}

// Brings the insert box and the sentence on what gets written in line with the request, the top
// and the plan. changed calls it while plan_ is still the previous answer, so calculate calls it
// again when the new plan is in.
void ClockSheet::updateInsert() {
  const auto top = clocks_.topModuleFile();
  const bool instantiated = clocks_.topInstantiates(request_.name);
  insert_->setText(tr("Put the instance into %1").arg(top ? fromUtf8(top->name) : tr("top")));
  // A saved clock that the top already has needs no offer, so the box is hidden. A new one whose
  // name the top already uses sees it disabled. The tick itself is left alone in both cases, which
  // is why create tests these conditions again.
  insert_->setVisible(!(isSaved() && instantiated));
  insert_->setEnabled(top && !instantiated);
  auto writes = tr("Quarnel writes src/clocks/%1.v: the PLL for synthesis and a stand-in for simulation.")
                    .arg(fromUtf8(request_.name));
  // A PLL on its own pad hands the board clock on to the top's other logic,
  // when the top has logic on it to move.
  const auto passed = PLLPlanner::passedOnOutput(request_);
  // The order of the tests matters: hasPlan has to come before plan_ is read, and padChoice before
  // its pad.
  if (top && passed && hasPlan() && (*plan_)->padChoice && (*plan_)->padChoice->pad() &&
      clocks_.movesTopLogic(request_))
    writes += " " + tr("Put into %1, it moves the logic there on %2 onto %3.")
                        .arg(fromUtf8(top->name), fromUtf8(request_.inputPort.value_or("clk")),
                             fromUtf8(ClockGenerator::outputWire(request_, *passed)));
  writes_->setText(writes);
}

void ClockSheet::updateCreate() {
  // A second PLL on the pad another takes couldn't be placed, nor one the part has no room for; the form says so.
  const bool padTaken = clocks_.padTakenText(request_.inputPort.value_or("clk"), request_.name).has_value();
  const bool pllsTaken = clocks_.pllsTakenText(request_.name).has_value();
  setCreatable(hasPlan() && !calculating_ && !missingNumber() && isIdentifier(request_.name) && !padTaken &&
               !pllsTaken);
}

// Runs in up to two asynchronous steps, first the block and then its instance. Both callbacks hold
// the sheet through a QPointer, as it may be closed in the meantime. setWriting(true) must be
// undone on each way out while the sheet lives, or it would stay in its writing state.
void ClockSheet::create() {
  if (!hasPlan() || missingNumber()) return;
  const bool insert = insert_->isChecked() && !clocks_.topInstantiates(request_.name) && clocks_.topModuleFile();
  // The callbacks work with this copy, so they report on the request that was written and not on
  // what request_ holds by then.
  const auto written = request_;
  // Asked before anything is written, because the insertion changes the very top this looks at.
  // The answer is carried along to choose the closing sentence.
  const bool moves = insert && clocks_.movesTopLogic(written);
  // The block is only written when its instance can go in too.
  if (insert)
    if (auto refused = clocks_.insertionRefusal(written)) return showFailure(refused);
  setWriting(true);
  clocks_.createClock(written, **plan_, [self = QPointer(this), written, insert, moves](std::optional<std::string> failure) {
    if (!self) return;
    if (failure) {
      self->setWriting(false);
      return self->showFailure(failure);
    }
    // The stored copy carries the achieved frequencies.
    const auto& open = self->model_->project.get();
    std::optional<ClockRequest> stored;
    if (open && open->project.clocks)
      if (const auto found = std::ranges::find(*open->project.clocks, written.name, &ClockRequest::name);
          found != open->project.clocks->end())
        stored = *found;
    const QString file = tr("src/clocks/%1.v").arg(fromUtf8(written.name));
    // Without a stored copy there are no achieved frequencies to insert with, so the sheet then
    // reports the written file alone, even if the instance was asked for.
    if (!insert || !stored) {
      self->setWriting(false);
      return self->showCreated(fromUtf8(self->clocks_.writtenSentence(written.name)));
    }
    self->clocks_.insertClockIntoTop(*stored, [self, file, stored = *stored, moves](std::optional<std::string> refused) {
      if (!self) return;
      self->setWriting(false);
      // The block's file has been written by now; what is refused here is the instance.
      if (refused) return self->showFailure(refused);
      const auto top = self->clocks_.topModuleFile();
      const auto path = top ? self->model_->projectRelativePath(top->file) : std::nullopt;
      const QString into = path ? fromUtf8(*path) : tr("the top module");
      // The logic moved onto the pass-through runs at the board's clock, not
      // at what was asked for.
      const auto carried = fromUtf8(ClockGenerator::carriedText(stored));
      const auto passed = PLLPlanner::passedOnOutput(stored);
      // Both are needed: logic in the top that moves, and an output that hands the board clock on.
      // Otherwise the shorter sentence is used, with the carried frequencies added if there are
      // any.
      if (moves && passed)
        return self->showCreated(
            tr("Wrote %1 and put its instance into %2, where the logic on %3 now runs on %4, the board clock it hands "
               "on; %5.")
                .arg(file, into, fromUtf8(stored.inputPort.value_or("clk")),
                     fromUtf8(ClockGenerator::outputWire(stored, *passed)), carried));
      self->showCreated(carried.isEmpty() ? tr("Wrote %1 and put its instance into %2.").arg(file, into)
                                          : tr("Wrote %1 and put its instance into %2; %3.").arg(file, into, carried));
    });
  });
}

GeneratorFields::Removal ClockSheet::removal() {
  return {tr("Remove the clock “%1”?"),
          tr("Quarnel deletes its file in src/clocks/. Remove the instance from your design yourself.")};
}

// Nothing happens until the user confirms. The writing state is not ended here; the outcome goes
// to the handler from closingOn.
void ClockSheet::remove() {
  if (!GeneratorFields::confirmRemoval(this, request_.name, removal())) return;
  setWriting(true);
  clocks_.removeClock(request_.name, GeneratorFields::closingOn(this));
}

// Gives the deviation in per cent of the request, as a text and as a look. 25.2 MHz for 25.175 MHz
// is about 0.099 % off and close; 98.5 MHz for 100 MHz is -1.5 % and far. A request of 0 counts as
// no deviation, which avoids the division.
ClockSheet::Deviation ClockSheet::errorText(double requestedMHz, double achievedMHz) {
  const double e = requestedMHz == 0 ? 0 : (achievedMHz - requestedMHz) / requestedMHz * 100;
  Deviation deviation;
  // The text is stricter than the look: 0.005 % is written as a number but still drawn as exact,
  // since the look allows anything under 0.01 %.
  deviation.text = std::abs(e) < 0.0005 ? tr("exact") : (e >= 0 ? "+" : "") + NumberField::text(e, 3) + " %";
  deviation.look = requestedMHz == 0 || std::abs(e) < 0.01 ? Deviation::Look::exact
                   : std::abs(e) < 1                       ? Deviation::Look::close
                                                           : Deviation::Look::far;
  return deviation;
}

// Chooses the sentence by the note's type at compile time. The last branch takes every type not
// named above it, so a new kind of note needs a branch of its own, or it would be described as a
// PLL fed from the fabric.
QString ClockSheet::noteText(const PLLPlanner::Note& note) {
  using N = PLLPlanner::Note;
  return std::visit(
      [](const auto& n) -> QString {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, N::UntestedPart>)
          return tr("apicula's calculator marks %1 as untested: check the first PLL on the board.").arg(fromUtf8(n.device));
        else if constexpr (std::is_same_v<T, N::OverGlobalBuffer>)
          return tr("%1 is faster than the global clock buffer allows on this part (%2 MHz). A clock this fast needs "
                    "a BUFIO and BUFR next to its pins, which this module doesn't have.")
              .arg(fromUtf8(PLLPlanner::portName(std::size_t(n.output))), fromUtf8(formatDecimal(n.maxMHz)));
        else if constexpr (std::is_same_v<T, N::SharedVCO>)
          return tr("The outputs share one VCO: check each output's error.");
        else if constexpr (std::is_same_v<T, N::NoClockSites>)
          return tr("Quarnel's table of 7-series clock sites isn't installed, so it can't plan 1080p60 HDMI clocks "
                    "(an MMCM in the HDMI pins' bank) for this part.");
        else return tr("The PLL takes the clock from the fabric (SB_PLL40_CORE).");
      },
      note.value);
}

// The families with rules of their own are answered by name first; the rest are told apart by how
// many outputs their PLL has. The view is only read during the call, so passing the temporary that
// family() returns is fine.
QString ClockSheet::familyNote(std::string_view family) {
  if (family == "gatemate")
    return tr("GateMate's PLL makes the fastest output, also at 90°, 180° or 270°; slower outputs are it divided by "
              "2 to 64 (a counter in the logic, in phase).");
  if (family == "gowin")
    return tr("With two outputs on Gowin, the PLL makes the faster one and a CLKDIV divides it by 2, 3.5, 4 or 5 for "
              "the slower one; their order doesn't matter.");
  if (family == "ecp5")
    return tr("ECP5's outputs share one VCO: outputs that are whole multiples of each other keep that ratio exactly, "
              "others may land off their request.");
  if (family == "ice40")
    return tr("iCE40's second output runs at the first one's frequency, half or twice it, or the input clock's, "
              "which the PLL hands on as it comes in.");
  if (PLLPlanner::maxOutputs(family) == 1) return tr("This family's PLL has one output.");
  return tr("The outputs share one VCO: outputs that are whole multiples of each other keep that ratio exactly.");
}

// The list is built on the first call and kept, so its labels stay in the language that was set
// then.
const std::vector<std::pair<QString, double>>& ClockSheet::commonFrequencies() {
  static const std::vector<std::pair<QString, double>> frequencies{
      {tr("48 MHz (USB)"), 48},           {tr("25.175 MHz (VGA 640×480)"), 25.175},
      {tr("74.25 MHz (HDMI 720p)"), 74.25}, {tr("148.5 MHz (HDMI 1080p)"), 148.5},
      {tr("50 MHz"), 50},                 {tr("100 MHz"), 100}};
  return frequencies;
}

// Degrees for the phase boxes, in steps of 90 for GateMate and 45 otherwise. 0 has to come first,
// as buildOutputs falls back to the first entry for a phase it can't find.
std::vector<double> ClockSheet::phaseChoices(std::string_view family) {
  if (family == "gatemate") return {0, 90, 180, 270};
  return {0, 45, 90, 135, 180, 225, 270, 315};
}

// The name becomes both a module and a file name, so only ASCII letters, digits and underscores
// pass, and no digit in front: "clk_50" is accepted, "50clk" and an empty name are not. The ranges
// are compared by hand, which keeps the result independent of the locale.
bool ClockSheet::isIdentifier(const std::string& name) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (name.empty() || !letter(name.front())) return false;
  return std::ranges::all_of(name, [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

}  // namespace quarnel
