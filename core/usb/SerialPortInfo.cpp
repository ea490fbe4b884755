/*
 * Finds USB serial ports by listing class/tty under the sysfs root and climbing from each port's
 * device folder towards the root. all() filters the names and passes each match to describe(),
 * which picks up an interface number on the way and stops at the first folder that locationOf()
 * can turn into a location id. The parsers return nothing for unreadable or malformed text, so a
 * missing file just leaves a field empty. Ids are built by USBDevice::locationFrom, the same
 * function USBBus uses, so both can be compared.
 */
#include "usb/SerialPortInfo.hpp"

#include "usb/USBDevice.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> firstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// The whole text must be a number in the base: "1a" in base 10 stops at the a and is refused, as
// is a value that overflows.
std::optional<std::int64_t> number(const std::optional<std::string>& text, int base) {
  if (!text || text->empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value, base);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

// "1.4.2": the hub ports from the root outward.
std::optional<std::vector<std::uint8_t>> portsOf(const std::string& devpath) {
  std::vector<std::uint8_t> ports;
  // The <= gives the end of the text one more round, so that "1." or an empty text yields an empty
  // piece, which number() refuses.
  for (std::size_t start = 0; start <= devpath.size();) {
    const auto dot = std::min(devpath.find('.', start), devpath.size());
    const auto port = number(devpath.substr(start, dot - start), 10);
    if (!port || *port < 0 || *port > 255) return std::nullopt;
    ports.push_back(std::uint8_t(*port));
    start = dot + 1;
  }
  return ports;
}

// The location from a USB device folder's busnum and devpath; a root hub
// ("0") has no ports.
std::optional<std::uint32_t> locationOf(const fs::path& folder) {
  const auto bus = number(firstLine(folder / "busnum"), 10);
  const auto devpath = firstLine(folder / "devpath");
  if (!bus || !devpath || *bus < 0 || *bus > 255) return std::nullopt;
  auto ports = *devpath == "0" ? std::optional(std::vector<std::uint8_t>{}) : portsOf(*devpath);
  if (!ports) return std::nullopt;
  return USBDevice::locationFrom(std::uint8_t(*bus), *ports);
}

bool isUSBSerialName(const std::string& name) { return name.starts_with("ttyUSB") || name.starts_with("ttyACM"); }

SerialPortInfo describe(const fs::path& classEntry, const std::string& name, const fs::path& devices) {
  SerialPortInfo info{(devices / name).string(), std::nullopt, std::nullopt};
  std::error_code error;
  // parent_path() only shortens the text of a path, so links must be resolved first for the walk
  // to reach the real parent folders. On failure the port is still listed, with its path alone.
  auto folder = fs::canonical(classEntry / "device", error);
  // Up from the port's parent: the first bInterfaceNumber met is the
  // interface; the first folder with a location ends the walk.
  for (int depth = 0; !error && depth < 16 && folder.has_relative_path(); ++depth, folder = folder.parent_path()) {
    // Read as hexadecimal, so "0a" is interface 10.
    if (!info.interface) info.interface = number(firstLine(folder / "bInterfaceNumber"), 16);
    if (auto location = locationOf(folder)) {
      info.locationID = location;
      break;
    }
  }
  return info;
}

}  // namespace

std::vector<SerialPortInfo> SerialPortInfo::all(const fs::path& sysfs, const fs::path& devices) {
  std::vector<SerialPortInfo> ports;
  std::error_code error;
  for (fs::directory_iterator entry(sysfs / "class" / "tty", error), end; !error && entry != end;
       entry.increment(error)) {
    const auto name = entry->path().filename().string();
    if (isUSBSerialName(name)) ports.push_back(describe(entry->path(), name, devices));
  }
  // Text order, so ttyUSB10 comes before ttyUSB2.
  std::ranges::sort(ports, {}, &SerialPortInfo::path);
  return ports;
}

}  // namespace quarnel
