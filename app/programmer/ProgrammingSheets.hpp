#pragma once
// The confirmation a project window shows before an agent's programming
// run writes the board: who asks, the board and what it is reached
// through, the file, the memory and the commands (selectable, to copy).
// "Cancel" and Escape refuse, and so does every other way of closing it;
// only a click on "Program" allows the run: Return is no shortcut.

#include "support/ConfirmationSheet.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QPushButton;
class QWidget;

namespace quarnel {

/// The sheet's content for one request; `answer` gets true to allow.
class ProgramConfirmationView final : public ConfirmationSheet {
  Q_OBJECT
 public:
  ProgramConfirmationView(const ProgramRequest& request, std::function<void(bool)> answer, QWidget* window);

  QPushButton* allowButton() const { return allow_; }

  static QString headline(const ProgramRequest& request);
  static QString message(const ProgramRequest& request);
  static QString memoryText(const ProgramRequest& request);
  /// "0x010000", at least six upper-case digits.
  static QString offsetText(std::int64_t offset);

 private:
  QPushButton* allow_;
};

/// Presents the model's programming confirmation, one sheet per request.
class ProgrammingSheets final : public QObject {
  Q_OBJECT
 public:
  ProgrammingSheets(std::shared_ptr<WorkspaceContext> model, QWidget* window);

  ProgramConfirmationView* confirmation() const { return current_; }

 private:
  void present();

  std::shared_ptr<WorkspaceContext> model_;
  QWidget* window_;
  QPointer<ProgramConfirmationView> current_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
