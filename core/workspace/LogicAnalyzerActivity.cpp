/*
 * Opens the link a capture reads the analyzer through, words the reasons when none can be had, and
 * starts and stops the capture's thread. openLink follows the setup's readout: a serial port with
 * a UART transport over it, or an openocd session whose commands the transport sends under a lock.
 * Either path ends in an LAConnection, whose close function must run to end the port or session.
 * Work given to run goes to a thread and hands back a function for the main executor. stop
 * requests the end of that work, then polls the phase until it is idle or the polls run out.
 */
#include "workspace/LogicAnalyzerActivity.hpp"

#include "readout/LAJTAGTransport.hpp"
#include "readout/LAUARTTransport.hpp"
#include "support/Failure.hpp"
#include "workspace/LogicAnalyzerText.hpp"

namespace quarnel {

namespace {

using LAReason = LAUnavailable::Reason;
using Linked = std::expected<LAConnection, LAConnectFailure>;

// Takes any alternative of LAConnectFailure's variant and gives them all one return type, which
// std::visit needs from the lambda in openJTAG.
std::unexpected<LAConnectFailure> linkFailed(auto failure) { return std::unexpected(LAConnectFailure{std::move(failure)}); }

/// The port and the transport over it, kept alive together.
struct UARTLink {
  // Builds the transport from *port, not from `opened`, which is already moved from by then.
  explicit UARTLink(std::unique_ptr<SerialPort> opened, std::int64_t width)
      : port(std::move(opened)), transport(*port, width) {}
  // Must stay declared before the transport: members are built in this order and destroyed in
  // reverse, so the port exists for the transport's whole life.
  std::unique_ptr<SerialPort> port;
  LAUARTTransport transport;
};

Linked openUART(const LACaptureSetup& setup, const LACaptureSetup::UART& uart) {
  auto port = SerialPort::open(uart.path, uart.baud);
  if (!port) return linkFailed(port.error());
  auto link = std::make_shared<UARTLink>(std::move(*port), setup.layout.width());
  // The aliasing shared_ptr points at the transport but owns the whole UARTLink, as does the close
  // function. The port object therefore lives until both are released, even after close has run.
  // There is no JTAG session to lend, hence the nullopt.
  return LAConnection{std::shared_ptr<LATransport>(link, &link->transport), "UART " + uart.path,
                      [link] { link->port->close(); }, std::nullopt};
}

Linked openJTAG(const LACaptureSetup& setup, const LACaptureSetup::JTAG& jtag, std::stop_token stop,
                const PinMonitorModel::Openers& openers) {
  // A layout without a JTAG part falls back to 8 here and to instruction 0x32 below.
  const auto irLength = setup.layout.jtag ? setup.layout.jtag->irLength : 8;
  auto session = InstrumentOpenOCD::start(jtag.probe, jtag.openocd, setup.device, irLength, setup.expectedIDCODE,
                                          stop, openers);
  // The error is itself a variant; visiting it stores the concrete failure, so that message() can
  // word it by its type.
  if (!session) return std::visit([](const auto& failure) { return linkFailed(failure); }, session.error());
  // Only the low 8 bits are kept: 0x132 would become 0x32.
  const auto instruction = std::uint32_t(setup.layout.jtag ? setup.layout.jtag->instruction : 0x32) & 0xFF;
  // The analyzer's scans and the virtual inputs' borrowed ones never interleave.
  auto lock = std::make_shared<std::mutex>();
  auto run = JTAGSession::tclRun(*session);
  // Holds the lock for one command, until run returns. Waiting for the lock heeds neither the
  // deadline nor the stop token, so whoever borrows the session delays the analyzer for as long as
  // it keeps the lock.
  TclRun::Function guarded = [run, lock](const std::string& command, TclRun::Deadline deadline, std::stop_token stop) {
    const std::scoped_lock hold(*lock);
    return run(command, deadline, std::move(stop));
  };
  auto transport = std::make_shared<LAJTAGTransport>(guarded, instruction, setup.layout.width());
  // No LAConnection exists yet to carry a close function, so a failed open has to close the
  // session here.
  if (auto opened = transport->open(stop); !opened) {
    (*session)->close(std::chrono::seconds(2));
    return linkFailed(opened.error());
  }
  // Lends the plain run, not the guarded one: the borrower already holds the lock for its whole
  // exchange, and std::mutex can't be locked twice by the same thread.
  return LAConnection{transport, "JTAG (" + jtag.probe.id + ")",
                      [session = *session] { session->close(std::chrono::seconds(2)); },
                      LASharedJTAG{run, instruction, lock}};
}

}  // namespace

std::string LAUnavailable::message() const {
  switch (reason) {
    case LAReason::noProject: return "Open a project to use the logic analyzer.";
    case LAReason::notEnabled: return "Enable the logic analyzer first.";
    case LAReason::notBuilt: return "Build with the logic analyzer and program the board first.";
    case LAReason::noBoardConnected: return "Connect the project's board via USB or through a Wi-Fi JTAG adapter.";
    // The board's own UART is only ever reached through its USB serial port.
    case LAReason::noBoardOnUSB:
      return "Connect the project's board via USB: the analyzer is read through the board's USB serial port.";
    case LAReason::chooseNetworkRoute:
      return "Choose how to reach the board in the Programmer panel (Wi-Fi Connection).";
    case LAReason::unsupportedProbe:
      return "Quarnel can't reach this board's JTAG probe (FTDI and CMSIS-DAP probes only).";
    case LAReason::noOpenOCD:
      return "openocd wasn't found. It comes with the toolchain: install it in Settings \u25B8 Toolchains.";
    case LAReason::noSerialPort: return "The board's USB device has no serial port for the analyzer's UART.";
    case LAReason::noJTAGAdapter: return "Connect the JTAG adapter wired to the analyzer's pins via USB.";
    case LAReason::chooseJTAGAdapter:
      return "Several JTAG adapters are connected. Choose the one wired to the analyzer's pins.";
    case LAReason::noSerialAdapter: return "Connect the USB serial adapter wired to the analyzer's pins.";
    case LAReason::chooseSerialAdapter:
      return "Several USB serial devices are connected. Choose the adapter wired to the analyzer's pins.";
    case LAReason::programming: return "The board is being programmed. Try again when it's done.";
    case LAReason::busy: return "A capture is already running.";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new reason has no text.
  return {};
}

// Words each reason for a reader who can't act in the window: it names the tool to call or says
// what the user has to do.
std::string LAUnavailable::agentMessage() const {
  switch (reason) {
    case LAReason::noProject: return "No project is open.";
    case LAReason::notEnabled:
      return "The logic analyzer isn't enabled for this project (la_configure enables it).";
    case LAReason::notBuilt:
      return "The newest build has no logic analyzer: build with the analyzer enabled and program the board first.";
    case LAReason::noBoardConnected:
      return "The project's board isn't connected via USB or a Wi-Fi JTAG adapter (or the user hasn't said which "
             "board an ambiguous device is).";
    case LAReason::noBoardOnUSB:
      return "The project's board isn't connected via USB; the analyzer's UART is read through the board's USB serial "
             "port, which no Wi-Fi JTAG adapter carries.";
    case LAReason::chooseNetworkRoute:
      return "The board can be reached over Wi-Fi in more than one way; the user chooses one in the Programmer panel.";
    // These three sentences suit both readers, so they are kept once, in message().
    case LAReason::unsupportedProbe:
    case LAReason::noSerialPort:
    case LAReason::busy: return message();
    case LAReason::noOpenOCD: return "openocd wasn't found; the user installs the toolchain in Settings > Toolchains.";
    case LAReason::noJTAGAdapter:
      return "The analyzer is read through a JTAG adapter on the board's pins, and none is connected (a CMSIS-DAP, "
             "DAPLink or FT2232 adapter via USB).";
    case LAReason::chooseJTAGAdapter:
      return "Several JTAG adapters are connected; the user picks the one on the analyzer's pins in the Logic "
             "Analyzer panel.";
    case LAReason::noSerialAdapter:
      return "The analyzer is read through a USB serial adapter on the board's pins, and none is connected (besides "
             "the board itself).";
    case LAReason::chooseSerialAdapter:
      return "Several USB serial devices are connected; the user picks the adapter on the analyzer's pins in the "
             "Logic Analyzer panel.";
    case LAReason::programming: return "The board is being programmed; try again when it's done.";
  }
  return {};
}

// The visitor needs a lambda for every alternative; a new kind of failure doesn't compile until it
// is worded here and in agentMessage().
std::string LAConnectFailure::message() const {
  return std::visit(Overloaded{[](const JTAGSession::Failure& failure) { return PinSourceFailure::openocdText(failure); },
                               [](const SerialPort::Failure& failure) {
                                 return LogicAnalyzerText::serialFailure(failure).message;
                               },
                               [](const LATransportFailure& failure) {
                                 return LogicAnalyzerText::transportFailure(failure).message;
                               },
                               [](const OtherChip& chip) { return chip.message(); }},
                    value);
}

std::string LAConnectFailure::agentMessage() const {
  return std::visit(Overloaded{[](const JTAGSession::Failure& failure) { return PinSourceFailure::agentText(failure); },
                               [](const SerialPort::Failure& failure) {
                                 return LogicAnalyzerText::serialFailure(failure).agentMessage;
                               },
                               [](const LATransportFailure& failure) {
                                 return LogicAnalyzerText::transportFailure(failure).agentMessage;
                               },
                               [](const OtherChip& chip) { return chip.agentMessage(); }},
                    value);
}

LogicAnalyzerActivity::~LogicAnalyzerActivity() = default;

// Blocks its caller until the link is open or has failed. The stop token and the openers reach
// only the JTAG path.
std::expected<LAConnection, LAConnectFailure> LogicAnalyzerActivity::openLink(const LACaptureSetup& setup,
                                                                              std::stop_token stop,
                                                                              const PinMonitorModel::Openers& openers) {
  return std::visit(Overloaded{[&](const LACaptureSetup::UART& uart) { return openUART(setup, uart); },
                               [&](const LACaptureSetup::JTAG& jtag) { return openJTAG(setup, jtag, stop, openers); }},
                    setup.readout);
}

// `work` runs off the main executor, so changes to observed state belong in the function it
// returns. That function must not be empty, since calling an empty std::function throws.
void LogicAnalyzerActivity::run(Executor& main, std::function<std::function<void()>(std::stop_token)> work) {
  threads_.startTask(main, std::move(work), [](std::function<void()> finish) { finish(); });
}

// Only requests the stop; the phase stays as it is until the work has ended.
void LogicAnalyzerActivity::cancel() { threads_.requestStop(); }

// When the phase is already idle, `stopped` runs before this call returns.
void LogicAnalyzerActivity::stop(Executor& main, std::function<void()> stopped) {
  cancel();
  awaitIdle(main, stopPolls, std::move(stopped));
}

// Calls `stopped` once, also when the polls run out, so the call doesn't prove that the phase is
// idle. From 500 polls, 10 ms apart, the count reaches 0 after about 5 s.
void LogicAnalyzerActivity::awaitIdle(Executor& main, int polls, std::function<void()> stopped) {
  if (phase.get().isIdle() || polls <= 0) return stopped();
  // The weak pointer lets the activity go away during the wait, and `stopped` is then still
  // called. It needs an activity owned by a shared_ptr. The executor is held by reference and must
  // outlive the posted step.
  main.postAfter(std::chrono::milliseconds(10), [weak = weak_from_this(), &main, polls, stopped = std::move(stopped)] {
    if (const auto self = weak.lock()) self->awaitIdle(main, polls - 1, stopped);
    else stopped();
  });
}

}  // namespace quarnel
