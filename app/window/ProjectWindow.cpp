/*
 * Runs a top-level window that shows either the welcome view or the workspace of one folder, and
 * swaps the two in showContent(). Menus and toolbar are made once and outlive the swap: their
 * handlers look up the current workspace when triggered, and updateMenus() sets their state from
 * its model. Signals from the workspace view, changes of the project and menus about to open lead
 * back to that update. Showing, closing and changing the folder are also reported to the window
 * group and the session keeper, both shared with the other windows.
 */
#include "window/ProjectWindow.hpp"

#include "packages/AppUpdater.hpp"
#include "shell/AboutWindow.hpp"
#include "shell/GuideWindow.hpp"

#include "boards/BoardsWindow.hpp"
#include "build/BuildToolbar.hpp"
#include "build/ProjectMenu.hpp"
#include "editor/CodeTextView.hpp"
#include "project/NewProjectWindow.hpp"
#include "editor/FindBar.hpp"
#include "navigator/AddFilesSheet.hpp"
#include "settings/SettingsWindow.hpp"
#include "shell/AppearanceSettings.hpp"
#include "shell/Application.hpp"
#include "shell/ProjectOpener.hpp"
#include "shell/RecentFolders.hpp"
#include "shell/SessionKeeper.hpp"
#include "support/Files.hpp"
#include "support/Preferences.hpp"
#include "window/ProjectWindows.hpp"
#include "window/TextEditCommands.hpp"
#include "window/WelcomeView.hpp"
#include "window/ConnectedBoardsPromptView.hpp"
#include "usb/USBMonitor.hpp"
#include "support/UserFolders.hpp"
#include "workspace/ConnectedBoardsIdentification.hpp"
#include "window/WindowFrameMemory.hpp"
#include "window/WorkspaceView.hpp"
#include "workspace/FilesModel.hpp"

#include <algorithm>

#include <QActionGroup>
#include <QApplication>
#include <QTimer>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QUuid>

namespace quarnel {

namespace {

// Every Linux desktop quits with Ctrl+Q, including those whose key scheme
// leaves the standard Quit key empty.
const QKeySequence quitKey(Qt::CTRL | Qt::Key_Q);

// Only project windows carry the menu with Quit, and a sheet over one
// blocks its shortcuts; the key still quits from a sheet and from the other
// windows (Settings, Boards).
class QuitFromOtherWindows final : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Sees each key press before the widget that has the focus. Returning true swallows the key;
  // every other event passes on unchanged.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only the GUI thread's own events go to widgets. One posted from
    // another thread (the main executor's call) is made there and handed
    // over under Qt's lock, which ThreadSanitizer doesn't see: it isn't read.
    if (!watched->isWidgetType() || event->type() != QEvent::KeyPress) return false;
    if (QKeySequence(static_cast<QKeyEvent*>(event)->keyCombination()) != quitKey) return false;
    // The window() of a sheet is the sheet itself, so this lets the key through only for widgets
    // directly in a project window, whose own Quit action answers it.
    if (qobject_cast<ProjectWindow*>(static_cast<QWidget*>(watched)->window())) return false;
    // Queued, so that quitting starts from the event loop and not in the middle of delivering this
    // key.
    QMetaObject::invokeMethod(qApp, [] { Application::quit(); }, Qt::QueuedConnection);
    return true;
  }
};

}  // namespace

ProjectWindow::ProjectWindow(std::optional<QString> folder, ProjectWindows& group)
    : group_(group), welcomeID_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  resize(1100, 720);
  // The application's icon stands for every window: an icon of its own drew
  // the picture at every size again and kept those too.
  buildMenus();
  if (folder) folder_ = *folder;
  // Needs the menus and the toolbar, which it fills, shows and hides. The workspace made here
  // isn't started yet: showEvent() does that.
  showContent();
}

ProjectWindow::~ProjectWindow() {
  // The workspace view goes with this window's children and writes its
  // pending edits as it goes, which changes its title: by then this window
  // is half destroyed (its actions already deleted) and must not hear it.
  if (workspace_) workspace_->disconnect(this);
  // A window that shows a folder has given up its registration already, or never had one, so this
  // may name an unknown id.
  WelcomeWindows::shared().unregisterWindow(welcomeID_);
}

