#pragma once
// The index sources at the foot of the Packages tab: every index the
// packages model reads, the built-in ones first, each with a badge that
// says whether a key checks its signature and the sentence of its last
// failed load; the user's own can be removed, and a form adds one by its
// address and an optional public key. The model checks and stores them.

#include "support/Observed.hpp"
#include "workspace/PackagesModel.hpp"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace quarnel {

class IndexSourcesSection final : public QWidget {
  Q_OBJECT
 public:
  /// `reportAdd` takes the outcome of every add: the refusal, or none.
  IndexSourcesSection(PackagesModel& model, std::function<void(const std::optional<std::string>&)> reportAdd,
                      QWidget* parent = nullptr);

  /// Adds the typed source; the fields empty only once it is added.
  void addIndex();
  /// Shows the last add's refusal under the form, or nothing.
  void showAddError(const std::optional<std::string>& error);

  QLineEdit* urlField() const { return url_; }
  QLineEdit* keyField() const { return key_; }
  QPushButton* addButton() const { return add_; }
  QLabel* addError() const { return addError_; }

 private:
  void drawSources();
  QLabel* trustBadge(const IndexSource& source, QWidget* parent) const;
  static QLabel* failureBadge(bool showsCopy, QWidget* parent);

  PackagesModel& model_;
  std::function<void(const std::optional<std::string>&)> reportAdd_;
  QVBoxLayout* sources_ = nullptr;
  QLineEdit* url_ = nullptr;
  QLineEdit* key_ = nullptr;
  QPushButton* add_ = nullptr;
  QLabel* addError_ = nullptr;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
