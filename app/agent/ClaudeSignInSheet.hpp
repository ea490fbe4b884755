#pragma once
// The window-modal sheet that goes with a running sign-in of the claude
// CLI: what to do in the browser, the page's address again, a field for a
// code the page may show instead, or why the run failed with Try Again.
// It follows the setup's sign-in state; only the code being typed is its
// own. Escape and closing it from the window cancel the run.

#include "agent/AgentSetup.hpp"

#include <QDialog>
#include <QPointer>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace quarnel {

class ClaudeSignInSheet final : public QDialog {
  Q_OBJECT
 public:
  ClaudeSignInSheet(AgentSetup& setup, std::string origin, QWidget* parent = nullptr);

  /// Whether a view with `origin` shows the sheet for the setup's state.
  static bool isShown(const AgentSetup& setup, const std::string& origin);
  /// Opens `sheet` over `window` or closes it, as the setup's sign-in for
  /// `origin` asks; each view that starts sign-ins calls it on every change.
  static void present(QPointer<ClaudeSignInSheet>& sheet, AgentSetup& setup, const std::string& origin,
                      QWidget* window);

  QLabel* pageLink() const { return link_; }
  QLineEdit* codeField() const { return code_; }
  QPushButton* continueButton() const { return continue_; }
  QPushButton* cancelButton() const { return cancel_; }
  QLabel* failureText() const { return failure_; }
  QPushButton* closeButton() const { return close_; }
  QPushButton* tryAgainButton() const { return tryAgain_; }
  bool showsFailure() const;

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void follow();
  void submit();

  AgentSetup& setup_;
  std::string origin_;
  QStackedWidget* pages_;
  QWidget* waiting_;
  QWidget* failed_;
  QLabel* link_;
  QLineEdit* code_;
  QPushButton* continue_;
  QPushButton* cancel_;
  QLabel* failure_;
  QPushButton* close_;
  QPushButton* tryAgain_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
