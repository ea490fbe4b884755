/*
 * Keeps two sets of answers, board by serial number and board by USB location, and reads, changes
 * and saves each as a whole map. With settings the stored map is the one read back; the members
 * serve when there are none. Nothing here clears a location answer when its device is unplugged;
 * identifiedBoards leaves out the stale ones when asked.
 */
#include "programmers/BoardChoices.hpp"

#include <fmt/format.h>

#include <charconv>

namespace quarnel {

namespace {

// Takes the text only if all of it is a number that fits: in base 16 "+1f" gives 31, while "1fz",
// an empty text and an overflow give nothing. The plus is stripped because std::from_chars doesn't
// accept one.
template <class Number>
std::optional<Number> readNumber(std::string_view text, int base) {
  if (text.starts_with('+')) text.remove_prefix(1);
  Number value{};
  const auto* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<std::string> textAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

BoardChoices::BoardChoices(SettingsStore* settings) : settings_(settings) {
  if (settings_) settings_->remove(olderPortKey);
}

std::map<std::string, std::string> BoardChoices::choices() const {
  if (!settings_) return choices_;
  return settings_->get<std::map<std::string, std::string>>(serialKey).value_or(std::map<std::string, std::string>{});
}

std::map<std::uint32_t, BoardChoices::Found> BoardChoices::found() const {
  if (!settings_) return found_;
  const auto stored = settings_->value(portKey);
  return stored ? readFound(*stored) : std::map<std::uint32_t, Found>{};
}

// An entry whose stored session didn't read matches no device that has one, so its board is left
// out of the result.
std::map<std::uint32_t, std::string> BoardChoices::identifiedBoards(const std::vector<USBDevice>& devices) const {
  std::map<std::uint32_t, std::string> boards;
  const auto all = found();
  for (const auto& device : devices) {
    const auto entry = all.find(device.locationID);
    if (entry == all.end()) continue;
    // A re-plugged device has a new session; another device a new id text.
    if (entry->second.device == device.idText() && entry->second.session == device.sessionID)
      boards.emplace(device.locationID, entry->second.board);
  }
  return boards;
}

void BoardChoices::choose(const std::string& board, const USBDevice& device) {
  if (device.serial && !device.serial->empty()) {
    auto all = choices();
    all.insert_or_assign(*device.serial, board);
    saveChoices(all);
    // BoardDetection::detect asks the port answers before the serial ones, so an older
    // identification left here would win over this choice.
    forgetFound(device.locationID);
    return;
  }
  remember(board, device);
}

void BoardChoices::remember(const std::string& board, const USBDevice& device) {
  auto all = found();
  all.insert_or_assign(device.locationID, Found{board, device.idText(), device.sessionID});
  saveFound(all);
}

void BoardChoices::forgetFound(std::uint32_t location) {
  auto all = found();
  if (all.erase(location) > 0) saveFound(all);
}

bool BoardChoices::identifiesAutomatically() const {
  return settings_ ? settings_->get<bool>(automaticKey, false) : automaticInMemory_;
}

void BoardChoices::setIdentifiesAutomatically(bool on) {
  automaticInMemory_ = on;
  if (settings_) settings_->set(automaticKey, on);
}

Json BoardChoices::foundJson(const std::map<std::uint32_t, Found>& found) {
  Json json = Json::object();
  for (const auto& [location, entry] : found) {
    Json item = {{"board", entry.board}, {"device", entry.device}};
    // Written as text because readFound takes the session only from a string; a JSON number there
    // would read as unknown.
    if (entry.session) item["session"] = std::to_string(*entry.session);
    // Location 255 becomes the key "ff", which readFound parses in base 16.
    json[fmt::format("{:x}", location)] = std::move(item);
  }
  return json;
}

std::map<std::uint32_t, BoardChoices::Found> BoardChoices::readFound(const Json& json) {
  std::map<std::uint32_t, Found> found;
  if (!json.is_object()) return found;
  for (const auto& [key, item] : json.items()) {
    const auto location = readNumber<std::uint32_t>(key, 16);
    if (!location || !item.is_object()) continue;
    auto board = textAt(item, "board");
    auto device = textAt(item, "device");
    // A broken entry is skipped on its own and the rest are kept; a missing or unreadable session
    // doesn't count as broken.
    if (!board || !device) continue;
    const auto session = textAt(item, "session");
    found.insert_or_assign(
        *location, Found{std::move(*board), std::move(*device), session ? readNumber<std::uint64_t>(*session, 10) : std::nullopt});
  }
  return found;
}

void BoardChoices::saveChoices(const std::map<std::string, std::string>& choices) {
  choices_ = choices;
  if (settings_) settings_->set(serialKey, choices);
}

void BoardChoices::saveFound(const std::map<std::uint32_t, Found>& found) {
  found_ = found;
  if (settings_) settings_->setValue(portKey, foundJson(found));
}

}  // namespace quarnel
