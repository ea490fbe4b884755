/*
 * Offers the recommended toolchain release and follows its installation. The buttons only call the
 * toolchain model; its notifications bring the outcome back to showState(), which chooses texts
 * and visible widgets for four situations: no release known, ready to install or update, running,
 * and failed. The same action button serves first installation, update and retry.
 */
#include "settings/ToolchainInstallCard.hpp"

#include "settings/SettingsForm.hpp"
#include "settings/ToolchainUpdateChangesButton.hpp"
#include "support/ByteCountText.hpp"
#include "support/QtText.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel {

ToolchainInstallCard::ToolchainInstallCard(ToolchainModel& model, ToolchainChangesModel* changes,
                                           SettingsStore* defaults, QWidget* parent, bool offersOnly)
    : QFrame(parent), model_(model), offersOnly_(offersOnly) {
  setObjectName("toolchainInstallCard");
  setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(10);
  heading_ = new QLabel(this);
  QFont bold = heading_->font();
  bold.setBold(true);
  heading_->setFont(bold);
  detail_ = SettingsForm::caption({}, SettingsForm::Tone::secondary, this);
  status_ = SettingsForm::caption({}, SettingsForm::Tone::secondary, this);
  status_->setObjectName("installStatus");
  progress_ = new QProgressBar(this);
  progress_->setTextVisible(false);
  cancel_ = new QPushButton(tr("Cancel"), this);
  connect(cancel_, &QPushButton::clicked, this, [this] { model_.cancelInstall(); });
  action_ = new QPushButton(this);
  action_->setObjectName("installToolchain");
  action_->setDefault(true);
  connect(action_, &QPushButton::clicked, this, [this] {
    // The button doubles as Try Again, so an earlier failure is dismissed before the new
    // installation starts.
    model_.dismissInstallFailure();
    model_.install();
  });
  release_ = SettingsForm::caption({}, SettingsForm::Tone::secondary, this);
  // Keeps the release text on one line beside the button.
  release_->setWordWrap(false);

  auto* progressLine = new QHBoxLayout;
  progressLine->addWidget(status_, 1);
  progressLine->addWidget(cancel_);
  auto* actions = new QHBoxLayout;
  actions->addWidget(action_);
  actions->addWidget(release_);
  actions->addStretch(1);
  // The changes model is optional; without it the button isn't created, which is why showState()
  // tests the pointer before using it.
  if (changes) {
    changesButton_ = new ToolchainUpdateChangesButton(model_, *changes, defaults, this);
    actions->addWidget(changesButton_);
  }
  layout->addWidget(heading_);
  layout->addWidget(detail_);
  layout->addWidget(progress_);
  layout->addLayout(progressLine);
  layout->addLayout(actions);

  observation_ = model_.observe([this](ToolchainModel::Field field) {
    using F = ToolchainModel::Field;
    // Installed and recommended versions decide whether this is an installation or an update, and
    // the state carries its progress and failure.
    if (field == F::installed || field == F::recommended || field == F::state) showState();
  });
  showState();
}

// A running installation keeps the card wanted even if the recommended release is already present,
// so its progress and Cancel stay within reach.
bool ToolchainInstallCard::isWanted(const ToolchainModel& model) {
  return !model.hasRecommendedInstalled() || std::holds_alternative<ToolchainInstallRun::Running>(model.state());
}

// A range from 0 to 0 makes Qt show a busy bar. It is used in phases other than downloading and
// when the total size is unknown, which also avoids a division by zero.
void ToolchainInstallCard::showProgress(QProgressBar* bar, const ToolchainInstaller::Phase& phase) {
  const auto* downloading = std::get_if<ToolchainInstaller::Downloading>(&phase);
  if (!downloading || downloading->total <= 0) {
    bar->setRange(0, 0);
    return;
  }
  bar->setRange(0, 1000);
  // Scales to thousandths because the bar takes int values, which large byte counts could
  // overflow. 50 of 200 bytes gives 0.25 and so 250; receiving more than the announced total stops
  // at 1000.
  bar->setValue(int(std::min<double>(1.0, double(downloading->received) / double(downloading->total)) * 1000));
}

void ToolchainInstallCard::showState() {
  // With offersOnly_ set, a wanted card still stays hidden until there is a release to offer or an
  // installation running, so the message about a missing release isn't shown there.
  setVisible(isWanted(model_) && (!offersOnly_ || model_.recommended() || model_.installRun().isRunning()));
  // An available update implies a toolchain is already there, so the text lists the installed
  // versions, joined as in "A, B". Otherwise the card introduces the suite to a first-time user.
  const auto update = model_.availableUpdate();
  if (update) {
    QStringList versions;
    for (const auto& toolchain : model_.installed()) versions << QString::fromStdString(toolchain.record.version);
    heading_->setText(tr("A Newer Toolchain Is Available"));
    detail_->setText(tr("OSS CAD Suite %1 is the tested release; you have %2. Projects pinned to an installed "
                        "version keep using it.")
                         .arg(QString::fromStdString(update->version), versions.join(", ")));
  } else {
    heading_->setText(tr("Install the FPGA Toolchain"));
    detail_->setText(tr("Quarnel builds with OSS CAD Suite: Yosys, nextpnr, the bitstream packers and programmers. "
                        "It is downloaded once from YosysHQ and checked against Quarnel's signed package index."));
  }
  const auto& recommended = model_.recommended();
  const auto& state = model_.state();
  const auto* running = std::get_if<ToolchainInstallRun::Running>(&state);
  const auto* failed = std::get_if<ToolchainInstallRun::Failed>(&state);
  // Progress and Cancel take turns with the action button and release text: a running installation
  // shows the first pair, any other state the second. Without a recommended release both pairs are
  // hidden.
  progress_->setVisible(recommended && running);
  cancel_->setVisible(recommended && running);
  action_->setVisible(recommended && !running);
  release_->setVisible(recommended && !running);
  // Offered only for an update that is neither running nor failed; a first installation has no
  // earlier version to compare with.
  if (changesButton_) changesButton_->setVisible(recommended && !running && !failed && update);
  // Besides choosing the message, this return protects the end of the method, which dereferences
  // the recommended release for its version and size.
  if (!recommended) {
    // An index that was read but names no release for this computer is
    // not one that couldn't be loaded.
    status_->setText(model_.indexGenerated()
                         ? tr("⚠ No toolchain release is available: Quarnel's package index offers none for this "
                              "computer yet.")
                         : tr("⚠ No toolchain release is available: Quarnel's package index couldn't be loaded."));
    SettingsForm::setTone(status_, SettingsForm::Tone::secondary);
    status_->show();
    return;
  }
  // The label is shared by progress and failure, so each branch sets the tone as well as the text;
  // otherwise the failure tone would remain during a retry.
  status_->setVisible(running || failed);
  if (running) {
    showProgress(progress_, running->phase);
    status_->setText(QString::fromStdString(ToolchainInstallRun::text(state)));
    SettingsForm::setTone(status_, SettingsForm::Tone::secondary);
  } else if (failed) {
    status_->setText("⚠ " + sentenceText(failed->failure.message()));
    SettingsForm::setTone(status_, SettingsForm::Tone::failure);
  }
  // Failure is tested first, so a failed update reads Try Again rather than Update Toolchain.
  action_->setText(failed ? tr("Try Again") : update ? tr("Update Toolchain") : tr("Install Toolchain"));
  release_->setText(tr("Release %1 · %2 download")
                        .arg(QString::fromStdString(recommended->version),
                             QString::fromStdString(byteCountText(recommended->download.size))));
}

}  // namespace quarnel
