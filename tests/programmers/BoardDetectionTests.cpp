/*
 * Checks how BoardDetection turns a USB device, a board library and earlier answers into a list of
 * candidate boards and, where the rules allow, one chosen board with its reason. A table of cases
 * drives detect(), and further tests cover the parsing of USB ids, the pick of a device for a
 * given board and the search among connected devices. Small builders create the devices and
 * boards, so each case shows just the fields that matter to it. The last test runs the same
 * detection on the devices that are really plugged in.
 */
#include "programmers/BoardDetection.hpp"

#include "usb/USBBus.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Reason = BoardDetection::Reason;

// The default location 0x01100000 is also the key of the identified map in the table below, so
// changing one means changing the other.
USBDevice device(std::uint16_t vendor, std::uint16_t product, std::optional<std::string> name = std::nullopt,
                 std::optional<std::string> serial = std::nullopt, std::uint32_t location = 0x01100000) {
  USBDevice d;
  d.vendorID = vendor;
  d.productID = product;
  d.product = std::move(name);
  d.serial = std::move(serial);
  d.locationID = location;
  return d;
}

BoardLibrary::Entry board(std::string id, std::vector<USBMatch> usb, std::optional<std::string> variantOf = {},
                          std::vector<std::string> replaces = {}) {
  BoardLibrary::Entry entry;
  entry.board.id = std::move(id);
  entry.board.usb = std::move(usb);
  entry.board.variantOf = std::move(variantOf);
  entry.board.replaces = std::move(replaces);
  return entry;
}

// Has no USB ids of its own, so a device can reach this board solely through the programmer's "-c"
// cable name.
BoardLibrary::Entry cableBoard(std::string id, std::string cable) {
  auto entry = board(std::move(id), {});
  ProgrammerSettings settings;
  settings.tool = "openFPGALoader";
  settings.args = {"-c", std::move(cable)};
  entry.board.programmer = settings;
  return entry;
}

// The two differ in the product string alone: bare fits a device with or without a name, while
// named needs "Tang" and doesn't fit a device that reports no product.
const USBMatch bare{"0x0403", "0x6010", std::nullopt, std::nullopt};
const USBMatch named{"0x0403", "0x6010", std::string("Tang"), std::nullopt};

// An empty board beside filled candidates means that several boards, or just a probe, were found
// and none was chosen; reason is empty in the same cases.
struct DetectionExpected {
  std::vector<std::string> candidates;
  std::optional<std::string> board;
  std::optional<Reason> reason;
  bool throughProbe = false;
};

// An empty expected means detect() returns nothing at all, which differs from a detection that
// lists candidates without choosing.
struct DetectionCase {
  const char* what;
  BoardLibrary library;
  USBDevice device;
  std::optional<std::string> project;
  std::map<std::string, std::string> remembered;
  std::map<std::uint32_t, std::string> identified;
  std::optional<DetectionExpected> expected;
};

