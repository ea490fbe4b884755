// Keys to HID usages, modifier changes, typed text and key combinations as
// a US keyboard sends them.

#include "readout/HIDKeyMap.hpp"
#include "readout/HIDModifierTracker.hpp"
#include "readout/HIDTyping.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Packets = std::vector<HIDPacket>;

HIDPacket down(std::uint8_t usage) { return HIDPacket::key(usage, false); }
HIDPacket up(std::uint8_t usage) { return HIDPacket::key(usage, true); }

TEST(HIDKeyMap, NamesPhysicalKeysByTheirLinuxCodes) {
  // KEY_A, KEY_ENTER, KEY_LEFTMETA, KEY_COMPOSE, KEY_102ND, KEY_GRAVE, KEY_F13.
  const std::pair<std::uint16_t, std::uint8_t> known[] = {{30, 4},   {28, 40},  {125, 227}, {127, 101},
                                                          {86, 100}, {41, 53},  {183, 104}, {97, 228},
                                                          {54, 229}, {100, 230}};
  // The left number is the Linux key code and the right one the HID usage. The two orders are
  // unrelated, so the pairs are samples and not a range to fill in.
  for (const auto& [code, usage] : known) EXPECT_EQ(HIDKeyMap::usageForKeyCode(code), usage) << code;
  // KEY_VOLUMEUP, KEY_FN (0x1d0), nothing at 0.
  for (const std::uint16_t code : {115, 0x1d0, 0}) EXPECT_FALSE(HIDKeyMap::usageForKeyCode(code)) << code;
  // 231 is the last modifier usage, so 232 tests the upper edge. Caps lock, 57, isn't a modifier
  // here, although the tracker below accepts it.
  EXPECT_EQ(HIDKeyMap::modifier(231), HIDKeyMap::Modifier::rightCommand);
  EXPECT_FALSE(HIDKeyMap::modifier(232));
  EXPECT_FALSE(HIDKeyMap::modifier(57));
}

TEST(HIDModifierTracker, TogglesModifiersAndTapsCapsLock) {
  HIDModifierTracker tracker;
  // The tracker remembers what it holds in down, so the same call presses the first time and
  // releases the second.
  EXPECT_EQ(tracker.toggle(225), Packets{down(225)});
  EXPECT_EQ(tracker.toggle(225), Packets{up(225)});
  EXPECT_TRUE(tracker.down.empty());
  // Caps lock goes out as a whole tap and is never kept in down, so the second round gives the
  // same two packets as the first and not a lone release.
  for (int twice = 0; twice < 2; ++twice) EXPECT_EQ(tracker.toggle(57), (Packets{down(57), up(57)}));
  EXPECT_FALSE(tracker.down.contains(57));
  EXPECT_EQ(tracker.press(224), Packets{down(224)});
  EXPECT_TRUE(tracker.press(224).empty()) << "a held modifier isn't pressed twice";
  // Releasing a modifier that isn't held sends nothing, even while another one, 224, is down.
  EXPECT_TRUE(tracker.release(226).empty());
}

TEST(HIDTyping, TypesTextWithShiftAndReportsWhatHasNoKey) {
  // Shift, 225, is held only around a character that needs it: it goes up before the i and down
  // again for the !, which is shift with the 1 key, usage 30.
  const auto hi = HIDTyping::packetsForText("Hi!");
  EXPECT_EQ(hi.packets, (Packets{down(225), down(11), up(11), up(225), down(12), up(12), down(225), down(30), up(30),
                                 up(225)}));
  EXPECT_TRUE(hi.skipped.empty());

  // The accented letter is two bytes in UTF-8 but is reported as one skipped string, and the
  // typing goes on after it.
  const auto accented = HIDTyping::packetsForText("a\u00e9-b");
  EXPECT_EQ(accented.packets, (Packets{down(4), up(4), down(45), up(45), down(5), up(5)}));
  EXPECT_EQ(accented.skipped, std::vector<std::string>{"\u00e9"});

  // A line feed or a carriage return alone types Enter, usage 40, but the pair types nothing, so
  // only two Enters are expected from the three line ends.
  const auto lines = HIDTyping::packetsForText("a\r\nb\nc\r");
  EXPECT_EQ(lines.skipped, std::vector<std::string>{"\r\n"}) << "a CR LF pair is one character without a key";
  EXPECT_EQ(lines.packets, (Packets{down(4), up(4), down(5), up(5), down(40), up(40), down(6), up(6), down(40),
                                    up(40)}));
  // The digit usages run from 1 at 30 to 9 at 38, with 0 after them at 39, so 0 can't be reckoned
  // as one below 1.
  EXPECT_EQ(HIDTyping::packetsForText("0 9").packets, (Packets{down(39), up(39), down(44), up(44), down(38), up(38)}));
}

struct CombinationRow {
  const char* name;
  const char* text;
  Packets packets;
};

class HIDCombination : public ::testing::TestWithParam<CombinationRow> {};

// Modifiers go down in the order written and up in reverse, so the key is struck while all of them
// are held.
TEST_P(HIDCombination, PressesModifiersAroundTheKey) {
  const auto parsed = HIDTyping::parseCombination(GetParam().text);
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(*parsed, GetParam().packets);
}

// Spaces, tabs and letter case don't matter. A shifted character gives just its key, so ctrl+!
// sends usage 30 without shift. Empty parts between plus signs are dropped, which leaves ctrl++ as
// a tap of ctrl alone.
INSTANTIATE_TEST_SUITE_P(
    Table, HIDCombination,
    ::testing::Values(
        CombinationRow{"CtrlAltDelete", " Ctrl + ALT+\tDelete ", {down(224), down(226), down(42), up(42), up(226), up(224)}},
        CombinationRow{"CmdShift4", "cmd+shift+4", {down(227), down(225), down(33), up(33), up(225), up(227)}},
        CombinationRow{"ModifierAlone", "shift", {down(225), up(225)}},
        CombinationRow{"FunctionKey", "F5", {down(62), up(62)}},
        CombinationRow{"LastFunctionKey", "f20", {down(111), up(111)}},
        CombinationRow{"ShiftedCharacterWithoutShift", "ctrl+!", {down(224), down(30), up(30), up(224)}},
        CombinationRow{"PlusCannotBeTheKey", "ctrl++", {down(224), up(224)}},
        CombinationRow{"NamedKey", "pagedown", {down(78), up(78)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HIDTyping, RefusesEmptyAndUnknownCombinations) {
  using Failure = HIDTyping::Failure;
  // A lone plus has only empty parts, so it counts as empty and not as an unknown key.
  for (const char* empty : {"", "   ", "+"})
    EXPECT_EQ(HIDTyping::parseCombination(empty).error(), Failure{Failure::Empty{}}) << empty;
  EXPECT_EQ(HIDTyping::parseCombination("ctrl+foo").error(), Failure{Failure::UnknownKey{"foo"}});
  EXPECT_EQ(HIDTyping::parseCombination("foo+a").error(), Failure{Failure::UnknownKey{"foo"}});
  // The failure carries the name in lower case, as it was looked up, and not as it was typed.
  EXPECT_EQ(HIDTyping::parseCombination("CTRL+AB").error(), Failure{Failure::UnknownKey{"ab"}});
  EXPECT_EQ(HIDTyping::parseCombination("f21").error(), Failure{Failure::UnknownKey{"f21"}});
}

}  // namespace
}  // namespace quarnel
