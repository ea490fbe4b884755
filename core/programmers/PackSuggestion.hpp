#pragma once
// Which board packs to offer for the USB devices plugged in: a pack whose
// USB entry names a device's product or serial is offered even when the
// library has candidates for the device; one that names only the vendor
// and product ids is offered when it is the only such pack and no library
// board is a candidate. A device whose board is already known gets none,
// and a pack is offered once, for the first device that brings it up.
// Pure: the device list, library and catalogue come from the caller.

#include "boards/BoardLibrary.hpp"
#include "packages/PackCatalog.hpp"
#include "usb/USBDevice.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace quarnel {

struct PackSuggestion {
  struct Suggestion {
    USBDevice device;
    PackCatalog::Entry entry;
    friend bool operator==(const Suggestion&, const Suggestion&) = default;
  };

  /// `installed` holds the ids of the packs in the store, `remembered`
  /// the board chosen earlier for a device's serial number.
  static std::vector<Suggestion> suggestions(const std::vector<USBDevice>& devices, const BoardLibrary& library,
                                             const std::vector<PackCatalog::Entry>& entries,
                                             const std::set<std::string>& installed,
                                             const std::map<std::string, std::string>& remembered);

  /// Whether a USB entry of an index fits the device: "0x" and at most
  /// four hexadecimal digits for each id, and its product and serial, when
  /// given, equal to the device's.
  static bool fits(const USBMatch& match, const USBDevice& device);
};

}  // namespace quarnel
