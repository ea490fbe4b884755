#pragma once
// Confirms putting the project's files back to before one of the user's
// messages: what is restored, deleted and kept, what cannot be restored,
// and, where nothing recorded the state after the turn, which files the
// user confirms one by one. Cancel (or closing) clears the pending revert.

#include "agent/AgentPanelModel.hpp"

#include <QDialog>

#include <map>
#include <memory>

class QCheckBox;
class QPushButton;

namespace quarnel {

class AgentRevertSheet final : public QDialog {
  Q_OBJECT
 public:
  AgentRevertSheet(std::shared_ptr<AgentPanelModel> model, AgentPanelModel::PendingRevert pending,
                   QWidget* parent = nullptr);

  QCheckBox* deleteCreatedToggle() const { return deleteCreated_; }
  /// The confirmation box of a path that needs one (tests).
  QCheckBox* confirmation(const std::string& path) const;
  QPushButton* revertButton() const { return revert_; }
  QPushButton* cancelButton() const { return cancel_; }

  void reject() override;

 private:
  std::shared_ptr<AgentPanelModel> model_;
  AgentPanelModel::PendingRevert pending_;
  QCheckBox* deleteCreated_ = nullptr;
  std::map<std::string, QCheckBox*> confirmations_;
  QPushButton* revert_;
  QPushButton* cancel_;
};

}  // namespace quarnel
