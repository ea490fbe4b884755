#pragma once
// What the installed openocd accepts, learnt once when the tool is
// resolved: its version and its adapter drivers. openocd 0.12 spells some
// commands differently from later releases, and builds differ in the
// drivers they include (Debian's 0.12 has no jtag_vpi).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct OpenOCDDialect {
  std::int64_t major = 0;
  std::int64_t minor = 0;
  std::vector<std::string> adapters;  ///< driver names of "adapter list"

  /// From the first line of `openocd --version` and the output of
  /// "adapter list"; none when the version can't be read.
  static std::optional<OpenOCDDialect> parse(std::string_view versionLine, std::string_view adapterList);
  static std::optional<OpenOCDDialect> detect(const std::filesystem::path& executable);

  bool hasAdapter(std::string_view driver) const;
  /// The cmsis-dap vendor/product selection ("cmsis-dap vid_pid" after
  /// 0.12, "cmsis_dap_vid_pid" up to it).
  std::string cmsisDAPVidPid(std::uint16_t vendorID, std::uint16_t productID) const;
  /// Loading a bitstream: later releases name the pld device, 0.12 numbers it.
  std::string pldLoad(std::string_view pldDevice, std::string_view bitstreamPath) const;

  friend bool operator==(const OpenOCDDialect&, const OpenOCDDialect&) = default;

 private:
  bool upTo012() const { return major == 0 && minor <= 12; }
};

}  // namespace quarnel
