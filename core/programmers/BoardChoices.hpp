#pragma once
// Which board the user said, or an identification found, a connected USB
// device is: by its serial number for good, else by its USB port for as
// long as the same device stays plugged in there; and the switch that
// identifies ambiguous boards by itself. Kept in the settings when there
// are any ("boardForSerial", "boardForUSBPort",
// "identifyBoardsAutomatically"), else in this object.
//
// With settings every read takes what is stored now, so the windows and
// the welcome view that each hold one see each other's answers at once.

#include "support/SettingsStore.hpp"
#include "usb/USBDevice.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

class BoardChoices {
 public:
  static constexpr const char* serialKey = "boardForSerial";
  static constexpr const char* portKey = "boardForUSBPort";
  static constexpr const char* automaticKey = "identifyBoardsAutomatically";
  /// An older form of the port answers, removed whenever choices are made.
  static constexpr const char* olderPortKey = "boardForUSBLocation";

  /// The board found for a USB port, valid while the same device (its
  /// `USBDevice::idText`) of the same plug-in session sits there.
  struct Found {
    std::string board;
    std::string device;
    std::optional<std::uint64_t> session;
    friend bool operator==(const Found&, const Found&) = default;
  };

  /// Without settings everything is held here and ends with the object.
  explicit BoardChoices(SettingsStore* settings = nullptr);

  /// Board id by device serial number.
  std::map<std::string, std::string> choices() const;
  /// Board found by USB location.
  std::map<std::uint32_t, Found> found() const;
  /// The port answers that still hold for these devices, by location.
  std::map<std::uint32_t, std::string> identifiedBoards(const std::vector<USBDevice>& devices) const;

  /// The user's answer: by serial number (dropping an answer for the
  /// device's port) when the device has one, else by its port.
  void choose(const std::string& board, const USBDevice& device);
  /// An identification's answer, by port whether or not the device has a
  /// serial number; replaces an earlier one for that port.
  void remember(const std::string& board, const USBDevice& device);
  void forgetFound(std::uint32_t location);

  bool identifiesAutomatically() const;
  void setIdentifiesAutomatically(bool on);

  /// The stored form of the port answers: location in lower-case hex to
  /// {"board", "device", "session" (decimal, when known)}.
  static Json foundJson(const std::map<std::uint32_t, Found>& found);
  /// Reads the stored form, skipping entries that don't read.
  static std::map<std::uint32_t, Found> readFound(const Json& json);

 private:
  void saveChoices(const std::map<std::string, std::string>& choices);
  void saveFound(const std::map<std::uint32_t, Found>& found);

  SettingsStore* settings_;
  std::map<std::string, std::string> choices_;
  std::map<std::uint32_t, Found> found_;
  bool automaticInMemory_ = false;
};

}  // namespace quarnel
