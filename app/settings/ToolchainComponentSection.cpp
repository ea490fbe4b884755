/*
 * Combines three models into one group: the openXC7 component, its add-on, and the toolchain model
 * that knows the installed suites and resolves executables. The constructor creates the fixed
 * widgets once, and showParts() then decides which are visible and rebuilds the tool rows.
 * Notifications from the three models lead to showParts(), and each showing of the section
 * refreshes both components.
 */
#include "settings/ToolchainComponentSection.hpp"

#include "settings/ComponentRows.hpp"
#include "settings/SettingsForm.hpp"
#include "settings/ToolRow.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace quarnel {

namespace {
const QString sevenSeriesRemoval = QObject::tr(
    "Xilinx 7-series projects that need it can't build on this computer until it's installed again.");
}

ToolchainComponentSection::ToolchainComponentSection(ToolchainModel& model, QWidget* parent)
    : QGroupBox(tr("openXC7 (Xilinx 7-series)"), parent), model_(model) {
  setObjectName("openXC7Section");
  auto* layout = new QVBoxLayout(this);
  notInstalled_ = SettingsForm::caption(
      tr("Not installed. Xilinx 7-series projects (Artix-7, Kintex-7, Spartan-7 XC7S15) build on this computer with "
         "openXC7; without it they need Vivado on a remote host. An openXC7 installed elsewhere is used once you "
         "choose its nextpnr-xilinx below."),
      SettingsForm::Tone::secondary, this);
  layout->addWidget(notInstalled_);
  outside_ = SettingsForm::caption({}, SettingsForm::Tone::secondary, this);
  layout->addWidget(outside_);
  rows_ = new ComponentRows(model_.openXC7(),
                            {tr("openXC7"), tr("Install openXC7"), tr("Update openXC7"), sevenSeriesRemoval}, this);
  layout->addWidget(rows_);
  requirement_ = SettingsForm::caption({}, SettingsForm::Tone::warning, this);
  layout->addWidget(requirement_);
  addon_ = new QWidget(this);
  auto* addon = new QVBoxLayout(addon_);
  addon->setContentsMargins(0, 8, 0, 0);
  addon->setSpacing(2);
  addon->addWidget(new QLabel(tr("openXC7 Add-on"), addon_));
  addon->addWidget(SettingsForm::caption(tr("Chip databases Quarnel builds for parts this openXC7 release leaves out: "
                                            "Kintex-7 XC7K325T, Spartan-7 XC7S15."),
                                         SettingsForm::Tone::secondary, addon_));
  addonRows_ = new ComponentRows(model_.openXC7Addon(),
                                 {tr("openXC7 Add-on"), tr("Install Add-on"), tr("Update Add-on"), sevenSeriesRemoval},
                                 addon_);
  addon->addWidget(addonRows_);
  layout->addWidget(addon_);
  tools_ = new QVBoxLayout;
  layout->addLayout(tools_);
  layout->addWidget(SettingsForm::caption(
      tr("openXC7 is an open-source toolchain for Xilinx 7-series FPGAs (nextpnr-xilinx, Project X-Ray). It comes from "
         "its own release page, checked against Quarnel's signed package index."),
      SettingsForm::Tone::secondary, this));
  // One handler serves both components: it ignores which field changed, since versions, offers and
  // a running installation all affect what is visible.
  const auto follow = [this](auto) { showParts(); };
  componentObservation_ = model_.openXC7().observe(follow);
  addonObservation_ = model_.openXC7Addon().observe(follow);
  modelObservation_ = model_.observe([this](ToolchainModel::Field field) {
    // Installed suites decide the version warning, while overrides and path folders decide which
    // executables the tool rows resolve to.
    if (field == ToolchainModel::Field::installed || field == ToolchainModel::Field::overrides ||
        field == ToolchainModel::Field::pathFolders)
      showParts();
  });
  showParts();
}

// Refreshes both components whenever the section appears; changes they report then arrive through
// the observers set up in the constructor.
void ToolchainComponentSection::showEvent(QShowEvent* event) {
  QGroupBox::showEvent(event);
  model_.openXC7().refresh();
  model_.openXC7Addon().refresh();
}

void ToolchainComponentSection::showParts() {
  auto& component = model_.openXC7();
  // This asks what the component has installed, while inUse below is the openXC7 that builds would
  // take. The two can differ: with a version installed and an outside nextpnr-xilinx chosen, the
  // outside text is shown although the component is installed.
  const bool installed = !component.installed().empty();
  const auto inUse = model_.installedOpenXC7();
  const bool outside = inUse && inUse->outsideStore;
  // The hint also goes away while an installation runs, before any version counts as installed.
  notInstalled_->setVisible(!installed && !outside && !component.installRun().isRunning());
  outside_->setVisible(outside);
  if (outside)
    outside_->setText(tr("Builds use the openXC7 at %1, around the nextpnr-xilinx below.")
                          .arg(QString::fromStdString(inUse->toolchain.folder.string())));
  // The check gets the versions of all installed suites; an empty answer hides the warning.
  std::vector<std::string> suites;
  for (const auto& toolchain : model_.installed()) suites.push_back(toolchain.record.version);
  const auto required = component.requiredSuiteVersion(suites);
  requirement_->setVisible(required.has_value());
  if (required)
    requirement_->setText(tr("⚠ This openXC7 release needs OSS CAD Suite %1 or newer for its Yosys.")
                              .arg(QString::fromStdString(*required)));
  auto& addon = model_.openXC7Addon();
  // Needs an installed openXC7 component, not just one outside the store, and something to show.
  // With openXC7 installed and no add-on version present, the rows still appear if a release is
  // recommended.
  addon_->setVisible(installed && (!addon.installed().empty() || addon.recommendedRelease()));
  addonRows_->showState();
  // The rows and the vector are cleared together, because toolRows_ holds plain pointers to
  // widgets that the layout is about to drop. Callers of toolRows() must not keep a row across a
  // model change.
  SettingsForm::clearLater(tools_);
  toolRows_.clear();
  // Shown without an installed openXC7 too: choosing its executables here
  // is the other way to build with it.
  const ToolResolver resolver = model_.makeResolver();
  // Tools that come with OSS CAD Suite are skipped, which leaves those of openXC7. One resolver
  // serves the whole pass, so the rows agree with each other. A row is created without a parent
  // and gets this section as its parent when added to the layout.
  for (const Tool tool : allTools()) {
    if (isInOSSCADSuite(tool)) continue;
    auto* row = new ToolRow(model_, tool, resolver.resolve(executableName(tool)));
    tools_->addWidget(row);
    toolRows_.push_back(row);
  }
}

}  // namespace quarnel
