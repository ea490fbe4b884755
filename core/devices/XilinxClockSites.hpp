#pragma once
// The AMD 7-series clock-management site that serves each IO bank, per
// device: where an MMCM for a bank's clock input is placed. Read from the
// resource "XilinxClockSites.json" when one is shipped.

#include "devices/PackagePins.hpp"
#include "support/Json.hpp"

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

struct XilinxClockSites {
  struct Site {
    std::string site;     ///< the vendor's name of the site
    std::string nextpnr;  ///< the place-and-route tool's name for it
    friend bool operator==(const Site&, const Site&) = default;
  };

  /// device id -> IO bank name (as PackagePins::Pin::bank) -> site
  std::map<std::string, std::map<std::string, Site>> devices;

  static std::expected<XilinxClockSites, PackagePins::LoadError> load(std::string_view bytes);
  /// The shipped table, read once per process; none when it is missing or
  /// doesn't decode.
  static const std::optional<XilinxClockSites>& shared();
  /// The site of the device's bank, or null.
  static const Site* siteForBank(std::string_view device, std::string_view bank, const XilinxClockSites& table);

  friend bool operator==(const XilinxClockSites&, const XilinxClockSites&) = default;
};

void readJson(JsonIn& in, XilinxClockSites::Site& site);
void writeJson(JsonOut& out, const XilinxClockSites::Site& site);
void readJson(JsonIn& in, XilinxClockSites& table);
void writeJson(JsonOut& out, const XilinxClockSites& table);

}  // namespace quarnel
