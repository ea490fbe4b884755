/*
 * Shows one kind of generated block as a list with buttons to add, edit, remove and, for some
 * kinds, copy or insert an instance. What differs between kinds sits in a Kind: texts and
 * functions that the widget calls without knowing the request type. The static factories fill it
 * through listedKind, which reads a list of the project by member pointer. Rows are rebuilt
 * whenever the project or the module index changes, so buttons hold a block's name and look the
 * block up when clicked. Results of removing and inserting come back through finished.
 */
#include "generators/BlockSettingsSection.hpp"

#include "support/CountText.hpp"
#include "generators/ClockSheet.hpp"
#include "generators/FifoSheet.hpp"
#include "generators/FilterSheet.hpp"
#include "generators/FilterText.hpp"
#include "generators/FontROMSheet.hpp"
#include "generators/ImageROMSheet.hpp"
#include "generators/MemorySheet.hpp"
#include "generation/fonts/FontText.hpp"
#include "generation/images/ImageText.hpp"
#include "generation/memories/MemoryText.hpp"
#include "generators/GeneratorFields.hpp"
#include "generators/NumberField.hpp"
#include "support/DecimalText.hpp"
#include "support/QtText.hpp"
#include "workspace/ClocksModel.hpp"
#include "workspace/FiltersModel.hpp"
#include "workspace/GeneratedBlocksModel.hpp"
#include "workspace/MemoriesModel.hpp"
#include "workspace/ROMsModel.hpp"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <cmath>

