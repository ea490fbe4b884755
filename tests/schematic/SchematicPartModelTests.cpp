/*
 * Checks how a part's value is reduced to the number of its logic function.
 */
#include "schematic/SchematicPartModel.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(SchematicPartModel, LogicPartNumbers) {
  // In the 74 series the family letters become "x", and maker's prefix and package suffix go:
  // SN74LS00N gives 74x00. "40110" isn't cut down to 4011.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"74x00", "74x00"},     {"74LS00", "74x00"},  {"SN74LS00N", "74x00"}, {"sn74hc4060", "74x4060"},
      {"DM74123", "74x123"},  {"74ABCDE00", std::nullopt},                 {"4011", "4011"},
      {"CD4011BE", "4011"},   {"HEF4013B", "4013"}, {"MC14011B", "4011"},   {"40110", std::nullopt},
      {"7", std::nullopt},    {"LM358", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(SchematicPartModel::logicPartNumber(value), expected) << value;
}

}  // namespace
}  // namespace quarnel
