#pragma once
// The bar above a file a generator wrote: a gear, the notice that edits
// are overwritten when the block is regenerated, and the button that
// reopens the block's sheet. Hidden for every other file.

#include "support/Observed.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace quarnel {

class GeneratedFileBar final : public QWidget {
  Q_OBJECT
 public:
  GeneratedFileBar(std::shared_ptr<WorkspaceModel> model, QWidget* parent);

  QLabel* noticeLabel() const { return notice_; }
  QPushButton* editButton() const { return edit_; }
  const std::optional<GeneratedBlockReference>& block() const { return block_; }

 private:
  void refresh();

  std::shared_ptr<WorkspaceModel> model_;
  QLabel* notice_;
  QPushButton* edit_;
  std::optional<GeneratedBlockReference> block_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
