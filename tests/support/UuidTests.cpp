#include "support/Uuid.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quarnel {
namespace {

TEST(Uuid, TextForms) {
  const auto id = Uuid::parse("0a1b2c3d-4e5f-4A6B-8C7D-8E9FA0B1C2D3");
  ASSERT_TRUE(id);
  EXPECT_EQ(id->upperText(), "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3");
  EXPECT_EQ(id->lowerText(), "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3");
  for (const char* bad : {"", "0a1b2c3d4e5f4a6b8c7d8e9fa0b1c2d3", "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2dx",
                          "0a1b2c3d-4e5f-4a6b-8c7d_8e9fa0b1c2d3", "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3 "})
    EXPECT_FALSE(Uuid::parse(bad)) << bad;
}

TEST(Uuid, RandomIdsAreVersionFourAndDistinct) {
  std::unordered_set<Uuid> ids;
  for (int i = 0; i < 1000; ++i) {
    const auto id = Uuid::random();
    EXPECT_EQ(id.upperText()[14], '4');
    EXPECT_EQ(Uuid::parse(id.lowerText()), id);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 1000u);
}

}  // namespace
}  // namespace quarnel
