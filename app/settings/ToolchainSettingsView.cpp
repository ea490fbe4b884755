/*
 * Builds the Toolchains pane and keeps it in step with the toolchain model. An observer sorts the
 * model's changes: some rebuild the Installed rows through showInstalled, some the Tools rows
 * through showTools, and new version numbers are written into the existing tool rows. Because
 * Installed rows are discarded at each rebuild, what must survive one, such as the outcome of the
 * last index check, lives in members. Removing a toolchain and checking the index end in callbacks
 * that can outlive the pane, so both hold it through a QPointer.
 */
#include "settings/ToolchainSettingsView.hpp"

#include "build/BuildLook.hpp"
#include "settings/ComponentRows.hpp"
#include "settings/MachXO2AddonSection.hpp"
#include "settings/RemoteHostSection.hpp"
#include "settings/ToolchainChangesSettingsSection.hpp"
#include "settings/ToolchainComponentSection.hpp"
#include "settings/ToolchainInstallCard.hpp"
#include "settings/SettingsForm.hpp"
#include "settings/KiCadCLIRow.hpp"
#include "settings/ToolRow.hpp"
#include "support/ByteCountText.hpp"
#include "support/QtText.hpp"

#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel {

std::function<bool(QWidget*, const QString&, const QString&)> ToolchainSettingsView::confirmRemoval =
    [](QWidget* parent, const QString& title, const QString& message) {
      return SettingsForm::confirm(parent, title, message, QObject::tr("Remove"), true);
    };

ToolchainSettingsView::ToolchainSettingsView(ToolchainModel& model, QWidget* parent, RemoteHostModel* remoteHost,
                                             IndexCheck checkIndex, ToolchainChangesModel* changes,
                                             SettingsStore* defaults)
    : QWidget(parent), model_(model), checkIndex_(std::move(checkIndex)), defaults_(defaults) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout* page = nullptr;
  // page() fills the `page` pointer, which is null until then, so no section can be added before
  // this call.
  outer->addWidget(SettingsForm::page(this, page));

  auto* installed = SettingsForm::section(page, tr("Installed"));
  installed_ = installed;
  // The rows get a layout of their own, so that showInstalled can clear them while the section's
  // heading and the removal failure below them stay.
  installedRows_ = new QVBoxLayout;
  static_cast<QVBoxLayout*>(installed->layout())->addLayout(installedRows_);
  removalFailure_ = SettingsForm::caption({}, SettingsForm::Tone::failure, installed);
  removalFailure_->hide();
  installed->layout()->addWidget(removalFailure_);
  installCard_ = new ToolchainInstallCard(model_, changes, defaults, this);
  // Inserting at count() - 1 puts the card before the layout's last item, which stays last: with
  // three items it goes to index 2 and the old last one moves to 3. The sections below do the
  // same, so they appear in the order of these calls.
  page->insertWidget(page->count() - 1, installCard_);

  auto* tools = SettingsForm::section(page, tr("Tools"),
                                      tr("Quarnel uses the installed toolchain unless you choose a tool yourself. "
                                         "Tools from elsewhere work, but their versions aren't tested with Quarnel."));
  toolsLayout_ = static_cast<QVBoxLayout*>(tools->layout());
  if (changes) {
    changesSection_ = new ToolchainChangesSettingsSection(model_, *changes, defaults, this);
    page->insertWidget(page->count() - 1, changesSection_);
  }
  openXC7Section_ = new ToolchainComponentSection(model_, this);
  page->insertWidget(page->count() - 1, openXC7Section_);
  machXO2Section_ = new MachXO2AddonSection(model_, this);
  page->insertWidget(page->count() - 1, machXO2Section_);
  if (remoteHost) remoteHostSection_ = new RemoteHostSection(*remoteHost, page);

  observation_ = model_.observe([this](ToolchainModel::Field field) {
    using F = ToolchainModel::Field;
    // Progress changes the state often; the rows follow only its start and end.
    const bool installing = model_.installRun().isRunning();
    // std::exchange stores the new running flag and yields the old one. When an install starts,
    // false differs from true and the rows are rebuilt; progress then compares true with true and
    // does nothing; the end compares true with false and rebuilds once more. The rows need both
    // moments because their Remove buttons are disabled during an install.
    if (field == F::installed || field == F::diskUsage || field == F::recommended ||
        (field == F::state && std::exchange(installing_, installing) != installing))
      showInstalled();
    // These fields can change which executable a tool resolves to, so the rows are made again with
    // new resolutions.
    if (field == F::installed || field == F::overrides || field == F::pathFolders || field == F::testedVersions ||
        field == F::recommended)
      showTools();
    // A version changes only a row's text, so the rows stay and share one resolver. With nothing
    // installed, the Installed section lists the tools found elsewhere and has to be rebuilt too.
    if (field == F::versions) {
      const ToolResolver resolver = model_.makeResolver();
      for (auto* row : toolRows_) row->updateVersion(resolver);
      if (model_.installed().empty()) showInstalled();
    }
    // Overrides and path folders matter to the Installed section only while it lists the tools in
    // use, that is, with no toolchain installed.
    if ((field == F::overrides || field == F::pathFolders) && model_.installed().empty()) showInstalled();
  });
  showInstalled();
  showTools();
}

void ToolchainSettingsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Runs at each show, not just the first; what the refresh changes reaches the rows through the
  // observer.
  model_.refresh();
}

void ToolchainSettingsView::showInstalled() {
  // Check Now is one of the widgets cleared here and its own click leads to this method, so the
  // old widgets must outlive the signal being delivered.
  SettingsForm::clearLater(installedRows_);
  if (model_.installed().empty()) showToolsInUse();
  const auto& recommended = model_.recommended();
  for (const auto& toolchain : model_.installed()) {
    QString title = tr("OSS CAD Suite %1").arg(QString::fromStdString(toolchain.record.version));
    if (recommended && recommended->version == toolchain.record.version) title += "  " + tr("(Recommended)");
    // The lambda keeps its own copy of the toolchain, since the loop's reference points into the
    // model's list, which may have changed by the time of the click.
    auto* row = ComponentRows::installedRow(title, toolchain, model_.diskUsage(), "removeToolchain",
                                            [this, toolchain] { askToRemove(toolchain); });
    // The button is found by the object name passed to installedRow above. The two names must
    // match, because the result is used without a null check.
    row->findChild<QPushButton*>("removeToolchain")->setEnabled(!model_.installRun().isRunning());
    installedRows_->addWidget(row);
  }

  // indexRow returns a widget without a parent. Adding it to the layout gives it one, so show()
  // has to come afterwards, or the row would open as a window of its own.
  auto* index = indexRow();
  installedRows_->addWidget(index);
  index->show();
}

// The package index row: what the application knows of its index, and
// the outcome of the last check.
QWidget* ToolchainSettingsView::indexRow() {
  auto* index = new QWidget;
  index->setObjectName("packageIndexRow");
  auto* line = new QHBoxLayout(index);
  line->setContentsMargins(0, 4, 0, 0);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(new QLabel(tr("Package Index"), index));
  const auto& recommended = model_.recommended();
  QString detail = tr("From %1").arg(indexDateText(model_.indexGenerated()));
  if (recommended) detail += " · " + tr("recommends OSS CAD Suite %1").arg(QString::fromStdString(recommended->version));
  auto* date = SettingsForm::caption(detail, SettingsForm::Tone::secondary, index);
  date->setObjectName("indexDetail");
  texts->addWidget(date);
  // Empty until a first check has ended. A later check doesn't reset it, so the previous outcome
  // stays visible while the new one runs.
  if (indexCheck_) {
    auto* outcome = std::visit(
        [index](const auto& result) {
          // Only Failed carries a text to show; every other alternative counts as a completed
          // check. Both branches must return the same type for std::visit.
          if constexpr (std::is_same_v<std::decay_t<decltype(result)>, AppIndexRefresher::Failed>)
            return SettingsForm::caption(QString::fromStdString(result.text), SettingsForm::Tone::failure, index);
          else
            return SettingsForm::caption(tr("Checked just now."), SettingsForm::Tone::secondary, index);
        },
        *indexCheck_);
    outcome->setObjectName("indexCheckOutcome");
    texts->addWidget(outcome);
  }
  line->addLayout(texts, 1);
  if (checkIndex_) {
    if (checkingIndex_) line->addWidget(SettingsForm::busyBar(index));
    auto* check = new QPushButton(tr("Check Now"), index);
    check->setObjectName("checkIndex");
    check->setEnabled(!checkingIndex_);
    connect(check, &QPushButton::clicked, this, &ToolchainSettingsView::checkIndexNow);
    line->addWidget(check, 0, Qt::AlignTop);
  }
  return index;
}

