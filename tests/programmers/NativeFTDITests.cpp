/*
 * Checks two static decisions of NativeFTDI that need no hardware: whether a board, its programmer
 * settings and a USB device together give a route, and whether a MachXO2 bitstream is compressed.
 * Both answer nullopt when they can't tell, and most cases spoil a single input to show that it
 * alone is enough for that. The small builders below keep each case to the fields that matter.
 */
#include "programmers/NativeFTDI.hpp"

#include "jtag/JTAGBits.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Route = NativeFTDI::Route;

USBDevice ft2232h() {
  USBDevice device;
  device.vendorID = 0x0403;
  device.productID = 0x6010;
  device.product = "Dual RS232-HS";
  return device;
}

ProgrammerSettings cable(std::string name, std::string tool = "openFPGALoader") {
  ProgrammerSettings settings;
  settings.tool = std::move(tool);
  settings.cable = std::move(name);
  return settings;
}

BoardLibrary::Entry board(std::string id, std::optional<ProgrammerSettings> programmer) {
  BoardLibrary::Entry entry;
  entry.board.id = std::move(id);
  entry.board.programmer = std::move(programmer);
  return entry;
}

TEST(NativeFTDI, RoutesOnlyRoutedBoardsThroughAMatchingFTDIProbe) {
  const auto device = ft2232h();
  auto ft232 = device;
  ft232.productID = 0x6014;
  // The last one names the same cable as the first, so its case fails on the tool alone.
  const auto tec = cable("tec0117"), gatemate = cable("gatemate_evb_jtag"), dap = cable("cmsisdap"),
             other = cable("tec0117", "openocd");
  struct Case {
    const char* what;
    std::optional<std::string> board;
    // Points at the settings above, which must outlive the table; a null device pointer stands for
    // no device.
    const ProgrammerSettings* settings;
    const USBDevice* device;
    std::optional<Route> expected;
  };
  const Case cases[] = {
      {"routed board, FT2232 cable", "trenz.tec0117", &tec, &device, Route{0, 0x08, 0x0B}},
      {"high bytes dropped", "sipeed.tang-primer-20k-dock", &gatemate, &device, Route{0, 0x14, 0x1B}},
      {"no board", std::nullopt, &tec, &device, std::nullopt},
      {"not a routed board", "sipeed.tang-nano-9k", &tec, &device, std::nullopt},
      {"no device", "trenz.tec0117", &tec, nullptr, std::nullopt},
      {"CMSIS-DAP cable", "trenz.tec0117", &dap, &device, std::nullopt},
      {"other USB ids", "trenz.tec0117", &tec, &ft232, std::nullopt},
      {"another tool", "trenz.tec0117", &other, &device, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(NativeFTDI::route(c.board, c.settings, c.device), c.expected) << c.what;

  // The first two candidates give no route: tang-nano-9k isn't a routed board, and the first
  // trenz.tec0117 entry has the cmsisdap cable. The third candidate therefore decides, although a
  // later trenz.tec0117 entry would route.
  const std::vector<BoardLibrary::Entry> entries{board("sipeed.tang-nano-9k", tec),
                                                  board("trenz.tec0117", dap),
                                                  board("sipeed.tang-primer-20k-dock", gatemate),
                                                  board("trenz.tec0117", tec)};
  // The first entry of an id is the one asked; later entries are not.
  EXPECT_EQ(NativeFTDI::routeForCandidates({"sipeed.tang-nano-9k", "trenz.tec0117", "sipeed.tang-primer-20k-dock"},
                                           entries, &device),
            (Route{0, 0x14, 0x1B}));
  EXPECT_EQ(NativeFTDI::routeForCandidates({}, entries, &device), std::nullopt);
  EXPECT_TRUE(NativeFTDI::flashDataBoards().contains("sipeed.tang-primer-20k-dock"));
  EXPECT_TRUE(NativeFTDI::families().contains("gowin"));
}

TEST(NativeFTDI, MachXO2CompressionFromTheCommandsAfterTheSyncWord) {
  const auto with = [](Bytes head, std::initializer_list<std::uint8_t> tail, std::size_t padTo = 0) {
    // Taking the larger size keeps the head whole when padTo is 0; otherwise zeros fill it up, so
    // that the tail starts exactly at offset padTo.
    head.resize(std::max(head.size(), padTo), 0x00);
    head.insert(head.end(), tail);
    return head;
  };
  Bytes uncompressed{0xFF, 0xFF, 0xBD, 0xB3, 0xFF, 0xE2, 1, 2, 3, 4, 5, 6, 7, 0x82};
  struct Case {
    const char* what;
    Bytes bytes;
    std::optional<bool> expected;
  };
  const Case cases[] = {
      {"uncompressed rows", uncompressed, false},
      {"compressed rows", with({0xBD, 0xB3}, {0x3B, 0, 0, 0, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xB8}), true},
      {"unknown command", with({0xBD, 0xB3}, {0x77}), std::nullopt},
      {"no sync word", Bytes{0xFF, 0x82}, std::nullopt},
      {"sync word past 4 KB", with({}, {0xBD, 0xB3, 0x82}, 4096), std::nullopt},
      {"walk reaches 4 KB", with({0xBD, 0xB3}, {0x82}, 4096), std::nullopt},
      {"walk runs out", Bytes{0xBD, 0xB3, 0xFF, 0x02, 0}, std::nullopt},
  };
  // Copied, because one case has its padding rewritten before the call.
  for (auto c : cases) {
    // Bytes 2 to 4095 become 0xFF, which the walk steps over, so it gets as far as the 4 KB limit
    // instead of meeting a zero right after the sync word.
    if (std::string_view(c.what) == "walk reaches 4 KB") std::fill(c.bytes.begin() + 2, c.bytes.begin() + 4096, 0xFF);
    EXPECT_EQ(NativeFTDI::machXO2Compressed(c.bytes), c.expected) << c.what;
  }
  EXPECT_EQ(NativeFTDI::syncWordEnd(Bytes{0xBD}), std::nullopt);
  // The result is the offset just past the word: 0xBD and 0xB3 sit at 1 and 2, which gives 3. Half
  // a word doesn't count.
  EXPECT_EQ(NativeFTDI::syncWordEnd(Bytes{0, 0xBD, 0xB3}), std::optional<std::size_t>(3));
}

}  // namespace
}  // namespace quarnel
