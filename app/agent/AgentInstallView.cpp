/*
 * Builds a widget with three pages, for an offer, a running install and a failure, and shows at
 * most one of them. follow() picks the page: it reads the install state and the recommended
 * release from the shared AgentSetup, fills in the texts and calls showPage(). The buttons don't
 * touch the pages; they change the setup, whose observers call follow() again. contentChanged then
 * tells the host to read hasContent() afresh, which the agent panel uses to hide the whole view.
 */
#include "agent/AgentInstallView.hpp"
#include "support/StatusColours.hpp"

#include "agent/AgentColours.hpp"
#include "agent/AgentSymbols.hpp"
#include "support/ByteCountText.hpp"
#include "support/QtText.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel {

namespace {

QVBoxLayout* column(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  return layout;
}

// Takes 92% of the inherited point size, so 10 pt becomes 9.2 pt.
QLabel* secondaryText(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setWordWrap(true);
  QFont callout = label->font();
  callout.setPointSizeF(callout.pointSizeF() * 0.92);
  label->setFont(callout);
  AgentColours::showSecondary(label);
  return label;
}

}  // namespace

AgentInstallView::AgentInstallView(AgentSetup& setup, QWidget* parent) : QWidget(parent), setup_(setup) {
  setObjectName("agentInstallView");
  // Pages are shown and hidden rather than stacked, so that a wrapped
  // sentence gets the height it needs at the view's width.
  auto* pages = new QVBoxLayout(this);
  pages->setContentsMargins(0, 0, 0, 0);

  offer_ = new QWidget(this);
  auto* offer = column(offer_);
  install_ = new QPushButton(offer_);
  offer->addWidget(install_, 0, Qt::AlignLeft);
  offerText_ = secondaryText(offer_);
  offer->addWidget(offerText_);
  pages->addWidget(offer_);

  running_ = new QWidget(this);
  auto* running = column(running_);
  progress_ = new QProgressBar(running_);
  progress_->setTextVisible(false);
  running->addWidget(progress_);
  auto* runningRow = new QHBoxLayout;
  progressText_ = secondaryText(running_);
  cancel_ = new QPushButton(tr("Cancel"), running_);
  runningRow->addWidget(progressText_, 1);
  runningRow->addWidget(cancel_);
  running->addLayout(runningRow);
  pages->addWidget(running_);

  failed_ = new QWidget(this);
  auto* failed = column(failed_);
  auto* failureRow = new QHBoxLayout;
  auto* icon = new QLabel(failed_);
  icon->setPixmap(AgentSymbols::pixmap("xmark.octagon.fill", AgentColours::red(*this), 16));
  failureRow->addWidget(icon, 0, Qt::AlignTop);
  failureText_ = new QLabel(failed_);
  failureText_->setWordWrap(true);
  StatusColours::tint(failureText_, StatusColours::Tone::failure);
  failureRow->addWidget(failureText_, 1);
  failed->addLayout(failureRow);
  auto* failedButtons = new QHBoxLayout;
  tryAgain_ = new QPushButton(tr("Try Again"), failed_);
  dismiss_ = new QPushButton(tr("Dismiss"), failed_);
  failedButtons->addWidget(tryAgain_);
  failedButtons->addWidget(dismiss_);
  failedButtons->addStretch(1);
  failed->addLayout(failedButtons);
  pages->addWidget(failed_);

  // Resets the state from InstallFailed alone, so a click that comes after the state has moved on
  // can't mark a running install as idle.
  const auto clearFailure = [this] {
    if (std::holds_alternative<AgentSetup::InstallFailed>(setup_.installState.get()))
      setup_.installState.set(AgentSetup::InstallIdle{});
  };
  connect(install_, &QPushButton::clicked, this, [this] { setup_.install(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { setup_.cancelInstall(); });
  // The failure is cleared first, so the state no longer says failed when install() is called.
  connect(tryAgain_, &QPushButton::clicked, this, [this, clearFailure] {
    clearFailure();
    setup_.install();
  });
  connect(dismiss_, &QPushButton::clicked, this, clearFailure);
  // The release offered comes from the package index, read when first offered.
  setup_.readPendingIndex();
  // The observers are added once all the widgets exist, because follow() writes to them. The
  // direct call at the end shows the present state, including anything readPendingIndex() changed
  // before the observers were in place.
  subscriptions_.push_back(setup_.installState.observe([this] { follow(); }));
  subscriptions_.push_back(setup_.recommended.observe([this] { follow(); }));
  subscriptions_.push_back(setup_.managed.observe([this] { follow(); }));
  follow();
}

QString AgentInstallView::bytesText(std::int64_t bytes) {
  if (bytes == 0) return tr("Zero KB");
  return fromUtf8(byteCountText(bytes));
}

QString AgentInstallView::progressText(const AgentInstaller::Phase& phase) {
  if (const auto* downloading = std::get_if<AgentInstaller::Downloading>(&phase))
    return tr("Downloading %1 of %2\u2026").arg(bytesText(downloading->received), bytesText(downloading->total));
  if (std::holds_alternative<AgentInstaller::Verifying>(phase)) return tr("Checking the download\u2026");
  return tr("Finishing\u2026");
}

QString AgentInstallView::failureText(const AgentInstaller::Failure& failure) { return fromUtf8(failure.message()); }

// Null hides all three pages and makes hasContent() false. The flag is kept apart from
// isVisible(), which would also be false while a parent is hidden.
void AgentInstallView::showPage(QWidget* page) {
  hasContent_ = page != nullptr;
  for (auto* each : {offer_, running_, failed_}) each->setVisible(each == page);
}

// A running install comes before a failure, and both come before an offer, so a newly recommended
// release can't replace the progress or the error on screen.
void AgentInstallView::follow() {
  const auto& state = setup_.installState.get();
  if (const auto* running = std::get_if<AgentSetup::InstallRunning>(&state)) {
    const auto* downloading = std::get_if<AgentInstaller::Downloading>(&running->phase);
    // The fraction needs a total to divide by. Without one, or in another phase, the range 0 to 0
    // makes Qt draw a busy indicator.
    if (downloading && downloading->total >= 1) {
      progress_->setRange(0, 1000);
      // 5 of 20 bytes gives 0.25 and so the value 250. The cap keeps the bar at 1000 if more
      // arrives than the total says.
      const double fraction = std::min(1.0, double(downloading->received) / double(downloading->total));
      progress_->setValue(int(fraction * 1000));
    } else {
      progress_->setRange(0, 0);
    }
    progressText_->setText(progressText(running->phase));
    showPage(running_);
  } else if (const auto* failed = std::get_if<AgentSetup::InstallFailed>(&state)) {
    failureText_->setText(failureText(failed->failure));
    showPage(failed_);
  } else if (const auto& release = setup_.recommended.get(); release && setup_.canInstall()) {
    const auto version = fromUtf8(release->version);
    install_->setText(setup_.managed.get().empty() ? tr("Install Claude Code %1").arg(version)
                                                   : tr("Update Claude Code to %1").arg(version));
    // The size is known only when an index names the release's download.
    const auto size = release->size > 0 ? QStringLiteral(" (%1)").arg(bytesText(release->size)) : QString();
    // The placeholder takes either nothing or a size that brings its own leading space and
    // brackets.
    offerText_->setText(tr("Downloads Anthropic\u2019s own build%1 into Quarnel\u2019s folder through npm, which "
                           "checks it against the registry. Your Claude sign-in is shared with Claude Code in "
                           "Terminal.")
                            .arg(size));
    showPage(offer_);
  } else {
    showPage(nullptr);
  }
  // Emitted on every pass, even if the page stays the same, and after showPage(), so that a
  // listener reads the new hasContent().
  Q_EMIT contentChanged();
}

}  // namespace quarnel
