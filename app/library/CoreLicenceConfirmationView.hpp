#pragma once
// The question before cores whose licences carry conditions are added:
// who asks for which core, each licence with its badge and what it asks,
// and the answer. "Cancel" and Escape decline, and so does every other
// way of closing the sheet; only a click on "Add Anyway" accepts: Return
// answers nothing.

#include "support/ConfirmationSheet.hpp"
#include "workspace/WorkspaceRecords.hpp"

#include <functional>

namespace quarnel {

class CoreLicenceConfirmationView final : public ConfirmationSheet {
  Q_OBJECT
 public:
  CoreLicenceConfirmationView(const CoreLicenceRequest& request, std::function<void(bool)> answer, QWidget* parent);

  QPushButton* acceptButton() const { return accept_; }

  /// "<requester> wants to add “<core>”, which has licence conditions", or
  /// "“<core>” has licence conditions" when the user asks.
  static QString headline(const CoreLicenceRequest& request);

 private:
  QPushButton* accept_;
};

}  // namespace quarnel
