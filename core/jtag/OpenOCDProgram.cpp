#include "jtag/OpenOCD.hpp"

#include "support/Regex.hpp"

#include <fmt/format.h>

namespace quarnel {
namespace {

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
          if (dialect.numberedPLDs) return {"adapter driver cmsis-dap", "cmsis_dap_vid_pid " + vidPid};
          return {"adapter driver cmsis-dap", "cmsis-dap vid_pid " + vidPid};
        } else {
          return {"adapter driver jtag_vpi", "jtag_vpi set_address " + OpenOCD::quoted(driver.host),
                  fmt::format("jtag_vpi set_port {}", driver.port)};
        }
      },
      probe.driver.kind);
}

}  // namespace

std::optional<OpenOCD::PLDTarget> OpenOCD::pldTarget(std::string_view family) {
  if (family == "xilinx7") return PLDTarget{"cpld/xilinx-xc7.cfg", "xc7.pld"};
  return std::nullopt;
}

std::vector<std::string> OpenOCD::programArguments(const JTAGProbe& probe, const std::optional<std::string>& serial,
                                                   const PLDTarget& target, const std::string& bitstream,
                                                   const Dialect& dialect) {
  auto commands = driverCommands(probe, dialect);
  if (serial) commands.push_back("adapter serial " + quoted(*serial));
  commands.push_back(fmt::format("adapter speed {}", probe.speedKHz));
  for (auto fixed : {"transport select jtag", "reset_config none", "gdb_port disabled", "telnet_port disabled",
                     "tcl_port disabled"})
    commands.emplace_back(fixed);
  std::vector<std::string> arguments;
  for (auto& command : commands) {
    arguments.emplace_back("-c");
    arguments.push_back(std::move(command));
  }
  const std::string pld = dialect.numberedPLDs ? "0" : target.pldName;
  arguments.insert(arguments.end(), {"-f", target.configFile, "-c", "init", "-c",
                                     "pld load " + pld + " " + quoted(bitstream), "-c", "shutdown"});
  return arguments;
}

OpenOCD::Dialect OpenOCD::dialectFromVersion(std::string_view versionText) {
  static const Regex version(R"(Debugger (?<major>\d+)\.(?<minor>\d+))");
  Dialect dialect;
  if (auto match = version.search(versionText)) {
    const int major = std::stoi(std::string(*match->group("major")));
    const int minor = std::stoi(std::string(*match->group("minor")));
    dialect.numberedPLDs = major == 0 && minor <= 12;
  }
  return dialect;
}

std::vector<std::uint8_t> OpenOCD::packBits(const std::vector<bool>& bits) {
  std::vector<std::uint8_t> bytes((bits.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) bytes[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
  return bytes;
}

}  // namespace quarnel
