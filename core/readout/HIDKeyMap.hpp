#pragma once
// From keys, characters and key names to USB HID keyboard usages (page
// 0x07). Physical keys arrive as Linux input key codes (the X11 scan code
// less 8), which name the key's place, not what the layout prints on it.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarnel {

struct HIDKeyMap {
  /// The modifier keys by their usage, in the order of the modifier byte.
  enum class Modifier : std::uint8_t {
    leftControl = 224,
    leftShift = 225,
    leftOption = 226,
    leftCommand = 227,
    rightControl = 228,
    rightShift = 229,
    rightOption = 230,
    rightCommand = 231,
  };
  static constexpr std::uint8_t capsLock = 57;

  /// The modifier a usage is, for 224…231 only.
  static std::optional<Modifier> modifier(std::uint8_t usage);
  /// The usage of a Linux input key code (KEY_A is 30); none for keys
  /// without one (volume, media, fn).
  static std::optional<std::uint8_t> usageForKeyCode(std::uint16_t code);

  struct CharacterKey {
    std::uint8_t usage = 0;
    bool shift = false;
    friend bool operator==(const CharacterKey&, const CharacterKey&) = default;
  };
  /// The key that types one character (a grapheme cluster) on a US
  /// keyboard, with Shift when needed; none beyond ASCII and for CR LF.
  static std::optional<CharacterKey> characterUsage(std::string_view character);
  /// "return", "f5", "pageup", …
  static std::optional<std::uint8_t> namedKey(std::string_view name);
  /// "ctrl", "shift", "alt", "cmd" and their other names.
  static std::optional<Modifier> modifierNamed(std::string_view name);
};

}  // namespace quarnel
