#pragma once
// What updating one core of the project does, before anything is written:
// the two versions, whether the user changed the core's files since adding
// it, the cores the new version needs that the project lacks, the files
// kept aside in the Trash or left alone, and each changed file with its
// line diff. Update or Cancel; Escape cancels and so does closing it.

#include "library/CoreAdding.hpp"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace quarnel {

class CoreUpdateSheet final : public QDialog {
  Q_OBJECT
 public:
  /// `answer` is called once: true for Update.
  CoreUpdateSheet(CoreAdding::UpdatePlan plan, std::function<void(bool)> answer, QWidget* parent);

  const CoreAdding::UpdatePlan& plan() const { return plan_; }
  QPushButton* updateButton() const { return update_; }
  QPushButton* cancelButton() const { return cancel_; }
  /// The texts of the headline and notes shown, in order.
  QStringList notes() const;
  /// One line per file block: the path and its tags ("new", "removed").
  QStringList fileRows() const;

  static QString headline(const CoreAdding::UpdatePlan& plan);

 private:
  CoreAdding::UpdatePlan plan_;
  std::function<void(bool)> answer_;
  bool answered_ = false;
  QPushButton* update_;
  QPushButton* cancel_;
  QStringList notes_;
  QStringList fileRows_;
};

}  // namespace quarnel
