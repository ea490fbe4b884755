/*
 * Learns an installed openocd's version and drivers, then spells commands to suit it. detect()
 * runs the executable twice, once for the version and once for the adapter list, and hands both
 * texts to parse(). The command builders afterwards depend only on the stored version.
 */
#include "jtag/OpenOCDDialect.hpp"

#include "devices/BSDL.hpp"
#include "jtag/OpenOCD.hpp"
#include "tools/Runner.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <regex>

namespace quarnel {

std::optional<OpenOCDDialect> OpenOCDDialect::parse(std::string_view versionLine, std::string_view adapterList) {
  static const std::regex version(R"(Open On-Chip Debugger v?(\d+)\.(\d+))");
  static const std::regex adapter(R"((?:^|\n)\s*\d+: (\S+))");
  std::match_results<std::string_view::const_iterator> match;
  // Only an unreadable version fails the parse; an empty or unusable adapter list still gives a
  // dialect, with no drivers in it.
  if (!std::regex_search(versionLine.begin(), versionLine.end(), match, version)) return std::nullopt;
  OpenOCDDialect dialect;
  dialect.major = strictDecimal(std::string_view(match[1].first, match[1].second)).value_or(0);
  dialect.minor = strictDecimal(std::string_view(match[2].first, match[2].second)).value_or(0);
  for (std::regex_iterator<std::string_view::const_iterator> it(adapterList.begin(), adapterList.end(), adapter), end;
       it != end; ++it)
    dialect.adapters.emplace_back((*it)[1].first, (*it)[1].second);
  return dialect;
}

std::optional<OpenOCDDialect> OpenOCDDialect::detect(const std::filesystem::path& executable) {
  auto versionLine = Runner::capture(executable, {"--version"});
  if (!versionLine) return std::nullopt;
  Runner::Request request;
  request.executable = executable;
  request.arguments = {"-c", "adapter list", "-c", "shutdown"};
  request.timeout = std::chrono::milliseconds(10000);
  Collector output;
  (void)Runner::run(request, output.handler());
  // The run's own result is ignored, so whatever it printed on either stream is parsed and the
  // version alone decides success.
  return parse(*versionLine, output.text(Runner::Stream::standardError) + output.text(Runner::Stream::standardOutput));
}

bool OpenOCDDialect::hasAdapter(std::string_view driver) const {
  return std::ranges::find(adapters, driver) != adapters.end();
}

std::string OpenOCDDialect::cmsisDAPVidPid(std::uint16_t vendorID, std::uint16_t productID) const {
  // Both IDs are padded to four hex digits: 0x1 and 0xab on 0.12 give "cmsis_dap_vid_pid 0x0001
  // 0x00ab".
  return fmt::format("{} 0x{:04x} 0x{:04x}", upTo012() ? "cmsis_dap_vid_pid" : "cmsis-dap vid_pid", vendorID,
                     productID);
}

std::string OpenOCDDialect::pldLoad(std::string_view pldDevice, std::string_view bitstreamPath) const {
  return "pld load " + (upTo012() ? std::string("0") : std::string(pldDevice)) + " " + OpenOCD::quoted(bitstreamPath);
}

}  // namespace quarnel
