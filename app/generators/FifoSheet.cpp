/*
 * Edits a FIFO request and shows what it would cost and how to use it. Each field's handler writes
 * into request_ and ends in changed(), which refreshes the texts that need no calculation and
 * starts the pause timer. When the timer fires, runCheck hands the request to the memories model,
 * and the answer comes back through showCheck. Create depends on the request's own issues alone,
 * so it never waits for the estimate. Writing and deleting the block are left to the memories
 * model.
 */
#include "generators/FifoSheet.hpp"

#include "generators/GeneratorFields.hpp"
#include "generators/NumberField.hpp"
#include "library/CoreTexts.hpp"
#include "support/TextCompare.hpp"
#include "support/QtText.hpp"
#include "workspace/GeneratedBlocksModel.hpp"
#include "workspace/MemoriesModel.hpp"
#include "workspace/ProjectBoardModel.hpp"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace quarnel {

// The base class is built first, so it can still read model and request before the later
// initializers move them away. From there on the body must use model_ and request_. nameEdited_
// starts true for a saved FIFO, which keeps its name when its size changes.
FifoSheet::FifoSheet(std::shared_ptr<WorkspaceContext> model, GeneratedBlocksModel& generatedBlocks,
                     MemoriesModel& memories, ProjectBoardModel& projectBoard, FifoRequest request, QWidget* parent)
    : GeneratorSheet(tr("FIFO"), GeneratorFields::holds(model->project.get(), &Project::fifos, request.name), parent),
      model_(std::move(model)),
      generatedBlocks_(generatedBlocks),
      memories_(memories),
      projectBoard_(projectBoard),
      request_(std::move(request)),
      nameEdited_(isSaved()) {
  setObjectName("fifoSheet");
  setMinimumSize(540, 560);
  auto* fifo = GeneratorFields::section(tr("FIFO"), formArea());
  auto* column = new QVBoxLayout(fifo);
  auto* rows = new QFormLayout;
  width_ = new NumberField(double(request_.width), 0, 90, tr("bits"), fifo);
  width_->setObjectName("fifoWidth");
  connect(width_, &NumberField::valueEdited, this, &FifoSheet::setWidth);
  rows->addRow(tr("Width"), width_);
  depth_ = new NumberField(double(request_.depth), 0, 90, tr("words"), fifo);
  depth_->setObjectName("fifoDepth");
  // On GateMate the depth follows from the width in setWidth, so it can't be typed.
  depth_->setEnabled(!isGateMate());
  connect(depth_, &NumberField::valueEdited, this, [this](double depth) {
    request_.depth = std::int64_t(depth);
    applyDefaultName();
    changed();
  });
  rows->addRow(tr("Depth"), depth_);
  separate_ = new QCheckBox(tr("Separate Clocks"), fifo);
  separate_->setObjectName("fifoSeparateClocks");
  separate_->setToolTip(tr("Writing and reading on their own clocks (wr_clk, rd_clk): a clock-domain crossing."));
  separate_->setChecked(request_.separateClocks.value_or(false));
  // Off stores nothing, as the project file keeps it.
  connect(separate_, &QCheckBox::toggled, this, [this](bool on) {
    request_.separateClocks = on ? std::optional(true) : std::nullopt;
    changed();
  });
  rows->addRow(QString(), separate_);
  // Both thresholds treat 4 as the default: an unset field shows 4, and typing 4 clears the field
  // again, while 6 is stored as 6. The handler keeps a reference to the field inside request_, so
  // only members that live as long as the sheet may be passed.
  const auto level = [this, fifo](std::optional<std::int64_t>& field, const QString& unit) {
    auto* edit = new NumberField(double(field.value_or(4)), 0, 90, unit, fifo);
    connect(edit, &NumberField::valueEdited, this, [this, &field](double value) {
      field = value == 4 ? std::nullopt : std::optional(std::int64_t(value));
      changed();
    });
    return edit;
  };
  almostFull_ = level(request_.almostFull, tr("words free"));
  almostFull_->setObjectName("fifoAlmostFull");
  rows->addRow(tr("Almost Full"), almostFull_);
  almostEmpty_ = level(request_.almostEmpty, tr("words stored"));
  almostEmpty_->setObjectName("fifoAlmostEmpty");
  rows->addRow(tr("Almost Empty"), almostEmpty_);
  speed_ = new QLabel(fifo);
  speed_->setObjectName("fifoSpeed");
  speed_->setWordWrap(true);
  speed_->setToolTip(tr("Placed and routed by nextpnr-ice40 in the documented use, rd_en = ~empty & ~busy."));
  rows->addRow(tr("Speed"), speed_);
  column->addLayout(rows);
  column->addWidget(GeneratorFields::secondary(
      isGateMate() ? tr("GateMate builds it with its FIFO block (CC_FIFO_40K): the width sets the depth, up to 40 bits.")
                   : tr("The FIFO's memory goes into block RAM. The depth is a power of two."),
      fifo));
  form()->addWidget(fifo);

  result_ = addSection(tr("Result"), "fifoResult");
  // From the first edit of the name on, width and depth no longer change it.
  name_ = addNameRow(request_.name, [this] {
    nameEdited_ = true;
    changed();
  });
  writes_ = addWritesLine();
  instanceFooter_ = GeneratorFields::secondary({}, formArea());
  instance_ = addInstanceSection(instanceFooter_);
  form()->addStretch();

  offerInstance([this] { return instanceText(); });
  pause_ = GeneratorFields::pauseTimer(this, [this] { runCheck(); });
  connect(this, &GeneratorSheet::createRequested, this, &FifoSheet::create);
  connect(this, &GeneratorSheet::removeRequested, this, &FifoSheet::remove);
  // Comes last because it writes into the widgets made above and uses pause_. It also fills the
  // sheet for the first time, without waiting for an edit.
  changed();
}

