/*
 * Lays out the start page and fills the recent folders in two passes: the list appears at once
 * from what is already known, then a background task reads the project files and the list is drawn
 * again with their descriptions. A change of the recent folders runs both passes anew, and a
 * change in the toolchain model rewrites the tool lines. Choosing a folder, by button or by click,
 * ends in the onOpen callback. Showing the page also asks for tool versions that are still
 * pending.
 */
#include "window/WelcomeView.hpp"

#include "boards/BoardLibrary.hpp"
#include "devices/DeviceDatabase.hpp"
#include "project/NewProjectWindow.hpp"
#include "project/ProjectFile.hpp"
#include "shell/Application.hpp"
#include "shell/RecentFolders.hpp"
#include "support/QtMainExecutor.hpp"
#include "support/TextFile.hpp"
#include "tools/Tool.hpp"
#include "settings/ToolchainInstallCard.hpp"
#include "tools/ToolchainModel.hpp"

#include <QDir>
#include <QHBoxLayout>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel {

WelcomeView::WelcomeView(std::function<void(const QString&)> onOpen, ToolchainModel& toolchains,
                         RecentFolders& recentFolders, QWidget* parent)
    : QWidget(parent), onOpen_(std::move(onOpen)), toolchains_(toolchains), recentFolders_(recentFolders) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(48, 40, 48, 32);
  layout->setSpacing(12);

  auto* title = new QLabel(tr("Quarnel"), this);
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 2);
  titleFont.setBold(true);
  title->setFont(titleFont);
  auto* subtitle = new QLabel(tr("Start with a board or a part – or open a folder with your design."), this);
  auto* newProject = new QPushButton(tr("New Project…"), this);
  newProject->setObjectName("newProject");
  newProject->setDefault(true);
  connect(newProject, &QPushButton::clicked, this, [] { NewProjectWindow::open(); });
  auto* open = new QPushButton(tr("Open Folder…"), this);
  open->setObjectName("openFolder");
  connect(open, &QPushButton::clicked, this, [this] {
    if (auto folder = RecentFolders::chooseFolder(this)) onOpen_(*folder);
  });
  auto* starts = new QHBoxLayout;
  starts->setSpacing(12);
  starts->addWidget(newProject);
  starts->addWidget(open);
  starts->addStretch();

  auto* recentTitle = new QLabel(tr("Recent Folders"), this);
  QFont sectionFont = recentTitle->font();
  sectionFont.setBold(true);
  recentTitle->setFont(sectionFont);
  recent_ = new QListWidget(this);
  recent_->setObjectName("recentFolders");
  // The path comes from the item's data, since its text holds just the last part of the folder and
  // perhaps a description.
  connect(recent_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { onOpen_(item->data(Qt::UserRole).toString()); });
  // The list is redrawn before the new reading ends, so a folder just added shows by name alone
  // until its project is read.
  connect(&recentFolders_, &RecentFolders::changed, this, [this] {
    showRecent();
    loadPreviews();
  });

  auto* toolsTitle = new QLabel(tr("Tools"), this);
  toolsTitle->setFont(sectionFont);
  tools_ = new QLabel(this);
  tools_->setObjectName("tools");
  tools_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  layout->addWidget(title);
  layout->addWidget(subtitle);
  layout->addLayout(starts);
  // Offered while the recommended toolchain is missing or installing.
  installCard_ = new ToolchainInstallCard(toolchains_, nullptr, nullptr, this, true);
  layout->addWidget(installCard_);
  layout->addSpacing(12);
  layout->addWidget(recentTitle);
  layout->addWidget(recent_, 1);
  layout->addWidget(toolsTitle);
  layout->addWidget(tools_);
  showRecent();
  loadPreviews();
  showTools();
  toolsObservation_ = toolchains_.observe([this](ToolchainModel::Field field) {
    using F = ToolchainModel::Field;
    if (field == F::pathFolders || field == F::overrides || field == F::versions || field == F::installed) showTools();
  });
}

void WelcomeView::addConnectedBoards(QWidget* prompt) {
  connectedBoards_ = prompt;
  // The cast relies on the constructor having given this widget a QVBoxLayout. The card stands at
  // index 3, so the panel goes in at 4, above the spacing. A second call would put its panel above
  // the first, and connectedBoards_ would name the newer one.
  auto* column = static_cast<QVBoxLayout*>(layout());
  // Right below the open button and the install card.
  column->insertWidget(column->indexOf(installCard_) + 1, prompt, 0, Qt::AlignLeft);
}

