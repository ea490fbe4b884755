/*
 * Translates key codes, characters and key names to keyboard usages by searching constant tables
 * from front to back, with arithmetic where the usages run in sequence, as for letters, digits and
 * function keys. Nothing is stored between calls, so they can come in any order. A miss is an
 * empty optional rather than an error, which lets a caller try one kind of name after another.
 * Names are compared byte for byte against lower-case entries, so the caller has to lower-case
 * them first.
 */
#include "readout/HIDKeyMap.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace quarnel {

namespace {

using Pair = std::pair<std::uint16_t, std::uint8_t>;

// Linux input key codes (linux/input-event-codes.h) to usages of the HID
// usage tables' keyboard page, grouped as a keyboard has them.
constexpr std::array keyCodes = {
    // Escape, the digit row, backspace and tab.
    Pair{1, 41}, Pair{2, 30}, Pair{3, 31}, Pair{4, 32}, Pair{5, 33}, Pair{6, 34}, Pair{7, 35}, Pair{8, 36},
    Pair{9, 37}, Pair{10, 38}, Pair{11, 39}, Pair{12, 45}, Pair{13, 46}, Pair{14, 42}, Pair{15, 43},
    // Q to P, brackets, return.
    Pair{16, 20}, Pair{17, 26}, Pair{18, 8}, Pair{19, 21}, Pair{20, 23}, Pair{21, 28}, Pair{22, 24}, Pair{23, 12},
    Pair{24, 18}, Pair{25, 19}, Pair{26, 47}, Pair{27, 48}, Pair{28, 40},
    // Left control, A to L, semicolon, quote, grave, left shift, backslash.
    Pair{29, 224}, Pair{30, 4}, Pair{31, 22}, Pair{32, 7}, Pair{33, 9}, Pair{34, 10}, Pair{35, 11}, Pair{36, 13},
    Pair{37, 14}, Pair{38, 15}, Pair{39, 51}, Pair{40, 52}, Pair{41, 53}, Pair{42, 225}, Pair{43, 49},
    // Z to M, comma, period, slash, right shift, keypad *, left alt, space, caps lock.
    Pair{44, 29}, Pair{45, 27}, Pair{46, 6}, Pair{47, 25}, Pair{48, 5}, Pair{49, 17}, Pair{50, 16}, Pair{51, 54},
    Pair{52, 55}, Pair{53, 56}, Pair{54, 229}, Pair{55, 85}, Pair{56, 226}, Pair{57, 44}, Pair{58, 57},
    // F1 to F10, num lock, scroll lock.
    Pair{59, 58}, Pair{60, 59}, Pair{61, 60}, Pair{62, 61}, Pair{63, 62}, Pair{64, 63}, Pair{65, 64}, Pair{66, 65},
    Pair{67, 66}, Pair{68, 67}, Pair{69, 83}, Pair{70, 71},
    // The keypad.
    Pair{71, 95}, Pair{72, 96}, Pair{73, 97}, Pair{74, 86}, Pair{75, 92}, Pair{76, 93}, Pair{77, 94}, Pair{78, 87},
    Pair{79, 89}, Pair{80, 90}, Pair{81, 91}, Pair{82, 98}, Pair{83, 99},
    // The ISO key beside left shift, F11, F12, Japanese keys.
    Pair{86, 100}, Pair{87, 68}, Pair{88, 69}, Pair{89, 135}, Pair{92, 138}, Pair{93, 136}, Pair{94, 139},
    Pair{95, 140},
    // Keypad enter, right control, keypad /, print screen, right alt.
    Pair{96, 88}, Pair{97, 228}, Pair{98, 84}, Pair{99, 70}, Pair{100, 230},
    // Navigation.
    Pair{102, 74}, Pair{103, 82}, Pair{104, 75}, Pair{105, 80}, Pair{106, 79}, Pair{107, 77}, Pair{108, 81},
    Pair{109, 78}, Pair{110, 73}, Pair{111, 76},
    // Keypad =, pause, keypad comma, Korean and yen keys, the GUI keys, menu.
    Pair{117, 103}, Pair{119, 72}, Pair{121, 133}, Pair{122, 144}, Pair{123, 145}, Pair{124, 137},
    Pair{125, 227}, Pair{126, 231}, Pair{127, 101},
    // F13 to F24.
    Pair{183, 104}, Pair{184, 105}, Pair{185, 106}, Pair{186, 107}, Pair{187, 108}, Pair{188, 109}, Pair{189, 110},
    Pair{190, 111}, Pair{191, 112}, Pair{192, 113}, Pair{193, 114}, Pair{194, 115},
};

using CharacterPair = std::pair<char, std::uint8_t>;

// Typed without Shift on a US keyboard.
constexpr std::array plainCharacters = {
    CharacterPair{'\n', 40}, CharacterPair{'\r', 40}, CharacterPair{'\t', 43}, CharacterPair{' ', 44},
    CharacterPair{'-', 45},  CharacterPair{'=', 46},  CharacterPair{'[', 47},  CharacterPair{']', 48},
    CharacterPair{'\\', 49}, CharacterPair{';', 51},  CharacterPair{'\'', 52}, CharacterPair{'`', 53},
    CharacterPair{',', 54},  CharacterPair{'.', 55},  CharacterPair{'/', 56},
};

// Typed with Shift: the usage of their key.
constexpr std::array shiftedCharacters = {
    CharacterPair{'!', 30}, CharacterPair{'@', 31}, CharacterPair{'#', 32}, CharacterPair{'$', 33},
    CharacterPair{'%', 34}, CharacterPair{'^', 35}, CharacterPair{'&', 36}, CharacterPair{'*', 37},
    CharacterPair{'(', 38}, CharacterPair{')', 39}, CharacterPair{'_', 45}, CharacterPair{'+', 46},
    CharacterPair{'{', 47}, CharacterPair{'}', 48}, CharacterPair{'|', 49}, CharacterPair{':', 51},
    CharacterPair{'"', 52}, CharacterPair{'~', 53}, CharacterPair{'<', 54}, CharacterPair{'>', 55},
    CharacterPair{'?', 56},
};

using NamePair = std::pair<std::string_view, std::uint8_t>;

// Several names may share a usage, but each name stands here once, since the search stops at the
// first match. Both "backspace" and "delete" give 42, the key that erases backward; the forward
// one is "forwarddelete", 76. The combination "ctrl+alt+delete" therefore ends in 42.
constexpr std::array namedKeys = {
    NamePair{"return", 40},   NamePair{"enter", 40},         NamePair{"escape", 41},    NamePair{"esc", 41},
    NamePair{"backspace", 42}, NamePair{"delete", 42},       NamePair{"tab", 43},       NamePair{"space", 44},
    NamePair{"capslock", 57}, NamePair{"insert", 73},        NamePair{"help", 73},      NamePair{"home", 74},
    NamePair{"pageup", 75},   NamePair{"forwarddelete", 76}, NamePair{"end", 77},       NamePair{"pagedown", 78},
    NamePair{"right", 79},    NamePair{"left", 80},          NamePair{"down", 81},      NamePair{"up", 82},
    NamePair{"keypadenter", 88},
};

using ModifierPair = std::pair<std::string_view, HIDKeyMap::Modifier>;

// Each name stands for the left-hand key of its pair. The right-hand modifiers, 228 to 231, have
// no name here and come only from the key codes 97, 54, 100 and 126.
constexpr std::array modifierNames = {
    ModifierPair{"ctrl", HIDKeyMap::Modifier::leftControl},  ModifierPair{"control", HIDKeyMap::Modifier::leftControl},
    ModifierPair{"shift", HIDKeyMap::Modifier::leftShift},   ModifierPair{"alt", HIDKeyMap::Modifier::leftOption},
    ModifierPair{"option", HIDKeyMap::Modifier::leftOption}, ModifierPair{"opt", HIDKeyMap::Modifier::leftOption},
    ModifierPair{"cmd", HIDKeyMap::Modifier::leftCommand},   ModifierPair{"command", HIDKeyMap::Modifier::leftCommand},
    ModifierPair{"meta", HIDKeyMap::Modifier::leftCommand},  ModifierPair{"win", HIDKeyMap::Modifier::leftCommand},
    ModifierPair{"gui", HIDKeyMap::Modifier::leftCommand},
};

// A linear search that compares only the first member of each pair. The return type follows the
// table's second member, so one template serves both usages and modifiers. Should a key be entered
// twice, the earlier pair wins.
template <class Table, class Key>
auto lookUp(const Table& table, const Key& key) -> std::optional<typename Table::value_type::second_type> {
  const auto found = std::ranges::find(table, key, &Table::value_type::first);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

}  // namespace

std::optional<HIDKeyMap::Modifier> HIDKeyMap::modifier(std::uint8_t usage) {
  // The range has to be tested before the cast: the enum has a fixed underlying type, so casting
  // 57, for instance, would quietly give a Modifier equal to none of its enumerators.
  if (usage < 224 || usage > 231) return std::nullopt;
  return Modifier(usage);
}

// The table has gaps, and a code in one of them, such as 0, 84 or 85, gives none.
std::optional<std::uint8_t> HIDKeyMap::usageForKeyCode(std::uint16_t code) { return lookUp(keyCodes, code); }

std::optional<HIDKeyMap::CharacterKey> HIDKeyMap::characterUsage(std::string_view character) {
  // The size is in bytes, so an empty view, a character of several UTF-8 bytes and the pair CR LF
  // all end here. A lone CR or LF goes on to the table and gives 40, the return key.
  if (character.size() != 1) return std::nullopt;
  const char c = character.front();
  // Usages 4 to 29 are the letters in order: 'c' gives 99 - 97 + 4 = 6. The capital gives the same
  // usage and asks for Shift.
  if (c >= 'a' && c <= 'z') return CharacterKey{std::uint8_t(c - 'a' + 4), false};
  if (c >= 'A' && c <= 'Z') return CharacterKey{std::uint8_t(c - 'A' + 4), true};
  // The digit keys run from 1 to 9 and then 0, so '1' is 30, '9' is 38 and '0' is 39. Zero needs
  // its own line because the formula would give it 29, the Z key.
  if (c >= '1' && c <= '9') return CharacterKey{std::uint8_t(c - '1' + 30), false};
  if (c == '0') return CharacterKey{39, false};
  // The two tables have no character in common, so their order doesn't change the result. Control
  // characters other than tab and the line breaks, and bytes above 127, are in neither and give
  // none.
  if (auto plain = lookUp(plainCharacters, c)) return CharacterKey{*plain, false};
  if (auto shifted = lookUp(shiftedCharacters, c)) return CharacterKey{*shifted, true};
  return std::nullopt;
}

std::optional<std::uint8_t> HIDKeyMap::namedKey(std::string_view name) {
  // The table goes first because "forwarddelete" also begins with an f and would be refused by the
  // length test below.
  if (auto key = lookUp(namedKeys, name)) return key;
  // f1 to f12 are usages 58 to 69, f13 to f20 104 to 111.
  if (name.size() < 2 || name.size() > 3 || name.front() != 'f') return std::nullopt;
  // One or two digits are left after the f, so the number stays at 99 or less and can't overflow.
  int number = 0;
  for (const char digit : name.substr(1)) {
    if (digit < '0' || digit > '9') return std::nullopt;
    number = number * 10 + (digit - '0');
  }
  // Refuses a leading zero, so "f05" isn't taken for f5; "f0" ends here too.
  if (name[1] == '0') return std::nullopt;
  if (number >= 1 && number <= 12) return std::uint8_t(57 + number);
  // The usages jump after f12, which is 57 + 12 = 69: f13 gives 91 + 13 = 104. From f21 on a name
  // gives none, although the key codes above reach f24.
  if (number >= 13 && number <= 20) return std::uint8_t(91 + number);
  return std::nullopt;
}

std::optional<HIDKeyMap::Modifier> HIDKeyMap::modifierNamed(std::string_view name) {
  return lookUp(modifierNames, name);
}

}  // namespace quarnel
