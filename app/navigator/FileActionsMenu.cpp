/*
 * Fills the context menu for a file row or for the empty area, in groups closed by separators.
 * fill() asks the models which items apply to the path and leaves out those that don't, so the
 * menu can come back empty. The actions run after fill() has returned, so they copy paths, names
 * and blocks and hold only the window's models by reference. Rename and trash do nothing
 * themselves: they set a request on the files model.
 */
#include "navigator/FileActionsMenu.hpp"

#include "build/BuildLook.hpp"
#include "navigator/AddFilesSheet.hpp"
#include "workspace/FilesModel.hpp"
#include "workspace/GeneratedBlocksModel.hpp"
#include "workspace/SimulationModel.hpp"

#include <QCoreApplication>
#include <QMenu>

#include <algorithm>

namespace quarnel {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("FileActionsMenu", text); }

// A failure reaches the window's alert; the window may be gone by then.
FilesModel::ActionDone reportingTo(WorkspaceContext& context, FilesModel& files) {
  // The files model is held by reference, so it is touched only after the lock shows that the
  // context still exists.
  return [weak = context.weakly(&context), &files](std::optional<std::string> failure) {
    if (const auto self = weak.lock(); self && failure) files.fileActionFailure.set(*failure);
  };
}

void addTopModuleItems(QMenu& menu, const FileActionsMenu::Window& window, const std::filesystem::path& url) {
  if (!window.context.project.get()) return;
  // A file that declares no module adds neither an item nor a separator.
  const auto names = window.files.modulesDeclared(url);
  if (names.empty()) return;
  const std::string top = window.context.project->value().project.top;
  const auto addItem = [&](QMenu& into, const QString& title, const std::string& name) {
    QAction* action = into.addAction(title, [&context = window.context, &files = window.files, name] {
      files.setTopModule(name, reportingTo(context, files));
    });
    // The present top module is listed but disabled, so a file with modules a and b, where a is
    // the top, offers only b.
    action->setEnabled(name != top);
  };
  if (names.size() == 1) {
    addItem(menu, tr("Set \u201C%1\u201D as Top Module").arg(qText(names.front())), names.front());
  } else {
    QMenu* submenu = menu.addMenu(tr("Set as Top Module"));
    for (const auto& name : names) addItem(*submenu, qText(name), name);
  }
  menu.addSeparator();
}

}  // namespace

void FileActionsMenu::addFiles(FilesModel& files, QWidget* parent) {
  auto chosen = AddFilesSheet::chooseSources(parent);
  if (!chosen.empty()) files.addFiles(std::move(chosen));
}

void FileActionsMenu::addEditBlockItem(QMenu& menu, GeneratedBlocksModel& blocks, const std::filesystem::path& file) {
  const auto block = blocks.generatedBlockKind(file);
  if (!block) return;
  // The block is copied into the action, because the local optional is gone by the time the item
  // is chosen.
  menu.addAction(qText(GeneratedBlocksModel::editGeneratedBlockTitle(block->kind)),
                 [&blocks, block = *block] { blocks.editGeneratedBlock(block); });
  menu.addSeparator();
}

void FileActionsMenu::fill(QMenu& menu, const Window& window, const std::optional<std::filesystem::path>& url) {
  auto& context = window.context;
  auto& files = window.files;
  auto& simulation = window.simulation;
  menu.setToolTipsVisible(true);
  if (!url) {
    // With no project open the empty area gets no items, and the caller can skip showing the menu.
    if (!context.project.get()) return;
    menu.addAction(tr("New File…"), [&files] { files.newFile(NewFilePreset{}); });
    menu.addAction(tr("Add Files to Project…"), [&files, parent = menu.parentWidget()] { addFiles(files, parent); });
    return;
  }
  addEditBlockItem(menu, window.generatedBlocks, *url);
  if (files.isTestbench(*url))
    if (const auto path = context.projectRelativePath(*url)) {
      menu.addAction(tr("Run Testbench"),
                     [&simulation, path = *path] { simulation.simulate(path, std::chrono::seconds(180)); })
          ->setEnabled(simulation.canSimulate());
      menu.addSeparator();
    }
  addTopModuleItems(menu, window, *url);
  if (context.project.get() && WorkspaceContext::isDirectory(*url))
    if (const auto folder = context.projectRelativePath(*url)) {
      menu.addAction(tr("New File in This Folder…"),
                     [&files, folder = *folder] { files.newFile(NewFilePreset{.folder = folder}); });
      menu.addSeparator();
    }
  menu.addAction(tr("Show in File Manager"), [path = qText(url->string())] { revealFile(path); });
  // Without a changeable path the menu ends here, so rename and trash are not offered.
  if (!files.changeableRelativePath(*url)) return;
  menu.addAction(tr("Rename\u2026"), [&files, url = *url] {
    files.fileActionRequest.set(FileActionRequest{FileActionRequest::Action::rename, url});
  });
  menu.addSeparator();
  menu.addAction(tr("Move to Trash\u2026"), [&files, url = *url] {
    files.fileActionRequest.set(FileActionRequest{FileActionRequest::Action::trash, url});
  });
}

}  // namespace quarnel
