/*
 * Starts an openocd session for a probe and hands it out only after its chip has been compared
 * with the expected one. The start function builds the command arguments for a given port, lets
 * JTAGSession try them, then passes the IDCODE it found to checkChip. Both ways to fail end in the
 * same Failure variant.
 */
#include "workspace/InstrumentOpenOCD.hpp"

#include "jtag/JTAGChain.hpp"
#include "jtag/JTAGSessionSource.hpp"
#include "jtag/OpenOCD.hpp"

namespace quarnel {

std::string InstrumentOpenOCD::OtherChip::message() const { return PinMonitorModel::mismatchText(found, expected); }

std::string InstrumentOpenOCD::OtherChip::agentMessage() const {
  return PinMonitorModel::mismatchAgentText(found, expected);
}

std::optional<InstrumentOpenOCD::OtherChip> InstrumentOpenOCD::checkChip(const std::optional<std::uint32_t>& found,
                                                                         const std::optional<std::uint32_t>& expected) {
  // An unknown IDCODE on either side passes, so a session without this proof is still handed out.
  if (!found || !expected || JTAGChain::idcodesMatch(*found, *expected)) return std::nullopt;
  return OtherChip{*found, *expected};
}

std::expected<std::shared_ptr<JTAGSession>, InstrumentOpenOCD::Failure> InstrumentOpenOCD::start(
    const JTAGProbe& probe, const std::filesystem::path& openocd, const std::optional<USBDevice>& device,
    std::int64_t irLength, const std::optional<std::uint32_t>& expectedIDCODE, std::stop_token stop,
    const PinMonitorModel::Openers& openers) {
  const auto& adapter = openers.openocdAdapter;
  // With a configured adapter the dialect isn't used, so openocd isn't probed for it. A failed
  // detection falls back to the default dialect.
  const auto dialect = adapter ? OpenOCD::Dialect{} : OpenOCD::detectDialect(openocd).value_or(OpenOCD::Dialect{});
  const auto arguments = [&](std::int64_t port) {
    if (adapter) return OpenOCD::sessionCommands(*adapter, irLength, port).arguments;
    return JTAGSessionSource::sessionCommands(port, probe, device, irLength, dialect);
  };
  auto session = JTAGSession::startRetryingPort(openocd, arguments, {}, std::chrono::seconds(10), stop);
  if (!session) return std::unexpected(Failure{session.error()});
  if (auto other = checkChip((*session)->foundIDCODE(), expectedIDCODE)) {
    (*session)->close(std::chrono::seconds(2));
    return std::unexpected(Failure{*other});
  }
  return *session;
}

}  // namespace quarnel
