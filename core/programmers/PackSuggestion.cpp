/*
 * Matches plugged-in USB devices against the board packs that aren't installed and picks the ones
 * worth offering. suggestions first runs board detection for the devices, then weighs each
 * device's fitting packs by how precisely their USB entries name it, using fits for the
 * comparison. The results follow the order of the devices and, within a device, of the catalogue.
 */
#include "programmers/PackSuggestion.hpp"

#include "programmers/BoardDetection.hpp"

#include <algorithm>
#include <optional>

namespace quarnel {

namespace {

// "0x0403" as a number of at most 16 bits; the prefix is required.
std::optional<std::uint16_t> hexID(std::string_view text) {
  // At least one digit must follow the prefix, and "0X" isn't accepted.
  if (text.size() < 3 || !text.starts_with("0x")) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text.substr(2)) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * 16 + std::uint32_t(digit);
    // Checked after each digit, so value never grows past 20 bits and can't wrap. Leading zeros do
    // no harm: "0x00403" is 0x403, while "0x10000" gives none.
    if (value > 0xFFFF) return std::nullopt;
  }
  return std::uint16_t(value);
}

}  // namespace

bool PackSuggestion::fits(const USBMatch& match, const USBDevice& device) {
  // An id that can't be read becomes none, which equals no number, so a malformed entry fits no
  // device.
  if (hexID(match.vid) != device.vendorID || hexID(match.pid) != device.productID) return false;
  if (match.product && match.product != device.product) return false;
  if (match.serial && match.serial != device.serial) return false;
  return true;
}

std::vector<PackSuggestion::Suggestion> PackSuggestion::suggestions(
    const std::vector<USBDevice>& devices, const BoardLibrary& library, const std::vector<PackCatalog::Entry>& entries,
    const std::set<std::string>& installed, const std::map<std::string, std::string>& remembered) {
  std::vector<BoardDetection::Detected> detections;
  for (const auto& device : devices)
    if (auto detected = BoardDetection::detect(device, library, std::nullopt, remembered, {}))
      detections.push_back(std::move(*detected));
  // Holds pointers into entries, which must stay unchanged until the suggestions are copied out.
  std::vector<const PackCatalog::Entry*> candidates;
  for (const auto& entry : entries)
    if (entry.release.package.type == PackageIndex::PackageType::boards() && !installed.contains(entry.packID()))
      candidates.push_back(&entry);

  std::vector<Suggestion> suggested;
  std::set<std::string> offered;
  for (const auto& device : devices) {
    const auto detection = std::ranges::find(detections, device, &BoardDetection::Detected::device);
    if (detection != detections.end() && detection->board) continue;
    // Detection found possible boards but couldn't settle on one; this rules out the generic packs
    // below.
    const bool libraryCandidates = detection != detections.end() && !detection->candidates.empty();
    std::vector<const PackCatalog::Entry*> specific, generic;
    for (const auto* entry : candidates) {
      bool fitting = false, named = false;
      // Looks at every USB entry instead of stopping at the first fit, because a later one may
      // name the product or serial and make the pack specific.
      for (const auto& match : entry->release.version.usb.value_or(std::vector<USBMatch>{}))
        if (fits(match, device)) {
          fitting = true;
          named = named || match.product || match.serial;
        }
      if (fitting) (named ? specific : generic).push_back(entry);
    }
    std::vector<const PackCatalog::Entry*> chosen = specific;
    // Two generic packs for the same ids say nothing about which board it is, so neither is
    // offered.
    if (chosen.empty() && !libraryCandidates && generic.size() == 1) chosen = generic;
    // The set spans all devices: two equal boards plugged in bring one offer, tied to the first.
    for (const auto* entry : chosen)
      if (offered.insert(entry->packID()).second) suggested.push_back({device, *entry});
  }
  return suggested;
}

}  // namespace quarnel
