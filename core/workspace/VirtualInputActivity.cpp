/*
 * Opens a JTAG path to the virtual-input register for one access, words what can go wrong for the
 * user and for an agent, and runs the access's thread. The setup's route picks the native or the
 * openocd connect, and either one returns a scanner together with the function that closes its
 * connection. Work runs off the main executor and returns a closure that runs on it. Stopping
 * requests the end and then polls isActive, which this code reads but doesn't write.
 */
#include "workspace/VirtualInputActivity.hpp"

#include "readout/VirtualInputNativeScanner.hpp"
#include "readout/VirtualInputOpenOCDScanner.hpp"
#include "jtag/JTAGChain.hpp"
#include "jtag/VXJTAGClient.hpp"
#include "support/Failure.hpp"
#include "workspace/InstrumentOpenOCD.hpp"

#include <fmt/format.h>

namespace quarnel {

namespace {

using Reason = VirtualInputUnavailable::Reason;
using Connected = std::expected<VirtualInputConnection, VirtualInputConnectFailure>;

Connected routeFailed(PinSourceFailure failure) { return std::unexpected(VirtualInputConnectFailure{std::move(failure)}); }

// Opens the link, stops leftover traffic, sets the clock, detects the chain, checks a lone chip
// and sends the chain configuration, in that order. Once the client exists, every early return
// closes it first, because the caller gets a close function only on success.
Connected connectNatively(const VirtualInputSetup& setup, const VirtualInputSetup::Native& route,
                          const PinMonitorModel::Openers& openers) {
  using NativeFailure = NativePinSource::Failure;
  // A missing opener is reported the same way as a link that wasn't found.
  if (!openers.native) return routeFailed(NativeFailure{NativeFailure::Link{{ByteLink::Failure::NotFound{}}}});
  auto link = openers.native(route.device);
  if (!link) return routeFailed(NativeFailure{NativeFailure::Link{link.error()}});
  const auto client = VXJTAGClient::make(*link, std::chrono::seconds(2), openers.timers);
  // A boundary-scan stream the adapter may still send is stopped and dropped.
  client->prepare();
  // Closes the client before reporting, so steps after this point return through failed or refused
  // instead of calling routeFailed directly.
  const auto failed = [&](NativeFailure failure) {
    client->close();
    return routeFailed(std::move(failure));
  };
  const auto refused = [&](const VXJTAGClient::Failure& failure) { return failed(NativeFailure{NativeFailure::Client{failure}}); };
  if (auto clock = client->setTCK(4'000'000); !clock) return refused(clock.error());
  const auto detected = client->detectChain();
  if (!detected) return refused(detected.error());
  // A lone chip that isn't the project's is named as such, before the
  // chain set-up looks for the expected one in vain.
  if (detected->idcodes.size() == 1)
    if (auto other = VirtualInputActivity::checkChip(detected->idcodes.front(), setup.expectedIDCODE)) {
      // Closed by hand, since failed takes only a NativeFailure and a wrong chip is the other
      // alternative of VirtualInputConnectFailure.
      client->close();
      return std::unexpected(std::move(*other));
    }
  // A chain of several chips skips the check above, so finding the project's chip is left to the
  // target and the chain set-up.
  const auto target = chainTarget(setup.expectedIDCODE, detected->idcodes);
  const auto irLength = setup.layout.irLength;
  // The layout knows the IR length of the project's chip only, so the callback returns nothing for
  // any chip that doesn't match the target.
  auto chain = JTAGChain::make(detected->idcodes, detected->irLength, target, [&](std::uint32_t idcode) {
    return JTAGChain::idcodesMatch(idcode, target) ? std::optional(irLength) : std::nullopt;
  });
  if (!chain) return failed(NativeFailure{NativeFailure::Chain{chain.error()}});
  const auto config = chain->vxjtagConfigPayload();
  if (!config) return failed(NativeFailure{NativeFailure::Chain{{JTAGChain::Failure::IRMismatch{0, detected->irLength}}}});
  // Sent before the scanner is built, so no scan can run ahead of the chain configuration.
  if (auto sent = client->request(VXJTAG::Command::chainConfig, *config); !sent) return refused(sent.error());
  return VirtualInputConnection{
      std::make_shared<VirtualInputNativeScanner>(client, irLength, setup.layout.instruction),
      [client] { client->close(); }};
}

Connected connectThroughOpenOCD(const VirtualInputSetup& setup, const VirtualInputSetup::OpenOCD& route,
                                std::stop_token stop, const PinMonitorModel::Openers& openers) {
  auto session = InstrumentOpenOCD::start(route.probe, route.openocd, route.device, setup.layout.irLength,
                                          setup.expectedIDCODE, stop, openers);
  // The two failures stay apart: a session failure is wrapped as a pin source failure, while a
  // different chip keeps its own alternative and wording.
  if (!session)
    return std::unexpected(std::visit(
        Overloaded{[](const JTAGSession::Failure& failure) { return VirtualInputConnectFailure{PinSourceFailure{failure}}; },
                   [](const InstrumentOpenOCD::OtherChip& chip) { return VirtualInputConnectFailure{chip}; }},
        session.error()));
  return VirtualInputConnection{std::make_shared<VirtualInputOpenOCDScanner>(setup.layout.instruction, std::nullopt,
                                                                             JTAGSession::tclRun(*session)),
                                [session = *session] { session->close(std::chrono::seconds(2)); }};
}

std::string hexText(std::uint64_t value) { return fmt::format("0x{:X}", value); }

}  // namespace

std::string VirtualInputUnavailable::message() const {
  // There is no default case, so a compiler can warn about a Reason without a text. The empty
  // string after the switch is reached only by a value outside the enum.
  switch (reason) {
    case Reason::noProject: return "Open a project to use Virtual Inputs.";
    case Reason::notEnabled: return "Add a signal to Virtual Inputs first.";
    case Reason::notBuilt: return "Build with Virtual Inputs and program the board first.";
    case Reason::noBoardConnected: return "Connect the project's board via USB or through a Wi-Fi JTAG adapter.";
    case Reason::chooseNetworkRoute: return "Choose how to reach the board in the Programmer panel (Wi-Fi Connection).";
    case Reason::unsupportedProbe:
      return "Quarnel can't reach this board's JTAG probe (FTDI and CMSIS-DAP probes only).";
    case Reason::noOpenOCD:
      return "openocd wasn't found. It comes with the toolchain: install it in Settings \u25B8 Toolchains.";
    case Reason::programming: return "The board is being programmed. Try again when it's done.";
    case Reason::busy: return "The logic analyzer or Virtual Inputs are busy. Try again when they're done.";
  }
  return {};
}

// Worded for a reader that can't use the window: it names the tool to call, such as vin_configure,
// and says which steps are up to the user.
std::string VirtualInputUnavailable::agentMessage() const {
  switch (reason) {
    case Reason::noProject: return "No project is open.";
    case Reason::notEnabled: return "Virtual Inputs aren't enabled for this project (vin_configure adds inputs).";
    case Reason::notBuilt:
      return "The newest build has no Virtual Inputs: build with them and program the board first.";
    case Reason::noBoardConnected:
      return "The project's board isn't connected via USB or a Wi-Fi JTAG adapter (or the user hasn't said which "
             "board an ambiguous device is).";
    case Reason::chooseNetworkRoute:
      return "The board can be reached over Wi-Fi in more than one way; the user chooses one in the Programmer panel.";
    case Reason::unsupportedProbe: return message();
    case Reason::noOpenOCD: return "openocd wasn't found; the user installs the toolchain in Settings > Toolchains.";
    case Reason::programming: return "The board is being programmed; try again when it's done.";
    case Reason::busy:
      return "A logic analyzer capture or another Virtual Inputs access is running; try again when it's done.";
  }
  return {};
}

VirtualInputFailure VirtualInputFailure::of(const VirtualInputUnavailable& reason) {
  return {reason.message(), reason.agentMessage()};
}

VirtualInputFailure VirtualInputFailure::accessText(const VirtualInputAccess::Failure& failure) {
  using F = VirtualInputAccess::Failure;
  // Each kind of failure has its own lambda and there is no catch-all, so a new alternative
  // doesn't compile until it is worded here.
  return std::visit(
      Overloaded{
          [](const F::Scan& scan) -> VirtualInputFailure {
            const auto text = std::visit(
                Overloaded{[](const VirtualInputScanFailure::IO& io) { return "The connection to the chip failed: " + io.text; },
                           [](const VirtualInputScanFailure::BadReply& bad) {
                             return "The chip's answer couldn't be read: " + bad.text;
                           }},
                scan.failure.value);
            // Both readers get the same text, which ends in the detail the scanner reported.
            return {text, text};
          },
          [](const F::NoCore&) -> VirtualInputFailure {
            return {"The design on the board has no Virtual Inputs. Program the board with the last build.",
                    "The design on the board has no Virtual Inputs: program the board with the last build (built "
                    "with them)."};
          },
          [](const F::ClockNotRunning& clock) -> VirtualInputFailure {
            return {"The design took the write but its values didn't change: is its clock \u201C" + clock.clock +
                        "\u201D running?",
                    "The core took the write but the values didn't change: the clock " + clock.clock +
                        ", which carries writes into the design, doesn't seem to run."};
          },
          [](const F::OtherBuild&) -> VirtualInputFailure {
            return {"The Virtual Inputs on the board aren't the ones of the last build. Program the board with the "
                    "last build.",
                    "The Virtual Inputs on the board aren't the ones of the last build: program the board with the "
                    "last build."};
          },
          [](const F::NotApplied&) -> VirtualInputFailure {
            return {"The write didn't reach the design. Try again.",
                    "The write didn't reach the design (its write count didn't move); try again."};
          }},
      failure.value);
}

std::string VirtualInputConnectFailure::message() const {
  // The generic lambda requires both alternatives to have a message(), and agentMessage() below
  // relies on the same.
  return std::visit([](const auto& failure) { return failure.message(); }, value);
}

std::string VirtualInputConnectFailure::agentMessage() const {
  return std::visit([](const auto& failure) { return failure.agentMessage(); }, value);
}

VirtualInputActivity::~VirtualInputActivity() = default;

// An empty result means the chip may be used. InstrumentOpenOCD makes the comparison, and this
// only wraps its verdict in the failure type of a connect.
std::optional<VirtualInputConnectFailure> VirtualInputActivity::checkChip(const std::optional<std::uint32_t>& found,
                                                                          const std::optional<std::uint32_t>& expected) {
  const auto other = InstrumentOpenOCD::checkChip(found, expected);
  return other ? std::optional(VirtualInputConnectFailure{*other}) : std::nullopt;
}

std::expected<VirtualInputConnection, VirtualInputConnectFailure> VirtualInputActivity::openRoute(
    const VirtualInputSetup& setup, std::stop_token stop, const PinMonitorModel::Openers& openers) {
  return std::visit(Overloaded{[&](const VirtualInputSetup::Native& route) { return connectNatively(setup, route, openers); },
                               [&](const VirtualInputSetup::OpenOCD& route) {
                                 return connectThroughOpenOCD(setup, route, stop, openers);
                               }},
                    setup.route);
}

// The slow scanning belongs in work, and changes to what the views observe belong in the closure
// it returns, which runs on main. Neither run nor stop sets isActive, so the caller's code has to
// set it, and clear it for stop to notice the end.
void VirtualInputActivity::run(Executor& main, std::function<std::function<void()>(std::stop_token)> work) {
  threads_.startTask(main, std::move(work), [](std::function<void()> finish) { finish(); });
}

void VirtualInputActivity::stop(Executor& main, std::function<void()> stopped) {
  threads_.requestStop();
  // An idle activity calls stopped right here, before stop returns, so callers must be ready for
  // that.
  awaitIdle(main, stopPolls, std::move(stopped));
}

// Checks once and posts the next check instead of blocking, because main has to stay free to run
// the closure that ends the access. 500 polls of 10 ms make about 5 s. Each path ends in a single
// call of stopped, also when the polls run out.
void VirtualInputActivity::awaitIdle(Executor& main, int polls, std::function<void()> stopped) {
  if (!isActive.get() || polls <= 0) return stopped();
  // The weak pointer lets the activity go away between polls, and stopped is still called then.
  // The executor is captured by reference, so it must outlive the pending polls.
  main.postAfter(std::chrono::milliseconds(10), [weak = weak_from_this(), &main, polls, stopped = std::move(stopped)] {
    if (const auto self = weak.lock()) self->awaitIdle(main, polls - 1, stopped);
    else stopped();
  });
}

// The width only chooses the format and doesn't mask the value: 1 with width 1 gives "1", and 200
// with width 8 gives "200 · 0xC8".
std::string virtualInputValueText(std::uint64_t value, std::int64_t width) {
  if (width == 1) return std::to_string(value);
  return std::to_string(value) + " \u00B7 " + hexText(value);
}

}  // namespace quarnel
