#pragma once
// Installs or updates Quarnel's copy of the Claude Code CLI and follows
// the install: the offer when one is due, the progress with Cancel, or the
// failure with Try Again and Dismiss. Everything it shows comes from the
// agent setup, and every button calls it; with nothing to show it is hidden.

#include "agent/AgentSetup.hpp"

#include <QWidget>

#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

namespace quarnel {

class AgentInstallView final : public QWidget {
  Q_OBJECT
 public:
  explicit AgentInstallView(AgentSetup& setup, QWidget* parent = nullptr);

  static QString progressText(const AgentInstaller::Phase& phase);
  static QString failureText(const AgentInstaller::Failure& failure);
  /// A byte count in the file style, zero spelled out.
  static QString bytesText(std::int64_t bytes);

  /// Whether it shows anything.
  bool hasContent() const { return hasContent_; }
  QPushButton* installButton() const { return install_; }
  QLabel* offerText() const { return offerText_; }
  QProgressBar* progressBar() const { return progress_; }
  QLabel* progressLabel() const { return progressText_; }
  QPushButton* cancelButton() const { return cancel_; }
  QLabel* failureLabel() const { return failureText_; }
  QPushButton* tryAgainButton() const { return tryAgain_; }
  QPushButton* dismissButton() const { return dismiss_; }

 Q_SIGNALS:
  void contentChanged();

 private:
  void follow();
  void showPage(QWidget* page);

  AgentSetup& setup_;
  bool hasContent_ = false;
  QWidget* offer_;
  QWidget* running_;
  QWidget* failed_;
  QPushButton* install_;
  QLabel* offerText_;
  QProgressBar* progress_;
  QLabel* progressText_;
  QPushButton* cancel_;
  QLabel* failureText_;
  QPushButton* tryAgain_;
  QPushButton* dismiss_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
