/*
 * Resolves a capture or audio id to a node in sysfs, then climbs from there to the nearest folder
 * that holds both a vendor and a product id. Video ids go through the video4linux class; audio ids
 * are tried first as a sound server's source name against the USB device list, then as an ALSA
 * card. The identified functions store the result in the device passed by value and return it. The
 * sysfs root is the only state, and a lookup that fails gives no value.
 */
#include "avcapture/USBCaptureIdentity.hpp"

#include "support/Files.hpp"

#include <fmt/format.h>

#include <cctype>
#include <charconv>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

std::string firstLine(const fs::path& file) {
  // A file that can't be read counts as an empty line, so callers test for empty text and handle
  // no error.
  auto text = readFile(file).value_or("");
  if (const auto end = text.find('\n'); end != std::string::npos) text.resize(end);
  return text;
}

std::optional<std::int64_t> hexFile(const fs::path& file) {
  const auto text = firstLine(file);
  std::int64_t value = 0;
  // The whole line must be bare hexadecimal: "534d" gives 21325, while "0x534d" stops at the "x"
  // and is refused.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "video2" from "/dev/video2", "/dev/v4l/…" links followed.
std::string videoNodeName(std::string_view id) {
  std::error_code error;
  const fs::path path(id);
  // A relative id such as "video2" is used as it stands. If the path can't be resolved, its own
  // last part still serves as the name.
  const auto resolved = path.is_absolute() ? fs::canonical(path, error) : path;
  return (error ? path : resolved).filename().string();
}

}  // namespace

std::string USBCaptureIdentity::udevText(std::string_view text) {
  std::string out;
  bool gap = false;
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      // The "_" for a gap is written only before the next character, so blanks at either end
      // vanish: "  USB  Video " becomes "USB_Video".
      gap = !out.empty();
      continue;
    }
    if (gap) out += '_';
    gap = false;
    const bool safe = std::isalnum(static_cast<unsigned char>(c)) || std::string_view("#+-.:=@_").find(c) != std::string_view::npos;
    // Unlike whitespace, other replaced characters don't merge: "A//B" becomes "A__B".
    out += safe ? c : '_';
  }
  return out;
}

std::optional<USBCaptureIdentity::Device> USBCaptureIdentity::deviceAbove(const fs::path& node) const {
  std::error_code error;
  // Links must be resolved first, or the parents climbed below would be those of the link and not
  // of the device.
  auto folder = fs::canonical(node, error);
  if (error) return std::nullopt;
  const auto top = fs::canonical(sysfs_, error);
  // The nearest folder with both ids wins, so a device is found before the hub above it. The climb
  // ends at the sysfs root, and doesn't start if that root can't be resolved.
  for (; !error && folder != folder.root_path() && folder != top; folder = folder.parent_path()) {
    const auto vendor = hexFile(folder / "idVendor");
    const auto product = hexFile(folder / "idProduct");
    if (vendor && product) return Device{folder.string(), {*vendor, *product}};
  }
  return std::nullopt;
}

std::optional<USBCaptureIdentity::Device> USBCaptureIdentity::forVideo(std::string_view id) const {
  const auto name = videoNodeName(id);
  if (!name.starts_with("video")) return std::nullopt;
  return deviceAbove(sysfs_ / "class/video4linux" / name / "device");
}

std::optional<fs::path> USBCaptureIdentity::soundCard(std::string_view id) const {
  const auto colon = id.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // "hw:CARD=MS2109,DEV=0" leaves "MS2109", and "plughw:1,0" leaves "1".
  auto card = id.substr(colon + 1);
  if (card.starts_with("CARD=")) card.remove_prefix(5);
  card = card.substr(0, card.find(','));
  if (card.empty()) return std::nullopt;
  const bool number = std::ranges::all_of(card, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  // A number names the folder directly, and whether it exists shows only when deviceAbove resolves
  // it. Any other text is compared with the id file of each card.
  if (number) return sysfs_ / "class/sound" / ("card" + std::string(card));
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(sysfs_ / "class/sound", error))
    if (entry.path().filename().string().starts_with("card") && firstLine(entry.path() / "id") == card)
      return entry.path();
  return std::nullopt;
}

std::optional<USBCaptureIdentity::Device> USBCaptureIdentity::forSourceName(std::string_view name) const {
  constexpr std::string_view prefix = "alsa_input.usb-";
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  std::error_code error;
  std::optional<Device> found;
  for (const auto& entry : fs::directory_iterator(sysfs_ / "bus/usb/devices", error)) {
    const auto folder = entry.path();
    std::string serial = udevText(firstLine(folder / "manufacturer")) + "_" + udevText(firstLine(folder / "product"));
    if (const auto number = udevText(firstLine(folder / "serial")); !number.empty()) serial += "_" + number;
    // A lone "_" means the entry has neither manufacturer nor product text. The "-" after the
    // serial makes it end there, so "A_Vid" doesn't match "A_Video-02".
    if (serial == "_" || !name.starts_with(serial + "-")) continue;
    // Two alike devices without serial numbers can't be told apart.
    if (found) return std::nullopt;
    found = deviceAbove(folder);
  }
  return found;
}

std::optional<USBCaptureIdentity::Device> USBCaptureIdentity::forAudio(std::string_view id) const {
  if (auto device = forSourceName(id)) return device;
  const auto card = soundCard(id);
  return card ? deviceAbove(*card / "device") : std::nullopt;
}

VideoInputDevice USBCaptureIdentity::identified(VideoInputDevice device) const {
  if (const auto usb = forVideo(device.id)) {
    device.usbDevice = usb->path;
    // A model text that already yields USB ids is kept. The ids are written in decimal here,
    // 0x534d and 0x2109 as "VendorID_21325 ProductID_8457", but in hexadecimal for audio, as
    // "usb:534d:2109".
    if (!VideoInputDevice::usbIDs(device))
      device.modelID = fmt::format("VendorID_{} ProductID_{}", usb->ids.vendor, usb->ids.product);
  }
  return device;
}

AudioInputDevice USBCaptureIdentity::identified(AudioInputDevice input) const {
  if (const auto usb = forAudio(input.id)) {
    input.usbDevice = usb->path;
    if (!AudioInputDevice::usbIDs(input)) input.modelID = fmt::format("usb:{:04x}:{:04x}", usb->ids.vendor, usb->ids.product);
  }
  return input;
}

}  // namespace quarnel
