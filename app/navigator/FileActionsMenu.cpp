#include "navigator/FileActionsMenu.hpp"

#include "build/BuildLook.hpp"

#include <QCoreApplication>
#include <QMenu>

namespace quarnel {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("FileActionsMenu", text); }

// A failure reaches the window's alert; the model may be gone by then.
WorkspaceModel::ActionDone reportingTo(WorkspaceModel& model) {
  return [weak = std::weak_ptr(model.shared_from_this())](std::optional<std::string> failure) {
    if (const auto self = weak.lock(); self && failure) self->fileActionFailure.set(*failure);
  };
}

void addTopModuleItems(QMenu& menu, WorkspaceModel& model, const std::filesystem::path& url) {
  if (!model.project.get()) return;
  const auto names = model.modulesDeclared(url);
  if (names.empty()) return;
  const std::string top = model.project->value().project.top;
  const auto addItem = [&](QMenu& into, const QString& title, const std::string& name) {
    QAction* action = into.addAction(title, [&model, name] { model.setTopModule(name, reportingTo(model)); });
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

void FileActionsMenu::fill(QMenu& menu, WorkspaceModel& model, const std::optional<std::filesystem::path>& url) {
  // "New File…" and "Add Files to Project…" wait for their sheets.
  if (!url) return;
  if (model.isTestbench(*url))
    if (const auto path = model.projectRelativePath(*url)) {
      menu.addAction(tr("Run Testbench"), [&model, path = *path] { model.simulate(path, std::chrono::seconds(180)); })
          ->setEnabled(model.canSimulate());
      menu.addSeparator();
    }
  addTopModuleItems(menu, model, *url);
  menu.addAction(tr("Show in File Manager"), [path = qText(url->string())] { revealFile(path); });
  if (!model.changeableRelativePath(*url)) return;
  menu.addAction(tr("Rename\u2026"), [&model, url = *url] {
    model.fileActionRequest.set(FileActionRequest{FileActionRequest::Action::rename, url});
  });
  menu.addSeparator();
  menu.addAction(tr("Move to Trash\u2026"), [&model, url = *url] {
    model.fileActionRequest.set(FileActionRequest{FileActionRequest::Action::trash, url});
  });
}

}  // namespace quarnel
