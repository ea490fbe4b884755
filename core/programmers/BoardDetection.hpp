#pragma once
// Which boards of the library a connected USB device may be, which of them
// to take without asking, and which detected device to use for a board.
// Pure functions: the live device list comes from the USB listing.

#include "boards/BoardLibrary.hpp"
#include "usb/USBDevice.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

struct BoardDetection {
  /// Why a board was taken for a device.
  enum class Reason { unique, productString, project, remembered, identified };

  struct Detected {
    USBDevice device;
    /// Best first when matched by USB; in library order through a probe.
    std::vector<std::string> candidates;
    std::optional<std::string> board;
    std::optional<Reason> reason;
    /// The candidates come from the device's JTAG probe and the boards'
    /// programmer cables, not from their USB matches.
    bool throughProbe = false;

    std::uint32_t id() const { return device.locationID; }
    friend bool operator==(const Detected&, const Detected&) = default;
  };

  /// The boards the device may be, and the one taken, if any: through the
  /// identification of its chip, a remembered choice for its serial
  /// number, the project's board, a unique product-string match, or a
  /// single board left once variants of listed boards are set aside.
  /// Absent when no board can belong to the device.
  static std::optional<Detected> detect(const USBDevice& device, const BoardLibrary& library,
                                        const std::optional<std::string>& projectBoard,
                                        const std::map<std::string, std::string>& remembered,
                                        const std::map<std::uint32_t, std::string>& identified);

  /// The one detection to use for `boardID`: the first that took it, else
  /// the only one that lists it (or, without an id, the only one), never a
  /// probe detection that took no board.
  static std::optional<Detected> detected(const std::optional<std::string>& boardID,
                                          const std::vector<Detected>& detections);

  /// The connected device that serves the project's board: each device
  /// detected with the project's board preferred, then `detected`.
  static std::optional<Detected> forProject(const std::optional<std::string>& boardID,
                                            const std::vector<USBDevice>& devices, const BoardLibrary& library);

  /// How specifically the entry's USB matches name the device: 2 for a
  /// serial number plus 1 for a product string, the best match counting.
  static int score(const BoardLibrary::Entry& entry, const USBDevice& device);
};

}  // namespace quarnel
