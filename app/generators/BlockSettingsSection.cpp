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

template <class Request>
const std::vector<Request>& listOf(const WorkspaceContext& model, std::optional<std::vector<Request>> Project::*list) {
  static const std::vector<Request> none;
  const auto& open = model.project.get();
  return open && open->project.*list ? *(open->project.*list) : none;
}

template <class Request>
std::optional<Request> requestNamed(const WorkspaceContext& model, std::optional<std::vector<Request>> Project::*list,
                                    const std::string& name) {
  const auto& requests = listOf(model, list);
  const auto found = std::ranges::find(requests, name, &Request::name);
  if (found == requests.end()) return std::nullopt;
  return *found;
}

/// The rows of one kind's list: each block's name and summary.
template <class Request>
std::function<std::vector<BlockSettingsSection::Row>(const WorkspaceContext&)> rowsOf(
    std::optional<std::vector<Request>> Project::*list, QString (*summary)(const Request&)) {
  return [list, summary](const WorkspaceContext& model) {
    std::vector<BlockSettingsSection::Row> rows;
    for (const auto& request : listOf(model, list)) rows.push_back({request.name, summary(request)});
    return rows;
  };
}

/// The sheet `make` makes for the block of a name, or for `fresh` without one.
template <class Request, class Make>
QDialog* sheetOf(const WorkspaceContext& model, std::optional<std::vector<Request>> Project::*list,
                 const std::string* name, Request fresh, Make make) {
  auto request = name ? requestNamed(model, list, *name) : std::optional(std::move(fresh));
  if (!request) return nullptr;
  return make(*request);
}

QPushButton* smallButton(const QString& title, QWidget* parent) {
  auto* button = new QPushButton(title, parent);
  button->setAutoDefault(false);
  QFont font = button->font();
  font.setPointSizeF(font.pointSizeF() * 0.9);
  button->setFont(font);
  return button;
}

}  // namespace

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
  connect(add_, &QPushButton::clicked, this, [this] { present(nullptr); });
  header->addWidget(add_);
  column->addLayout(header);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(6);
  column->addLayout(rows_);
  failureRow_ = new QWidget(this);
  new QVBoxLayout(failureRow_);
  failureRow_->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(failureRow_);
  failure_ = nullptr;
  subscriptions_.push_back(model_->project.observe([this] { refresh(); }));
  subscriptions_.push_back(model_->moduleIndex.observe([this] { refresh(); }));
  refresh();
}

void BlockSettingsSection::refresh() {
  GeneratorFields::clear(rows_);
  const auto rows = kind_.rows(*model_);
  if (rows.empty()) rows_->addWidget(GeneratorFields::secondary(kind_.empty, this));
  for (const auto& row : rows) {
    auto* line = new QWidget(this);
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
      summary->setText(summary->fontMetrics().elidedText(row.summary, Qt::ElideMiddle, 360));
      summary->setToolTip(row.summary);
    }
    words->addWidget(summary);
    across->addLayout(words, 1);
    if (kind_.instance) {
      auto* copy = smallButton(tr("Copy Instance"), line);
      connect(copy, &QPushButton::clicked, this, [this, name = row.name] {
        const auto text = kind_.instance(*model_, name);
        if (GeneratorSheet::putOnClipboard) GeneratorSheet::putOnClipboard(text);
        else QApplication::clipboard()->setText(text);
      });
      across->addWidget(copy);
    }
    if (kind_.insertable && kind_.insertable(*model_, row.name)) {
      auto* insert = smallButton(tr("Insert into Top"), line);
      insert->setToolTip(tr("Put the clock's instance into the top module"));
      connect(insert, &QPushButton::clicked, this, [this, name = row.name] {
        kind_.insert(*model_, name, [self = QPointer(this)](std::optional<std::string> failure) {
          if (self) self->finished(std::move(failure));
        });
      });
      across->addWidget(insert);
    }
    auto* edit = smallButton(tr("Edit…"), line);
    connect(edit, &QPushButton::clicked, this, [this, name = row.name] { present(&name); });
    across->addWidget(edit);
    auto* remove = new QPushButton(line);
    remove->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    remove->setObjectName("blockRemove");
    remove->setAccessibleName(tr("Remove"));
    remove->setToolTip(tr("Remove"));
    remove->setFlat(true);
    remove->setAutoDefault(false);
    connect(remove, &QPushButton::clicked, this, [this, name = row.name] {
      if (!GeneratorFields::confirmRemoval(this, name, kind_.removeQuestion.arg(fromUtf8(name)), kind_.removeDetail))
        return;
      kind_.remove(*model_, name, [self = QPointer(this)](std::optional<std::string> failure) {
        if (self) self->finished(std::move(failure));
      });
    });
    across->addWidget(remove);
    rows_->addWidget(line);
  }
}

