/*
 * Checks that byte counts use units of 1000, and that rounding can carry into the next unit:
 * 999,600 bytes would be 1000 KB, so they read 1 MB.
 */
#include "support/ByteCountText.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(ByteCountText, FileStyleUnits) {
  EXPECT_EQ(byteCountText(1), "1 byte");
  EXPECT_EQ(byteCountText(512), "512 bytes");
  EXPECT_EQ(byteCountText(1500), "2 KB");
  EXPECT_EQ(byteCountText(999'600), "1 MB");
  EXPECT_EQ(byteCountText(20'971'521), "21 MB");
  EXPECT_EQ(byteCountText(1'500'000'000), "1.5 GB");
}

}  // namespace
}  // namespace quarnel
