// The window's side of the serial monitor and of the agent's serial tool:
// the ports offered for the project (the board's UART first), what a choice
// resolves to, opening the monitor's port and an agent's exchange, each
// refused while programming or the logic analyzer holds the board.

#include "workspace/SerialModel.hpp"

#include "programmers/SerialPortChoice.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <algorithm>
#include <filesystem>

namespace quarnel {

// Both references are kept, so the context and the board model must outlive this object. The
// session gets the project's folder, which keeps its saved settings apart from those of other
// folders.
SerialModel::SerialModel(WorkspaceContext& context, ProjectBoardModel& projectBoard)
    : serial(SerialSession::create(context.mainExecutor(), context.rootURL, context.services().settings)),
      context_(context),
      projectBoard_(projectBoard) {}

std::vector<SerialPortInfo> SerialModel::serialPorts() const {
  return context_.services().serialPorts ? context_.services().serialPorts() : std::vector<SerialPortInfo>{};
}

// A given `boardID` wins over the project's own. With no id, no library or no entry for the id,
// `uart` stays empty and the choice rests on the device, the connected devices and the ports.
std::optional<SerialPortInfo> SerialModel::serialPortForBoard(const USBDevice& device,
                                                              const std::optional<std::string>& boardID) const {
  const auto id = boardID ? boardID : (context_.project.get() ? context_.project.get()->project.boardId : std::nullopt);
  std::vector<USBMatch> uart;
  if (id && context_.services().boards)
    if (const auto library = context_.services().boards())
      if (const auto* entry = library->entry(*id)) uart = entry->board.uartUSB;
  const auto connected = context_.services().connectedDevices ? context_.services().connectedDevices() : std::vector<USBDevice>{};
  return SerialPortChoice::forBoard(device, uart, connected, serialPorts());
}

std::vector<SerialModel::SerialEndpoint> SerialModel::serialEndpoints() const {
  std::vector<SerialEndpoint> endpoints;
  if (const auto detected = projectBoard_.detectedProjectBoard())
    if (const auto port = serialPortForBoard(detected->device, detected->board))
      endpoints.push_back({port->path, projectBoard_.detectedBoardName(*detected, port->path) + " (board UART)", true});
  const auto devices = context_.services().connectedDevices ? context_.services().connectedDevices() : std::vector<USBDevice>{};
  for (const auto& port : serialPorts()) {
    // The board's port, added above, can be in the machine's list too; comparing paths keeps it
    // from appearing twice.
    if (std::ranges::any_of(endpoints, [&](const SerialEndpoint& listed) { return listed.path == port.path; }))
      continue;
    // The file name is the fallback label, ttyUSB1 for /dev/ttyUSB1. The product name replaces it
    // when a connected device sits at the port's location and reports one.
    std::string label = std::filesystem::path(port.path).filename().string();
    if (port.locationID) {
      const auto device = std::ranges::find(devices, *port.locationID, &USBDevice::locationID);
      if (device != devices.end() && device->product) label = *device->product;
    }
    endpoints.push_back({port.path, std::move(label), false});
  }
  return endpoints;
}

// Works from the ports and boards present at the time of the call, so the same choice can resolve
// differently later. A choice that names a path doesn't fall back to the board when that path
// fails.
std::expected<std::string, SerialUnavailable> SerialModel::serialPath(const SerialSession::Choice& choice) const {
  if (const auto* path = choice.path()) {
    const auto endpoints = serialEndpoints();
    if (std::ranges::any_of(endpoints, [&](const SerialEndpoint& endpoint) { return endpoint.path == *path; }))
      return *path;
    if (SerialPort::isTerminalDevice(*path, context_.services().sysfs)) return *path;
    std::error_code error;
    // Splits the two refusals: something that exists but is no terminal, such as a regular file,
    // gives NotSerialPort. `symlink_status` looks at a link itself, so a link whose target is
    // missing counts as present. A lookup that fails with an error ends as PortGone.
    if (std::filesystem::symlink_status(*path, error).type() != std::filesystem::file_type::not_found && !error)
      return std::unexpected(SerialUnavailable{SerialUnavailable::NotSerialPort{*path}});
    return std::unexpected(SerialUnavailable{SerialUnavailable::PortGone{*path}});
  }
  const auto detected = projectBoard_.detectedProjectBoard();
  if (!detected) return std::unexpected(SerialUnavailable{SerialUnavailable::NoBoard{}});
  if (const auto port = serialPortForBoard(detected->device, detected->board)) return port->path;
  return std::unexpected(SerialUnavailable{SerialUnavailable::NoSerialPort{projectBoard_.detectedBoardName(*detected, "The board")}});
}

std::optional<SerialUnavailable> SerialModel::openSerialPort() {
  // Both holds are tested before the path is resolved, so while the board is busy that is the
  // reason given, even if the port is missing too.
  if (context_.isProgramming.get()) return SerialUnavailable{SerialUnavailable::Programming{}};
  if (analyzerReadsUART.get()) return SerialUnavailable{SerialUnavailable::AnalyzerBusy{}};
  const auto path = serialPath(serial->choice.get());
  if (!path) return path.error();
  if (auto opened = serial->open(*path); !opened) return SerialUnavailable{SerialUnavailable::Session{opened.error()}};
  return std::nullopt;
}

void SerialModel::serialForAgent(SerialExchange::Request request, std::optional<SerialSession::Choice> choice,
                                 std::optional<std::int64_t> baud, SerialLog::Source source, SerialAnswer answer) {
  // A refusal calls `answer` before this function returns, while a started exchange answers from
  // its callback; callers must be ready for both.
  if (context_.isProgramming.get()) return answer(std::unexpected(SerialUnavailable{SerialUnavailable::Programming{}}));
  if (analyzerReadsUART.get()) return answer(std::unexpected(SerialUnavailable{SerialUnavailable::AnalyzerBusy{}}));
  const auto path = serialPath(choice.value_or(serial->choice.get()));
  if (!path) return answer(std::unexpected(path.error()));
  // The session's values only fill in what the request leaves out and aren't changed by it. With
  // the session set to 115200, a request for 9600 runs at 9600 and the setting stays at 115200.
  const auto rate = baud.value_or(serial->baud.get());
  serial->exchange(std::move(request), *path, rate, source,
                   [path = *path, rate, answer = std::move(answer)](
                       std::expected<SerialExchange::Result, SerialSession::Failure> outcome) {
                     // The path and rate resolved above travel with the result, because the
                     // session's settings may have changed by the time it arrives.
                     if (!outcome) return answer(std::unexpected(SerialUnavailable{SerialUnavailable::Session{outcome.error()}}));
                     answer(SerialOutcome{std::move(*outcome), path, rate});
                   });
}

void SerialModel::showSerialMonitor() { context_.showPanel(WorkspaceContext::Panel::serialMonitor); }

// Closes the port only; the session object stays, as `serial` holds it for as long as this model
// lives.
void SerialModel::close() { serial->close(); }

}  // namespace quarnel
