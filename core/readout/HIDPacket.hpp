#pragma once
// The keyboard and mouse events a design on the board reads from its UART,
// and their bytes: a first byte with its top bit set that carries the kind,
// then bytes of seven data bits each, so that a receiver finds the start of
// every packet again after a lost byte.

#include <cstdint>
#include <variant>
#include <vector>

namespace quarnel {

/// The mouse buttons held, kept to their three bits.
struct HIDButtons {
  std::uint8_t rawValue = 0;

  static constexpr std::uint8_t mask = 0x07;
  constexpr HIDButtons() = default;
  constexpr explicit HIDButtons(std::uint8_t raw) : rawValue(raw & mask) {}
  static constexpr HIDButtons left() { return HIDButtons(1); }
  static constexpr HIDButtons right() { return HIDButtons(2); }
  static constexpr HIDButtons middle() { return HIDButtons(4); }
  static constexpr HIDButtons none() { return HIDButtons(0); }

  constexpr bool contains(HIDButtons other) const { return (rawValue & other.rawValue) == other.rawValue; }
  constexpr bool isEmpty() const { return rawValue == 0; }
  friend constexpr HIDButtons operator|(HIDButtons a, HIDButtons b) { return HIDButtons(a.rawValue | b.rawValue); }
  friend constexpr HIDButtons operator&(HIDButtons a, HIDButtons b) { return HIDButtons(a.rawValue & b.rawValue); }
  friend constexpr HIDButtons operator^(HIDButtons a, HIDButtons b) { return HIDButtons(a.rawValue ^ b.rawValue); }
  /// The buttons of `a` that `b` doesn't hold.
  friend constexpr HIDButtons operator-(HIDButtons a, HIDButtons b) {
    return HIDButtons(std::uint8_t(a.rawValue & ~b.rawValue));
  }
  friend bool operator==(const HIDButtons&, const HIDButtons&) = default;
};

/// One event for the design, in the order it happened.
struct HIDPacket {
  using Bytes = std::vector<std::uint8_t>;

  /// A key of the HID keyboard usage page pressed or released.
  struct Key {
    std::uint8_t usage = 0;
    bool up = false;
    friend bool operator==(const Key&, const Key&) = default;
  };
  /// Relative pointer motion with the buttons now held.
  struct Move {
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    HIDButtons buttons;
    friend bool operator==(const Move&, const Move&) = default;
  };
  /// An absolute pointer position in pixels of the picture.
  struct Position {
    std::int64_t x = 0;
    std::int64_t y = 0;
    HIDButtons buttons;
    friend bool operator==(const Position&, const Position&) = default;
  };
  struct Wheel {
    std::int64_t dz = 0;
    friend bool operator==(const Wheel&, const Wheel&) = default;
  };
  /// Every key and button released.
  struct AllUp {
    friend bool operator==(const AllUp&, const AllUp&) = default;
  };

  std::variant<Key, Move, Position, Wheel, AllUp> value;

  static HIDPacket key(std::uint8_t usage, bool up) { return {Key{usage, up}}; }
  static HIDPacket move(std::int64_t dx, std::int64_t dy, HIDButtons buttons = {}) { return {Move{dx, dy, buttons}}; }
  static HIDPacket position(std::int64_t x, std::int64_t y, HIDButtons buttons = {}) {
    return {Position{x, y, buttons}};
  }
  static HIDPacket wheel(std::int64_t dz) { return {Wheel{dz}}; }
  static HIDPacket allUp() { return {AllUp{}}; }

  /// Steps beyond ±63 per packet and positions beyond 0…16383 are clamped.
  static constexpr std::int64_t stepLimit = 63;
  static constexpr std::int64_t positionLimit = 16383;
  /// The all-released report.
  static constexpr std::uint8_t allUpByte = 0xBF;

  /// The packet's 1 to 5 bytes on the wire.
  Bytes bytes() const;
  /// Appends the bytes to `out`.
  void appendBytes(Bytes& out) const;
  friend bool operator==(const HIDPacket&, const HIDPacket&) = default;
};

/// The bytes of several packets back to back.
HIDPacket::Bytes hidBytes(const std::vector<HIDPacket>& packets);

}  // namespace quarnel
