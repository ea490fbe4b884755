/*
 * Opens dialogs for requests and failures that appear in observed values, and passes the user's
 * answers on to the models. An observer looks at the current value when told of a change, so it
 * must open nothing when the value was cleared. Dialogs are shown with open(), which returns at
 * once; the choice arrives later in a handler of finished(). By then a newer request may have
 * taken the place of the old one, so a handler clears or answers a request only if it is still its
 * own.
 */
#include "window/FileActionDialogs.hpp"

#include "build/BuildLook.hpp"
#include "navigator/AddFilesSheet.hpp"
#include "navigator/NewFileSheet.hpp"
#include "support/AlertWidth.hpp"
#include "workspace/FilesModel.hpp"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace quarnel {

namespace {

QString nameOf(const std::filesystem::path& url) { return qText(url.filename().string()); }

}  // namespace

FileActionDialogs::FileActionDialogs(std::shared_ptr<WorkspaceContext> model, FilesModel& files, QWidget* window)
    : QObject(window), model_(std::move(model)), files_(files), window_(window) {
  subscriptions_.push_back(files_.fileActionRequest.observe([this] { present(); }));
  subscriptions_.push_back(files_.fileActionFailure.observe([this] { presentFailure(); }));
  subscriptions_.push_back(files_.newFilePreset.observe([this] { presentNewFile(); }));
  subscriptions_.push_back(model_->importRequest.observe([this] { presentImport(); }));
  subscriptions_.push_back(files_.importFailure.observe([this] { presentImportFailure(); }));
}

void FileActionDialogs::presentImport() {
  const auto& request = model_->importRequest.get();
  auto* shown = static_cast<AddFilesSheet*>(addFiles_.data());
  // When told again of the request already on screen, this leaves the sheet and what was entered
  // in it alone.
  if (shown && request && shown->request().id == request->id) return;
  if (shown) {
    addFiles_ = nullptr;
    // Cut off before close(), so that the finished handler below does not run for a sheet the user
    // did not close.
    shown->disconnect(this);
    shown->close();
  }
  if (!request) return;
  auto* sheet = new AddFilesSheet(model_, files_, *request, window_);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  // However the sheet goes (Cancel, Escape, closed), the request is over;
  // after a copy it was answered already and this resumes nobody.
  connect(sheet, &QDialog::finished, this, [this, id = request->id] {
    // Emptied first, since answering may change importRequest and bring presentImport() back in
    // while this sheet is still closing.
    addFiles_ = nullptr;
    if (model_->importRequest.get() && model_->importRequest.get()->id == id)
      model_->answerImport(ImportOutcome{ImportOutcome::Declined{}});
  });
  addFiles_ = sheet;
  sheet->open();
}

void FileActionDialogs::presentImportFailure() {
  const auto& failure = files_.importFailure.get();
  // One alert at a time: while it is open, a further failure opens none. The handler empties
  // importFailure_ before it clears the value, so an observer told of that finds no alert.
  if (!failure || importFailure_) return;
  const QString title = tr("The Files Couldn't Be Added");
  auto* alert = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Ok, window_);
  alert->setInformativeText(qText(*failure));
  alert->setObjectName("importFailure");
  setReadableWidth(*alert);
  alert->setWindowModality(Qt::WindowModal);
  connect(alert, &QMessageBox::finished, this, [this, alert] {
    alert->deleteLater();
    importFailure_ = nullptr;
    if (files_.importFailure.get()) files_.importFailure.set(std::nullopt);
  });
  importFailure_ = alert;
  alert->open();
}

void FileActionDialogs::presentNewFile() {
  const auto& preset = files_.newFilePreset.get();
  auto* shown = static_cast<NewFileSheet*>(newFile_.data());
  if (shown && preset && shown->preset().id == preset->id) return;
  if (shown) {
    // A newer preset replaces the sheet; a cleared one closes it.
    newFile_ = nullptr;
    shown->disconnect(this);
    shown->close();
  }
  if (!preset) return;
  auto* sheet = new NewFileSheet(model_, files_, *preset, window_);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  // The id is copied, as newFilePreset may hold a newer preset by the time the sheet closes, and
  // that one must stay.
  connect(sheet, &QDialog::finished, this, [this, id = preset->id] {
    newFile_ = nullptr;
    if (files_.newFilePreset.get() && files_.newFilePreset.get()->id == id) files_.newFilePreset.set(std::nullopt);
  });
  newFile_ = sheet;
  sheet->open();
}

std::string FileActionDialogs::trashMessage(const WorkspaceContext& model, const FilesModel& files,
                                            const std::filesystem::path& url) {
  // The twin is asked for first: a folder that has one would also pass the plain folder test, and
  // the message would not mention the second folder.
  if (const auto twin = files.twinFolder(url))
    return model.projectRelativePath(*twin).value_or("") +
           " holds the same folder's other files (an import puts designs in src/ and testbenches in sim/). Move it "
           "to the Trash too? Paths the project lists for them are removed from it.";
  if (WorkspaceContext::isDirectory(url))
    return "The folder and everything in it go to the Trash. Paths the project lists for them are removed from it.";
  return "The file goes to the Trash. If the project lists its path, the path is removed from it.";
}

