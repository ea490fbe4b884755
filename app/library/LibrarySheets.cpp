/*
 * Turns two observable values of the workspace model into dialogs: the flag that asks for the
 * add-core sheet and the pending licence request. Each change calls the matching present function,
 * which compares the model with the sheet already open and does nothing if they agree. The
 * QPointers addCore_ and licence_ keep a second copy of a sheet from opening, and closing the
 * add-core sheet leads back to presentLicence().
 */
#include "library/LibrarySheets.hpp"

#include "library/AddCoreSheet.hpp"
#include "library/CoreLicenceConfirmationView.hpp"

#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace quarnel {

// A duration of 0 keeps the alert going until the window becomes active.
std::function<void(QWidget*)> LibrarySheets::requestAttention = [](QWidget* window) {
  QApplication::alert(window, 0);
};

LibrarySheets::LibrarySheets(std::shared_ptr<WorkspaceContext> model, ProjectCoresModel& projectCores,
                             LibraryStore& store, QWidget* window)
    : QObject(window), model_(std::move(model)), projectCores_(projectCores), store_(store), window_(window) {
  subscriptions_.push_back(model_->isAddCorePresented.observe([this] { presentAddCore(); }));
  subscriptions_.push_back(model_->coreLicenceRequest.observe([this] { presentLicence(); }));
  // Both are called once by hand, because a request made before the subscriptions existed would
  // otherwise wait for the next change.
  presentAddCore();
  presentLicence();
}

AddCoreSheet* LibrarySheets::addCoreSheet() const { return addCore_; }

CoreLicenceConfirmationView* LibrarySheets::licenceQuestion() const { return licence_; }

void LibrarySheets::presentAddCore() {
  if (!model_->isAddCorePresented.get() || addCore_ || model_->isClosed()) return;
  auto* sheet = new AddCoreSheet(model_, projectCores_, store_, window_);
  addCore_ = sheet;
  // Keys go back where the user was (the editor, mostly) once the sheet closes.
  QPointer<QWidget> focused = window_ ? window_->window()->focusWidget() : nullptr;
  connect(sheet, &QDialog::finished, this, [this, sheet, focused] {
    sheet->deleteLater();
    if (focused && focused->isVisible()) focused->setFocus(Qt::OtherFocusReason);
    // Resetting the flag lets a later request count as a change again. The test avoids a needless
    // notification when the model has already cleared it.
    if (model_->isAddCorePresented.get()) model_->isAddCorePresented.set(false);
    // A question still open over the sheet goes over the window.
    QTimer::singleShot(0, this, [this] { presentLicence(); });
  });
  sheet->open();
}

void LibrarySheets::presentLicence() {
  const auto& request = model_->coreLicenceRequest.get();
  // The open question is out of date when the request has gone or another one, with a different
  // id, has taken its place.
  if (licence_ && (!request || licence_->requestID() != request->id)) {
    // Answered elsewhere: the sheet goes without answering again.
    licence_->withdraw();
    licence_->deleteLater();
    // deleteLater leaves the QPointer set until the event loop runs, so it is cleared by hand;
    // otherwise the check below would hold back the next question.
    licence_ = nullptr;
  }
  if (!request || licence_ || model_->isClosed()) return;
  QWidget* over = addCore_ && addCore_->isVisible() ? static_cast<QWidget*>(addCore_.data()) : window_;
  // The weak pointer keeps an open question from prolonging the model's life; an answer that comes
  // after the model is gone is dropped.
  auto* sheet = new CoreLicenceConfirmationView(*request, [model = std::weak_ptr(model_)](bool accepted) {
    if (const auto self = model.lock()) self->answerCoreLicence(accepted);
  }, over);
  connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
  licence_ = sheet;
  sheet->open();
  if (request->requester && window_ && requestAttention) requestAttention(window_->window());
}

}  // namespace quarnel
