/*
 * Builds the openocd command sequences for a probe and works out which dialect they must be
 * written in. One-shot runs share a path: driver commands, then serial and speed, then the
 * transport and the disabled servers, and last the wrapping of each command as an argument.
 * Programming appends a target file and the load to that. Dialect detection reads the banner and
 * the adapter list from the text of a single run, and its result decides how the cmsis-dap
 * commands and the pld operand are spelt.
 */
#include "jtag/OpenOCD.hpp"

#include "jtag/OpenOCDAdapters.hpp"
#include "support/Regex.hpp"
#include "tools/Runner.hpp"

#include <fmt/format.h>

namespace quarnel {
namespace {

// Visits the driver variant so that the branch is chosen by type. The last branch takes whatever
// is neither FTDI nor CMSISDAP and reads host and port from it, so a new driver kind without those
// fields fails to compile here.
std::vector<std::string> driverCommands(const JTAGProbe& probe, const OpenOCD::Dialect& dialect) {
  return std::visit(
      [&](const auto& driver) -> std::vector<std::string> {
        using D = std::decay_t<decltype(driver)>;
        if constexpr (std::is_same_v<D, JTAGProbe::Driver::FTDI>) {
          return {"adapter driver ftdi",
                  fmt::format("ftdi vid_pid 0x{:04x} 0x{:04x}", probe.vendorID, probe.productID),
                  fmt::format("ftdi channel {}", probe.channel),
                  fmt::format("ftdi layout_init 0x{:04x} 0x{:04x}", probe.layoutValue, probe.layoutDirection)};
        } else if constexpr (std::is_same_v<D, JTAGProbe::Driver::CMSISDAP>) {
          const auto vidPid = fmt::format("0x{:04x} 0x{:04x}", probe.vendorID, probe.productID);
          // The flag named for numbered PLDs also stands for the older underscore spelling of the
          // cmsis-dap commands, so both change together.
          if (dialect.numberedPLDs)
            return {"adapter driver cmsis-dap", "cmsis_dap_vid_pid " + vidPid, "cmsis_dap_backend auto"};
          return {"adapter driver cmsis-dap", "cmsis-dap vid_pid " + vidPid, "cmsis-dap backend auto"};
        } else {
          return {"adapter driver jtag_vpi", "jtag_vpi set_address " + OpenOCD::quoted(driver.host),
                  fmt::format("jtag_vpi set_port {}", driver.port)};
        }
      },
      probe.driver.kind);
}

// Every command after "-c", so that no value can become an option.
std::vector<std::string> asArguments(std::vector<std::string> commands) {
  // {"init", "shutdown"} becomes {"-c", "init", "-c", "shutdown"}; the order is kept, and openocd
  // runs the commands in that order.
  std::vector<std::string> arguments;
  for (auto& command : commands) {
    arguments.emplace_back("-c");
    arguments.push_back(std::move(command));
  }
  return arguments;
}

// The adapter without a location, then openocd's servers switched off.
std::vector<std::string> oneShotCommands(const JTAGProbe& probe, const std::optional<std::string>& serial,
                                         const OpenOCD::Dialect& dialect) {
  // With no location passed, an FTDI probe is selected by its serial when there is one. The port
  // settings must stay ahead of "init", which is when openocd opens its servers.
  auto commands = OpenOCD::adapterCommands(probe, std::nullopt, serial, dialect);
  for (auto fixed : {"transport select jtag", "reset_config none", "gdb_port disabled", "telnet_port disabled",
                     "tcl_port disabled"})
    commands.emplace_back(fixed);
  return commands;
}

}  // namespace

std::vector<std::string> OpenOCD::adapterCommands(const JTAGProbe& probe,
                                                  const std::optional<std::string>& usbLocation,
                                                  const std::optional<std::string>& serial, const Dialect& dialect) {
  auto commands = driverCommands(probe, dialect);
  // The VPI driver is fully described by host and port, so it gets no serial, location or speed
  // command.
  if (std::holds_alternative<JTAGProbe::Driver::JTAGVPI>(probe.driver.kind)) return commands;
  const bool serialGiven = serial && !serial->empty();
  // For FTDI a given location takes precedence over the serial, and the two are never sent
  // together. Other USB drivers ignore the location and use the serial if it isn't empty.
  if (probe.driver.isFTDI() && usbLocation)
    commands.push_back("adapter usb location" + (usbLocation->empty() ? std::string(" ") : " " + quoted(*usbLocation)));
  else if (serialGiven)
    commands.push_back("adapter serial " + quoted(*serial));
  commands.push_back(fmt::format("adapter speed {}", probe.speedKHz));
  return commands;
}

std::vector<std::string> OpenOCD::commandLineArguments(const JTAGProbe& probe, const std::optional<std::string>& serial,
                                                       const Dialect& dialect) {
  auto commands = oneShotCommands(probe, serial, dialect);
  commands.emplace_back("init");
  commands.emplace_back("shutdown");
  return asArguments(std::move(commands));
}

const std::map<std::string, OpenOCD::PLDTarget, std::less<>>& OpenOCD::programmingTargets() {
  static const std::map<std::string, PLDTarget, std::less<>> targets{
      {"xilinx7", {"cpld/xilinx-xc7.cfg", "xc7.pld"}}};
  return targets;
}

std::vector<std::string> OpenOCD::programmingArguments(const JTAGProbe& probe, const std::optional<std::string>& serial,
                                                       const std::string& targetConfig, const std::string& pldDevice,
                                                       const std::string& bitstreamPath, const Dialect& dialect) {
  auto arguments = asArguments(oneShotCommands(probe, serial, dialect));
  const std::string pld = dialect.numberedPLDs ? "0" : pldDevice;
  // The target file comes after the adapter set-up and before "init", because it declares the
  // chain and the pld device that the load refers to.
  arguments.insert(arguments.end(), {"-f", targetConfig, "-c", "init", "-c",
                                     "pld load " + pld + " " + quoted(bitstreamPath), "-c", "shutdown"});
  return arguments;
}

OpenOCD::Dialect OpenOCD::dialectFromVersion(std::string_view text) {
  static const Regex version(R"(Debugger v?(?<major>\d+)\.(?<minor>\d+)(?:\.\d+)?(?<dev>\+dev)?)");
  Dialect dialect;
  // Without a recognisable version the dialect keeps its default for numbered PLDs.
  if (auto match = version.search(text)) {
    const auto major = strictDecimal(*match->group("major")).value_or(0);
    const auto minor = strictDecimal(*match->group("minor")).value_or(0);
    const bool development = match->group("dev").has_value() && !match->group("dev")->empty();
    // 0.11 and the 0.12.0 release count as numbered; "0.12.0+dev" and 1.0 don't. The suffix
    // matters because development builds after 0.12 already take the newer commands.
    dialect.numberedPLDs = major == 0 && (minor < 12 || (minor == 12 && !development));
  }
  const auto adapters = OpenOCDAdapters::fromAdapterList(text);
  // An empty list means that the listing couldn't be read, not that jtag_vpi is absent, so the
  // default stays.
  if (!adapters.drivers.empty()) dialect.hasJTAGVPI = adapters.has("jtag_vpi");
  return dialect;
}

std::optional<OpenOCD::Dialect> OpenOCD::detectDialect(const std::filesystem::path& executable) {
  const auto text = Runner::probe(executable, {"-c", "adapter list", "-c", "shutdown"});
  // The banner is the proof that openocd really ran; without it there is no dialect, rather than a
  // default one.
  if (!text.contains("Open On-Chip Debugger")) return std::nullopt;
  return dialectFromVersion(text);
}

// Packs the first bit into the lowest bit of the first byte. Ten bits need (10 + 7) / 8 = 2 bytes,
// and bit 9 lands in byte 1 under mask 0x02; the unused high bits stay 0, and no bits give no
// bytes.
std::vector<std::uint8_t> OpenOCD::packBits(const std::vector<bool>& bits) {
  std::vector<std::uint8_t> bytes((bits.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) bytes[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
  return bytes;
}

}  // namespace quarnel
