#include "window/WelcomeView.hpp"

#include "shell/RecentFolders.hpp"
#include "tools/ToolchainModel.hpp"

#include <QDir>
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
  auto* subtitle = new QLabel(tr("Open a folder with your design files to start."), this);
  auto* open = new QPushButton(tr("Open Folder…"), this);
  open->setObjectName("openFolder");
  open->setDefault(true);
  connect(open, &QPushButton::clicked, this, [this] {
    if (auto folder = RecentFolders::chooseFolder(this)) onOpen_(*folder);
  });

  auto* recentTitle = new QLabel(tr("Recent Folders"), this);
  QFont sectionFont = recentTitle->font();
  sectionFont.setBold(true);
  recentTitle->setFont(sectionFont);
  recent_ = new QListWidget(this);
  recent_->setObjectName("recentFolders");
  connect(recent_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { onOpen_(item->data(Qt::UserRole).toString()); });
  connect(&recentFolders_, &RecentFolders::changed, this, &WelcomeView::showRecent);

  auto* toolsTitle = new QLabel(tr("Tools"), this);
  toolsTitle->setFont(sectionFont);
  tools_ = new QLabel(this);
  tools_->setObjectName("tools");
  tools_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  layout->addWidget(title);
  layout->addWidget(subtitle);
  layout->addWidget(open, 0, Qt::AlignLeft);
  layout->addSpacing(12);
  layout->addWidget(recentTitle);
  layout->addWidget(recent_, 1);
  layout->addWidget(toolsTitle);
  layout->addWidget(tools_);
  showRecent();
  showTools();
  toolsObservation_ = toolchains_.observe([this](ToolchainModel::Field field) {
    if (field == ToolchainModel::Field::pathFolders || field == ToolchainModel::Field::overrides) showTools();
  });
}

void WelcomeView::addConnectedBoards(QWidget* prompt) {
  connectedBoards_ = prompt;
  auto* column = static_cast<QVBoxLayout*>(layout());
  // Right below the open button and its spacing.
  column->insertWidget(3, prompt, 0, Qt::AlignLeft);
}

void WelcomeView::showRecent() {
  recent_->clear();
  for (const auto& folder : recentFolders_.existing()) {
    auto* item = new QListWidgetItem(QFileInfo(folder).fileName() + "   " + QDir::toNativeSeparators(folder), recent_);
    item->setData(Qt::UserRole, folder);
  }
  if (recent_->count() == 0) {
    auto* item = new QListWidgetItem(tr("No recent folders"), recent_);
    item->setFlags(Qt::NoItemFlags);
  }
}

void WelcomeView::showTools() {
  const auto resolver = toolchains_.makeResolver();
  QStringList lines;
  for (const char* name : {"yosys", "nextpnr-ice40", "icepack", "iverilog", "verilator"}) {
    auto resolution = resolver.resolve(name);
    lines << (resolution.tool ? QString("%1 — %2").arg(name, QString::fromStdString(ToolchainModel::sourceLabel(*resolution.tool)))
                              : QString("%1 — %2").arg(name, tr("not found")));
  }
  tools_->setText(lines.join('\n'));
}

}  // namespace quarnel