// Puts another folder in this window in place of the welcome view or the present workspace. Paths
// are compared in canonical form, so the same folder spelled differently doesn't rebuild the
// workspace.
void ProjectWindow::setFolder(const QString& folder) {
  if (folder_ && canonicalPath(folder_->toStdString()) == canonicalPath(folder.toStdString())) return;
  folder_ = folder;
  showContent();
  // A visible window gets no new show event from the switch, so its workspace is started here; a
  // hidden one waits for showEvent().
  if (isVisible() && workspace_) workspace_->start();
  SessionKeeper::shared().changed();
}

void ProjectWindow::showContent() {
  auto& preferences = Preferences::shared();
  // Frames are remembered by content: a project's under its canonical path, the welcome view's
  // under one common key. What is pending for the former content is stored before its memory is
  // deleted, and both branches below then make a new one.
  storeFrame();
  delete frameMemory_;
  if (folder_) {
    WelcomeWindows::shared().unregisterWindow(welcomeID_);
    auto* view = new WorkspaceView(*folder_, preferences, this);
    setCentralWidget(view);  // deletes the welcome view or the former workspace
    workspace_ = view;
    welcome_ = nullptr;
    // A renamed project may now share its name with another window's.
    connect(view, &WorkspaceView::titleChanged, this, [this] {
      updateTitle();
      group_.retitle();
    });
    connect(view, &WorkspaceView::panelsChanged, this, &ProjectWindow::updateMenus);
    connect(view, &WorkspaceView::rememberedChanged, this, [] { SessionKeeper::shared().changed(); });
    showBuildControls(view->model().shared_from_this());
    frameMemory_ = new WindowFrameMemory(this, "project " + QString::fromStdString(canonicalPath(folder_->toStdString())),
                                         preferences);
  } else {
    // The welcome view goes with the switch, so it never runs the switch
    // from inside one of its own signals.
    auto takeFolder = [this](const QString& folder) {
      // With this window as the context, Qt drops the queued call if the window is destroyed
      // before it runs.
      QMetaObject::invokeMethod(this, [this, folder] { setFolder(folder); }, Qt::QueuedConnection);
    };
    auto* view = new WelcomeView(takeFolder, Application::toolchains(), RecentFolders::shared(), this);
    view->addConnectedBoards(new ConnectedBoardsPromptView(
        Application::usbMonitor(), Application::boardStore(), Application::connectedBoards(), &Application::packages(),
        isTestEnvironment() ? nullptr : &preferences.store(),
        [this](const std::string& board) { startProject(board); }, view));
    // Boards plugged in show on the welcome view.
    Application::usbMonitor().start();
    setCentralWidget(view);
    welcome_ = view;
    workspace_ = nullptr;
    // Registered only while the welcome view is shown: the other branch and the destructor take
    // the registration back.
    WelcomeWindows::shared().registerWindow(welcomeID_, takeFolder);
    showBuildControls(nullptr);
    frameMemory_ = new WindowFrameMemory(this, "welcome", preferences);
  }
  toolbar_->setVisible(folder_.has_value());
  updateTitle();
  // Not redundant: for the welcome view updateTitle() returns before it reaches its own call of
  // this.
  updateMenus();
}

void ProjectWindow::storeFrame() {
  if (frameMemory_) frameMemory_->storePending();
}

void ProjectWindow::startProject(const std::string& board) { NewProjectWindow::open(board); }

// Replaces the build controls with those of the given model, or removes them when it is null, as
// for the welcome view.
void ProjectWindow::showBuildControls(std::shared_ptr<WorkspaceModel> model) {
  // The old subscription ends first, so its callback can't run while the action it shows and hides
  // is being replaced.
  projectSubscription_ = {};
  delete buildAction_;  // a widget action deletes its widget with it
  buildAction_ = nullptr;
  buildToolbar_ = nullptr;
  projectMenu_->setModel(model);
  if (!model) return;
  buildToolbar_ = new BuildToolbar(model, model->builds(), model->problems(), model->programming(), model->simulation(),
                                   model->projectBoard(), model->livePins(), toolbar_);
  // With the old controls deleted, the first action is the spacer made in buildMenus(); inserting
  // before it keeps the controls at the start of the bar.
  buildAction_ = toolbar_->insertWidget(toolbar_->actions().front(), buildToolbar_);
  // The build controls stand in the toolbar while the folder has a project.
  const auto follow = [this, weak = std::weak_ptr(model)] {
    // The weak pointer means that this callback doesn't itself keep the model alive. buildAction_
    // is tested as well because it is null between two sets of controls.
    if (const auto m = weak.lock(); m && buildAction_) buildAction_->setVisible(m->project.get().has_value());
    updateMenus();
  };
  projectSubscription_ = model->project.observe(follow);
  // Applies the project's present state at once instead of waiting for its first change.
  follow();
}

void ProjectWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Show events come again, for instance when a minimized window is restored, but the window
  // attaches to the opener only the first time. It tells the opener whether it still has no
  // folder, and takes the one it gets back, if any.
  if (!attached_) {
    attached_ = true;
    // This is the address of the group itself, not of a member of this window, so the callback
    // doesn't depend on the window's lifetime.
    auto open = [group = &group_](const QString& folder) { group->open(folder); };
    if (auto claimed = ProjectOpener::shared().attachOpenWindow(open, !folder_)) setFolder(*claimed);
  }
  // Reached on every show, and possibly just after setFolder() above started the same workspace,
  // so start() has to accept repeated calls.
  if (workspace_) workspace_->start();
}

void ProjectWindow::closeEvent(QCloseEvent* event) {
  // Closing the last window ends the application: it is the one to reopen,
  // unless a quit has remembered every window before they close; what goes
  // after (its workspace closing) changes nothing.
  auto& keeper = SessionKeeper::shared();
  const auto open = group_.windows();
  // This window is still visible during its close event and so has to be left out of the count.
  // Hidden windows don't count either: one that was closed but not yet destroyed doesn't keep the
  // session going.
  if (std::ranges::none_of(open, [this](ProjectWindow* other) { return other != this && other->isVisible(); })) {
    // When a quit closes three windows, the last one finds the keeper held and leaves the
    // remembered three alone. Without the test it would store the list again with the others
    // already closed.
    if (!keeper.isHeld()) group_.remember(Preferences::shared());
    keeper.hold();
  } else {
    keeper.changed();
  }
  if (workspace_) workspace_->close();
  QMainWindow::closeEvent(event);
  // The window is hidden once the event is over: the others' names then.
  QTimer::singleShot(0, &group_, [group = &group_] { group->retitle(); });
}

// The group supplies the title because it depends on the names of the other project windows, which
// is why a rename or a close makes the group retitle them all. With the title "Blink" and the
// subtitle "Uno" the window reads "Blink — Uno".
void ProjectWindow::updateTitle() {
  if (!workspace_) {
    setWindowTitle(tr("Welcome to Quarnel"));
    return;
  }
  // Qt windows have no subtitle: it follows the title after a dash.
  const QString subtitle = workspace_->subtitle();
  const QString title = group_.projectTitle(*this);
  setWindowTitle(subtitle.isEmpty() ? title : title + " — " + subtitle);
  updateMenus();
}

// Works out every state afresh from the model, with all of them off or unchecked when there is no
// workspace. It runs on changes and not only when a menu opens, because a disabled action ignores
// its shortcut too.
void ProjectWindow::updateMenus() {
  const bool hasDocument = workspace_ && workspace_->model().document.get();
  const bool hasProject = workspace_ && workspace_->model().project.get();
  newFileAction_->setEnabled(hasProject);
  addFilesAction_->setEnabled(hasProject);
  saveAction_->setEnabled(hasDocument);
  goToLineAction_->setEnabled(hasDocument);
  const double size = AppearanceSettings::shared().size();
  // At the maximum size Bigger goes off, at the minimum Smaller, and at the default Actual Size;
  // without a document all three do.
  biggerAction_->setEnabled(hasDocument && size < AppearanceSettings::maximumSize);
  smallerAction_->setEnabled(hasDocument && size > AppearanceSettings::minimumSize);
  actualSizeAction_->setEnabled(hasDocument && size != AppearanceSettings::defaultSize);
  const bool consoleShown = workspace_ && workspace_->model().isConsoleVisible.get();
  consoleAction_->setEnabled(workspace_ != nullptr);
  consoleAction_->setText(consoleShown ? tr("Hide Console") : tr("Show Console"));
  clearConsoleAction_->setEnabled(workspace_ && !workspace_->model().console.buffer().runs().empty());
  // setChecked() emits toggled() but not triggered(), and the action's handler listens to the
  // latter, so this doesn't write back to the model.
  agentAction_->setChecked(workspace_ && workspace_->model().isAgentPanelVisible.get());
}

