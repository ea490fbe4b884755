/*
 * Builds the Project menu once from the command table and then keeps its titles and enabled states
 * in step with the current workspace. The constructor makes an action for each entry and stores it
 * under its Item, and refresh() looks it up there whenever an observed field changes. setModel()
 * moves the subscriptions to another workspace; with none, or a closed one, refresh() reads the
 * table's entries for a null model. Handlers test the workspace again when triggered, as it may
 * have closed since the last refresh. The testbench submenu is filled only as it opens.
 */
#include "build/ProjectMenu.hpp"

#include "boards/BoardsWindow.hpp"
#include "boards/ProjectBoardSheet.hpp"
#include "build/BuildLook.hpp"
#include "shell/Application.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/SimulationModel.hpp"

#include <QAction>
#include <QMenu>
#include <QMenuBar>


namespace quarnel {

namespace {

using Item = ProjectCommands::Item;

// Names the last item of each group; the constructor puts a separator after it.
bool dividerAfter(Item item) {
  return item == Item::cancel || item == Item::openLastWaveform || item == Item::writeFlashData ||
         item == Item::importSchematic || item == Item::board;
}

// Menu text as shown: Qt takes "&" as the mark of a keyboard mnemonic, so
// "Build & Program" would lose its ampersand to an underlined space.
QString menuText(std::string_view title) { return qText(std::string(title)).replace('&', "&&"); }

}  // namespace

ProjectMenu::ProjectMenu(QMenuBar* bar, QObject* parent) : QObject(parent) {
  menu_ = bar->addMenu(tr("&Project"));
  menu_->setObjectName("projectMenu");
  menu_->setToolTipsVisible(true);
  // A null model is enough here, as only the set of entries, their titles and shortcuts matter;
  // refresh() sets what is enabled.
  for (const auto& entry : ProjectCommands::entries(nullptr)) {
    QAction* action = nullptr;
    if (entry.item == Item::simulateTestbench) {
      testbenches_ = menu_->addMenu(menuText(entry.title));
      // A submenu's own action is stored like any other, so refresh() can retitle and disable
      // submenus without a special case.
      action = testbenches_->menuAction();
      connect(testbenches_, &QMenu::aboutToShow, this, &ProjectMenu::fillTestbenches);
    } else if (entry.item == Item::board) {
      boards_ = menu_->addMenu(menuText(entry.title));
      action = boards_->menuAction();
      useBoard_ = boards_->addAction(tr("Use Board for Project…"), this, [this] {
        // The project field holds an optional, so an open workspace may still have no project.
        if (!model_ || model_->isClosed() || !*model_->project) return;
        // The menu's parent is the bar that created it, which makes the sheet modal to that bar's
        // window alone.
        auto* sheet = new ProjectBoardSheet(model_, model_->projectBoard(), menu_->parentWidget());
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->open();
      });
      boards_->addSeparator();
      boards_->addAction(tr("New Board…"), this, [] {
        auto& library = Application::boardLibrary();
        library.newBoard();
        BoardsWindow::open(library);
      });
      boards_->addAction(tr("Import Board from Constraints File…"), this, [this] {
        const auto file = BoardsWindow::chooseConstraintsFile(menu_->parentWidget());
        // Cancelling the file choice leaves the library as it was and opens no window.
        if (!file) return;
        auto& library = Application::boardLibrary();
        library.importConstraints(*file);
        BoardsWindow::open(library);
      });
      saveProjectPins_ = boards_->addAction(tr("Save Project Pins as Board…"), this, [this] {
        if (!model_ || model_->isClosed() || !*model_->project) return;
        auto& library = Application::boardLibrary();
        const auto& files = *model_->projectFiles;
        // Without a file list the board is made from the project with no constraints files.
        library.boardFromProject((*model_->project)->project,
                                 files ? files->constraints : std::vector<std::filesystem::path>{});
        BoardsWindow::open(library);
      });
      // Runs after the submenu's actions are added, so that each gets its text as object name.
      for (auto* board : boards_->actions())
        if (!board->isSeparator()) board->setObjectName(board->text());
    } else {
      action = menu_->addAction(menuText(entry.title));
      if (!entry.shortcut.empty()) action->setShortcut(QKeySequence(qText(entry.shortcut)));
      const Item item = entry.item;
      connect(action, &QAction::triggered, this, [this, item] {
        if (model_ && !model_->isClosed()) ProjectCommands::perform(item, *model_);
      });
    }
    action->setObjectName(qText(entry.title));
    // refresh() indexes this array by Item without a test, so each branch above must have set an
    // action for its entry.
    actions_[std::size_t(entry.item)] = action;
    if (dividerAfter(entry.item)) menu_->addSeparator();
  }
  refresh();
}

void ProjectMenu::setModel(std::shared_ptr<WorkspaceModel> model) {
  // The old workspace's observers go first, while model_ still holds that workspace.
  subscriptions_.clear();
  model_ = std::move(model);
  if (model_) {
    auto& m = *model_;
    // Several fields change together at a run's end: one refresh follows.
    const auto follow = [this](auto& field) {
      subscriptions_.push_back(field.observe([this] { deferred_.request(); }));
    };
    for (auto* field : {&m.isBuilding, &m.isSimulating, &m.isProgramming}) follow(*field);
    follow(m.project);
    follow(m.projectFiles);
    follow(m.lastRun);
    follow(m.lastSucceededRun);
    follow(m.lastSimulation);
    follow(m.programming().flashRequest);
    follow(m.document);
    follow(m.lastTestbench);
    follow(m.untrustedSettings);
  }
  refresh();
}

void ProjectMenu::refresh() {
  // A closed workspace counts as none, although model_ still points to it.
  const WorkspaceModel* model = model_ && !model_->isClosed() ? model_.get() : nullptr;
  for (const auto& entry : ProjectCommands::entries(model)) {
    auto* action = actions_[std::size_t(entry.item)];
    action->setText(menuText(entry.title));
    action->setEnabled(entry.enabled);
  }
  // These two are not in the command table, so the loop above does not reach them.
  saveProjectPins_->setEnabled(model && *model->project);
  useBoard_->setEnabled(model && *model->project);
}

void ProjectMenu::fillTestbenches() {
  // Removes the entries of the previous opening, which would otherwise appear twice.
  testbenches_->clear();
  if (!model_) return;
  // Each action keeps its own copy of the testbench's name; menuText() changes only the text
  // shown, so simulate() gets the name without doubled ampersands.
  for (const auto& testbench : model_->simulation().testbenches())
    testbenches_->addAction(menuText(testbench), this, [this, testbench] {
      if (model_ && !model_->isClosed()) model_->simulation().simulate(testbench);
    });
}

}  // namespace quarnel
