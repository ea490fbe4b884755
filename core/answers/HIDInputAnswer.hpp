#pragma once
// What hid_input answers: where the packets went, how many, and what of
// the call they carried (the text typed and what of it had no key, the
// key combinations, the pointer actions).

#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::AgentSummary {

struct HIDInput {
  std::string port;
  std::int64_t packets = 0;
  std::optional<std::string> typed;
  std::optional<std::string> skipped;
  std::optional<std::vector<std::string>> keys;
  std::optional<std::string> pointer;
  std::string note = std::string(noteText);
  static constexpr std::string_view noteText =
      "Sent as Quarnel HID packets (the Vudarovevu core hid_serial decodes them). Look at the result with "
      "hdmi_capture (wait_s 1).";
  friend bool operator==(const HIDInput&, const HIDInput&) = default;
};

void readJson(JsonIn& in, HIDInput& value);
void writeJson(JsonOut& out, const HIDInput& value);

}  // namespace quarnel::AgentSummary