void FileActionDialogs::present() {
  const auto& request = files_.fileActionRequest.get();
  if (!request) return;
  // A newer request replaces the dialog of an older one.
  if (current_) {
    // The handler cut off here would have deleted the dialog, so deleteLater() is called directly.
    // Left connected, it would take the close for a cancel and, if the new request equals the old,
    // clear the new one.
    current_->disconnect(this);
    current_->close();
    current_->deleteLater();
  }
  if (request->action == FileActionRequest::Action::trash) askTrash(*request);
  else askRename(*request);
}

void FileActionDialogs::finished(const FileActionRequest& request) {
  // Compares the whole request, so a different one set in the meantime is kept.
  if (files_.fileActionRequest.get() == request) files_.fileActionRequest.set(std::nullopt);
}

void FileActionDialogs::askTrash(const FileActionRequest& request) {
  const QString title = tr("Move \u201C%1\u201D to the Trash?").arg(nameOf(request.url));
  auto* box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, window_);
  box->setInformativeText(qText(trashMessage(*model_, files_, request.url)));
  box->setObjectName("trashConfirmation");
  setReadableWidth(*box);
  box->setWindowModality(Qt::WindowModal);
  const auto twin = files_.twinFolder(request.url);
  QPushButton* both = nullptr;
  QPushButton* alone = nullptr;
  if (twin) {
    both = box->addButton(tr("Move Both to Trash"), QMessageBox::DestructiveRole);
    alone = box->addButton(tr("Keep %1").arg(qText(model_->projectRelativePath(*twin).value_or(""))),
                           QMessageBox::AcceptRole);
  } else {
    alone = box->addButton(tr("Move to Trash"), QMessageBox::DestructiveRole);
  }
  box->setEscapeButton(box->addButton(QMessageBox::Cancel));
  // request is captured as a copy: the parameter refers into fileActionRequest, which finished()
  // may empty before trashItem() reads the url.
  connect(box, &QMessageBox::finished, this, [this, box, both, alone, request] {
    auto* clicked = box->clickedButton();
    box->deleteLater();
    finished(request);
    // The test for null is needed: without a twin both is null too, so a null clicked would equal
    // it, pass this line and move the item to the Trash.
    if (!clicked || (clicked != both && clicked != alone)) return;  // Cancel, Escape or closed
    const bool withTwin = both && clicked == both;
    // The callback does not capture this, so it can run after the object is gone. files is a plain
    // reference and is touched only when weak can still be locked. A failure set here is what
    // presentFailure() observes.
    files_.trashItem(request.url, withTwin,
                     [weak = std::weak_ptr(model_), &files = files_](std::optional<std::string> failure) {
                       if (const auto model = weak.lock(); model && failure) files.fileActionFailure.set(*failure);
                     });
  });
  current_ = box;
  box->open();
}

void FileActionDialogs::askRename(const FileActionRequest& request) {
  auto* prompt = new QInputDialog(window_);
  prompt->setObjectName("renamePrompt");
  prompt->setWindowTitle(tr("Rename"));
  const auto twin = files_.twinFolder(request.url);
  prompt->setLabelText(
      (twin ? tr("%1 is renamed with it. Paths the project lists for them follow the new name.")
                  .arg(qText(model_->projectRelativePath(*twin).value_or("")))
            : tr("Paths the project lists for \u201C%1\u201D follow the new name.").arg(nameOf(request.url))) +
      "\n\n" + tr("Name"));
  prompt->setTextValue(nameOf(request.url));
  prompt->setOkButtonText(tr("Rename"));
  prompt->setWindowModality(Qt::WindowModal);
  connect(prompt, &QInputDialog::finished, this, [this, prompt, request](int result) {
    // The name goes on to renameItem() as typed, even if empty or unchanged. The request is over
    // whatever the result, but only Accepted renames.
    const std::string name = prompt->textValue().toStdString();
    prompt->deleteLater();
    finished(request);
    if (result != QDialog::Accepted) return;
    files_.renameItem(request.url, name,
                      [weak = std::weak_ptr(model_), &files = files_](std::optional<std::string> failure) {
                        if (const auto model = weak.lock(); model && failure) files.fileActionFailure.set(*failure);
                      });
  });
  current_ = prompt;
  prompt->open();
}

void FileActionDialogs::presentFailure() {
  const auto& failure = files_.fileActionFailure.get();
  if (!failure) return;
  const QString title = tr("The Change Couldn't Be Made");
  auto* alert = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Ok, window_);
  alert->setInformativeText(qText(*failure));
  alert->setObjectName("fileActionFailure");
  setReadableWidth(*alert);
  alert->setWindowModality(Qt::WindowModal);
  // text is a copy, to be compared with the value at closing time. If a different failure came
  // while this alert was open, closing this one leaves that value for the other alert to clear.
  connect(alert, &QMessageBox::finished, this, [this, alert, text = *failure] {
    alert->deleteLater();
    if (files_.fileActionFailure.get() == text) files_.fileActionFailure.set(std::nullopt);
  });
  alert->open();
}

}  // namespace quarnel