void ToolchainSettingsView::checkIndexNow() {
  // The button is disabled during a check, but this method is public, so it guards against a
  // second run itself.
  if (!checkIndex_ || checkingIndex_) return;
  checkingIndex_ = true;
  // The flag is set and the rows rebuilt before the check starts, so the busy bar shows, and a
  // callback that came at once would still find the states in order.
  showInstalled();
  checkIndex_([view = QPointer(this)](AppIndexRefresher::CheckResult result) {
    if (!view) return;
    view->checkingIndex_ = false;
    // The flag and the result are stored before the rebuild, which reads both.
    view->indexCheck_ = std::move(result);
    view->showInstalled();
  });
}

// Without a toolchain, builds still run when the tools are found
// elsewhere: the section says which, rather than that there is none.
void ToolchainSettingsView::showToolsInUse() {
  std::vector<ToolResolver::ResolvedTool> found;
  // The vector returned by resolveTools lives as long as the loop, so its tools can be moved out.
  // Tools that resolve to nothing are left out.
  for (auto& [tool, resolution] : resolveTools())
    if (resolution.tool) found.push_back(std::move(*resolution.tool));
  const QString outside = QString::fromStdString(ToolchainModel::outsideToolsText(found));
  if (outside.isEmpty()) {
    installedRows_->addWidget(SettingsForm::caption(tr("No toolchain installed."), SettingsForm::Tone::secondary));
    return;
  }
  auto* title = new QLabel(tr("No OSS CAD Suite installed. Builds use the tools found on this computer:"));
  title->setWordWrap(true);
  installedRows_->addWidget(title);
  auto* tools = SettingsForm::caption(outside, SettingsForm::Tone::secondary);
  tools->setObjectName("toolsInUse");
  installedRows_->addWidget(tools);
}

// Resolves the suite's tools in the order of allTools, with one resolver for the whole pass. A
// tool that isn't found keeps its entry, so showTools still gives it a row.
std::vector<std::pair<Tool, ToolResolver::Resolution>> ToolchainSettingsView::resolveTools() const {
  std::vector<std::pair<Tool, ToolResolver::Resolution>> resolved;
  const ToolResolver resolver = model_.makeResolver();
  for (const Tool tool : allTools())
    if (isInOSSCADSuite(tool)) resolved.emplace_back(tool, resolver.resolve(executableName(tool)));
  return resolved;
}

void ToolchainSettingsView::showTools() {
  SettingsForm::clearLater(toolsLayout_);
  // These are plain pointers to the rows just cleared; left in place, the next version change
  // would call into them.
  toolRows_.clear();
  for (auto& [tool, resolution] : resolveTools()) {
    auto* row = new ToolRow(model_, tool, std::move(resolution));
    toolsLayout_->addWidget(row);
    toolRows_.push_back(row);
  }
  // Not a toolchain tool: KiCad comes from the user, for schematic imports.
  toolsLayout_->addWidget(new KiCadCLIRow(defaults_, this));
}

void ToolchainSettingsView::askToRemove(const InstalledToolchain& toolchain) {
  const QString version = QString::fromStdString(toolchain.record.version);
  if (!confirmRemoval(this, tr("Remove toolchain %1?").arg(version),
                      tr("Projects that use it build with another installed toolchain, or ask to install one.")))
    return;
  removalFailure_->hide();
  // No failure means the removal succeeded: the text is emptied and the line stays hidden. The
  // list itself isn't touched here; it follows the model's installed field.
  model_.removeToolchain(toolchain.record.version, [view = QPointer(this)](std::optional<std::string> failure) {
    if (!view) return;
    view->removalFailure_->setText(failure ? sentenceText(*failure) : QString());
    view->removalFailure_->setVisible(failure.has_value());
  });
}

QString ToolchainSettingsView::indexDateText(const std::optional<std::string>& generated) {
  if (!generated) return tr("unknown date");
  const QString text = QString::fromStdString(*generated);
  const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
  // A bare date such as "2025-03-01" also parses, as midnight, so the check for a T returns it
  // unchanged instead of showing a time it never had. "2025-03-01T10:00:00Z" passes and is shown
  // in local time; text that doesn't parse comes back as it is.
  if (!date.isValid() || !text.contains('T')) return text;
  return QLocale().toString(date.toLocalTime(), QLocale::ShortFormat);
}

}  // namespace quarnel
