#pragma once
// The strip across the top of a project window while the project's
// settings wait for the user's trust: what they are, in full and with
// every invisible character written as its code, what each makes a
// program do with a link to each file it names, what changed since the
// user last trusted the project, that the trust covers only the files it
// lists, and the choice between trusting them and
// keeping the project restricted. A restricted project reads as any
// other; it builds, simulates and programs nothing. Kept restricted, the
// strip folds to one line that still says so, so the refusals' pointer to
// it holds, and stays folded for the same settings at the next open.

#include "workspace/WorkspaceContext.hpp"

#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTextBrowser;

namespace quarnel {

class TrustBanner final : public QWidget {
  Q_OBJECT
 public:
  explicit TrustBanner(WorkspaceContext& model, QWidget* parent = nullptr);

  /// The headline, what the trust covers and the settings as shown;
  /// empty while hidden.
  QString text() const;
  QPushButton* trustButton() const { return trust_; }
  QPushButton* keepRestrictedButton() const { return keep_; }
  QPushButton* reviewButton() const { return review_; }
  bool isFolded() const { return folded_; }

 private:
  void showState();
  /// The settings' box as tall as its text, up to a cap.
  void fitSettings();
  QTextBrowser* settingsView();

  WorkspaceContext& model_;
  QLabel* headline_;
  QLabel* detail_;
  QLabel* coverage_;
  QTextBrowser* settings_ = nullptr;
  int settingsAt_ = 0;  ///< its place in the banner's column
  QPushButton* trust_;
  QPushButton* keep_;
  QLabel* untrustable_;
  QPushButton* review_;
  /// The files the settings' Open links open, by the links' numbers.
  std::vector<std::string> opened_;
  bool folded_ = false;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