// Without an open project this is false, and the sheet behaves as for a family with a free depth.
bool FifoSheet::isGateMate() const {
  const auto& open = model_->project.get();
  return open && open->project.target.family == "gatemate";
}

// On GateMate a width with a matching mode also sets the depth, in the request and in its field; a
// width without one leaves the depth as it was. The default name is made afterwards, since it is
// built from both numbers.
void FifoSheet::setWidth(double width) {
  request_.width = std::int64_t(width);
  if (isGateMate())
    if (const auto mode = FifoRequest::gateMateMode(request_.width)) {
      request_.depth = mode->depth;
      depth_->setValue(double(mode->depth));
    }
  applyDefaultName();
  changed();
}

void FifoSheet::applyDefaultName() {
  if (nameEdited_) return;
  request_.name = memories_.defaultFifoName(request_.width, request_.depth);
}

// Looks for a measurement with the same clocking on the project's family. Failing that, it takes
// one from another family and says so, naming both, so the figure isn't mistaken for this
// project's speed.
QString FifoSheet::speedText(bool separateClocks, const std::string& family) {
  const auto& speeds = FifoGenerator::measuredSpeeds();
  const auto measured = [&](const std::string& on) {
    return std::ranges::find_if(speeds, [&](const auto& s) { return s.separateClocks == separateClocks && s.family == on; });
  };
  auto speed = measured(family);
  const bool here = speed != speeds.end();
  // The first entry with the same clocking wins, whatever its family, so the order of the table
  // decides which substitute is shown.
  if (!here) speed = std::ranges::find(speeds, separateClocks, &FifoGenerator::MeasuredSpeed::separateClocks);
  if (speed == speeds.end()) return tr("Not measured yet.");
  // The three texts are filled in by one call, so a percent sign within one of them isn't taken
  // for a placeholder; the two numbers then take %4 and %5.
  const auto where = tr("%1 on the %2 %3 (%4 bits × %5 words)")
                         .arg(CoreTexts::frequencyText(speed->mhz), CoreTexts::familyName(speed->family),
                              fromUtf8(asciiUpper(speed->device)))
                         .arg(speed->width)
                         .arg(speed->depth);
  return here ? where : tr("Not measured on %1, this project's family; %2.").arg(CoreTexts::familyName(family), where);
}

