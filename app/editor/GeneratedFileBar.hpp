#pragma once
// The bar above a file a generator wrote: a gear, the notice that edits
// are overwritten when the block is regenerated, and the button that
// reopens the block's sheet. Hidden for every other file. A notice longer
// than two lines is cut at the end of the second.

#include "support/Observed.hpp"
#include "workspace/GeneratedBlockKind.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace quarnel {

class GeneratedBlocksModel;
class GeneratedFileBar final : public QWidget {
  Q_OBJECT
 public:
  GeneratedFileBar(std::shared_ptr<WorkspaceContext> model, GeneratedBlocksModel& generatedBlocks, QWidget* parent);

  QLabel* noticeLabel() const { return notice_; }
  QPushButton* editButton() const { return edit_; }
  const std::optional<GeneratedBlockReference>& block() const { return block_; }

  /// `text` as it shows wrapped into `width` pixels in `font`: whole when it
  /// takes at most `lines` lines, otherwise cut with an ellipsis at the end
  /// of the last of them.
  static QString cutToLines(const QString& text, const QFont& font, int width, int lines);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  void showNotice();

  std::shared_ptr<WorkspaceContext> model_;
  GeneratedBlocksModel& generatedBlocks_;
  QLabel* notice_;
  QString noticeText_;
  QPushButton* edit_;
  std::optional<GeneratedBlockReference> block_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