void BlockSettingsSection::finished(std::optional<std::string> failure) {
  GeneratorFields::clear(failureRow_->layout());
  failure_ = nullptr;
  if (!failure) return;
  auto* line = GeneratorFields::message(GeneratorFields::Message::problem, fromUtf8(*failure), failureRow_);
  failureRow_->layout()->addWidget(line);
  failure_ = line->findChild<QLabel*>("generatorMessage");
}

void BlockSettingsSection::present(const std::string* name) {
  if (sheet_) return;
  sheet_ = kind_.sheet(model_, name, window());
  if (!sheet_) return;
  sheet_->setAttribute(Qt::WA_DeleteOnClose);
  sheet_->open();
}

QPushButton* BlockSettingsSection::rowButton(const std::string& name, const QString& title) const {
  auto* row = findChild<QWidget*>(fromUtf8("blockRow:" + name));
  if (!row) return nullptr;
  for (auto* button : row->findChildren<QPushButton*>())
    if (button->text() == title || button->accessibleName() == title) return button;
  return nullptr;
}

std::vector<std::string> BlockSettingsSection::rowNames() const {
  std::vector<std::string> names;
  for (const auto& row : kind_.rows(*model_)) names.push_back(row.name);
  return names;
}

BlockSettingsSection* BlockSettingsSection::clocks(std::shared_ptr<WorkspaceContext> model, ClocksModel& clocks,
                                                   ProjectBoardModel& projectBoard, QWidget* parent) {
  Kind kind;
  kind.title = tr("Clocks");
  kind.add = tr("Add Clock…");
  kind.empty = tr("No clocks yet. Add one with Project ▸ Add Clock…");
  kind.removeQuestion = tr("Remove the clock “%1”?");
  kind.removeDetail = tr("Quarnel deletes its file in src/clocks/. Remove the instance from your design yourself.");
  kind.rows = rowsOf(&Project::clocks, &clockSummary);
  kind.sheet = [&clocks, &projectBoard](const std::shared_ptr<WorkspaceContext>& m, const std::string* name,
                                        QWidget* parent) {
    return sheetOf(*m, &Project::clocks, name, clocks.newClockRequest(100), [&](const ClockRequest& request) {
      return new ClockSheet(m, clocks, projectBoard, request, parent);
    });
  };
  kind.insertable = [&clocks](const WorkspaceContext&, const std::string& name) {
    return !clocks.topInstantiates(name);
  };
  kind.insert = [&clocks](WorkspaceContext& m, const std::string& name, GeneratedBlocksModel::BlockDone done) {
    if (const auto request = requestNamed(m, &Project::clocks, name))
      return clocks.insertClockIntoTop(*request, std::move(done));
    done(std::nullopt);
  };
  kind.remove = [&clocks](WorkspaceContext&, const std::string& name, GeneratedBlocksModel::BlockDone done) {
    clocks.removeClock(name, std::move(done));
  };
  return new BlockSettingsSection(std::move(model), std::move(kind), parent);
}

BlockSettingsSection* BlockSettingsSection::fifos(std::shared_ptr<WorkspaceContext> model, GeneratedBlocksModel& blocks,
                                                  MemoriesModel& memories, ProjectBoardModel& projectBoard,
                                                  QWidget* parent) {
  Kind kind;
  kind.title = tr("FIFOs");
  kind.add = tr("Add FIFO…");
  kind.empty = tr("No FIFOs yet. Add one with Project ▸ Add FIFO…");
  kind.removeQuestion = tr("Remove the FIFO “%1”?");
  kind.removeDetail = tr("Quarnel deletes its file in src/fifos/. Remove the instance from your design yourself.");
  kind.rows = rowsOf(&Project::fifos, &fifoSummary);
  kind.sheet = [&blocks, &memories, &projectBoard](const std::shared_ptr<WorkspaceContext>& m, const std::string* name,
                                                   QWidget* parent) {
    return sheetOf(*m, &Project::fifos, name, memories.newFifoRequest(8), [&](const FifoRequest& request) {
      return new FifoSheet(m, blocks, memories, projectBoard, request, parent);
    });
  };
  kind.instance = [&blocks](const WorkspaceContext& m, const std::string& name) {
    const auto request = requestNamed(m, &Project::fifos, name);
    return request ? fromUtf8(FifoGenerator::instanceText(*request, blocks.instanceClockName(), "1'b0")) : QString();
  };
  kind.remove = [&memories](WorkspaceContext&, const std::string& name, GeneratedBlocksModel::BlockDone done) {
    memories.removeFifo(name, std::move(done));
  };
  return new BlockSettingsSection(std::move(model), std::move(kind), parent);
}

