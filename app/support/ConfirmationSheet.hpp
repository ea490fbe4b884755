#pragma once
// A window-modal question that a caller elsewhere waits on: every way the
// sheet closes answers exactly once, only a click on its accepting button
// says yes, and Return is a shortcut for neither button.

#include "support/Uuid.hpp"

#include <QDialog>

#include <functional>

class QPushButton;
class QVBoxLayout;

namespace quarnel {

class ConfirmationSheet : public QDialog {
  Q_OBJECT
 public:
  QPushButton* cancelButton() const { return cancel_; }
  const Uuid& requestID() const { return id_; }
  /// Closes the sheet without answering: the question was answered elsewhere.
  void withdraw();

 protected:
  /// `answer` gets true for the accepting button, false for every other close.
  ConfirmationSheet(Uuid id, std::function<void(bool)> answer, QWidget* parent);
  /// Ends `layout` with "Cancel" and the accepting button, right-aligned.
  QPushButton* addAnswerButtons(QVBoxLayout* layout, const QString& acceptTitle, const QString& acceptName);
  void keyPressEvent(QKeyEvent* event) override;

 private:
  Uuid id_;
  std::function<void(bool)> answer_;
  bool answered_ = false;
  QPushButton* cancel_ = nullptr;
};

}  // namespace quarnel
