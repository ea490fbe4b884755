#pragma once
// The live pin view's one-line bar above the pin planner's table: why the
// monitor can't run (with the action that helps), Monitor Pins, the start,
// the running monitor's Stop, Capture menu and status line with its scan
// rate and alias frequency, or the failure with Try Again. It holds no
// state of its own: it follows the window's model, its pin monitor and the
// application's BSDL files.

#include "workspace/BSDLModel.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace quarnel {

class LivePinsModel;
class ProjectBoardModel;

class PinMonitorBar final : public QWidget {
  Q_OBJECT
 public:
  /// `bsdl` may be none (no device data); `openSettings` opens the
  /// settings window on a tab ("packages", "toolchains").
  PinMonitorBar(WorkspaceContext& model, LivePinsModel& livePins, ProjectBoardModel& projectBoard, BSDLModel* bsdl,
                std::function<void(const std::string& tab)> openSettings, QWidget* parent = nullptr);
  ~PinMonitorBar() override;

  /// Why Monitor Pins can't be used now.
  std::optional<PinMonitorUnavailable> startBlocker() const;
  /// The running monitor's line.
  QString statusLine() const;
  /// The rate text and the alias frequency with two significant digits.
  static QString rateText(double rate);
  static QString aliasText(double rate);
  void getBSDLFile();
  /// Asks for the chip's BSDL file, stores it for the project's device and
  /// starts the monitor.
  void importBSDLFile();
  /// The open panel of Import BSDL File…; tests give their own.
  std::function<std::optional<std::filesystem::path>(QWidget*)> chooseBSDLFile;

  QLabel* symbol() const { return symbol_; }
  QLabel* text() const { return text_; }
  QPushButton* monitorButton() const { return monitor_; }
  QPushButton* stopButton() const { return stop_; }
  QToolButton* captureButton() const { return capture_; }
  QProgressBar* captureProgress() const { return progress_; }
  QPushButton* tryAgainButton() const { return tryAgain_; }
  QPushButton* dismissButton() const { return dismiss_; }
  QPushButton* getBSDLButton() const { return getBSDL_; }
  QPushButton* importBSDLButton() const { return importBSDL_; }
  QPushButton* openSettingsButton() const { return openSettings_; }

 private:
  void refresh();
  /// Sets the texts of the bar's state and gives the items it shows.
  std::set<QWidget*> arrange();
  void showSymbol(const char* name, const QColor& colour);
  bool fetchingProjectBSDL() const;
  /// The chip's missing BSDL file when no download is known for it.
  std::optional<PinMonitorUnavailable> missingBSDLToImport() const;

  WorkspaceContext& model_;
  LivePinsModel& livePins_;
  ProjectBoardModel& projectBoard_;
  BSDLModel* bsdl_;
  std::function<void(const std::string&)> openSettingsTab_;
  std::vector<ObserverList::Subscription> subscriptions_;
  QLabel* symbol_;
  QLabel* text_;
  QPushButton* monitor_;
  QPushButton* stop_;
  QToolButton* capture_;
  QProgressBar* progress_;
  QLabel* capturing_;
  QPushButton* tryAgain_;
  QPushButton* dismiss_;
  QPushButton* getBSDL_;
  QPushButton* importBSDL_;
  QPushButton* openSettings_;
  QProgressBar* fetching_;
  QLabel* statusLine_;
  std::string shownSymbol_;
};

}  // namespace quarnel
