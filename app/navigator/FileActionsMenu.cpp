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

// A failure reaches the window's alert; the model may be gone by then.
FilesModel::ActionDone reportingTo(WorkspaceModel& model) {
  return [weak = std::weak_ptr(model.shared_from_this())](std::optional<std::string> failure) {
    if (const auto self = weak.lock(); self && failure) self->files().fileActionFailure.set(*failure);
  };
}

void addTopModuleItems(QMenu& menu, WorkspaceModel& model, const std::filesystem::path& url) {
  if (!model.project.get()) return;
  const auto names = model.files().modulesDeclared(url);
  if (names.empty()) return;
  const std::string top = model.project->value().project.top;
  const auto addItem = [&](QMenu& into, const QString& title, const std::string& name) {
    QAction* action = into.addAction(title, [&model, name] { model.files().setTopModule(name, reportingTo(model)); });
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

void FileActionsMenu::addFiles(WorkspaceModel& model, QWidget* parent) {
  auto chosen = AddFilesSheet::chooseSources(parent);
  if (!chosen.empty()) model.files().addFiles(std::move(chosen));
}

void FileActionsMenu::addEditBlockItem(QMenu& menu, WorkspaceModel& model, const std::filesystem::path& file) {
  const auto block = model.generatedBlocks().generatedBlockKind(file);
  if (!block) return;
  menu.addAction(qText(GeneratedBlocksModel::editGeneratedBlockTitle(block->kind)),
                 [&model, block = *block] { model.generatedBlocks().editGeneratedBlock(block); });
  menu.addSeparator();
}

void FileActionsMenu::fill(QMenu& menu, WorkspaceModel& model, const std::optional<std::filesystem::path>& url) {
  menu.setToolTipsVisible(true);
  if (!url) {
    if (!model.project.get()) return;
    menu.addAction(tr("New File…"), [&model] { model.files().newFile(NewFilePreset{}); });
    menu.addAction(tr("Add Files to Project…"), [&model, parent = menu.parentWidget()] { addFiles(model, parent); });
    return;
  }
  addEditBlockItem(menu, model, *url);
  if (model.files().isTestbench(*url))
    if (const auto path = model.projectRelativePath(*url)) {
      menu.addAction(tr("Run Testbench"), [&model, path = *path] { model.simulation().simulate(path, std::chrono::seconds(180)); })
          ->setEnabled(model.simulation().canSimulate());
      menu.addSeparator();
    }
  addTopModuleItems(menu, model, *url);
  if (model.project.get() && WorkspaceModel::isDirectory(*url))
    if (const auto folder = model.projectRelativePath(*url)) {
      menu.addAction(tr("New File in This Folder…"), [&model, folder = *folder] {
        model.files().newFile(NewFilePreset{.folder = folder});
      });
      menu.addSeparator();
    }
  menu.addAction(tr("Show in File Manager"), [path = qText(url->string())] { revealFile(path); });
  if (!model.files().changeableRelativePath(*url)) return;
  menu.addAction(tr("Rename\u2026"), [&model, url = *url] {
    model.files().fileActionRequest.set(FileActionRequest{FileActionRequest::Action::rename, url});
  });
  menu.addSeparator();
  menu.addAction(tr("Move to Trash\u2026"), [&model, url = *url] {
    model.files().fileActionRequest.set(FileActionRequest{FileActionRequest::Action::trash, url});
  });
}

}  // namespace quarnel
