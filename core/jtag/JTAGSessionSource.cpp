/*
 * Starts an openocd child for the pin monitor and turns its boundary scans into pin readings.
 * open() builds the command list, starts the session and prepares the sampler, and hands out an
 * object only when both exist, so nextSample() has no half-open state to handle. A failed sample
 * comes back as an error and leaves the session open until close().
 */
#include "jtag/JTAGSessionSource.hpp"

#include "jtag/PinSourceFailure.hpp"

namespace quarnel {

std::vector<std::string> JTAGSessionSource::sessionCommands(std::int64_t tclPort, const PinMonitorSetup& setup,
                                                            const OpenOCD::Dialect& dialect) {
  std::optional<std::string> location;
  std::optional<std::string> serial;
  // Without a device both values stay empty, so the adapter commands get no USB location or serial
  // to pin.
  if (setup.device) {
    location = JTAGProbe::usbLocationText(setup.device->locationID);
    serial = setup.device->serial;
  }
  const auto adapter = OpenOCD::adapterCommands(setup.probe, location, serial, dialect);
  return OpenOCD::sessionCommands(adapter, setup.bsdl.instructionLength, tclPort).arguments;
}

std::expected<std::unique_ptr<JTAGSessionSource>, JTAGSession::Failure> JTAGSessionSource::open(
    const PinMonitorSetup& setup, std::stop_token stop, const std::optional<std::vector<std::string>>& adapterCommands) {
  if (!setup.openocd) return std::unexpected(JTAGSession::Failure{JTAGSession::Failure::Launch{"openocd isn't installed"}});
  // Ready-made adapter commands are used as given, so no dialect is detected for them. A failed
  // detection falls back to the default dialect instead of failing the open.
  const auto dialect = adapterCommands ? OpenOCD::Dialect{} : OpenOCD::detectDialect(*setup.openocd).value_or(OpenOCD::Dialect{});
  // A function rather than a finished list, because the port is part of the commands and may
  // differ from one attempt to the next.
  const auto arguments = [&](std::int64_t port) {
    if (adapterCommands) return OpenOCD::sessionCommands(*adapterCommands, setup.bsdl.instructionLength, port).arguments;
    return sessionCommands(port, setup, dialect);
  };
  auto session = JTAGSession::startRetryingPort(*setup.openocd, arguments, {}, std::chrono::seconds(10), stop);
  if (!session) return std::unexpected(session.error());
  auto sampler = (*session)->sampleInstruction(setup.bsdl);
  if (!sampler) {
    (*session)->close(std::chrono::seconds(2));
    return std::unexpected(sampler.error());
  }
  return std::make_unique<JTAGSessionSource>(*session, std::move(*sampler));
}

JTAGSessionSource::JTAGSessionSource(std::shared_ptr<JTAGSession> session, JTAGSession::Sampler sampler)
    : session_(std::move(session)), sampler_(std::move(sampler)) {}

std::expected<PinReading, PinSourceFailure> JTAGSessionSource::nextSample(std::stop_token) {
  auto bits = sampler_.sample();
  if (!bits) return std::unexpected(PinSourceFailure{bits.error()});
  return PinReading{std::move(*bits), std::nullopt, 0, 1};
}

void JTAGSessionSource::close() { session_->close(std::chrono::seconds(2)); }

}  // namespace quarnel
