#pragma once
// The Serial Monitor panel: the port and baud rate of the window's serial
// session, Connect and Disconnect, the log as text or hex, and a line to
// send with escapes and a line ending. Everything that lasts is the
// session's; the panel keeps only the typed text, the hex switch and the
// problem it shows.

#include "workspace/WorkspaceContext.hpp"

#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace quarnel {

class DeferredCall;
class ProjectBoardModel;
class SerialLogView;
class SerialModel;

class SerialMonitorView final : public QWidget {
  Q_OBJECT
 public:
  SerialMonitorView(WorkspaceContext& model, SerialModel& serialModel, ProjectBoardModel& projectBoard,
                    QWidget* parent = nullptr);
  ~SerialMonitorView() override;

  /// Shows the panel in a project window's editor area; harmless when repeated.
  static void registerMaker();
  /// The baud rates the menu offers.
  static constexpr std::int64_t baudRates[] = {9600,   19200,   38400,   57600,   115200, 230400,
                                               460800, 921600, 1000000, 2000000, 3000000};

  void connectPort();
  void send();
  std::optional<QString> problem() const;
  SerialLogView* logView() const { return log_; }

 private:
  void refreshPorts();
  void refreshBauds();
  void refreshState();
  void choosePort(int index);
  void chooseBaud(int index);
  void reopenIfOpen();
  void setProblem(std::optional<QString> text);

  WorkspaceContext& model_;
  SerialModel& serialModel_;
  ProjectBoardModel& projectBoard_;
  QComboBox* port_ = nullptr;
  QComboBox* baud_ = nullptr;
  QPushButton* connect_ = nullptr;
  QToolButton* hex_ = nullptr;
  QToolButton* clear_ = nullptr;
  QWidget* problemRow_ = nullptr;
  QLabel* problem_ = nullptr;
  SerialLogView* log_ = nullptr;
  QLineEdit* text_ = nullptr;
  QComboBox* lineEnding_ = nullptr;
  QPushButton* send_ = nullptr;
  bool filling_ = false;
  std::unique_ptr<DeferredCall> portsLater_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