BlockSettingsSection* BlockSettingsSection::filters(std::shared_ptr<WorkspaceContext> model, FiltersModel& filters,
                                                    GeneratedBlocksModel& blocks, ProjectBoardModel& projectBoard,
                                                    QWidget* parent) {
  Kind kind;
  kind.title = tr("Filters");
  kind.add = tr("Add Filter…");
  kind.empty = tr("No filters yet. Add one with Project ▸ Add Filter…");
  kind.removeQuestion = tr("Remove the filter “%1”?");
  kind.removeDetail =
      tr("Quarnel deletes its files in src/filters/ and sim/filters/. Remove the instance from your design yourself.");
  kind.rows = rowsOf(&Project::filters, &filterSummary);
  kind.sheet = [&filters, &blocks, &projectBoard](const std::shared_ptr<WorkspaceContext>& m, const std::string* name,
                                                  QWidget* parent) {
    return sheetOf(*m, &Project::filters, name, filters.newFilterRequest(), [&](const FilterRequest& request) {
      return new FilterSheet(m, filters, blocks, projectBoard, request, parent);
    });
  };
  kind.instance = [&blocks](const WorkspaceContext& m, const std::string& name) {
    const auto request = requestNamed(m, &Project::filters, name);
    return request ? fromUtf8(FilterGenerator::instanceText(*request, blocks.instanceClockName())) : QString();
  };
  kind.remove = [&filters](WorkspaceContext&, const std::string& name, GeneratedBlocksModel::BlockDone done) {
    filters.removeFilter(name, std::move(done));
  };
  return new BlockSettingsSection(std::move(model), std::move(kind), parent);
}

BlockSettingsSection* BlockSettingsSection::memories(std::shared_ptr<WorkspaceContext> model,
                                                     GeneratedBlocksModel& blocks, MemoriesModel& memories,
                                                     ProjectBoardModel& projectBoard, QWidget* parent) {
  Kind kind;
  kind.title = tr("Memories");
  kind.add = tr("Add Memory…");
  kind.empty = tr("No memories yet. Add one with Project ▸ Add Memory…");
  kind.removeQuestion = tr("Remove the memory “%1”?");
  kind.removeDetail = tr("Quarnel deletes its file in src/memories/ and its converted contents. Your init file stays; "
                         "remove the instance from your design yourself.");
  kind.rows = rowsOf(&Project::memories, &memorySummary);
  kind.sheet = [&blocks, &memories, &projectBoard](const std::shared_ptr<WorkspaceContext>& m, const std::string* name,
                                                   QWidget* parent) {
    return sheetOf(*m, &Project::memories, name, memories.newMemoryRequest(MemoryRequest::Kind::rom, 32, 1024),
                   [&](const MemoryRequest& request) {
                     return new MemorySheet(m, blocks, memories, projectBoard, request, parent);
                   });
  };
  kind.instance = [&blocks](const WorkspaceContext& m, const std::string& name) {
    const auto request = requestNamed(m, &Project::memories, name);
    return request ? fromUtf8(MemoryGenerator::instanceSnippet(*request, blocks.instanceClockName())) : QString();
  };
  kind.remove = [&memories](WorkspaceContext&, const std::string& name, GeneratedBlocksModel::BlockDone done) {
    memories.removeMemory(name, std::move(done));
  };
  kind.shortensInTheMiddle = true;
  return new BlockSettingsSection(std::move(model), std::move(kind), parent);
}

