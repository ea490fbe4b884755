#pragma once
// The window's question for a network board's upload password or a Wi-Fi
// JTAG adapter's token, shown while the model's password request is set.
// Every way of closing it other than its Upload (or Program) button answers
// "no password", which cancels the run that asked; that button stays off
// while the field is empty.

#include "workspace/WorkspaceContext.hpp"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QPushButton>

#include <memory>
#include <vector>

class QWidget;

namespace quarnel {

class NetworkPasswordSheet final : public QObject {
  Q_OBJECT
 public:
  NetworkPasswordSheet(std::shared_ptr<WorkspaceContext> model, QWidget* window);

  /// The sheet shown now, if any (tests answer it).
  QDialog* current() const { return current_; }
  QLineEdit* passwordField() const { return password_; }
  QCheckBox* rememberBox() const { return remember_; }
  /// "Upload" or "Program": disabled while the field is empty.
  QPushButton* submitButton() const { return submit_; }

  /// The sheet's sentences for a request.
  static QString title(const NetworkPasswordRequest& request);
  static QString message(const NetworkPasswordRequest& request);

 private:
  void present();

  std::shared_ptr<WorkspaceContext> model_;
  QWidget* window_;
  QPointer<QDialog> current_;
  QPointer<QLineEdit> password_;
  QPointer<QCheckBox> remember_;
  QPointer<QPushButton> submit_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
