#pragma once
// The frame every generator sheet shares: a title, the kind's form, one
// line for a failure, and the button bar: Remove (for a saved block),
// Cancel, and Create (Regenerate for a saved block) as the default button.
// Escape cancels.

#include <QDialog>

#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quarnel {

class GeneratorSheet : public QDialog {
  Q_OBJECT
 public:
  /// `saved`: the sheet edits a block already in the project.
  GeneratorSheet(const QString& title, bool saved, QWidget* parent);

  /// Where the kind puts its form.
  QVBoxLayout* form() const { return form_; }
  QLabel* failureLabel() const { return failure_; }
  QPushButton* createButton() const { return create_; }
  /// None for a block not saved yet.
  QPushButton* removeButton() const { return remove_; }
  bool isSaved() const { return saved_; }
  /// Shows the failure's sentence, or hides the line.
  void showFailure(const std::optional<std::string>& failure);
  /// While a write runs the buttons wait.
  void setWriting(bool writing);

 Q_SIGNALS:
  void createRequested();
  void removeRequested();

 private:
  bool saved_;
  QVBoxLayout* form_;
  QLabel* failure_;
  QPushButton* create_;
  QPushButton* remove_ = nullptr;
};

}  // namespace quarnel
