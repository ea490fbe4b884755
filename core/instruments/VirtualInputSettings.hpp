#pragma once

#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

/// The design signals that an instrumented build hands over to the host,
/// which then drives them over JTAG.
struct VirtualInputSettings {
  /// One driven signal.
  struct Input {
    std::string path;  ///< from the top module; a top-module signal has no dot
    /// Held until written and returned to after a pulse; absent: the
    /// declaration's initial value, or 0.
    std::optional<std::uint64_t> defaultValue;
    friend bool operator==(const Input&, const Input&) = default;
  };

  bool enabled = false;
  std::vector<Input> inputs;  ///< the order fixes the bit layout of the build
  std::optional<std::string> clock;  ///< absent: chosen from the top module and board

  friend bool operator==(const VirtualInputSettings&, const VirtualInputSettings&) = default;
};

void readJson(JsonIn& in, VirtualInputSettings::Input& input);
void writeJson(JsonOut& out, const VirtualInputSettings::Input& input);
void readJson(JsonIn& in, VirtualInputSettings& settings);
void writeJson(JsonOut& out, const VirtualInputSettings& settings);

}  // namespace quarnel
