/*
 * Builds the sidebar's tab row, banner and view stack, and keeps them in step with the stored mode
 * and the model's project. Clicks, changes of the preference and changes of the project all end in
 * showMode, which works out the mode to show and touches the stack only when it differs from the
 * last one. The project and files views are made once here, while the hierarchy view exists only
 * while its tab is shown. Dropped files go to the dropped callback, which decides whether they are
 * taken.
 */
#include "navigator/Navigator.hpp"

#include "navigator/FolderTreeView.hpp"
#include "navigator/HierarchyView.hpp"
#include "navigator/NavigatorSymbols.hpp"
#include "navigator/ProjectBanner.hpp"
#include "navigator/ProjectGroupsView.hpp"
#include "support/PaletteFollower.hpp"
#include "support/Preferences.hpp"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace quarnel {

namespace {

const QString modeKey = QString::fromUtf8(NavigatorModes::settingsKey.data(), qsizetype(NavigatorModes::settingsKey.size()));

}  // namespace

Navigator::Navigator(WorkspaceModel& model, Preferences& preferences, QWidget* parent)
    : QWidget(parent), model_(model), preferences_(preferences) {
  setObjectName("navigator");
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(10, 6, 10, 6);
  row->setSpacing(4);
  const std::array<std::pair<NavigatorMode, std::pair<const char*, const char*>>, 3> modes{{
      {NavigatorMode::project, {QT_TR_NOOP("Project"), "cpu"}},
      {NavigatorMode::hierarchy, {QT_TR_NOOP("Hierarchy"), "list.bullet.indent"}},
      {NavigatorMode::files, {QT_TR_NOOP("Files"), "folder"}},
  }};
  // Each button lands in tabs_ at its mode's numeric value, and showMode turns positions back into
  // modes, so the enum must run from 0 to 2 in step with the array. The symbol property keeps the
  // name for drawing the icon again later.
  for (const auto& [mode, look] : modes) {
    auto* button = new QToolButton(this);
    const QString title = tr(look.first);
    button->setObjectName(QString::fromUtf8(NavigatorModes::text(mode).data()) + "Tab");
    button->setText(title);
    button->setToolTip(title);
    button->setAccessibleName(title);
    button->setIcon(navigatorSymbol(look.second));
    button->setProperty("symbol", QString::fromUtf8(look.second));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setCheckable(true);
    button->setMinimumHeight(40);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(button, &QToolButton::clicked, this, [this, mode = mode] { choose(mode); });
    row->addWidget(button);
    tabs_[std::size_t(mode)] = button;
  }
  layout->addLayout(row);
  banner_ = new ProjectBanner(model_, this);
  layout->addWidget(banner_);
  stack_ = new QStackedWidget(this);
  project_ = new ProjectGroupsView(model_, model_.files(), model_.generatedBlocks(), model_.simulation(), model_.pins(),
                                   model_.serialModel(), stack_);
  files_ = new FolderTreeView(model_, model_.files(), model_.generatedBlocks(), model_.simulation(), stack_);
  stack_->addWidget(project_);
  stack_->addWidget(files_);
  layout->addWidget(stack_, 1);

  connect(&preferences_, &Preferences::changed, this, [this](const QString& key) {
    if (key == modeKey) showMode();
  });
  subscriptions_.push_back(model_.project.observe([this] { showMode(); }));
  showMode();
  // The tab symbols are drawn in the text colour of the appearance they
  // were made in: another appearance draws them again.
  PaletteFollower::follow(this, [this] {
    for (auto* tab : tabs_) tab->setIcon(navigatorSymbol(tab->property("symbol").toString().toStdString()));
  });
}

NavigatorMode Navigator::storedMode() const {
  return NavigatorModes::fromStored(preferences_.get<std::string>(modeKey));
}

// The fallback is never written to the preferences: with Project stored and no project, Files is
// shown, and Project comes back once the model has one.
NavigatorMode Navigator::shownMode() const {
  return NavigatorModes::effective(storedMode(), model_.project.get().has_value());
}

void Navigator::choose(NavigatorMode mode) {
  preferences_.set(modeKey, std::string(NavigatorModes::text(mode)));
  showMode();  // in case the store tells no change (the same value again)
}

QWidget* Navigator::currentView() const { return stack_->currentWidget(); }

void Navigator::showMode() {
  const bool hasProject = model_.project.get().has_value();
  const NavigatorMode mode = shownMode();
  tabs_[std::size_t(NavigatorMode::project)]->setVisible(hasProject);
  // A click flips a checkable button, so clicking the tab already shown would leave it unchecked;
  // the checks are therefore set again before the early return.
  for (std::size_t i = 0; i < tabs_.size(); ++i) tabs_[i]->setChecked(NavigatorMode(i) == mode);
  // shown_ is empty at first, so the first call always fills the stack. Later calls with the same
  // mode stop here, which keeps an open hierarchy view and its state.
  if (shown_ == mode) return;
  shown_ = mode;
  // The hierarchy starts afresh each time it is shown: nothing folded or selected.
  if (hierarchy_) {
    // The old view leaves the stack first and is deleted from the event loop, not beneath calls
    // that are still running. Clearing the pointer keeps hierarchyView from handing out a view
    // that is about to go.
    stack_->removeWidget(hierarchy_);
    hierarchy_->retire();
    hierarchy_->deleteLater();
    hierarchy_ = nullptr;
  }
  switch (mode) {
    case NavigatorMode::project: stack_->setCurrentWidget(project_); break;
    case NavigatorMode::files: stack_->setCurrentWidget(files_); break;
    case NavigatorMode::hierarchy:
      hierarchy_ = new HierarchyView(model_, model_.builds(), model_.files(), model_.problems(), model_.projectCores(),
                                     model_.virtualInputs(), model_.generatedBlocks(), model_.logicAnalyzer(),
                                     preferences_, stack_);
      stack_->addWidget(hierarchy_);
      stack_->setCurrentWidget(hierarchy_);
      break;
  }
}

namespace {

// Keeps only local files: a drop of one web link and one file gives one path, and null data gives
// an empty list.
QStringList droppedFiles(const QMimeData* data) {
  QStringList paths;
  if (data)
    for (const auto& url : data->urls())
      if (url.isLocalFile()) paths << url.toLocalFile();
  return paths;
}

}  // namespace

void Navigator::dragEnterEvent(QDragEnterEvent* event) {
  if (dropped && !droppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void Navigator::dropEvent(QDropEvent* event) {
  if (dropped && dropped(droppedFiles(event->mimeData()))) event->acceptProposedAction();
  else event->ignore();
}

}  // namespace quarnel