// Runs once, from the constructor, before there is any workspace. The handlers therefore test
// workspace_ each time they run and never capture a workspace, which a later switch of folder
// would delete.
void ProjectWindow::buildMenus() {
  auto* file = menuBar()->addMenu(tr("&File"));
  auto* newProject = file->addAction(tr("New Project…"), [] { NewProjectWindow::open(); });
  newProject->setObjectName("newProject");
  newProject->setShortcut(QKeySequence("Ctrl+Shift+N"));
  newFileAction_ = file->addAction(tr("New File…"), this, [this] {
    if (workspace_) workspace_->model().files().newFile(NewFilePreset{});
  });
  newFileAction_->setShortcut(QKeySequence::New);
  addFilesAction_ = file->addAction(tr("Add Files to Project…"), this, [this] {
    // The panel comes first; the window it adds to is looked at after.
    auto chosen = AddFilesSheet::chooseSources(this);
    if (workspace_ && !chosen.empty()) workspace_->model().files().addFiles(std::move(chosen));
  });
  addFilesAction_->setShortcut(QKeySequence("Ctrl+Shift+A"));
  connect(file, &QMenu::aboutToShow, this, &ProjectWindow::updateMenus);
  file->addSeparator();
  auto* openFolder = file->addAction(tr("Open Folder…"), this, [this] {
    if (auto folder = RecentFolders::chooseFolder(this)) {
      // A welcome window takes the folder itself; a window that has one keeps it and leaves the
      // new folder to the group. The recent folders below follow the same rule.
      if (!folder_) setFolder(*folder);
      else group_.open(*folder);
    }
  });
  openFolder->setShortcut(QKeySequence::Open);
  recentMenu_ = file->addMenu(tr("Open Recent"));
  recentMenu_->setObjectName("openRecent");
  recentMenu_->setToolTipsVisible(true);
  connect(recentMenu_, &QMenu::aboutToShow, this, [this] {
    // The menu is filled again at each opening, so folders that were added or have vanished since
    // the last time show correctly.
    recentMenu_->clear();
    const QStringList folders = RecentFolders::shared().existing();
    for (const auto& folder : folders) {
      // A folder's name, its full path below; "&" would mark a shortcut.
      QString name = QFileInfo(QDir::cleanPath(folder)).fileName();
      // Only a root such as "/" still has no name here. cleanPath() has removed a trailing slash,
      // which would otherwise have left "/work/Blink/" without a name as well.
      if (name.isEmpty()) name = QDir::toNativeSeparators(folder);
      auto* item = recentMenu_->addAction(name.replace('&', "&&"), this, [this, folder] {
        if (!folder_) setFolder(folder);
        else group_.open(folder);
      });
      item->setToolTip(QDir::toNativeSeparators(folder));
    }
    if (!folders.isEmpty()) recentMenu_->addSeparator();
    recentMenu_->addAction(tr("Clear Menu"), [] {
      RecentFolders::shared().setRemembered({});
      RecentFolders::shared().remember();
    })->setEnabled(!folders.isEmpty());
  });
  file->addSeparator();
  file->addAction(tr("Close Window"), this, &QWidget::close)->setShortcut(QKeySequence::Close);
  saveAction_ = file->addAction(tr("Save"), this, [this] {
    if (workspace_) workspace_->model().flushAutosave();
  });
  saveAction_->setShortcut(QKeySequence::Save);
  file->addSeparator();
  auto* settings = file->addAction(tr("Settings…"), [] { SettingsWindow::open(); });
  settings->setShortcut(QKeySequence("Ctrl+,"));
  settings->setMenuRole(QAction::PreferencesRole);
  file->addSeparator();
  // Queued like the key filter's call, so the windows don't start to close while this action is
  // still being handled.
  auto* quit = file->addAction(tr("Quit Quarnel"), qApp, &Application::quit, Qt::QueuedConnection);
  quit->setShortcut(quitKey);
  quit->setMenuRole(QAction::QuitRole);
  // A local static is initialized once, so the first window installs the filter and later ones add
  // no second. Its parent is the application, so it outlives the window that made it.
  [[maybe_unused]] static auto* quitFromOtherWindows = [] {
    auto* filter = new QuitFromOtherWindows(qApp);
    qApp->installEventFilter(filter);
    return filter;
  }();
  ProjectOpener::shared().attachCommandsOpenWindow([group = &group_](const QString& folder) { group->open(folder); });

  // Edit ▸ Find drives the find bar of the text view that has the keyboard:
  // the editor's or the console's; elsewhere the items do nothing.
  auto* edit = menuBar()->addMenu(tr("&Edit"));
  TextEditCommands::addTo(edit);
  auto* find = edit->addMenu(tr("Find"));
  // The find bar is looked up each time a command runs and isn't stored, so no item holds on to
  // the bar of a workspace that has been replaced.
  const auto findCommand = [this, find](const QString& title, const QKeySequence& keys, auto command) {
    auto* action = find->addAction(title, this, [this, command] {
      if (!workspace_) return;
      if (auto* bar = workspace_->findBarFor(QApplication::focusWidget())) command(*bar);
    });
    action->setShortcut(keys);
    return action;
  };
  findActions_ = {
      findCommand(tr("Find…"), QKeySequence::Find, [](FindBar& bar) { bar.showFind(false); }),
      findCommand(tr("Find and Replace…"), QKeySequence("Ctrl+Alt+F"), [](FindBar& bar) { bar.showFind(true); }),
      findCommand(tr("Find Next"), QKeySequence("Ctrl+G"), [](FindBar& bar) { bar.findNext(); }),
      findCommand(tr("Find Previous"), QKeySequence("Ctrl+Shift+G"), [](FindBar& bar) { bar.findPrevious(); }),
      findCommand(tr("Use Selection for Find"), QKeySequence("Ctrl+E"), [](FindBar& bar) { bar.useSelection(); })};

  auto* view = menuBar()->addMenu(tr("&View"));
  consoleAction_ = view->addAction(tr("Show Console"), this, [this] {
    // Only the model's flag changes here; the item's wording follows when updateMenus() next reads
    // it.
    if (workspace_) workspace_->model().isConsoleVisible.set(!workspace_->model().isConsoleVisible.get());
  });
  consoleAction_->setShortcuts({QKeySequence("Ctrl+Shift+Y"), QKeySequence("Ctrl+J")});
  clearConsoleAction_ = view->addAction(tr("Clear Console"), this, [this] {
    // Tested again because the action's state dates from the last updateMenus(), and the console
    // may have been emptied since.
    if (workspace_ && !workspace_->model().console.buffer().runs().empty()) workspace_->model().console.clear();
  });
  clearConsoleAction_->setShortcut(QKeySequence("Ctrl+K"));
  connect(view, &QMenu::aboutToShow, this, &ProjectWindow::updateMenus);
  agentAction_ = view->addAction(QIcon(":/icons/agent.svg"), tr("Agent"), this, [this](bool on) {
    // The argument is the state after the click, so the flag is set to it and not flipped, which
    // keeps button and model in step.
    if (workspace_) workspace_->model().isAgentPanelVisible.set(on);
  });
  agentAction_->setCheckable(true);
  agentAction_->setShortcut(QKeySequence("Ctrl+Alt+A"));
  agentAction_->setToolTip(tr("Show or hide the agent panel (Ctrl+Alt+A)"));
  view->addSeparator();
  auto& appearance = AppearanceSettings::shared();
  biggerAction_ = view->addAction(tr("Bigger"), &appearance, &AppearanceSettings::increaseSize);
  biggerAction_->setShortcuts({QKeySequence("Ctrl++"), QKeySequence("Ctrl+=")});
  smallerAction_ = view->addAction(tr("Smaller"), &appearance, &AppearanceSettings::decreaseSize);
  smallerAction_->setShortcut(QKeySequence("Ctrl+-"));
  actualSizeAction_ = view->addAction(tr("Actual Size"), &appearance, &AppearanceSettings::resetSize);
  actualSizeAction_->setShortcut(QKeySequence("Ctrl+0"));
  // The size is shared by all windows, so a change made in another one has to refresh the limits
  // here too.
  connect(&appearance, &AppearanceSettings::editorFontDidChange, this, &ProjectWindow::updateMenus);
  view->addSeparator();
  auto* modes = view->addMenu(tr("Appearance"));
  // An action group is exclusive by default: checking one mode unchecks the others.
  auto* modeGroup = new QActionGroup(modes);
  for (auto mode : {AppearanceSettings::Mode::system, AppearanceSettings::Mode::light, AppearanceSettings::Mode::dark}) {
    auto* action = modes->addAction(AppearanceSettings::modeName(mode), &appearance,
                                    [mode] { AppearanceSettings::shared().setMode(mode); });
    action->setCheckable(true);
    action->setActionGroup(modeGroup);
    action->setChecked(appearance.mode() == mode);
  }

  // The line commands act on the editor that has the keyboard focus.
  auto* editor = menuBar()->addMenu(tr("&Editor"));
  const auto lineCommand = [this, editor](const QString& title, const QKeySequence& keys, auto command) {
    auto* action = editor->addAction(title, this, [command] {
      // The cast gives null when nothing has the focus or when another kind of widget has it, and
      // the command then does nothing.
      if (auto* text = qobject_cast<CodeTextView*>(QApplication::focusWidget())) command(*text);
    });
    action->setShortcut(keys);
  };
  lineCommand(tr("Toggle Comment"), QKeySequence("Ctrl+/"), [](CodeTextView& text) { text.toggleComment(); });
  editor->addSeparator();
  lineCommand(tr("Shift Right"), QKeySequence("Ctrl+]"), [](CodeTextView& text) { text.shiftLines(true); });
  lineCommand(tr("Shift Left"), QKeySequence("Ctrl+["), [](CodeTextView& text) { text.shiftLines(false); });
  editor->addSeparator();
  goToLineAction_ = editor->addAction(tr("Go to Line…"), this, [this] {
    // Pressing the shortcut again while the prompt is presented sets nothing.
    if (workspace_ && workspace_->model().document.get() && !workspace_->model().isGoToLinePresented.get())
      workspace_->model().isGoToLinePresented.set(true);
  });
  goToLineAction_->setShortcut(QKeySequence("Ctrl+L"));
  connect(editor, &QMenu::aboutToShow, this, &ProjectWindow::updateMenus);

  // Starts without a model; showBuildControls() hands it one, or null for the welcome view.
  projectMenu_ = new ProjectMenu(menuBar(), this);

  toolbar_ = addToolBar(tr("Workspace"));
  toolbar_->setObjectName("workspaceToolbar");
  toolbar_->setMovable(false);
  toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // The expanding spacer pushes the Agent button to the far end. It must stay the first action
  // made here, since showBuildControls() inserts in front of the first one. The button is the View
  // menu's own action, so both show the same checked state.
  auto* spacer = new QWidget(toolbar_);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  toolbar_->addWidget(spacer);
  toolbar_->addAction(agentAction_);
  auto* windows = menuBar()->addMenu(tr("&Window"));
  windows->addAction(tr("Boards"), [] { BoardsWindow::open(Application::boardLibrary()); })->setObjectName("boards");
  auto* help = menuBar()->addMenu(tr("&Help"));
  auto* guide = help->addAction(tr("Quarnel Guide"), [] { GuideWindow::open(); });
  guide->setObjectName("quarnelGuide");
  guide->setShortcut(QKeySequence::HelpContents);
  help->addAction(tr("About Quarnel"), [] { AboutWindow::open(); })->setObjectName("aboutQuarnel");
  auto* updates = help->addAction(tr("Check for Updates…"), [] { Application::updater().check(); });
  updates->setObjectName("checkForUpdates");
  // updateMenus() doesn't cover these two items: their state is read only as this menu opens.
  connect(help, &QMenu::aboutToShow, this, [updates, guide] {
    guide->setEnabled(GuideWindow::unavailableReason().isEmpty());
    guide->setToolTip(GuideWindow::unavailableReason());
    auto& updater = Application::updater();
    updates->setEnabled(updater.canCheck());
    const auto* unavailable = std::get_if<AppUpdater::Unavailable>(&updater.state.get());
    // The pointer is null in every other state of the updater, and the empty tip then drops a
    // reason left from an earlier opening.
    updates->setToolTip(unavailable ? QString::fromStdString(unavailable->reason) : QString());
  });
}

}  // namespace quarnel