QString FifoSheet::instanceText() const {
  return fromUtf8(FifoGenerator::instanceText(request_, generatedBlocks_.instanceClockName(), "1'b0"));
}

// Every change of the request has to end here, or the name, the instance text and the check would
// describe an older one.
void FifoSheet::changed() {
  checks_.drop();
  // Setting a QLineEdit's text moves its cursor to the end, so it is set only when it differs;
  // otherwise typing in the middle of the name would be disturbed.
  if (name_->text().toStdString() != request_.name) name_->setText(fromUtf8(request_.name));
  writes_->setText(tr("Quarnel writes src/fifos/%1.v.").arg(fromUtf8(request_.name)));
  const auto& open = model_->project.get();
  speed_->setText(speedText(request_.effectiveSeparateClocks(), open ? open->project.target.family : std::string()));
  GeneratorFields::showVerilog(instance_, instanceText());
  // The note on the instance's clock joins only the text for a single clock, because + binds
  // tighter than the conditional operator.
  instanceFooter_->setText(
      request_.separateClocks.value_or(false)
          ? tr("Paste it into your design and connect the wires and both clocks. A write is taken while wr_en and not "
               "full, a read while rd_en and not empty; rd_data holds the word one read clock later.")
          : tr("Paste it into your design and connect the wires. A write is taken while wr_en and not full, a read "
               "while rd_en and not empty; rd_data holds the word one clock later.") +
                " " + fromUtf8(generatedBlocks_.instanceClockNote()));
  showCheck();
  // Nothing to redo for the request the shown check describes.
  if (checks_.isAnswerTo(request_)) return pause_->stop();
  // Starting a running timer begins its wait again, so a burst of edits leads to one check after
  // the last of them.
  pause_->start();
}

void FifoSheet::runCheck() {
  auto answer = checks_.begin(this, request_, [this] { showCheck(); });
  // Shows the running state before the request is handed over, so an answer can't be overwritten
  // by an older display, however soon it comes.
  showCheck();
  memories_.checkFifo(request_, std::move(answer));
}

// Lists the issues first, then what the estimate says. The estimate has three states: absent,
// which ends the list after the issues; failed, which adds one line with the reason; and present,
// which adds the value, its notes and last the vendor's note.
std::vector<FifoSheet::Line> FifoSheet::resultLines(const MemoriesModel::FifoCheck& check,
                                                    const std::optional<std::string>& vendor) {
  std::vector<Line> lines;
  for (const auto& issue : check.issues) lines.push_back({Line::Look::problem, fromUtf8(issue.message())});
  if (!check.estimate) return lines;
  if (!*check.estimate) {
    const auto [look, text] = GeneratorFields::estimateFailure(check.estimate->error(), tr("Yosys couldn't measure the FIFO: "));
    lines.push_back({look == GeneratorFields::Message::note ? Line::Look::note : Line::Look::problem, text});
    return lines;
  }
  const auto& estimate = **check.estimate;
  lines.push_back({Line::Look::value, GeneratorFields::blockRAMText(estimate)});
  // With 0 blocks and 40 cells the whole FIFO sits in logic; with 2 blocks and 40 cells the cells
  // are only the control around the memory. With 0 cells neither note appears.
  if (estimate.blocks == 0 && estimate.fabricCells > 0)
    lines.push_back({Line::Look::note, tr("Yosys puts a FIFO this small into logic (%1 cells), not block RAM.")
                                           .arg(estimate.fabricCells)});
  else if (estimate.fabricCells > 0)
    lines.push_back({Line::Look::note, tr("Logic cells for the pointers and flags: %1.").arg(estimate.fabricCells)});
  if (!GeneratorFields::fitsPart(estimate))
    lines.push_back({Line::Look::problem, tr("The part has %1 block RAMs: this FIFO doesn't fit.").arg(*estimate.available)});
  if (vendor) lines.push_back({Line::Look::note, GeneratorFields::vendorNote(*vendor)});
  return lines;
}