namespace quarnel {

namespace {

// Gives an empty list both when no project is open and when the project has no list of this kind,
// so callers need not tell these apart. The reference may point into the open project, so it must
// not be kept across a change of the project.
template <class Request>
const std::vector<Request>& listOf(const WorkspaceContext& model, std::optional<std::vector<Request>> Project::*list) {
  static const std::vector<Request> none;
  const auto& open = model.project.get();
  return open && open->project.*list ? *(open->project.*list) : none;
}

// Returns a copy, which stays good if the project changes while a sheet works on it. Of two blocks
// with one name the first is taken.
template <class Request>
std::optional<Request> requestNamed(const WorkspaceContext& model, std::optional<std::vector<Request>> Project::*list,
                                    const std::string& name) {
  const auto& requests = listOf(model, list);
  const auto found = std::ranges::find(requests, name, &Request::name);
  if (found == requests.end()) return std::nullopt;
  return *found;
}

/// A kind whose blocks are the project's `list`: its texts, a row for each
/// block with its summary, and the sheet for the block of a name or for a
/// block `fresh` makes.
template <class Request, class Make>
BlockSettingsSection::Kind listedKind(const QString& title, const QString& add, const QString& plural,
                                      GeneratorFields::Removal removal,
                                      std::optional<std::vector<Request>> Project::*list,
                                      QString (*summary)(const Request&), std::function<Request()> fresh, Make make) {
  BlockSettingsSection::Kind kind;
  kind.title = title;
  kind.add = add;
  // For clocks this reads "No clocks yet. Add one with Project ▸ Add Clock…". Passing both texts
  // to one arg call keeps a percent sign in the first from being taken as a place for the second.
  kind.empty = QObject::tr("No %1 yet. Add one with Project ▸ %2").arg(plural, add);
  kind.removal = std::move(removal);
  // Captures which member to read, not the list itself, so each call sees the project as it is
  // then.
  kind.rows = [list, summary](const WorkspaceContext& model) {
    std::vector<BlockSettingsSection::Row> rows;
    for (const auto& request : listOf(model, list)) rows.push_back({request.name, summary(request)});
    return rows;
  };
  kind.sheet = [list, fresh = std::move(fresh), make = std::move(make)](const std::shared_ptr<WorkspaceContext>& model,
                                                                        const std::string* name,
                                                                        QWidget* parent) -> QDialog* {
    // No name means a new block: fresh runs at that moment, so its defaults come from the model's
    // current state. A name that is no longer listed gives no request and hence no sheet.
    const auto request = name ? requestNamed(*model, list, *name) : std::optional(fresh());
    return request ? make(model, *request, parent) : nullptr;
  };
  return kind;
}

/// The instance text `text` gives for the listed block of a name.
template <class Request, class Text>
auto instanceOf(std::optional<std::vector<Request>> Project::*list, Text text) {
  // The text is made when asked for, from the block's current request. A name no longer listed
  // gives an empty string.
  return [list, text](const WorkspaceContext& model, const std::string& name) {
    const auto request = requestNamed(model, list, name);
    return request ? fromUtf8(text(*request)) : QString();
  };
}

/// Removal through the model that keeps the kind's blocks.
template <class Model>
auto removedBy(Model& model, void (Model::*remove)(std::string_view, GeneratedBlocksModel::BlockDone)) {
  // The model is held by reference and must outlive the section. The workspace argument goes
  // unused; it is there so that the function fits the shape a Kind calls.
  return [&model, remove](WorkspaceContext&, const std::string& name, GeneratedBlocksModel::BlockDone done) {
    (model.*remove)(name, std::move(done));
  };
}

QPushButton* smallButton(const QString& title, QWidget* parent) {
  auto* button = new QPushButton(title, parent);
  // Inside a dialog a push button would otherwise become a candidate for the Return key, and
  // typing Return elsewhere could press it.
  button->setAutoDefault(false);
  QFont font = button->font();
  // A 10 point font becomes 9.
  font.setPointSizeF(font.pointSizeF() * 0.9);
  button->setFont(font);
  return button;
}

}  // namespace

// Builds the fixed frame of header, row area and failure area, then fills the rows by calling
// refresh once; after that the two observers do it.
BlockSettingsSection::BlockSettingsSection(std::shared_ptr<WorkspaceContext> model, Kind kind, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), kind_(std::move(kind)) {
  setObjectName("blockSection");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 8);
  auto* header = new QHBoxLayout;
  auto* title = new QLabel(kind_.title, this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  header->addWidget(title);
  header->addStretch();
  add_ = smallButton(kind_.add, this);
  // A null name asks for the sheet of a new block.
  connect(add_, &QPushButton::clicked, this, [this] { present(nullptr); });
  header->addWidget(add_);
  column->addLayout(header);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(6);
  column->addLayout(rows_);
  // Failures have an area of their own outside rows_, so a rebuild of the rows doesn't wipe a
  // message the user hasn't read yet.
  failureRow_ = new QWidget(this);
  new QVBoxLayout(failureRow_);
  failureRow_->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(failureRow_);
  failure_ = nullptr;
  subscriptions_.push_back(model_->project.observe([this] { refresh(); }));
  // A change of modules also rebuilds the rows, which asks again whether each block can still be
  // inserted.
  subscriptions_.push_back(model_->moduleIndex.observe([this] { refresh(); }));
  refresh();
}

// Throws away all rows and builds them anew, so a pointer to a row or its buttons is not to be
// kept across a call.
void BlockSettingsSection::refresh() {
  GeneratorFields::clear(rows_);
  const auto rows = kind_.rows(*model_);
  if (rows.empty()) rows_->addWidget(GeneratorFields::secondary(kind_.empty, this));
  for (const auto& row : rows) {
    auto* line = new QWidget(this);
    // rowButton finds the row by this name, so the prefix must be the same in both places.
    line->setObjectName(fromUtf8("blockRow:" + row.name));
    auto* across = new QHBoxLayout(line);
    across->setContentsMargins(0, 0, 0, 0);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    auto* name = new QLabel(fromUtf8(row.name), line);
    name->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    words->addWidget(name);
    auto* summary = GeneratorFields::secondary(row.summary, line);
    summary->setWordWrap(false);
    if (kind_.shortensInTheMiddle) {
      // Cutting in the middle keeps the start and the end, where the end of a file path says most.
      // The full summary moves to the tooltip.
      summary->setText(summary->fontMetrics().elidedText(row.summary, Qt::ElideMiddle, 360));
      summary->setToolTip(row.summary);
    }
    words->addWidget(summary);
    across->addLayout(words, 1);
    if (kind_.instance) {
      auto* copy = smallButton(tr("Copy Instance"), line);
      // The name is copied into the handler, as the row data ends with this call while the button
      // lives on.
      connect(copy, &QPushButton::clicked, this, [this, name = row.name] {
        GeneratorSheet::copyInstance(kind_.instance(*model_, name));
      });
      across->addWidget(copy);
    }
    // Asked while the row is built, so the button comes and goes with a refresh, not at the click.
    if (kind_.insertable && kind_.insertable(*model_, row.name)) {
      auto* insert = smallButton(tr("Insert into Top"), line);
      insert->setToolTip(tr("Put the clock's instance into the top module"));
      connect(insert, &QPushButton::clicked, this, [this, name = row.name] {
        // The model may answer after this section is gone; the QPointer is null then and the
        // answer is dropped. Removal below does the same.
        kind_.insert(*model_, name, [self = QPointer(this)](std::optional<std::string> failure) {
          if (self) self->finished(std::move(failure));
        });
      });
      across->addWidget(insert);
    }
    auto* edit = smallButton(tr("Edit…"), line);
    // The pointer is to the handler's own copy of the name and is read only during the call, while
    // the request is looked up.
    connect(edit, &QPushButton::clicked, this, [this, name = row.name] { present(&name); });
    across->addWidget(edit);
    auto* remove = new QPushButton(line);
    remove->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    remove->setObjectName("blockRemove");
    // The button shows an icon and no text, so this name serves screen readers and is also what
    // rowButton compares.
    remove->setAccessibleName(tr("Remove"));
    remove->setToolTip(tr("Remove"));
    remove->setFlat(true);
    remove->setAutoDefault(false);
    connect(remove, &QPushButton::clicked, this, [this, name = row.name] {
      // Declining the question leaves the block alone and an earlier failure message in place.
      if (!GeneratorFields::confirmRemoval(this, name, kind_.removal)) return;
      kind_.remove(*model_, name, [self = QPointer(this)](std::optional<std::string> failure) {
        if (self) self->finished(std::move(failure));
      });
    });
    across->addWidget(remove);
    rows_->addWidget(line);
  }
}

// Takes the outcome of an insertion or removal: nothing means success, which also clears the
// message of an earlier failure.
void BlockSettingsSection::finished(std::optional<std::string> failure) {
  GeneratorFields::clear(failureRow_->layout());
  // Reset together with the row's content, since it points to a label inside the message just
  // cleared.
  failure_ = nullptr;
  if (!failure) return;
  auto* line = GeneratorFields::message(GeneratorFields::Message::problem, fromUtf8(*failure), failureRow_);
  failureRow_->layout()->addWidget(line);
  failure_ = line->findChild<QLabel*>("generatorMessage");
}

// Opens at most one sheet per section; a request while one is up is ignored.
void BlockSettingsSection::present(const std::string* name) {
  if (sheet_) return;
  sheet_ = kind_.sheet(model_, name, window());
  // No sheet comes back when the named block has left the project in the meantime.
  if (!sheet_) return;
  // The dialog deletes itself on closing. From then on sheet_ has to read as null, or the check at
  // the top would block every later sheet.
  sheet_->setAttribute(Qt::WA_DeleteOnClose);
  // open returns at once, so the caller doesn't wait for the sheet to finish.
  sheet_->open();
}

// Finds a button by its visible text or its accessible name, so "Remove" finds the icon button
// too. Gives null for an unknown block and for a button its row doesn't have, such as "Copy
// Instance" on a clock.
QPushButton* BlockSettingsSection::rowButton(const std::string& name, const QString& title) const {
  auto* row = findChild<QWidget*>(fromUtf8("blockRow:" + name));
  if (!row) return nullptr;
  for (auto* button : row->findChildren<QPushButton*>())
    if (button->text() == title || button->accessibleName() == title) return button;
  return nullptr;
}

// Reads the names from the project, not from the widgets, in the order of the project's list.
std::vector<std::string> BlockSettingsSection::rowNames() const {
  std::vector<std::string> names;
  for (const auto& row : kind_.rows(*model_)) names.push_back(row.name);
  return names;
}

// Clocks are the one kind here that offers insertion into the top module, and they have no
// instance text to copy. The lambdas hold the models by reference, so these must live as long as
// the section.
BlockSettingsSection* BlockSettingsSection::clocks(std::shared_ptr<WorkspaceContext> model, ClocksModel& clocks,
                                                   ProjectBoardModel& projectBoard, QWidget* parent) {
  auto kind = listedKind<ClockRequest>(
      tr("Clocks"), tr("Add Clock…"), tr("clocks"), ClockSheet::removal(), &Project::clocks, &clockSummary,
      [&clocks] { return clocks.newClockRequest(100); },
      [&clocks, &projectBoard](const auto& m, const ClockRequest& request, QWidget* parent) {
        return new ClockSheet(m, clocks, projectBoard, request, parent);
      });
  // A clock the top module already instantiates gets no insert button.
  kind.insertable = [&clocks](const WorkspaceContext&, const std::string& name) {
    return !clocks.topInstantiates(name);
  };
  kind.insert = [&clocks](WorkspaceContext& m, const std::string& name, GeneratedBlocksModel::BlockDone done) {
    if (const auto request = requestNamed(m, &Project::clocks, name))
      return clocks.insertClockIntoTop(*request, std::move(done));
    // With the clock gone there is nothing to insert, but the caller still gets its answer, and no
    // failure is shown.
    done(std::nullopt);
  };
  kind.remove = removedBy(clocks, &ClocksModel::removeClock);
  return new BlockSettingsSection(std::move(model), std::move(kind), parent);
}

BlockSettingsSection* BlockSettingsSection::fifos(std::shared_ptr<WorkspaceContext> model, GeneratedBlocksModel& blocks,
                                                  MemoriesModel& memories, ProjectBoardModel& projectBoard,
                                                  QWidget* parent) {
  auto kind = listedKind<FifoRequest>(
      tr("FIFOs"), tr("Add FIFO…"), tr("FIFOs"), FifoSheet::removal(), &Project::fifos, &fifoSummary,
      [&memories] { return memories.newFifoRequest(8); },
      [&blocks, &memories, &projectBoard](const auto& m, const FifoRequest& request, QWidget* parent) {
        return new FifoSheet(m, blocks, memories, projectBoard, request, parent);
      });
  // The clock name is asked for at the time of the copy, so the text follows the project's current
  // state. The last argument is the Verilog constant for a single zero bit.
  kind.instance = instanceOf(&Project::fifos, [&blocks](const FifoRequest& request) {
    return FifoGenerator::instanceText(request, blocks.instanceClockName(), "1'b0");
  });
  kind.remove = removedBy(memories, &MemoriesModel::removeFifo);
  return new BlockSettingsSection(std::move(model), std::move(kind), parent);
}

// Filters need two models: their own makes new requests and removes blocks, while the general one
// supplies the clock name for the instance text.
BlockSettingsSection* BlockSettingsSection::filters(std::shared_ptr<WorkspaceContext> model, FiltersModel& filters,
                                                    GeneratedBlocksModel& blocks, ProjectBoardModel& projectBoard,
                                                    QWidget* parent) {
  auto kind = listedKind<FilterRequest>(
      tr("Filters"), tr("Add Filter…"), tr("filters"), FilterSheet::removal(), &Project::filters, &filterSummary,
      [&filters] { return filters.newFilterRequest(); },
      [&filters, &blocks, &projectBoard](const auto& m, const FilterRequest& request, QWidget* parent) {
        return new FilterSheet(m, filters, blocks, projectBoard, request, parent);
      });
  kind.instance = instanceOf(&Project::filters, [&blocks](const FilterRequest& request) {
    return FilterGenerator::instanceText(request, blocks.instanceClockName());
  });
  kind.remove = removedBy(filters, &FiltersModel::removeFilter);
  return new BlockSettingsSection(std::move(model), std::move(kind), parent);
}

// The same arrangement as for FIFOs, with shortened summaries added because a memory's summary can
// end in a file name of any length.
BlockSettingsSection* BlockSettingsSection::memories(std::shared_ptr<WorkspaceContext> model,
                                                     GeneratedBlocksModel& blocks, MemoriesModel& memories,
                                                     ProjectBoardModel& projectBoard, QWidget* parent) {
  auto kind = listedKind<MemoryRequest>(
      tr("Memories"), tr("Add Memory…"), tr("memories"), MemorySheet::removal(), &Project::memories, &memorySummary,
      [&memories] { return memories.defaultMemoryRequest(); },
      [&blocks, &memories, &projectBoard](const auto& m, const MemoryRequest& request, QWidget* parent) {
        return new MemorySheet(m, blocks, memories, projectBoard, request, parent);
      });
  kind.instance = instanceOf(&Project::memories, [&blocks](const MemoryRequest& request) {
    return MemoryGenerator::instanceSnippet(request, blocks.instanceClockName());
  });
  kind.remove = removedBy(memories, &MemoriesModel::removeMemory);
  kind.shortensInTheMiddle = true;
  return new BlockSettingsSection(std::move(model), std::move(kind), parent);
}

// Sets no instance function, so rows of images have no copy button. The summary ends in the
// source, hence the cut in the middle.
BlockSettingsSection* BlockSettingsSection::images(std::shared_ptr<WorkspaceContext> model,
                                                   GeneratedBlocksModel& blocks, ROMsModel& roms, QWidget* parent) {
  auto kind = listedKind<ImageROMRequest>(
      tr("Images"), tr("Add Image ROM…"), tr("image ROMs"), ImageROMSheet::removal(), &Project::images, &imageSummary,
      [&roms] { return roms.newImageROMRequest("", ImageROMRequest::PixelFormat::palette4); },
      [&blocks, &roms](const auto& m, const ImageROMRequest& request, QWidget* parent) {
        return new ImageROMSheet(m, blocks, roms, request, parent);
      });
  kind.remove = removedBy(roms, &ROMsModel::removeImageROM);
  kind.shortensInTheMiddle = true;
  return new BlockSettingsSection(std::move(model), std::move(kind), parent);
}

// Fonts share the ROM model with images and differ in the request, the sheet and the removal
// method.
BlockSettingsSection* BlockSettingsSection::fonts(std::shared_ptr<WorkspaceContext> model, GeneratedBlocksModel& blocks,
                                                  ROMsModel& roms, QWidget* parent) {
  auto kind = listedKind<FontROMRequest>(
      tr("Fonts"), tr("Add Font ROM…"), tr("font ROMs"), FontROMSheet::removal(), &Project::fonts, &fontSummary,
      [&roms] { return roms.newFontROMRequest(); },
      [&blocks, &roms](const auto& m, const FontROMRequest& request, QWidget* parent) {
        return new FontROMSheet(m, blocks, roms, request, parent);
      });
  kind.remove = removedBy(roms, &ROMsModel::removeFontROM);
  kind.shortensInTheMiddle = true;
  return new BlockSettingsSection(std::move(model), std::move(kind), parent);
}

// Width comes before depth: 8 bits by 1024 words reads "8 × 1024" after the title of the kind. The
// file name follows only when the request has one.
QString BlockSettingsSection::memorySummary(const MemoryRequest& request) {
  auto summary = fmt::format("{} · {} × {}", MemoryText::kindTitle(request.kind), request.width, request.depth);
  if (request.hasInitFile()) summary += " · " + *request.initFile;
  return fromUtf8(summary);
}

QString BlockSettingsSection::imageSummary(const ImageROMRequest& request) {
  return fromUtf8(ImageText::formatName(request.format) + " · " + request.source);
}

QString BlockSettingsSection::fontSummary(const FontROMRequest& request) {
  return fromUtf8(FontText::characterSetName(request.characters) + " · " + request.source);
}

// For an input of 100 with outputs of 50 and 25, the second with a phase of 90, this reads "100
// MHz → 50 MHz, 25 MHz 90°".
QString BlockSettingsSection::clockSummary(const ClockRequest& request) {
  QStringList outputs;
  for (std::size_t i = 0; i < request.outputs.size(); ++i) {
    // Shows the frequency the request works out for this output, which is the effective one.
    QString output = fromUtf8(formatDecimal(request.effectiveMHz(i))) + " MHz";
    // A phase that is set shows even when it is 0; an absent one shows nothing. Fractions are
    // dropped toward zero, so 22.9 reads 22 and -22.9 reads -22.
    if (const auto phase = request.outputs[i].phase)
      output += " " + QString::number(std::int64_t(std::trunc(*phase))) + "\u00B0";
    outputs << output;
  }
  return fromUtf8(formatDecimal(request.inputMHz)) + " MHz \u2192 " + outputs.join(", ");
}

// A request that doesn't say whether its clocks are separate counts as having one clock.
QString BlockSettingsSection::fifoSummary(const FifoRequest& request) {
  return request.separateClocks.value_or(false) ? tr("%1 × %2 · two clocks").arg(request.width).arg(request.depth)
                                                : tr("%1 × %2 · one clock").arg(request.width).arg(request.depth);
}

// Joins the parts from general to particular: kind, response, frequency, the figure that sets the
// size or shape, and the sample rate last.
QString BlockSettingsSection::filterSummary(const FilterRequest& request) {
  QStringList parts;
  parts << (request.kind == FilterRequest::Kind::iir ? "IIR" : "FIR");
  parts << fromUtf8(FilterText::responseName(request.response));
  QString frequencies = fromUtf8(FilterText::frequencyText(request.frequency));
  // With an upper frequency set, the two are joined by a dash into one range.
  if (request.upperFrequency) frequencies += "\u2013" + fromUtf8(FilterText::frequencyText(*request.upperFrequency));
  parts << frequencies;
  // The order of these cases matters: an equalizer shows gain and Q even when it is an IIR filter,
  // so it must be caught before the case that shows the order. What is left is FIR, with or
  // without a number of taps.
  if (FilterRequest::isEqualizer(request.response)) {
    const double gain = request.gain.value_or(0);
    QString signedGain = NumberField::text(gain, 1);
    // A gain of 3 gets a plus sign so that boost and cut are told apart at a glance; 0 gets one
    // too, and a negative value already has its sign.
    if (!signedGain.startsWith('-')) signedGain.prepend('+');
    // An equalizer without a Q of its own is shown with 0.707.
    parts << tr("%1 dB, Q %2").arg(signedGain, NumberField::text(request.q.value_or(0.707), 2));
  } else if (request.kind == FilterRequest::Kind::iir) parts << tr("order %1").arg(request.effectiveOrder());
  else if (!request.taps) parts << tr("taps from the attenuation");
  else parts << QString::fromStdString(countText(*request.taps, "tap"));
  parts << fromUtf8(FilterText::frequencyText(request.sampleRate));
  return parts.join(" \u00B7 ");
}

}  // namespace quarnel
