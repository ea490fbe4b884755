#include "programmers/NativeFTDI.hpp"

#include "jtag/JTAGProbe.hpp"

#include <algorithm>

namespace quarnel {

const std::set<std::string>& NativeFTDI::routedBoards() {
  static const std::set<std::string> boards{"trenz.tec0117", "sipeed.tang-primer-20k-dock"};
  return boards;
}

const std::set<std::string>& NativeFTDI::flashBoards() {
  static const std::set<std::string> boards{"trenz.tec0117", "sipeed.tang-primer-20k-dock"};
  return boards;
}

const std::set<std::string>& NativeFTDI::families() {
  static const std::set<std::string> families{"gowin"};
  return families;
}

const std::set<std::string>& NativeFTDI::flashDataBoards() {
  static const std::set<std::string> boards{"sipeed.tang-primer-20k-dock"};
  return boards;
}

std::optional<NativeFTDI::Route> NativeFTDI::route(const std::optional<std::string>& boardID,
                                                   const ProgrammerSettings* settings, const USBDevice* device) {
  if (!boardID || !routedBoards().contains(*boardID) || !device) return std::nullopt;
  const auto probe = JTAGProbe::forSettings(settings, device);
  if (!probe || !probe->driver.isFTDI()) return std::nullopt;
  if (probe->vendorID != device->vendorID || probe->productID != device->productID) return std::nullopt;
  return Route{probe->channel, std::uint8_t(probe->layoutValue & 0xFF), std::uint8_t(probe->layoutDirection & 0xFF)};
}

std::optional<NativeFTDI::Route> NativeFTDI::routeForCandidates(const std::vector<std::string>& candidates,
                                                                const std::vector<BoardLibrary::Entry>& entries,
                                                                const USBDevice* device) {
  for (const auto& candidate : candidates) {
    if (!routedBoards().contains(candidate)) continue;
    const auto entry = std::ranges::find_if(entries, [&](const auto& e) { return e.board.id == candidate; });
    if (entry == entries.end()) continue;
    const auto& settings = entry->board.programmer;
    if (auto found = route(candidate, settings ? &*settings : nullptr, device)) return found;
  }
  return std::nullopt;
}

std::optional<std::size_t> NativeFTDI::syncWordEnd(std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 0xBD && bytes[i + 1] == 0xB3) return i + 2;
  return std::nullopt;
}

std::optional<bool> NativeFTDI::machXO2Compressed(std::span<const std::uint8_t> bytes) {
  const auto head = bytes.first(std::min<std::size_t>(bytes.size(), 4096));
  const auto start = syncWordEnd(head);
  if (!start) return std::nullopt;
  for (std::size_t i = *start; i < head.size();) {
    switch (head[i]) {
      case 0xFF: i += 1; break;
      case 0x02: i += 12; break;
      case 0x22: case 0xB4: case 0xE2: i += 8; break;
      case 0x3B: case 0x46: i += 4; break;
      case 0x82: return false;
      case 0xB8: return true;
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace quarnel
