#include "build/SeedSweepSheet.hpp"

#include "build/BuildLook.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/SeedSweepSection.hpp"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quarnel {

SeedSweepSheet::SeedSweepSheet(std::shared_ptr<WorkspaceContext> model, BuildModel& builds,
                               ProjectBoardModel& projectBoard, QWidget* parent)
    : QDialog(parent),
      model_(std::move(model)),
      builds_(builds),
      projectBoard_(projectBoard),
      count_(SeedSweepSection::sheetDefaultCount) {
  setObjectName("seedSweepSheet");
  setWindowTitle(tr("Seed Sweep"));
  setWindowModality(Qt::WindowModal);
  setFixedWidth(440);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(20, 20, 20, 20);
  stack->setSpacing(14);
  auto* title = new QLabel(tr("Seed Sweep"), this);
  QFont font = title->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.25);
  title->setFont(font);
  stack->addWidget(title);
  auto* intro = new QLabel(qText(std::string(SeedSweepSection::sheetIntroText)), this);
  intro->setWordWrap(true);
  stack->addWidget(intro);

  auto* picker = new QHBoxLayout;
  picker->setSpacing(0);
  picker->addWidget(new QLabel(tr("Placements"), this));
  picker->addSpacing(8);
  auto* group = new QButtonGroup(this);
  for (const std::int64_t choice : SeedSweepSection::sheetCounts) {
    auto* button = new QToolButton(this);
    button->setText(QString::number(choice));
    button->setCheckable(true);
    button->setChecked(choice == count_);
    button->setObjectName(QString("placements%1").arg(choice));
    group->addButton(button, int(choice));
    picker->addWidget(button);
    counts_.push_back(button);
  }
  picker->addStretch();
  connect(group, &QButtonGroup::idClicked, this, [this](int choice) { setCount(choice); });
  stack->addLayout(picker);

  parallel_ = new QLabel(this);
  parallel_->setObjectName("sweepParallel");
  parallel_->setWordWrap(true);
  parallel_->setForegroundRole(QPalette::PlaceholderText);
  stack->addWidget(parallel_);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QDialogButtonBox::Cancel);
  start_ = buttons->addButton(tr("Start Sweep"), QDialogButtonBox::AcceptRole);
  start_->setDefault(true);
  start_->setEnabled(canStart(builds_, projectBoard_));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(start_, &QPushButton::clicked, this, &SeedSweepSheet::start);
  stack->addWidget(buttons);
  showParallel();
}

bool SeedSweepSheet::canStart(const BuildModel& builds, const ProjectBoardModel& projectBoard) {
  return builds.canBuild() && !projectBoard.vendorToolName();
}

QAbstractButton* SeedSweepSheet::countButton(std::int64_t count) const {
  for (auto* button : counts_)
    if (button->text() == QString::number(count)) return button;
  return nullptr;
}

void SeedSweepSheet::setCount(std::int64_t count) {
  count_ = count;
  if (auto* button = countButton(count)) button->setChecked(true);
  showParallel();
}

void SeedSweepSheet::showParallel() {
  const auto& project = model_->project.get();
  const auto seed = project ? project->project.flow.nextpnr.seed : std::nullopt;
  parallel_->setText(qText(SeedSweepSection::sheetParallelText(builds_.sweepParallelism(count_), seed)));
}

// The sheet closes first; the sweep then starts only if it still can.
void SeedSweepSheet::start() {
  accept();
  if (canStart(builds_, projectBoard_)) builds_.startSeedSweep(count_);
}

}  // namespace quarnel
