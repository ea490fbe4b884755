/*
 * Watches the waiting row in the packages model and asks the user about it when it belongs to this
 * view's origin. askLater queues askNow at most once, and asking_ stays set until the answer is
 * in, so model changes during the alert don't stack a second one.
 */
#include "settings/UnverifiedInstallQuestion.hpp"

#include "settings/SettingsForm.hpp"

#include <QWidget>

#include <QPointer>
#include <QTimer>

namespace quarnel {


std::function<bool(QWidget*, const QString&, const QString&)> UnverifiedInstallQuestion::ask =
    [](QWidget* parent, const QString& title, const QString& message) {
      return SettingsForm::confirm(parent, title, message, QObject::tr("Install Anyway"), false);
    };

UnverifiedInstallQuestion::UnverifiedInstallQuestion(PackagesModel& model, PackagesModel::InstallOrigin origin,
                                                     QWidget* view)
    : QObject(view), model_(model), origin_(origin), view_(view) {
  // Row and origin are separate fields, so both are observed and the order of their writes doesn't
  // matter.
  subscriptions_.push_back(model_.pendingUnverified.observe([this] { askLater(); }));
  subscriptions_.push_back(model_.pendingUnverifiedOrigin.observe([this] { askLater(); }));
  // Catches a row that was already waiting when the view was made.
  askLater();
}

void UnverifiedInstallQuestion::askLater() {
  if (asking_ || !model_.isConfirmingUnverified(origin_)) return;
  asking_ = true;
  QTimer::singleShot(0, this, [this] { askNow(); });
}

void UnverifiedInstallQuestion::askNow() {
  // The row may have been cleared between queueing and now.
  if (!model_.isConfirmingUnverified(origin_)) {
    asking_ = false;
    return;
  }
  const auto& waiting = model_.pendingUnverified.get();
  const QString name = QString::fromStdString(waiting ? waiting->name : std::string());
  const QPointer<UnverifiedInstallQuestion> self(this);
  const bool install =
      ask(view_, tr("Install from an unverified index?"),
          tr("Nobody vouches for \u201c%1\u201d: its index has no key you trust, so the checksums prove nothing. Packs "
             "are data only and Quarnel checks them, but the boards may still be wrong.")
              .arg(name));
  // The view owns this object and may be destroyed while the alert runs; after that no member may
  // be touched.
  if (!self) return;
  asking_ = false;
  // A copy, so it stays valid when the install clears the field.
  const auto pending = model_.pendingUnverified.get();
  // Answered in any way, nothing waits any more; the install clears it too.
  if (install && pending) model_.install(*pending, origin_, true);
  model_.pendingUnverified.set(std::nullopt);
  model_.pendingUnverifiedOrigin.set(std::nullopt);
}

}  // namespace quarnel
