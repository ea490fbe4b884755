#pragma once
// What Quarnel knows about driving boards through an FTDI chip in MPSSE
// mode without outside programs: which boards and families it serves, and
// the route to a board's JTAG: the FTDI channel and the low GPIO byte the
// driver sets before it talks JTAG. Also a check of MachXO2 files for
// compressed configuration rows. Pure functions and constants.

#include "jtag/FTDIRoute.hpp"
#include "boards/BoardLibrary.hpp"
#include "devices/ProgrammerSettings.hpp"
#include "usb/USBDevice.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace quarnel {

struct NativeFTDI {
  using Route = FTDIRoute;

  /// The boards with a native FTDI route.
  static const std::set<std::string>& routedBoards();
  /// The boards whose flash is written natively.
  static const std::set<std::string>& flashBoards();
  /// The chip families loaded natively over FTDI.
  static const std::set<std::string>& families();
  /// The boards whose flash data images are written natively.
  static const std::set<std::string>& flashDataBoards();

  /// The route of a routed board whose settings name an FTDI probe with the
  /// connected device's USB ids.
  static std::optional<Route> route(const std::optional<std::string>& boardID, const ProgrammerSettings* settings,
                                    const USBDevice* device);
  /// The route of the first candidate, in the given order, that has one.
  static std::optional<Route> routeForCandidates(const std::vector<std::string>& candidates,
                                                 const std::vector<BoardLibrary::Entry>& entries,
                                                 const USBDevice* device);

  /// Whether a MachXO2 file writes its rows compressed; absent when its
  /// first 4,096 bytes do not tell.
  static std::optional<bool> machXO2Compressed(std::span<const std::uint8_t> bytes);
  /// The index just after the first sync word 0xBD 0xB3.
  static std::optional<std::size_t> syncWordEnd(std::span<const std::uint8_t> bytes);
};

}  // namespace quarnel
