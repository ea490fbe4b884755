#pragma once
// The Packages tab of the settings window: the packs of every index with
// a tab picker (Available, Installed, Updates), a search and Refresh; the
// pack rows or an empty state that offers to add a searched index
// address; the index sources at the foot; and the question before an
// install from an index no trusted key vouches for. Tab, search, rows
// and operations are the packages model's; the view keeps only the last
// add's refusal.

#include "support/Observed.hpp"
#include "workspace/PackagesModel.hpp"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quarnel {

class BSDLModel;
class BSDLSettingsSection;
class IndexSourcesSection;
class PackRow;

class PackagesSettingsView final : public QWidget {
  Q_OBJECT
 public:
  /// With `bsdl`, the Boundary-Scan Files section follows the index sources.
  explicit PackagesSettingsView(PackagesModel& model, QWidget* parent = nullptr, BSDLModel* bsdl = nullptr);

  /// Adds the search text as an index without a key; the search empties
  /// once it is added.
  void addSearchAsIndex();

  QAbstractButton* tabButton(PackagesModel::Tab tab) const;
  QLineEdit* searchField() const { return search_; }
  QAbstractButton* refreshButton() const { return refresh_; }
  QWidget* busyIndicator() const { return busy_; }
  std::vector<PackRow*> packRows() const;
  QWidget* emptyState() const { return empty_; }
  QLabel* emptyTitle() const { return emptyTitle_; }
  QLabel* emptyDescription() const { return emptyDescription_; }
  QPushButton* addAsIndexButton() const { return addAsIndex_; }
  QLabel* emptyAddError() const { return emptyAddError_; }
  IndexSourcesSection* sources() const { return sources_; }
  BSDLSettingsSection* bsdlSection() const { return bsdl_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* headerBar();
  QWidget* emptyStateWidget();
  void drawRows();
  /// Makes the next rows of the list: rows are made as they scroll into
  /// view, since the list of every pack may be long.
  void buildMoreRows();
  void drawEmptyState();
  void showTabs();
  void setAddError(const std::optional<std::string>& error);

  PackagesModel& model_;
  std::optional<std::string> addError_;
  QButtonGroup* tabs_ = nullptr;
  QLineEdit* search_ = nullptr;
  QAbstractButton* refresh_ = nullptr;
  QWidget* busy_ = nullptr;
  QScrollArea* list_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  std::vector<PackagesModel::Row> visible_;
  std::size_t built_ = 0;
  QWidget* empty_ = nullptr;
  QLabel* emptyTitle_ = nullptr;
  QLabel* emptyDescription_ = nullptr;
  QPushButton* addAsIndex_ = nullptr;
  QLabel* emptyAddError_ = nullptr;
  IndexSourcesSection* sources_ = nullptr;
  BSDLSettingsSection* bsdl_ = nullptr;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
