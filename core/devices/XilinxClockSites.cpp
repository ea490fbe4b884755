/*
 * Decodes the table of clock sites by device and bank, keeps one shared copy of the shipped
 * resource, and looks up single sites in whichever table the caller passes.
 */
#include "devices/XilinxClockSites.hpp"

#include "support/ResourceFile.hpp"

namespace quarnel {

std::expected<XilinxClockSites, PackagePins::LoadError> XilinxClockSites::load(std::string_view bytes) {
  auto table = decodeJsonText<XilinxClockSites>(bytes);
  if (!table) return std::unexpected(PackagePins::LoadError{PackagePins::LoadError::Invalid{table.error().description()}});
  return std::move(*table);
}

const std::optional<XilinxClockSites>& XilinxClockSites::shared() {
  static const auto table = decodedResource("XilinxClockSites.json", &XilinxClockSites::load);
  return table;
}

// The pointer refers into the given table, so it is valid only while that table lives and its
// entry stays. Don't pass a temporary and keep the result. Null covers both an unknown device and
// an unknown bank.
const XilinxClockSites::Site* XilinxClockSites::siteForBank(std::string_view device, std::string_view bank,
                                                            const XilinxClockSites& table) {
  // The map's default comparison has no string_view lookup, hence the temporary string.
  const auto banks = table.devices.find(std::string(device));
  if (banks == table.devices.end()) return nullptr;
  const auto site = banks->second.find(std::string(bank));
  return site == banks->second.end() ? nullptr : &site->second;
}

void readJson(JsonIn& in, XilinxClockSites::Site& site) {
  in.required("site", site.site);
  in.required("nextpnr", site.nextpnr);
}

void writeJson(JsonOut& out, const XilinxClockSites::Site& site) {
  out.put("site", site.site);
  out.put("nextpnr", site.nextpnr);
}

void readJson(JsonIn& in, XilinxClockSites& table) { in.required("devices", table.devices); }
void writeJson(JsonOut& out, const XilinxClockSites& table) { out.put("devices", table.devices); }

}  // namespace quarnel
