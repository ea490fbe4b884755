/*
 * Pairs an HDMI adapter's video device with the audio input that carries its sound. USB ids are
 * read from both sides' model texts, decimal for video and hexadecimal for audio, and compared as
 * numbers. AudioInputDevice::candidates adds up the evidence for each input and sorts by it; match
 * accepts the top one if no other scores the same.
 */
#include "avcapture/CaptureDevices.hpp"

#include "support/TextCompare.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace quarnel {

namespace {

// With keepEmpty, "a::b" gives three pieces and positions keep their meaning; without it, two.
std::vector<std::string> splitAtColons(const std::string& text, bool keepEmpty) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = text.find(':', start);
    std::string piece = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (keepEmpty || !piece.empty()) pieces.push_back(std::move(piece));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return pieces;
}

// The decimal digits right after the first `marker`.
std::optional<std::int64_t> decimalAfter(const std::string& text, std::string_view marker) {
  const std::size_t at = text.find(marker);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t begin = at + marker.size();
  std::size_t end = begin;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  std::int64_t value = 0;
  // No digits, or a number too large for 64 bits, gives none.
  if (end == begin || std::from_chars(text.data() + begin, text.data() + end, value).ec != std::errc{})
    return std::nullopt;
  return value;
}

std::optional<std::int64_t> hexValue(std::string_view piece) {
  bool negative = false;
  if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
    negative = piece.front() == '-';
    piece.remove_prefix(1);
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value, 16);
  // The whole piece must be hexadecimal digits: "1f" gives 31, while "1g" and "0x1f" are refused
  // because parsing stops early.
  if (piece.empty() || error != std::errc{} || end != piece.data() + piece.size()) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace

std::vector<VideoInputDevice> VideoInputDevice::adapters(std::vector<VideoInputDevice> devices) {
  std::erase_if(devices, [](const VideoInputDevice& device) {
    return device.isContinuityCamera || device.modelID.starts_with("iPhone") || device.modelID.starts_with("iPad");
  });
  std::ranges::stable_sort(devices, [](const auto& a, const auto& b) { return naturalLess(a.name, b.name); });
  return devices;
}

std::optional<VideoInputDevice::USBIDs> VideoInputDevice::usbIDs(const VideoInputDevice& device) {
  const auto vendor = decimalAfter(device.modelID, "VendorID_");
  const auto product = decimalAfter(device.modelID, "ProductID_");
  if (!vendor || !product) return std::nullopt;
  return USBIDs{*vendor, *product};
}

std::optional<VideoInputDevice::USBIDs> AudioInputDevice::usbIDs(const AudioInputDevice& input) {
  // Counted from the end, so colons in the leading text do no harm: "Box:0010:00ff" gives vendor
  // 16 and product 255.
  const auto pieces = splitAtColons(input.modelID, false);
  if (pieces.size() < 3) return std::nullopt;
  const auto vendor = hexValue(pieces[pieces.size() - 2]);
  const auto product = hexValue(pieces.back());
  if (!vendor || !product) return std::nullopt;
  return VideoInputDevice::USBIDs{*vendor, *product};
}

std::vector<AudioInputCandidate> AudioInputDevice::candidates(const VideoInputDevice& adapter,
                                                                      const std::vector<AudioInputDevice>& inputs) {
  const auto ids = VideoInputDevice::usbIDs(adapter);
  std::vector<AudioInputCandidate> found;
  for (const auto& input : inputs) {
    int score = 0;
    // Without the check for empty, two unknown USB devices would compare equal and score 3.
    if (!adapter.usbDevice.empty() && input.usbDevice == adapter.usbDevice) score += 3;
    // The check of ids matters likewise: two missing values compare equal.
    if (ids && usbIDs(input) == ids) score += 2;
    // Empty pieces are kept so that the name stays at index 2 when the piece before it is empty.
    const auto pieces = splitAtColons(input.id, true);
    if (pieces.size() >= 4 && pieces[0] == "AppleUSBAudioEngine" && asciiLower(pieces[2]) == asciiLower(adapter.name))
      score += 1;
    if (score > 0) found.push_back({input, score});
  }
  // Equal scores fall back to the name in natural order, and equal names keep the order of inputs.
  std::ranges::stable_sort(found, [](const AudioInputCandidate& a, const AudioInputCandidate& b) {
    if (a.score != b.score) return a.score > b.score;
    return naturalLess(a.input.name, b.input.name);
  });
  return found;
}

std::optional<AudioInputDevice> AudioInputDevice::match(const VideoInputDevice& adapter,
                                                        const std::vector<AudioInputDevice>& inputs) {
  const auto found = candidates(adapter, inputs);
  // The list is sorted, so comparing the first two is enough to find a tie: 5, 5, 2 gives none, 5,
  // 3 gives the first.
  if (found.empty() || (found.size() > 1 && found[1].score == found[0].score)) return std::nullopt;
  return found.front().input;
}

}  // namespace quarnel
