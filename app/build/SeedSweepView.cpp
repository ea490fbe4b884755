#include "build/SeedSweepView.hpp"

#include "build/BuildLook.hpp"
#include "support/QtText.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/SeedSweepSection.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel {

namespace {

using BuildPresentationTone = BuildPresentation::Tone;

QWidget* seedCell(const SeedSweepSection::Row& row, QWidget* parent) {
  auto* cell = new QWidget(parent);
  auto* layout = new QHBoxLayout(cell);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  auto* label = new QLabel(qText(row.seedLabel), cell);
  label->setObjectName("seedLabel");
  layout->addWidget(label);
  if (row.best) {
    auto* star = symbolLabel("star.fill", BuildPresentationTone::yellow, cell);
    star->setObjectName("bestSeed");
    star->setToolTip(QObject::tr("The best placement"));
    layout->addWidget(star);
  }
  layout->addStretch();
  return cell;
}

}  // namespace

SeedSweepView::SeedSweepView(std::shared_ptr<WorkspaceContext> model, BuildModel& builds,
                             const SeedSweep::Record& record, const DesignClockNames& names, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), builds_(builds) {
  setObjectName("seedSweepSection");
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(6);
  stack->addWidget(headlineLabel(tr("Seed Sweep"), this));
  stack->addWidget(secondaryLabel(qText(SeedSweepSection::subtitle(record)), this));
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(4);
  int r = 0;
  for (const auto& row : SeedSweepSection::rows(record, names)) {
    auto* packed = symbolLabel(row.packed ? "checkmark.circle.fill" : "circle", row.packed ? BuildPresentationTone::accent : BuildPresentationTone::secondary, this);
    packed->setToolTip(row.packed ? tr("Packed") : QString());
    grid->addWidget(packed, r, 0);
    grid->addWidget(seedCell(row, this), r, 1);
    auto* clock = row.clockIsNote ? secondaryLabel(qText(row.clock), this) : new QLabel(qText(row.clock), this);
    clock->setObjectName("seedClock");
    clock->setFont(fixedFont());
    grid->addWidget(clock, r, 2);
    auto* margin = tintedLabel(new QLabel(qText(row.margin), this), row.marginTone);
    margin->setFont(fixedFont());
    grid->addWidget(margin, r, 3);
    auto* timing = symbolLabel(row.meetsTiming ? "checkmark.circle" : "xmark.octagon",
                               row.meetsTiming ? BuildPresentationTone::green : BuildPresentationTone::red, this);
    timing->setToolTip(row.meetsTiming ? tr("Meets timing") : tr("Misses timing"));
    grid->addWidget(timing, r, 4);
    if (!row.packed) {
      auto* use = new QPushButton(tr("Use This One"), this);
      use->setObjectName("useSeed");
      const auto problem = builds_.seedPackProblem(row.seed);
      use->setEnabled(!problem);
      use->setToolTip(problem ? qText(*problem) : qText(std::string(SeedSweepSection::packHelp)));
      connect(use, &QPushButton::clicked, this, [this, seed = row.seed] { builds_.packSweepSeed(seed); });
      grid->addWidget(use, r, 5);
    }
    ++r;
  }
  grid->setColumnStretch(6, 1);
  stack->addLayout(grid);
  if (record.noneMeetsTiming())
    stack->addWidget(tintedLabel(new QLabel(qText(std::string(SeedSweepSection::noneMeetsTimingText)), this), BuildPresentationTone::orange));
  addKeepLine(record);
  saveError_ = tintedLabel(new QLabel(this), BuildPresentationTone::red);
  saveError_->setObjectName("seedSaveError");
  saveError_->hide();
  stack->addWidget(saveError_);
}

void SeedSweepView::addKeepLine(const SeedSweep::Record& record) {
  const auto& project = model_->project.get();
  const auto projectSeed = project ? project->project.flow.nextpnr.seed : std::nullopt;
  const auto line = SeedSweepSection::keepLine(projectSeed, record);
  auto* stack = static_cast<QVBoxLayout*>(layout());
  if (!line.isButton) {
    auto* text = secondaryLabel(qText(line.text), this);
    text->setObjectName("keepSeed");
    stack->addWidget(text);
    return;
  }
  auto* keep = new QPushButton(qText(line.text), this);
  keep->setObjectName("keepSeed");
  keep->setToolTip(qText(std::string(SeedSweepSection::keepHelp)));
  connect(keep, &QPushButton::clicked, this, [this, seed = line.seed] {
    // The report is rebuilt when the project changes; the answer may find
    // this section gone.
    QPointer<SeedSweepView> self(this);
    builds_.keepSeed(seed, [self](std::optional<std::string> failure) {
      if (!self) return;
      self->saveError_->setText(failure ? sentenceText(*failure) : QString());
      self->saveError_->setVisible(failure.has_value());
    });
  });
  auto* row = new QHBoxLayout;
  row->addWidget(keep);
  row->addStretch();
  stack->addLayout(row);
}

}  // namespace quarnel
