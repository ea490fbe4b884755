/*
 * Checks which board packs are suggested for the USB devices that are plugged in. The helpers
 * build devices, catalog entries and a board library, and suggested() runs them through
 * PackSuggestion and flattens the result to "pack@product" texts that are easy to compare. The
 * last test calls fits() directly for the rule that ties one USB match to one device.
 */
#include "programmers/PackSuggestion.hpp"

#include "common/PackageFixtures.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

USBDevice packDevice(std::uint16_t vendor, std::uint16_t product, std::optional<std::string> name = std::nullopt,
                 std::optional<std::string> serial = std::nullopt) {
  USBDevice d;
  d.vendorID = vendor;
  d.productID = product;
  d.product = std::move(name);
  d.serial = std::move(serial);
  return d;
}

PackCatalog::Entry entry(std::string id, std::vector<USBMatch> usb, std::string type = "boards") {
  // The USB matches go into the package's first version before catalogEntry() turns the package
  // into an entry.
  auto package = test::offeredPackage(std::move(id), "1", std::nullopt, std::move(type));
  package.versions[0].usb = std::move(usb);
  return test::catalogEntry(package);
}

/// Library boards with these USB matches, one board each.
BoardLibrary library(std::vector<USBMatch> boardMatches) {
  BoardLibrary lib;
  for (const auto& match : boardMatches) {
    BoardLibrary::Entry board;
    board.board.id = "known" + std::to_string(lib.entries.size());
    board.board.usb = {match};
    lib.entries.push_back(board);
  }
  return lib;
}

// A device without a product name shows as "-".
std::vector<std::string> suggested(const std::vector<USBDevice>& devices, const BoardLibrary& lib,
                                   const std::vector<PackCatalog::Entry>& entries,
                                   const std::set<std::string>& installed = {}) {
  std::vector<std::string> found;
  for (const auto& s : PackSuggestion::suggestions(devices, lib, entries, installed, {}))
    found.push_back(s.entry.packID() + "@" + s.device.product.value_or("-"));
  return found;
}

// The fields are vendor, product, product name and serial. This match names no product text, so it
// fits any device with these two ids, while ulx also requires the name "ULX3S".
const USBMatch generic{"0x0403", "0x6010", std::nullopt, std::nullopt};
const USBMatch ulx{"0x0403", "0x6010", std::string("ULX3S"), std::nullopt};

TEST(PackSuggestion, SpecificPacksAlwaysGenericOnlyWhenAlone) {
  const auto ftdi = packDevice(0x0403, 0x6010, "ULX3S");
  const BoardLibrary none;
  EXPECT_EQ(suggested({ftdi}, none, {entry("g", {generic})}), std::vector<std::string>{"g@ULX3S"});
  // Two generic packs fit equally well, so neither is suggested.
  EXPECT_TRUE(suggested({ftdi}, none, {entry("g", {generic}), entry("h", {generic})}).empty());
  // Library boards already candidates: generic packs step aside, specific ones don't.
  const auto twoBoards = library({generic, generic});
  EXPECT_TRUE(suggested({ftdi}, twoBoards, {entry("g", {generic})}).empty());
  EXPECT_EQ(suggested({ftdi}, twoBoards, {entry("s", {ulx}), entry("t", {ulx}), entry("g", {generic})}),
            (std::vector<std::string>{"s@ULX3S", "t@ULX3S"}));
  // A device whose board the library settled gets nothing.
  EXPECT_TRUE(suggested({ftdi}, library({ulx}), {entry("s", {ulx})}).empty());
}

TEST(PackSuggestion, EachPackOnceAndNeverInstalledOrLibraryPacks) {
  // Both devices fit the same pack, which must still appear once.
  const std::vector<USBDevice> two{packDevice(0x0403, 0x6010, "ULX3S", "A"), packDevice(0x0403, 0x6010, "ULX3S", "B")};
  EXPECT_EQ(suggested(two, {}, {entry("s", {ulx})}), std::vector<std::string>{"s@ULX3S"});
  EXPECT_TRUE(suggested(two, {}, {entry("s", {ulx})}, {"s"}).empty());
  EXPECT_TRUE(suggested(two, {}, {entry("cores", {ulx}, "library")}).empty());
}

TEST(PackSuggestion, IdsNeedTheirPrefixAndNamesMustBeEqual) {
  const auto ftdi = packDevice(0x0403, 0x6010, "ULX3S", "S1");
  // Ids are compared as numbers, so "0x403" equals 0x0403. The prefix and at least one digit are
  // required. 0x10403 doesn't fit in 16 bits and must not be cut down to 0x0403, which would
  // match.
  EXPECT_TRUE(PackSuggestion::fits({"0x403", "0x6010", {}, {}}, ftdi));
  EXPECT_FALSE(PackSuggestion::fits({"0403", "0x6010", {}, {}}, ftdi));
  EXPECT_FALSE(PackSuggestion::fits({"0x", "0x6010", {}, {}}, ftdi));
  EXPECT_FALSE(PackSuggestion::fits({"0x10403", "0x6010", {}, {}}, ftdi));
  EXPECT_TRUE(PackSuggestion::fits({"0x0403", "0x6010", {}, std::string("S1")}, ftdi));
  EXPECT_FALSE(PackSuggestion::fits({"0x0403", "0x6010", std::string("ulx3s"), {}}, ftdi));
  // A match that asks for a name can't fit a device that reports none.
  EXPECT_FALSE(PackSuggestion::fits(ulx, packDevice(0x0403, 0x6010)));
}

}  // namespace
}  // namespace quarnel
