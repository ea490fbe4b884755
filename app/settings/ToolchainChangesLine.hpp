#pragma once
// The one-line summary of what changed upstream for one request, with
// Check Now and Show…, which opens the changes sheet. It asks the shared
// changes model to load its request (without force) when it appears and
// when the request changes, and shows the state the model keeps.

#include "support/Observers.hpp"
#include "tools/ToolchainChangesModel.hpp"
#include "tools/ToolchainModel.hpp"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace quarnel {

class ToolchainChangesSheet;

class ToolchainChangesLine final : public QWidget {
  Q_OBJECT
 public:
  ToolchainChangesLine(ToolchainChangesModel& changes, ToolchainModel& toolchains, QWidget* parent = nullptr);

  void setRequest(ToolchainChangesModel::Request request);
  const ToolchainChangesModel::Request& request() const { return request_; }

  QLabel* summary() const { return summary_; }
  QLabel* caption() const { return caption_; }
  QPushButton* checkNowButton() const { return checkNow_; }
  QPushButton* showButton() const { return show_; }
  ToolchainChangesSheet* sheet() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showState();

  ToolchainChangesModel& changes_;
  ToolchainModel& toolchains_;
  ToolchainChangesModel::Request request_;
  QLabel* summary_;
  QLabel* caption_;
  QWidget* busy_;
  QPushButton* checkNow_;
  QPushButton* show_;
  QPointer<ToolchainChangesSheet> sheet_;
  Observers<ToolchainChangesModel::Field>::Token observation_;
};

}  // namespace quarnel
