#pragma once
// The window-modal sheet for a tool call that waits for the user: what the
// agent wants to do, a reason for a refusal, and Deny, Allow, Allow for the
// session or Don't Ask Again. It follows the model's pending approval;
// closing it from the window changes nothing, Escape denies.

#include "agent/AgentApprovalContent.hpp"
#include "agent/AgentPanelModel.hpp"

#include <QDialog>

#include <memory>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace quarnel {

class AgentApprovalSheet final : public QDialog {
  Q_OBJECT
 public:
  AgentApprovalSheet(std::shared_ptr<AgentPanelModel> model, AgentPanelModel::Approval approval,
                     QWidget* parent = nullptr);

  const AgentPanelModel::Approval& approval() const { return approval_; }
  /// Shows the content once the model made it.
  void showContent(const AgentApprovalContent& content);
  const std::optional<AgentApprovalContent>& content() const { return content_; }
  QWidget* body() const { return body_; }
  QLineEdit* reasonField() const { return reason_; }
  QPushButton* denyButton() const { return deny_; }
  QPushButton* allowButton() const { return allow_; }
  QPushButton* sessionButton() const { return session_; }
  QPushButton* everythingButton() const { return everything_; }

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::shared_ptr<AgentPanelModel> model_;
  AgentPanelModel::Approval approval_;
  std::optional<AgentApprovalContent> content_;
  QVBoxLayout* layout_;
  QWidget* header_ = nullptr;
  QWidget* body_ = nullptr;
  QLineEdit* reason_;
  QPushButton* deny_;
  QPushButton* allow_;
  QPushButton* session_;
  QPushButton* everything_;
};

}  // namespace quarnel
