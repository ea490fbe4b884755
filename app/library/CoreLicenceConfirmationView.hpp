#pragma once
// The question before cores whose licences carry conditions are added:
// who asks for which core, each licence with its badge and what it asks,
// and the answer. "Cancel" and Escape decline, and so does every other
// way of closing the sheet; only a click on "Add Anyway" accepts: Return
// answers nothing.

#include "workspace/WorkspaceRecords.hpp"

#include <QDialog>

#include <functional>

class QPushButton;

namespace quarnel {

class CoreLicenceConfirmationView final : public QDialog {
  Q_OBJECT
 public:
  CoreLicenceConfirmationView(const CoreLicenceRequest& request, std::function<void(bool)> answer, QWidget* parent);

  QPushButton* acceptButton() const { return accept_; }
  QPushButton* cancelButton() const { return cancel_; }
  const Uuid& requestID() const { return id_; }
  /// Closes the sheet without answering: the question was answered elsewhere.
  void withdraw();

  /// "<requester> wants to add “<core>”, which has licence conditions", or
  /// "“<core>” has licence conditions" when the user asks.
  static QString headline(const CoreLicenceRequest& request);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  Uuid id_;
  std::function<void(bool)> answer_;
  bool answered_ = false;
  QPushButton* accept_;
  QPushButton* cancel_;
};

}  // namespace quarnel
