#include "devices/PackagePins.hpp"
#include "devices/PackagePinTable.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

const std::string document = R"({"devices": {
  "xc7a35t": {"csg324": [{"pin": "H5", "bank": "34", "functions": ["IO_L24N_T3_34"], "site": null},
                         {"pin": "J5", "bank": "34", "pair": "IO_L24P"}],
              "cpg236": [{"pin": "W5", "bank": "34"}]},
  "hx1k": {"tq144": [{"pin": "21", "bank": "3"}]}}, "other": 1})";

TEST(PackagePins, decodesAndFindsATargetsPins) {
  auto table = PackagePins::decode(document);
  ASSERT_TRUE(table);
  auto pins = PackagePins::pins({"xilinx7", "xc7a35t", "csg324"}, *table);
  ASSERT_TRUE(pins);
  EXPECT_EQ(pins->at(0), (PackagePins::Pin{"H5", "34", std::vector<std::string>{"IO_L24N_T3_34"}, {}, {}}));
  EXPECT_EQ(pins->at(1).pair, "IO_L24P");
  EXPECT_EQ(PackagePins::pins({"ice40", "hx1k", "vq100"}, *table)->at(0).pin, "21");  // the only package
  EXPECT_EQ(PackagePins::pins({"ice40", "hx1k", std::nullopt}, *table)->size(), 1u);
  EXPECT_FALSE(PackagePins::pins({"xilinx7", "xc7a35t", "ftg256"}, *table));
  EXPECT_FALSE(PackagePins::pins({"xilinx7", "xc7a100t", "csg324"}, *table));
}

TEST(PackagePins, refusesADocumentThatDoesNotDecode) {
  for (auto text : {"{", R"({"devices": {"d": {"p": [{"bank": "1"}]}}})", "{}"}) {
    auto table = PackagePins::decode(text);
    ASSERT_FALSE(table) << text;
    EXPECT_TRUE(std::holds_alternative<PackagePins::LoadError::Invalid>(table.error().value));
  }
}

TEST(PackagePins, groupsATargetsPinsByBankInNaturalOrder) {
  auto table = PackagePins::decode(R"({"devices": {"d": {
    "p": [{"pin": "A1", "bank": "10"}, {"pin": "A2", "bank": "2"}, {"pin": "A3", "bank": "10"},
          {"pin": "A4", "bank": "2"}, {"pin": "A5", "bank": "B"}]}}})");
  ASSERT_TRUE(table);
  const auto banks = PackagePinTable::of({"f", "d", "p"}, *table);
  ASSERT_EQ(banks.size(), 3u);
  EXPECT_EQ(banks[0].name, "2");
  EXPECT_EQ(banks[1].name, "10");
  EXPECT_EQ(banks[2].name, "B");
  EXPECT_EQ(banks[1].pins[0].pin, "A1");  // file order within a bank
  EXPECT_EQ(banks[1].pins[1].pin, "A3");
  EXPECT_EQ(PackagePinTable::of({"f", "d", "p"}, *table), PackagePinTable::of({"f", "d", "other"}, *table));
  EXPECT_TRUE(PackagePinTable::of({"f", "unknown", "p"}, *table).empty());
}

TEST(PackagePins, DedicatedFunctionsAreAllButClocksReferencesAndTransceivers) {
  const auto dedicated = [](std::vector<std::string> functions) {
    return PackagePinTable::hasDedicatedFunction({"P1", "0", std::move(functions), {}, {}});
  };
  EXPECT_FALSE(PackagePinTable::hasDedicatedFunction({"P1", "0", std::nullopt, {}, {}}));
  for (const char* harmless : {"GBIN", "srcc", "MRCC", "GCLK3", "VREF_34", "IO_PCLKT0_1", "PLL_IN", "S12_IN",
                               "MGTREFCLK0P", "mgtxtxp0"})
    EXPECT_FALSE(dedicated({harmless})) << harmless;
  for (const char* marked : {"CDONE", "SPI_SO", "S12_IN_X", "SX_IN", "DONE"}) EXPECT_TRUE(dedicated({marked})) << marked;
  EXPECT_TRUE(dedicated({"GBIN", "CRESET_B"}));  // one is enough
}

}  // namespace
}  // namespace quarnel