// Runs after each edit, when a check begins and when it answers. Create and the dimming are
// updated every time; the rows are rebuilt only when the kept check or its progress has changed.
void FifoSheet::showCheck() {
  const auto& check = checks_.check();
  const bool checking = checks_.isChecking();
  const bool current = checks_.isAnswerTo(request_);
  // Create goes by the request's own issues, known at once; the estimate,
  // which runs yosys, follows in its reserved rows and decides nothing.
  const auto& open = model_->project.get();
  if (!isCreated()) setCreatable(request_.issues(open ? open->project.target.family : std::string()).empty());
  // The rows of the request as it was are drawn dimmed until the check of this one answers.
  result_->setEnabled(current || !check);
  // The rows change with the check and its progress, not with each edit.
  if (shown_ == std::pair(checks_.keptCount(), checking)) return;
  // Remembered before rebuilding, so that the next call with the same pair stops above and leaves
  // the rows alone.
  shown_ = {checks_.keptCount(), checking};
  auto* column = static_cast<QVBoxLayout*>(result_->layout());
  GeneratorFields::clear(column);
  // The waiting row and the real one share this layout and object name, so the value appears where
  // its placeholder stood.
  const auto blockRAMRow = [&](const QString& text, bool waiting) {
    auto* row = new QFormLayout;
    auto* value = new QLabel(text, result_);
    value->setObjectName("fifoBlockRAM");
    if (waiting) value->setForegroundRole(QPalette::PlaceholderText);
    row->addRow(tr("Block RAM"), value);
    column->addLayout(row);
  };
  if (check)
    for (const auto& line : resultLines(*check, projectBoard_.vendorToolName())) {
      if (line.look == Line::Look::value) {
        blockRAMRow(line.text, false);
        continue;
      }
      column->addWidget(GeneratorFields::message(
          line.look == Line::Look::problem ? GeneratorFields::Message::problem : GeneratorFields::Message::note,
          line.text, result_));
    }
  else {
    // The rows an estimate usually brings, held before it comes, so that
    // the sheet neither grows nor moves when it does.
    blockRAMRow(tr("Not estimated yet"), true);
    // A note of two lines, as one under the value often wraps to.
    auto* note = GeneratorFields::message(GeneratorFields::Message::note, QStringLiteral(" \n "), result_);
    auto policy = note->sizePolicy();
    // A layout gives a hidden widget no room unless its policy asks for it, and the policy only
    // counts once it is set back on the widget.
    policy.setRetainSizeWhenHidden(true);
    note->setSizePolicy(policy);
    note->hide();
    column->addWidget(note);
  }
  // The condition also holds while no check has arrived at all, thus already during the pause
  // before the first one runs.
  GeneratorFields::endResultColumn(column, result_, !check || checking, tr("Estimating block RAM with Yosys…"));
  GeneratorFields::holdHeight(result_);
  refit();
}

// The path must match the one shown by changed(). The sentence for success is made beforehand and
// kept in the callback, which turns a failure into its text and passes nothing when the file was
// written.
void FifoSheet::create() {
  setWriting(true);
  const auto written = fromUtf8(generatedBlocks_.writtenSentence("src/fifos/" + request_.name + ".v", request_.name));
  memories_.addFifo(request_, [done = GeneratorFields::createdOn(this, written, pause_)](auto failure) {
    done(failure ? std::optional(MemoriesModel::fifoWriteProblem(*failure)) : std::nullopt);
  });
}

// The question keeps its %1, as the name is passed separately by the caller; a translation has to
// keep it too.
GeneratorFields::Removal FifoSheet::removal() {
  return {tr("Remove the FIFO “%1”?"),
          tr("Quarnel deletes its file in src/fifos/. Remove the instance from your design yourself.")};
}

// A declined question returns before setWriting, so the sheet stays usable and nothing is deleted.
void FifoSheet::remove() {
  if (!GeneratorFields::confirmRemoval(this, request_.name, removal())) return;
  setWriting(true);
  memories_.removeFifo(request_.name, GeneratorFields::closingOn(this));
}

}  // namespace quarnel
