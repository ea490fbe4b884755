#pragma once
// The window's question for a network board's upload password or a Wi-Fi
// JTAG adapter's token, shown while the model's password request is set.
// Every way of closing it other than its Program button answers "no
// password", which cancels the run that asked.

#include "workspace/WorkspaceModel.hpp"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QWidget;

namespace quarnel {

class NetworkPasswordSheet final : public QObject {
  Q_OBJECT
 public:
  NetworkPasswordSheet(std::shared_ptr<WorkspaceModel> model, QWidget* window);

  /// The sheet shown now, if any (tests answer it).
  QDialog* current() const { return current_; }
  QLineEdit* passwordField() const { return password_; }
  QCheckBox* rememberBox() const { return remember_; }

  /// The sheet's sentences for a request.
  static QString title(const NetworkPasswordRequest& request);
  static QString message(const NetworkPasswordRequest& request);

 private:
  void present();

  std::shared_ptr<WorkspaceModel> model_;
  QWidget* window_;
  QPointer<QDialog> current_;
  QPointer<QLineEdit> password_;
  QPointer<QCheckBox> remember_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
