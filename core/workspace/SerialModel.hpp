#pragma once
// A project window's serial port: the serial monitor's session, the ports
// offered for the project (the board's UART first), what a choice resolves
// to, and opening the monitor's port or an agent's exchange, each refused
// while programming or the logic analyzer holds the board.
//
// Everything runs on the main executor.

#include "readout/SerialExchange.hpp"
#include "readout/SerialLog.hpp"
#include "support/Observed.hpp"
#include "usb/SerialPortInfo.hpp"
#include "workspace/SerialSession.hpp"
#include "workspace/SerialUnavailable.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

class ProjectBoardModel;
class WorkspaceContext;
struct USBDevice;

class SerialModel {
 public:
  SerialModel(WorkspaceContext& context, ProjectBoardModel& projectBoard);
  SerialModel(const SerialModel&) = delete;
  SerialModel& operator=(const SerialModel&) = delete;

  /// The serial monitor's session, for the window's lifetime.
  const std::shared_ptr<SerialSession> serial;
  /// The logic analyzer reads the board's UART now (its capture sets it).
  Observed<bool> analyzerReadsUART{false};

  /// A port offered for the project.
  struct SerialEndpoint {
    std::string path;
    std::string label;
    bool isBoard = false;  ///< the board's own UART
    friend bool operator==(const SerialEndpoint&, const SerialEndpoint&) = default;
  };
  /// The board's UART first (when the board is detected and has one), then
  /// every other serial port, labelled by its USB device.
  std::vector<SerialEndpoint> serialEndpoints() const;
  /// The serial ports of the machine now.
  std::vector<SerialPortInfo> serialPorts() const;
  /// The board's UART: the port of a UART chip the board's definition
  /// names, else the board device's own.
  std::optional<SerialPortInfo> serialPortForBoard(const USBDevice& device,
                                                   const std::optional<std::string>& boardID = std::nullopt) const;
  /// The device a choice names. A typed path is used only when it is
  /// listed or is a terminal that is there: anything else is `portGone`,
  /// so no path from outside opens another kind of device.
  std::expected<std::string, SerialUnavailable> serialPath(const SerialSession::Choice& choice) const;
  /// Opens the session's chosen port unless programming or the analyzer
  /// holds the board; none when it opened.
  std::optional<SerialUnavailable> openSerialPort();
  /// An exchange for an agent, logged with `source`: on the given port and
  /// rate, else the session's.
  struct SerialOutcome {
    SerialExchange::Result result;
    std::string path;
    std::int64_t baud = 0;
  };
  using SerialAnswer = std::function<void(std::expected<SerialOutcome, SerialUnavailable>)>;
  void serialForAgent(SerialExchange::Request request, std::optional<SerialSession::Choice> choice,
                      std::optional<std::int64_t> baud, SerialLog::Source source, SerialAnswer answer);
  void showSerialMonitor();
  /// The window closes: so does the monitor's port.
  void close();

 private:
  WorkspaceContext& context_;
  ProjectBoardModel& projectBoard_;
};

}  // namespace quarnel