void WelcomeView::showRecent() {
  recent_->clear();
  for (const auto& folder : recentFolders_.existing()) {
    // projects_ holds the result of the last finished reading and can lag behind the list; a
    // folder it lacks is shown without a second line.
    const auto project = projects_.find(folder);
    const QString name = QFileInfo(folder).fileName();
    auto* item = new QListWidgetItem(project == projects_.end() ? name : name + "\n" + projectDescription(project->second),
                                     recent_);
    item->setData(Qt::UserRole, folder);
    item->setToolTip(QDir::toNativeSeparators(folder));
  }
  if (recent_->count() == 0) {
    auto* item = new QListWidgetItem(tr("No recent folders"), recent_);
    item->setFlags(Qt::NoItemFlags);
    // Secondary text, not the faint grey of a disabled item.
    item->setForeground(recent_->palette().color(QPalette::PlaceholderText));
  }
}

// Works from its argument alone and touches no member, which lets loadPreviews run it away from
// the widgets.
std::map<QString, Project> WelcomeView::readProjects(const QStringList& folders) {
  std::map<QString, Project> projects;
  for (const auto& folder : folders) {
    const auto candidates = ProjectFile::candidates(folder.toStdString());
    // The first candidate decides: when it can't be read or decoded, no second one is tried and
    // the folder has no entry.
    if (candidates.empty()) continue;
    const auto file = TextFile::read(candidates.front());
    if (!file) continue;
    if (auto project = ProjectFile::decode(file->text)) projects.emplace(folder, std::move(*project));
  }
  return projects;
}

QString WelcomeView::projectDescription(const Project& project) {
  const auto& database = DeviceDatabase::shared();
  // Without a database, or for a device it doesn't list, the text falls back to the device as the
  // project file names it.
  const auto* device = database ? database->deviceWithID(project.target.family, project.target.device) : nullptr;
  const QString deviceText = QString::fromStdString(device ? device->displayName : project.target.device);
  // The board is named only when the project has a board id, the library is there and it knows
  // that id; otherwise the device stands alone.
  if (project.boardId)
    if (const auto library = Application::boards())
      if (const auto* entry = library->entry(*project.boardId))
        return QString::fromStdString(entry->board.name) + " · " + deviceText;
  return deviceText;
}

void WelcomeView::loadPreviews() {
  // A newer list makes the older reading's result worthless: it is dropped
  // with its group.
  previews_ = std::make_unique<TaskGroup>(QtMainExecutor::shared());
  // The task gets its own copy of the folder list, taken here, so later changes of recentFolders_
  // don't reach it. previews_ is the last member declared and so is destroyed before projects_,
  // which the result is written to.
  previews_->start([folders = recentFolders_.existing()](std::stop_token) { return readProjects(folders); },
                   [this](std::map<QString, Project> projects) {
                     projects_ = std::move(projects);
                     showRecent();
                   });
}

void WelcomeView::showTools() {
  const auto resolver = toolchains_.makeResolver();
  QStringList lines;
  // The same five names stand in showEvent; a name added here alone would not have its version
  // asked there.
  for (const char* name : {"yosys", "nextpnr-ice40", "icepack", "iverilog", "verilator"}) {
    auto resolution = resolver.resolve(name);
    lines << (resolution.tool ? QString("%1 — %2").arg(name, QString::fromStdString(ToolchainModel::statusLabel(*resolution.tool)))
                              : QString("%1 — %2").arg(name, tr("not found")));
  }
  tools_->setText(lines.join('\n'));
}

void WelcomeView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The verdict on a tool from outside the toolchains needs its version,
  // asked once per executable as the settings ask it.
  const auto resolver = toolchains_.makeResolver();
  for (const char* name : {"yosys", "nextpnr-ice40", "icepack", "iverilog", "verilator"}) {
    // A name that is no known tool, or a tool without a version option, is not probed. Once a
    // version is no longer pending, showing the page again asks nothing.
    const auto tool = toolNamed(name);
    const auto option = tool ? versionOption(*tool) : std::nullopt;
    if (const auto found = resolver.resolve(name).tool; found && option && found->isVersionPending())
      toolchains_.probeVersion(found->path, {std::string(*option)});
  }
}

}  // namespace quarnel