TEST(BoardDetection, DetectsAndChoosesByTheRules) {
  // Carries both a product string and a serial, so one device serves the rows that rank by name,
  // rank by serial or look up an answer remembered under "S1".
  const auto ftdi = device(0x0403, 0x6010, "Tang", "S1");
  const auto lowerX = board("b", {{"0X0403", "0x6010", {}, {}}});
  // Candidates come best match first. With one best match it is chosen, as "c" is by its product
  // string; with two equal ones the project, the memory or an identification has to decide. In the
  // replacement row the memory says "old", which "new" lists in replaces, so "new" is the answer.
  // In the identification row project and memory both say "a", yet the identified "b" wins.
  const DetectionCase cases[] = {
      {"variant set aside", {{board("base", {bare}), board("variant", {bare}, "base")}, {}}, ftdi, {}, {}, {},
       DetectionExpected{{"base", "variant"}, "base", Reason::unique}},
      {"product string first", {{board("a", {bare}), board("b", {bare}), board("c", {named})}, {}}, ftdi, {}, {}, {},
       DetectionExpected{{"c", "a", "b"}, "c", Reason::productString}},
      {"two product strings: none", {{board("a", {named}), board("b", {named})}, {}}, ftdi, {}, {}, {},
       DetectionExpected{{"a", "b"}, std::nullopt, std::nullopt}},
      {"two product strings, the project's", {{board("a", {named}), board("b", {named})}, {}}, ftdi, "b", {}, {},
       DetectionExpected{{"a", "b"}, "b", Reason::project}},
      {"serial above product", {{board("a", {named}), board("b", {{"0x0403", "0x6010", {}, "S1"}})}, {}}, ftdi, {},
       {}, {}, DetectionExpected{{"b", "a"}, std::nullopt, std::nullopt}},
      {"remembered through a replacement", {{board("a", {named}), board("new", {named}, {}, {"old"})}, {board("old", {named})}},
       ftdi, {}, {{"S1", "old"}}, {}, DetectionExpected{{"a", "new"}, "new", Reason::remembered}},
      {"identification beats memory", {{board("a", {named}), board("b", {named})}, {}}, ftdi, "a", {{"S1", "a"}},
       {{0x01100000, "b"}}, DetectionExpected{{"a", "b"}, "b", Reason::identified}},
      {"upper-case X", {{lowerX}, {}}, ftdi, {}, {}, {}, DetectionExpected{{"b"}, "b", Reason::unique}},
      {"product against none", {{board("c", {named})}, {}}, device(0x0403, 0x6010), {}, {}, {}, std::nullopt},
      {"through the probe", {{cableBoard("p", "ft2232"), cableBoard("q", "digilent_hs2")}, {}}, device(0x0403, 0x6010),
       {}, {}, {}, DetectionExpected{{"p"}, std::nullopt, std::nullopt, true}},
      {"through the probe, the project's", {{cableBoard("p", "ft2232")}, {}}, device(0x0403, 0x6010), "p", {}, {},
       DetectionExpected{{"p"}, "p", Reason::project, true}},
      {"neither board nor probe", {{board("a", {bare})}, {}}, device(0x1234, 0x5678), {}, {}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto detected = BoardDetection::detect(c.device, c.library, c.project, c.remembered, c.identified);
    // Has to be an assertion that ends the test, because the lines below dereference both
    // optionals.
    ASSERT_EQ(detected.has_value(), c.expected.has_value()) << c.what;
    if (!detected) continue;
    EXPECT_EQ(detected->device, c.device);
    EXPECT_EQ(detected->candidates, c.expected->candidates) << c.what;
    EXPECT_EQ(detected->board, c.expected->board) << c.what;
    EXPECT_EQ(detected->reason, c.expected->reason) << c.what;
    EXPECT_EQ(detected->throughProbe, c.expected->throughProbe) << c.what;
  }
}

TEST(BoardDetection, USBMatchIdsParseAfterTheirPrefix) {
  const auto ftdi = device(0x0403, 0x6010);
  // The digits are read as hex after the prefix, with a plus sign let through. "0x10403" must be
  // refused as too big for 16 bits: cut down to them it would be 0x0403 and match.
  for (const auto& [vid, accepted] : std::vector<std::pair<std::string, bool>>{
           {"0x0403", true}, {"0X0403", true}, {"0x403", true}, {"0x+403", true}, {"0x", false}, {"0x04g3", false},
           {"403", false}, {"0x10403", false}})
    EXPECT_EQ(BoardLibrary::accepts(USBMatch{vid, "0x6010", {}, {}}, ftdi), accepted) << vid;
}

TEST(BoardDetection, TheDeviceForABoard) {
  const auto detection = [](std::uint32_t location, std::vector<std::string> candidates,
                            std::optional<std::string> board, bool probe = false) {
    return BoardDetection::Detected{device(0x0403, 0x6010, {}, {}, location), std::move(candidates), board,
                                    board ? std::optional(Reason::unique) : std::nullopt, probe};
  };
  // Four kinds of detection, told apart by location: a board already chosen, a list of two, a list
  // of one and a match through a probe.
  const auto taken = detection(1, {"a"}, "a"), listing = detection(2, {"a", "b"}, std::nullopt),
             alsoListing = detection(3, {"a"}, std::nullopt), probe = detection(4, {"a"}, std::nullopt, true);
  // The detection that chose the board wins over one that merely lists it, although the latter
  // comes first.
  EXPECT_EQ(BoardDetection::detected("a", {listing, taken}), taken);
  // Two devices list the board and neither is chosen for it, so there is no telling which one is
  // meant.
  EXPECT_EQ(BoardDetection::detected("a", {listing, alsoListing}), std::nullopt);
  // A direct USB match goes before a probe, so the probe doesn't make this ambiguous.
  EXPECT_EQ(BoardDetection::detected("a", {listing, probe}), listing);
  // Without a board to look for, a probe isn't enough, while the single direct match on the next
  // line is.
  EXPECT_EQ(BoardDetection::detected(std::nullopt, {probe}), std::nullopt);
  EXPECT_EQ(BoardDetection::detected(std::nullopt, {listing}), listing);
  EXPECT_EQ(BoardDetection::detected("c", {listing}), std::nullopt);
}

TEST(BoardDetection, TheProjectsBoardAmongTheConnectedDevices) {
  BoardLibrary library;
  // "tang" and "other" share the same USB ids, so the project's wish has to decide between them.
  library.entries = {board("tang", {bare}), board("other", {bare}), board("icebreaker", {{"0x0403", "0x6014", {}, {}}})};
  const auto ftdi = device(0x0403, 0x6010, {}, {}, 0x01100000), mouse = device(0x046d, 0xc077, {}, {}, 0x01200000);
  // The mouse stands first in the list to show that a device without a matching board is passed
  // over.
  const auto found = BoardDetection::forProject("tang", {mouse, ftdi}, library);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->device, ftdi);
  EXPECT_EQ(found->board, "tang") << "the project's board is preferred among the matches";
  EXPECT_FALSE(BoardDetection::forProject("icebreaker", {mouse, ftdi}, library)) << "its device isn't plugged in";
  EXPECT_FALSE(BoardDetection::forProject("tang", {}, library));
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// This machine's devices: whatever is plugged in, each detection belongs
// to its device and a probe is matched only through a board's cable.
TEST(BoardDetection, ThisMachinesDevices) {
  const auto devices = USBBus::listDevices();
  if (!devices) GTEST_SKIP() << devices.error().message();
  // Both boards can fit the same FTDI device, one through its cable and one by USB id, so each
  // such device tests which of the two is taken.
  const BoardLibrary library{{cableBoard("ftdi-board", "ft2232"), board("any-ftdi", {bare})}, {}};
  for (const auto& d : *devices) {
    const auto detected = BoardDetection::detect(d, library, std::nullopt, {}, {});
    const bool ft2232h = d.vendorID == 0x0403 && d.productID == 0x6010;
    EXPECT_EQ(detected.has_value(), ft2232h) << d.idText();
    if (detected) {
      // The direct match is chosen even though the cable board comes first in the library.
      EXPECT_EQ(detected->board, std::optional<std::string>("any-ftdi"));
    }
  }
}

}  // namespace
}  // namespace quarnel
