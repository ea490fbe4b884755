#pragma once
// The question before an install from an index no trusted key vouches
// for, asked by the view whose origin the packages model recorded with
// the waiting row: "Install Anyway" installs it, any other answer clears
// the waiting row. Asked once the event loop is back, since the alert
// runs its own loop and the model tells inside its writes.

#include "support/Observed.hpp"
#include "workspace/PackagesModel.hpp"

#include <QObject>

#include <functional>
#include <vector>

class QWidget;

namespace quarnel {

class UnverifiedInstallQuestion final : public QObject {
  Q_OBJECT
 public:
  UnverifiedInstallQuestion(PackagesModel& model, PackagesModel::InstallOrigin origin, QWidget* view);

  /// Asks (parent, title, message) and answers whether to install; tests
  /// replace it.
  static std::function<bool(QWidget* parent, const QString& title, const QString& message)> ask;

 private:
  void askLater();
  void askNow();

  PackagesModel& model_;
  PackagesModel::InstallOrigin origin_;
  QWidget* view_;
  bool asking_ = false;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
