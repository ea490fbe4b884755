/*
 * Draws the installed releases of one toolchain component and, under them, its running install,
 * its failure or the offer of a release. The constructor makes the fixed widgets once; after that
 * the model's reports drive two redraws. showInstalled builds the list of rows anew, while
 * showState only shows, hides and relabels the fixed widgets. The Cancel, Dismiss, Remove and
 * offer handlers just call the model and leave the widgets alone, so what they change appears when
 * the model reports it.
 */
#include "settings/ComponentRows.hpp"

#include "build/BuildLook.hpp"
#include "settings/SettingsForm.hpp"
#include "settings/ToolchainInstallCard.hpp"
#include "settings/ToolchainSettingsView.hpp"
#include "support/ByteCountText.hpp"
#include "support/QtText.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel {

// The component is held by reference and must outlive this widget. The texts are kept because the
// redraws need them long after construction.
ComponentRows::ComponentRows(ToolchainComponentModel& component, Texts texts, QWidget* parent)
    : QWidget(parent), component_(component), texts_(std::move(texts)) {
  setObjectName("componentRows-" + QString::fromStdString(component_.package().id));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  installed_ = new QWidget(this);
  installedLayout_ = new QVBoxLayout(installed_);
  installedLayout_->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(installed_);
  progress_ = new QProgressBar(this);
  progress_->setTextVisible(false);
  layout->addWidget(progress_);
  auto* statusLine = new QHBoxLayout;
  status_ = SettingsForm::caption({}, SettingsForm::Tone::secondary, this);
  statusLine->addWidget(status_, 1);
  cancel_ = new QPushButton(tr("Cancel"), this);
  connect(cancel_, &QPushButton::clicked, this, [this] { component_.cancelInstall(); });
  statusLine->addWidget(cancel_);
  layout->addLayout(statusLine);
  auto* offerLine = new QHBoxLayout;
  offer_ = new QPushButton(this);
  // One button serves both the offer and Try Again, so a failure is dismissed first even when
  // there may be none; the new install then starts without the old failure.
  connect(offer_, &QPushButton::clicked, this, [this] {
    component_.dismissInstallFailure();
    component_.install();
  });
  offerLine->addWidget(offer_);
  dismiss_ = new QPushButton(tr("Dismiss"), this);
  connect(dismiss_, &QPushButton::clicked, this, [this] { component_.dismissInstallFailure(); });
  offerLine->addWidget(dismiss_);
  release_ = SettingsForm::caption({}, SettingsForm::Tone::secondary, this);
  offerLine->addWidget(release_, 1);
  layout->addLayout(offerLine);
  // Observed only after every widget exists, since both redraws use them.
  observation_ = component_.observe([this](ToolchainComponentModel::Field field) {
    using F = ToolchainComponentModel::Field;
    // Releases count here because a new recommendation moves the "(Recommended)" mark between
    // rows. showState follows for every field, after any new rows are in place.
    if (field == F::installed || field == F::diskUsage || field == F::releases) showInstalled();
    showState();
  });
  showInstalled();
  showState();
}

void ComponentRows::showInstalled() {
  // A Remove… click can lead back here through the model while that button's handler is still
  // running, so the old rows must not be deleted on the spot.
  SettingsForm::clearLater(installedLayout_);
  const auto recommended = component_.recommendedRelease();
  for (const auto& toolchain : component_.installed()) {
    QString title = texts_.name + " " + QString::fromStdString(toolchain.record.version);
    // The revision is named from 2 on: version 1.4 with no revision or revision 1 stays "1.4",
    // with revision 3 it reads "1.4 (r3)".
    if (toolchain.record.revision && *toolchain.record.revision >= 2) title += QString(" (r%1)").arg(*toolchain.record.revision);
    // Only the version is compared, so another revision of the recommended version carries the
    // mark too.
    if (recommended && recommended->version == toolchain.record.version) title += "  " + tr("(Recommended)");
    // The version is copied into the handler, which runs long after the loop's reference is gone.
    auto* row = installedRow(title, toolchain, component_.diskUsage(), "removeComponent", [this, version = toolchain.record.version] {
      const QString shown = QString::fromStdString(version);
      if (ToolchainSettingsView::confirmRemoval(this, tr("Remove %1 %2?").arg(texts_.name, shown), texts_.removalMessage))
        component_.removeVersion(version);
    });
    // The name must be the one given to installedRow above, or findChild returns null. Rows drawn
    // during an install start with Remove… off; showState switches it afterwards.
    row->findChild<QPushButton*>("removeComponent")->setEnabled(!component_.installRun().isRunning());
    installedLayout_->addWidget(row);
  }
}

