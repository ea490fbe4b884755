#pragma once
// One pack in the Packages tab: name, version, badges and the boards and
// cores it brings; its details when expanded; and the actions that fit
// (Install, Update, Remove), the progress with Cancel while an install
// runs, or the failure with Dismiss. Every state it shows is the model's;
// the row is drawn again whenever the expansion or the operations change.

#include "support/Observed.hpp"
#include "workspace/PackagesModel.hpp"

#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace quarnel {

class PackRow final : public QWidget {
  Q_OBJECT
 public:
  PackRow(PackagesModel& model, PackagesModel::Row row, QWidget* parent = nullptr);

  const PackagesModel::Row& row() const { return row_; }
  /// The version shown beside the name: the current one, "current → offered"
  /// with an update, the offered one when nothing is current.
  static QString versionText(const PackagesModel::Row& row);

 private:
  void draw();
  /// Draws again when the expansion or this pack's operation differ from
  /// what is shown: the operations of other packs change often.
  void follow();
  QWidget* header();
  QWidget* actions();
  QWidget* failureLine(const std::string& message);
  QWidget* details();

  PackagesModel& model_;
  PackagesModel::Row row_;
  QVBoxLayout* layout_ = nullptr;
  bool shownExpanded_ = false;
  std::optional<PackagesModel::Operation> shownOperation_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
