#pragma once
// The welcome view's panel for the boards connected now: "Start a
// Project…" for each board the library recognises, and for an adapter
// several boards share "Identify Chip" and a menu of its boards, and for
// a device no installed board fits, the board pack an index offers for it
// ("Install Pack"). Shows nothing when there is nothing to offer. The notice of an identification
// that settled no board is shown as an alert.

#include "support/Observed.hpp"
#include "workspace/ConnectedBoardsPrompt.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QMessageBox;
class QVBoxLayout;

namespace quarnel {

class BoardStore;
class ConnectedBoardsIdentification;
class DeferredCall;
class PackagesModel;
class SettingsStore;
class USBMonitor;

class ConnectedBoardsPromptView final : public QWidget {
  Q_OBJECT
 public:
  /// `startProject` opens the New Project window for a board; the view has
  /// stored the board under "newProjectBoard" before it is called. Without
  /// a packages model no pack is suggested.
  ConnectedBoardsPromptView(USBMonitor& monitor, BoardStore& store, ConnectedBoardsIdentification& identification,
                            PackagesModel* packages, SettingsStore* settings,
                            std::function<void(const std::string& board)> startProject, QWidget* parent = nullptr);
  ~ConnectedBoardsPromptView() override;

  static constexpr const char* newProjectBoardKey = "newProjectBoard";

  const ConnectedBoardsPrompt& shown() const { return shown_; }
  QMessageBox* noticeAlert() const { return alert_; }
  void refresh();

 private:
  void rebuild();
  void startProject(const std::string& board);
  void showNotice();
  QWidget* suggestionRow(const PackSuggestion::Suggestion& suggestion);
  /// Loads the indexes again (those older than a day) when a device no
  /// board settles appears, so that fresh indexes may offer its pack.
  void refreshIndexesFor(const BoardLibrary& library);

  USBMonitor& monitor_;
  BoardStore& store_;
  ConnectedBoardsIdentification& identification_;
  PackagesModel* packages_;
  SettingsStore* settings_;
  std::vector<std::uint32_t> unknownLocations_;
  std::function<void(const std::string&)> startProject_;
  ConnectedBoardsPrompt shown_;
  bool drawn_ = false;
  QVBoxLayout* rows_;
  QPointer<QMessageBox> alert_;
  std::unique_ptr<DeferredCall> redraw_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