// Uses no state of the class, so other sections can build the same row from their own data. The
// row comes back without a parent, for the caller to put in a layout; both click handlers are tied
// to it and go when it goes.
QWidget* ComponentRows::installedRow(const QString& title, const InstalledToolchain& toolchain,
                                     const std::map<std::string, std::int64_t>& diskUsage, const QString& removeName,
                                     std::function<void()> remove) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(new QLabel(title, row));
  texts->addWidget(SettingsForm::middleElided(QString::fromStdString(toolchain.folder.string()), row));
  line->addLayout(texts, 1);
  // A missing entry means the size isn't measured yet and gives the busy bar, while a measured 0
  // is shown as a size. The report of diskUsage redraws the rows and so replaces the bar.
  if (const auto used = diskUsage.find(toolchain.record.version); used != diskUsage.end())
    line->addWidget(SettingsForm::caption(QString::fromStdString(byteCountText(used->second)),
                                          SettingsForm::Tone::secondary, row));
  else
    line->addWidget(SettingsForm::busyBar(row));
  auto* show = new QPushButton(tr("Show in File Manager"), row);
  connect(show, &QPushButton::clicked, row, [folder = QString::fromStdString(toolchain.folder.string())] {
    revealFile(folder);
  });
  line->addWidget(show);
  auto* removeButton = new QPushButton(tr("Remove…"), row);
  removeButton->setObjectName(removeName);
  connect(removeButton, &QPushButton::clicked, row, std::move(remove));
  line->addWidget(removeButton);
  return row;
}

// The state holds one alternative at a time, so running and failed are never both set, and the
// offer needs both to be null.
void ComponentRows::showState() {
  const auto& state = component_.state();
  const auto* running = std::get_if<ToolchainInstallRun::Running>(&state);
  const auto* failed = std::get_if<ToolchainInstallRun::Failed>(&state);
  const auto recommended = component_.recommendedRelease();
  // This also guards the use of recommended further down: offering is false when there is no
  // recommended release.
  const bool offering = !running && !failed && recommended && component_.needsRecommended();
  progress_->setVisible(running);
  cancel_->setVisible(running);
  status_->setVisible(running || failed);
  dismiss_->setVisible(failed);
  offer_->setVisible(offering || failed);
  release_->setVisible(offering);
  // A change of install state alone doesn't rebuild the rows, so their existing buttons are
  // switched here.
  for (auto* remove : installed_->findChildren<QPushButton*>("removeComponent")) remove->setEnabled(!running);
  if (running) {
    ToolchainInstallCard::showProgress(progress_, running->phase);
    status_->setText(QString::fromStdString(ToolchainInstallRun::text(state)));
    SettingsForm::setTone(status_, SettingsForm::Tone::secondary);
  } else if (failed) {
    status_->setText("⚠ " + sentenceText(failed->failure.message()));
    SettingsForm::setTone(status_, SettingsForm::Tone::failure);
    offer_->setText(tr("Try Again"));
  }
  if (offering) {
    offer_->setText(component_.installed().empty() ? texts_.installTitle : texts_.updateTitle);
    const QString size = QString::fromStdString(byteCountText(recommended->download.size));
    const QString version = QString::fromStdString(recommended->version);
    // As in the row titles, a revision below 2 isn't named: 1 gives "Release 1.4 · …", 2 gives
    // "Release 1.4, revision 2 · …".
    release_->setText(recommended->revision < 2
                          ? tr("Release %1 · %2 download").arg(version, size)
                          : tr("Release %1, revision %2 · %3 download").arg(version).arg(recommended->revision).arg(size));
  }
}

}  // namespace quarnel
