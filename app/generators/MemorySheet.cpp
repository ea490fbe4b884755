/*
 * Builds the form for one memory, turns its fields back into a request and has that request
 * checked after each pause in editing. The fields hold the state: request() reads them afresh each
 * time, and only the init file's path is kept apart, in initFile_. An edit goes through changed(),
 * which updates the dependent controls at once and restarts the pause; runCheck then sends the
 * request, and showCheck turns the kept answer into rows. LatestCheck pairs each answer with its
 * request and drops those a newer check has overtaken. Create writes the fields as they stand,
 * Remove the memory the sheet was opened for.
 */
#include "generators/MemorySheet.hpp"

#include "generators/GeneratorFields.hpp"
#include "generators/ScrolledForm.hpp"
#include "generators/InstancePanel.hpp"
#include "generators/ProjectFileChooser.hpp"
#include "generation/memories/MemoryText.hpp"
#include "support/QtText.hpp"
#include "workspace/GeneratedBlocksModel.hpp"
#include "workspace/MemoriesModel.hpp"
#include "workspace/ProjectBoardModel.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <fmt/format.h>

#include <tuple>

namespace quarnel {

namespace {

using MemoryKind = MemoryRequest::Kind;
using ResultRow = CheckResultView::Row;

// No format means Automatic, which counts as holding no bytes until a check has read the file and
// found its format.
bool formatHoldsBytes(std::optional<MemoryInitFile::Format> format) {
  return format && MemoryInitFile::holdsBytes(*format);
}

}  // namespace

// The base class reads model and request before the members move them away. proposedName_ and
// initFile_ are copied from base_, so base_ has to stay declared before them. Signals are
// connected only once the fields are filled, so filling them starts no pause and calls no handler
// that needs widgets still to be made.
MemorySheet::MemorySheet(std::shared_ptr<WorkspaceContext> model, GeneratedBlocksModel& generatedBlocks,
                         MemoriesModel& memories, ProjectBoardModel& projectBoard, MemoryRequest request,
                         QWidget* parent)
    : GeneratorSheet(tr("Memory"), GeneratorFields::holds(model->project.get(), &Project::memories, request.name),
                     parent),
      model_(std::move(model)),
      generatedBlocks_(generatedBlocks),
      memories_(memories),
      projectBoard_(projectBoard),
      base_(std::move(request)),
      proposedName_(base_.name),
      initFile_(base_.initFile) {
  setObjectName("memorySheet");
  setMinimumSize(540, 600);
  auto* sections = scrolledForm(form(), this);
  const auto& open = model_->project.get();
  const std::string family = open ? open->project.target.family : "";

  auto* memory = GeneratorFields::section(tr("Memory"), this);
  auto* shape = new QFormLayout(memory);
  kind_ = new QComboBox(memory);
  kind_->setObjectName("memoryKind");
  for (const auto kind : {MemoryKind::rom, MemoryKind::singlePort, MemoryKind::simpleDualPort, MemoryKind::trueDualPort}) {
    // True dual port is offered for two families only, but also when the request already has it.
    // Otherwise findData below would return -1 for such a memory and the field would lose its
    // kind.
    const bool offered = kind != MemoryKind::trueDualPort || family == "ecp5" || family == "xilinx7" ||
                         base_.kind == MemoryKind::trueDualPort;
    if (offered) kind_->addItem(fromUtf8(MemoryText::kindTitle(kind)), int(kind));
  }
  kind_->setCurrentIndex(kind_->findData(int(base_.kind)));
  shape->addRow(tr("Kind"), kind_);
  width_ = GeneratorFields::countField(base_.width, 0, 1 << 20, memory);
  width_->setObjectName("memoryWidth");
  width_->setSuffix(tr(" bits"));
  shape->addRow(tr("Width"), width_);
  depth_ = GeneratorFields::countField(base_.depth, 0, 1 << 24, memory);
  depth_->setObjectName("memoryDepth");
  depth_->setSuffix(tr(" words"));
  shape->addRow(tr("Depth"), depth_);
  byteEnables_ = new QCheckBox(tr("Byte Enables"), memory);
  byteEnables_->setToolTip(tr("One write enable per byte (wstrb); the width must be a multiple of 8."));
  // The switches are optional: unset and false both leave the box unticked, and request() writes
  // both back as unset.
  byteEnables_->setChecked(base_.byteEnables == true);
  outputRegister_ = new QCheckBox(tr("Output Register"), memory);
  outputRegister_->setToolTip(tr("A second register after the memory: two clocks of read latency, better timing."));
  outputRegister_->setChecked(base_.outputRegister == true);
  separateClocks_ = new QCheckBox(tr("Separate Clocks"), memory);
  separateClocks_->setToolTip(tr("Each port gets its own clock."));
  separateClocks_->setChecked(base_.separateClocks == true);
  for (auto* box : {byteEnables_, outputRegister_, separateClocks_}) shape->addRow(QString(), box);
  sections->addWidget(memory);

  auto* contents = GeneratorFields::section(tr("Contents"), this);
  auto* file = new QFormLayout(contents);
  auto* fileRow = new QHBoxLayout;
  initFileLabel_ = new QLabel(contents);
  initFileLabel_->setObjectName("memoryInitFile");
  initFileLabel_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  choose_ = new QPushButton(tr("Choose…"), contents);
  choose_->setObjectName("memoryChooseFile");
  // Qt makes push buttons in a dialog auto-default, and Enter in a field could then press this one
  // and open the file chooser.
  choose_->setAutoDefault(false);
  clearFile_ = new QPushButton(QString::fromUtf8("✕"), contents);
  clearFile_->setAccessibleName(tr("Remove"));
  clearFile_->setToolTip(tr("Remove"));
  clearFile_->setFlat(true);
  clearFile_->setAutoDefault(false);
  fileRow->addWidget(initFileLabel_, 1);
  fileRow->addWidget(choose_);
  fileRow->addWidget(clearFile_);
  file->addRow(tr("Init File"), fileRow);
  fileOptions_ = new QWidget(contents);
  auto* options = new QFormLayout(fileOptions_);
  options->setContentsMargins(0, 0, 0, 0);
  format_ = new QComboBox(fileOptions_);
  format_->setObjectName("memoryFormat");
  // -1 stands for no format given. request() turns any negative value back into nullopt, so the
  // formats' own numbers must stay at 0 or above.
  format_->addItem(tr("Automatic"), -1);
  for (const auto& [format, name] : jsonNames(MemoryInitFile::Format{}))
    format_->addItem(fromUtf8(MemoryText::formatTitle(format)), int(format));
  format_->setCurrentIndex(format_->findData(base_.initFormat ? int(*base_.initFormat) : -1));
  options->addRow(tr("Format"), format_);
  byteOrder_ = new QComboBox(fileOptions_);
  byteOrder_->setObjectName("memoryByteOrder");
  // request() goes by position: index 1 is big-endian, and index 0 leaves the byte order unset.
  // The two entries must keep this order.
  byteOrder_->addItem(tr("Little-Endian"));
  byteOrder_->addItem(tr("Big-Endian"));
  byteOrder_->setCurrentIndex(base_.byteOrder == MemoryInitFile::ByteOrder::big ? 1 : 0);
  options->addRow(tr("Byte Order"), byteOrder_);
  baseAddress_ = new QLineEdit(fileOptions_);
  baseAddress_->setObjectName("memoryBaseAddress");
  baseAddress_->setPlaceholderText("0x0");
  baseAddress_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  if (base_.baseAddress) baseAddress_->setText(fromUtf8(MemoryText::address(*base_.baseAddress)));
  options->addRow(tr("Base Address"), baseAddress_);
  file->addRow(fileOptions_);
  auto* contentsFooter = new QLabel(tr("A file from your compiler or table generator: hex, binary, Intel HEX, COE or "
                                       "MIF. The base address is the file's address of word 0 (a ROM linked at 0xE000 "
                                       "has 0xE000)."),
                                    contents);
  contentsFooter->setWordWrap(true);
  contentsFooter->setForegroundRole(QPalette::PlaceholderText);
  file->addRow(contentsFooter);
  sections->addWidget(contents);

  const auto end = addFormEnd(sections, base_.name, QString());
  std::tie(result_, name_, nameFooter_, instance_) = std::tuple(end.result, end.name, end.nameFooter, end.instance);
  // The Block RAM line and a note under it, the rows an estimate brings.
  result_->holdPlace(2, tr("Estimating block RAM with Yosys…"));

  pause_ = GeneratorFields::pauseTimer(this, [this] { runCheck(); });
  // Each start() begins the 350 ms anew: with edits 200 ms apart no check runs until 350 ms after
  // the last one.
  pause_->setInterval(350);
  connect(kind_, &QComboBox::currentIndexChanged, this, &MemorySheet::shapeChanged);
  for (auto* field : {width_, depth_}) connect(field, &QSpinBox::valueChanged, this, &MemorySheet::shapeChanged);
  for (auto* box : {byteEnables_, outputRegister_, separateClocks_})
    connect(box, &QCheckBox::toggled, this, &MemorySheet::changed);
  for (auto* box : {format_, byteOrder_}) connect(box, &QComboBox::currentIndexChanged, this, &MemorySheet::changed);
  connect(baseAddress_, &QLineEdit::textChanged, this, &MemorySheet::changed);
  // textEdited fires only for the user's typing, so the name shapeChanged sets doesn't call
  // changed() a second time.
  connect(name_, &QLineEdit::textEdited, this, &MemorySheet::changed);
  connect(choose_, &QPushButton::clicked, this, &MemorySheet::chooseFile);
  connect(clearFile_, &QPushButton::clicked, this, [this] { setInitFile(std::nullopt); });
  connect(this, &GeneratorSheet::createRequested, this, &MemorySheet::create);
  connect(this, &GeneratorSheet::removeRequested, this, &MemorySheet::remove);
  refreshControls();
  runCheck();
}

// Starts from a copy of base_, so whatever has no field here keeps the value the sheet was opened
// with. The name is trimmed, so spaces around it never reach the project.
MemoryRequest MemorySheet::request() const {
  auto request = base_;
  request.name = name_->text().trimmed().toStdString();
  request.kind = MemoryKind(kind_->currentData().toInt());
  request.width = width_->value();
  request.depth = depth_->value();
  // The defaults stay unwritten, as the project file keeps them.
  const auto onlyTrue = [](const QCheckBox* box) { return box->isChecked() ? std::optional(true) : std::nullopt; };
  request.byteEnables = onlyTrue(byteEnables_);
  request.outputRegister = onlyTrue(outputRegister_);
  request.separateClocks = onlyTrue(separateClocks_);
  request.initFile = initFile_;
  const int format = format_->currentData().toInt();
  request.initFormat = format < 0 ? std::nullopt : std::optional(MemoryInitFile::Format(format));
  request.byteOrder = byteOrder_->currentIndex() == 1 ? std::optional(MemoryInitFile::ByteOrder::big) : std::nullopt;
  request.baseAddress = MemoryText::parseAddress(baseAddress_->text().toStdString());
  return request;
}

// Runs on a new kind, width or depth. A saved memory keeps its name. For a new one, the field
// still equal to proposedName_ means that the user hasn't named it; the new proposal is stored and
// shown together, so the next change finds them equal again. One typed letter ends this, and
// typing the proposal back resumes it.
void MemorySheet::shapeChanged() {
  // The proposed name follows the shape until the user names the memory.
  if (!isSaved() && name_->text().toStdString() == proposedName_) {
    proposedName_ =
        memories_.defaultMemoryName(MemoryKind(kind_->currentData().toInt()), width_->value(), depth_->value());
    name_->setText(fromUtf8(proposedName_));
  }
  changed();
}

// The controls follow at once, while the check, which may read a file and run yosys, waits for the
// pause.
void MemorySheet::changed() {
  refreshControls();
  pause_->start();
}

// Nothing changes when the choice is cancelled or the copy fails: the earlier init file stays. The
// note is set before setInitFile, and a file that needed no copy clears the note of the choice
// before.
void MemorySheet::chooseFile() {
  const auto chosen = ProjectFileChooser::choose(
      this, tr("Choose the Contents"), tr("Choose the file to fill the memory with: hex, binary, Intel HEX, COE or MIF."), QString(),
      model_->rootURL);
  if (!chosen) return;
  bool copied = false;
  auto path = ProjectFileChooser::intoProject(*chosen, model_->rootURL, "assets/memories", &copied);
  if (!path) return showFailure("The init file couldn't be copied into the project: " + path.error());
  copyNote_ = copied ? std::optional("Copied into the project: " + *path + ".") : std::nullopt;
  setInitFile(*path);
}

// Choosing and clearing both end here; nullopt means no file. The label only shows initFile_ and
// is never read back, as its “No File” is a translated text.
void MemorySheet::setInitFile(std::optional<std::string> file) {
  initFile_ = std::move(file);
  changed();
}

// Brings everything that depends on the fields or the kept check up to date: the rows shown, the
// footers, the instance and whether Create is on. It starts no check, so it can run on each
// keystroke and again when an answer comes.
void MemorySheet::refreshControls() {
  const auto current = request();
  const bool dual = current.kind == MemoryKind::simpleDualPort || current.kind == MemoryKind::trueDualPort;
  setRowShown(byteEnables_, current.kind == MemoryKind::singlePort || current.kind == MemoryKind::simpleDualPort);
  setRowShown(separateClocks_, dual);
  initFileLabel_->setText(initFile_ ? fromUtf8(*initFile_) : tr("No File"));
  initFileLabel_->setForegroundRole(initFile_ ? QPalette::WindowText : QPalette::PlaceholderText);
  clearFile_->setVisible(initFile_.has_value());
  fileOptions_->setVisible(initFile_.has_value());
  // Byte order matters only where bytes make a word wider than one.
  bool bytes = formatHoldsBytes(current.initFormat);
  const auto& check = checks_.check();
  // With Automatic, the format is the one the last check found. contents has three states: an
  // error when the file couldn't be read, a value with nothing in it when there is no file, and an
  // image. Both tests are needed before the format can be read. A width of 8 hides the row
  // whatever the format; 16 shows it for a format that holds bytes.
  if (!current.initFormat && check && check->contents && *check->contents)
    bytes = MemoryInitFile::holdsBytes((*check->contents)->format);
  setRowShown(byteOrder_, current.width > 8 && bytes);
  nameFooter_->setText(tr("Quarnel writes src/memories/%1.v and converts the init file into build/memories/ before "
                          "every build and simulation.")
                           .arg(fromUtf8(current.name)));
  // The instance is made from the fields, not from the checked request, so it follows the typing
  // without waiting for an answer.
  instance_->setInstance(MemoryGenerator::instanceSnippet(current, generatedBlocks_.instanceClockName()));
  instance_->setFooter((current.outputRegister == true
                            ? tr("Paste it into your design and connect the wires. Read latency: 2 clocks.")
                            : tr("Paste it into your design and connect the wires. Read latency: 1 clock.")) +
                       " " + fromUtf8(generatedBlocks_.instanceClockNote()));
  // Without an init file Create goes by the request's own issues, known at
  // once; the estimate, which runs yosys, follows and decides nothing. An
  // init file has to be read first.
  const auto& open = model_->project.get();
  const bool clear = current.issues(open ? open->project.target.family : std::string()).empty();
  // isSettled() comes before the reads through check because it is false while no answer is kept,
  // when check is empty. With an init file, Create is off while a check runs and after one that
  // found an issue or couldn't read the file.
  setCreatable(current.initFile ? clear && checks_.isSettled() && check->issues.empty() && check->contents : clear);
}

// Rows come in a fixed order: the request's issues, the contents, then the estimate with its
// notes. It uses only its arguments, so the caller must pass the request the check was made for:
// depth and names are taken from it. An image with 300 words used and a depth of 1024 gives “300
// of 1024 words filled”. No init file gives no contents row.
std::vector<ResultRow> MemorySheet::rowsFor(const MemoriesModel::MemoryCheck& check, const MemoryRequest& request,
                                      const std::optional<std::string>& vendorTool) {
  std::vector<ResultRow> rows;
  for (const auto& issue : check.issues) rows.push_back({ResultRow::Kind::problem, fromUtf8(MemoryText::issue(issue))});
  if (!check.contents) {
    rows.push_back({ResultRow::Kind::failure, fromUtf8(MemoryText::initFileProblem(check.contents.error(), request.name, request.initFile))});
  } else if (*check.contents) {
    const auto& image = **check.contents;
    rows.push_back({ResultRow::Kind::value,
                    fromUtf8(fmt::format("{} of {} words filled · {}", image.used, request.depth,
                                     MemoryText::formatTitle(image.format))),
                    tr("Contents")});
  }
  // An absent estimate adds nothing. A failed one still gets its rows from estimateRows, but has
  // no measurement to read, hence the second return below.
  if (!check.estimate) return rows;
  auto estimate = CheckResultView::estimateRows(*check.estimate, tr("memory"));
  rows.insert(rows.end(), estimate.begin(), estimate.end());
  if (!*check.estimate) return rows;
  const auto& measured = **check.estimate;
  // With 0 blocks there is no block RAM for the cells to be around, so the note is left out.
  if (measured.blocks != 0 && measured.fabricCells >= 1)
    rows.push_back({ResultRow::Kind::note, measured.fabricCells == 1
                                               ? tr("Plus 1 logic cell around the block RAM.")
                                               : tr("Plus %1 logic cells around the block RAM.").arg(measured.fabricCells)});
  if (!measured.counted && vendorTool)
    rows.push_back({ResultRow::Kind::note, tr("Estimated with Yosys. %1 builds the design and may choose differently (it "
                                        "puts some small memories into logic); the Report shows what it placed.")
                                         .arg(fromUtf8(*vendorTool))});
  return rows;
}

// begin() has to come before refreshControls: it marks a check as running, which turns Create off
// for a request with an init file. It also makes answers to earlier checks stale. The sheet is
// passed as the owner, so an answer that comes after it is gone is dropped before checks_, a
// member of the sheet, is touched.
void MemorySheet::runCheck() {
  const auto current = request();
  auto answer = checks_.begin(this, current, [this] { showCheck(); });
  result_->setChecking(true);
  refreshControls();
  memories_.checkMemory(current, std::move(answer));
}

// Called only through the function begin() returned, after the answer and its request are stored,
// so both can be dereferenced. The rows use checked() and not request(), as the fields may have
// changed while the check ran.
void MemorySheet::showCheck() {
  result_->setChecking(false);
  auto rows = rowsFor(*checks_.check(), *checks_.checked(), projectBoard_.vendorToolName());
  if (copyNote_) rows.insert(rows.begin(), {ResultRow::Kind::note, fromUtf8(*copyNote_)});
  result_->setRows(rows);
  refreshControls();
}

void MemorySheet::create() {
  const auto current = request();
  // startCreate runs while the callback is being built, thus before addMemory is called. The
  // request is captured by value, so a failure is told with the name and init file that were sent,
  // whatever the fields hold by then. nullopt passed to done means success.
  memories_.addMemory(current, [done = startCreate(generatedBlocks_.writtenSentence("src/memories/" + current.name + ".v", current.name)), current](auto failure) {
    done(failure ? std::optional(MemoriesModel::memoryWriteProblem(*failure, current.name, current.initFile)) : std::nullopt);
  });
}

GeneratorFields::Removal MemorySheet::removal() {
  return {tr("Remove the memory “%1”?"),
          tr("Quarnel deletes its file in src/memories/ and its converted contents. Your init file stays; remove "
             "the instance from your design yourself.")};
}

// Goes by base_.name, the name the sheet was opened with, because the name field may have been
// edited since. Nothing happens unless the user confirms.
void MemorySheet::remove() {
  if (!GeneratorFields::confirmRemoval(this, base_.name, removal())) return;
  setWriting(true);
  memories_.removeMemory(base_.name, GeneratorFields::closingOn(this));
}

}  // namespace quarnel
