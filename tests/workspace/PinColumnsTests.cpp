// The pin planner's columns: which are present for a constraint format,
// the package data, a pin monitor and a board, and their titles and widths.
#include "workspace/PinColumns.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

std::vector<std::string> columnTitles(const PinColumns& columns) {
  std::vector<std::string> all;
  for (const auto& header : columns.headers()) all.push_back(header.title);
  return all;
}

TEST(PinColumns, TheFormatDataMonitorAndBoardDecide) {
  EXPECT_EQ(columnTitles({}), (std::vector<std::string>{"Port", "Direction", "Pin", "Board Signal", "Status"}))
      << "no format: no settings columns";
  EXPECT_EQ(columnTitles({.options = PinOptions::row(ConstraintFormat::pcf), .banks = true, .packagePicker = true}),
            (std::vector<std::string>{"Port", "Direction", "Pin", "Bank", "Package Pin", "Pull", "Status"}))
      << "PCF writes a pull only";
  const PinColumns all{.options = PinOptions::row(ConstraintFormat::xdc), .live = true, .banks = true};
  EXPECT_EQ(columnTitles(all), (std::vector<std::string>{"Port", "Direction", "Pin", "Live", "Bank", "Board Signal",
                                                   "I/O Standard", "Pull", "Drive", "Status"}));
  std::vector<int> widths;
  for (const auto& header : all.headers()) widths.push_back(header.width);
  EXPECT_EQ(widths, (std::vector<int>{150, 70, 110, 170, 50, 200, 100, 90, 70, 150}));
  EXPECT_NE(all, (PinColumns{.options = PinOptions::row(ConstraintFormat::lpf), .live = true, .banks = true}));
}

}  // namespace
}  // namespace quarnel
