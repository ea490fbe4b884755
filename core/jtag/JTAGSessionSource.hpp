#pragma once
// The pin source through an openocd child: the session selects SAMPLE once
// and every reading is one Tcl scan of the whole boundary register. Used
// for Wi-Fi JTAG adapters, CMSIS-DAP probes, FTDI probes without a native
// route, and when a native link can't be opened.

#include "jtag/JTAGSession.hpp"
#include "jtag/PinSource.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

class JTAGSessionSource final : public PinSource {
 public:
  /// Starts openocd (three attempts while its port is taken) and loads
  /// SAMPLE; no openocd stays behind when that fails. `adapterCommands`
  /// replaces the probe's own (a test's remote_bitbang server).
  static std::expected<std::unique_ptr<JTAGSessionSource>, JTAGSession::Failure> open(
      const PinMonitorSetup& setup, std::stop_token stop = {},
      const std::optional<std::vector<std::string>>& adapterCommands = std::nullopt);
  /// openocd's command list for the set-up: the probe's adapter, pinned to
  /// the device's USB location and serial, then the session's set-up.
  static std::vector<std::string> sessionCommands(std::int64_t tclPort, const PinMonitorSetup& setup,
                                                  const OpenOCD::Dialect& dialect);

  std::optional<std::uint32_t> foundIDCODE() const override { return session_->foundIDCODE(); }
  std::expected<PinReading, PinSourceFailure> nextSample(std::stop_token stop) override;
  void close() override;

  JTAGSessionSource(std::shared_ptr<JTAGSession> session, JTAGSession::Sampler sampler);

 private:
  std::shared_ptr<JTAGSession> session_;
  JTAGSession::Sampler sampler_;
};

}  // namespace quarnel