BlockSettingsSection* BlockSettingsSection::images(std::shared_ptr<WorkspaceContext> model,
                                                   GeneratedBlocksModel& blocks, ROMsModel& roms, QWidget* parent) {
  Kind kind;
  kind.title = tr("Images");
  kind.add = tr("Add Image ROM…");
  kind.empty = tr("No image ROMs yet. Add one with Project ▸ Add Image ROM…");
  kind.removeQuestion = tr("Remove the image ROM “%1”?");
  kind.removeDetail = tr("Quarnel deletes its file in src/images/ and its converted contents. Your PNG stays; remove "
                         "the instance from your design yourself.");
  kind.rows = rowsOf(&Project::images, &imageSummary);
  kind.sheet = [&blocks, &roms](const std::shared_ptr<WorkspaceContext>& m, const std::string* name, QWidget* parent) {
    return sheetOf(*m, &Project::images, name, roms.newImageROMRequest("", ImageROMRequest::PixelFormat::palette4),
                   [&](const ImageROMRequest& request) { return new ImageROMSheet(m, blocks, roms, request, parent); });
  };
  kind.remove = [&roms](WorkspaceContext&, const std::string& name, GeneratedBlocksModel::BlockDone done) {
    roms.removeImageROM(name, std::move(done));
  };
  kind.shortensInTheMiddle = true;
  return new BlockSettingsSection(std::move(model), std::move(kind), parent);
}

BlockSettingsSection* BlockSettingsSection::fonts(std::shared_ptr<WorkspaceContext> model, GeneratedBlocksModel& blocks,
                                                  ROMsModel& roms, QWidget* parent) {
  Kind kind;
  kind.title = tr("Fonts");
  kind.add = tr("Add Font ROM…");
  kind.empty = tr("No font ROMs yet. Add one with Project ▸ Add Font ROM…");
  kind.removeQuestion = tr("Remove the font ROM “%1”?");
  kind.removeDetail = tr("Quarnel deletes its file in src/fonts/ and its contents. The font file stays; remove the "
                         "instance from your design yourself.");
  kind.rows = rowsOf(&Project::fonts, &fontSummary);
  kind.sheet = [&blocks, &roms](const std::shared_ptr<WorkspaceContext>& m, const std::string* name, QWidget* parent) {
    return sheetOf(*m, &Project::fonts, name, roms.newFontROMRequest(),
                   [&](const FontROMRequest& request) { return new FontROMSheet(m, blocks, roms, request, parent); });
  };
  kind.remove = [&roms](WorkspaceContext&, const std::string& name, GeneratedBlocksModel::BlockDone done) {
    roms.removeFontROM(name, std::move(done));
  };
  kind.shortensInTheMiddle = true;
  return new BlockSettingsSection(std::move(model), std::move(kind), parent);
}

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

QString BlockSettingsSection::clockSummary(const ClockRequest& request) {
  QStringList outputs;
  for (std::size_t i = 0; i < request.outputs.size(); ++i) {
    QString output = fromUtf8(formatDecimal(request.effectiveMHz(i))) + " MHz";
    if (const auto phase = request.outputs[i].phase)
      output += " " + QString::number(std::int64_t(std::trunc(*phase))) + "\u00B0";
    outputs << output;
  }
  return fromUtf8(formatDecimal(request.inputMHz)) + " MHz \u2192 " + outputs.join(", ");
}

QString BlockSettingsSection::fifoSummary(const FifoRequest& request) {
  return request.separateClocks.value_or(false) ? tr("%1 × %2 · two clocks").arg(request.width).arg(request.depth)
                                                : tr("%1 × %2 · one clock").arg(request.width).arg(request.depth);
}

QString BlockSettingsSection::filterSummary(const FilterRequest& request) {
  QStringList parts;
  parts << (request.kind == FilterRequest::Kind::iir ? "IIR" : "FIR");
  parts << fromUtf8(FilterText::responseName(request.response));
  QString frequencies = fromUtf8(FilterText::frequencyText(request.frequency));
  if (request.upperFrequency) frequencies += "\u2013" + fromUtf8(FilterText::frequencyText(*request.upperFrequency));
  parts << frequencies;
  if (FilterRequest::isEqualizer(request.response)) {
    const double gain = request.gain.value_or(0);
    QString signedGain = NumberField::text(gain, 1);
    if (!signedGain.startsWith('-')) signedGain.prepend('+');
    parts << tr("%1 dB, Q %2").arg(signedGain, NumberField::text(request.q.value_or(0.707), 2));
  } else if (request.kind == FilterRequest::Kind::iir) parts << tr("order %1").arg(request.effectiveOrder());
  else if (!request.taps) parts << tr("taps from the attenuation");
  else parts << QString::fromStdString(countText(*request.taps, "tap"));
  parts << fromUtf8(FilterText::frequencyText(request.sampleRate));
  return parts.join(" \u00B7 ");
}

}  // namespace quarnel
