#include "devices/PackagePins.hpp"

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

}  // namespace
}  // namespace quarnel
