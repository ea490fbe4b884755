#pragma once
// Text and key combinations as the key packets a US keyboard would send:
// what an agent types on the board.

#include "readout/HIDPacket.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct HIDTyping {
  struct Failure {
    /// A part of the combination, lower-cased and trimmed, that names no
    /// key or modifier.
    struct UnknownKey {
      std::string name;
      std::string message() const { return "There is no key named " + name + "."; }
      friend bool operator==(const UnknownKey&, const UnknownKey&) = default;
    };
    struct Empty {
      std::string message() const { return "The key combination is empty."; }
      friend bool operator==(const Empty&, const Empty&) = default;
    };
    std::variant<UnknownKey, Empty> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  struct Typed {
    std::vector<HIDPacket> packets;
    /// The characters without a key, in text order, repeats kept.
    std::vector<std::string> skipped;
    friend bool operator==(const Typed&, const Typed&) = default;
  };

  /// The presses and releases that type `text`, Shift around shifted
  /// characters; characters without a key are skipped, not failed.
  static Typed packetsForText(std::string_view text);
  /// "ctrl+alt+delete": the modifiers pressed in order, the key pressed and
  /// released, the modifiers released in reverse order.
  static std::expected<std::vector<HIDPacket>, Failure> parseCombination(std::string_view combination);
};

}  // namespace quarnel
