#include "simulation/WaveformSavedView.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

TEST(WaveformSavedView, LivesInTheStateFolderUnderTheDumpsPath) {
  test::TempFolder project;
  const fs::path root = project.path();
  EXPECT_EQ(WaveformSavedView::fileURL(root / "build" / "sim" / ".." / "sim" / "tb.vcd", root),
            root / ".quarnel" / "waves" / "build" / "sim" / "tb.vcd.json");
  fs::create_directories(root / ".vintrop");
  EXPECT_EQ(WaveformSavedView::fileURL(root / "tb.vcd", root), root / ".vintrop" / "waves" / "tb.vcd.json");
}

TEST(WaveformSavedView, DumpsOutsideTheProjectWithOneNameKeepViewsOfTheirOwn) {
  test::TempFolder project;
  const fs::path root = project.path();
  // A folder whose name merely starts like the project's is outside it.
  const auto first = WaveformSavedView::fileURL(root.string() + "2/x/tb.vcd", root);
  const auto second = WaveformSavedView::fileURL("/elsewhere/tb.vcd", root);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->parent_path(), root / ".quarnel" / "waves");
  EXPECT_TRUE(first->filename().string().starts_with("tb.vcd-"));
  EXPECT_EQ(first, WaveformSavedView::fileURL(root.string() + "2/x/../x/tb.vcd", root));
}

TEST(WaveformSavedView, RoundTripsThroughItsFile) {
  test::TempFolder folder;
  WaveformSavedView view;
  view.signals = {{"tb.clk", std::nullopt, std::nullopt},
                  {"tb.count", ValueFormat::Radix::signed_,
                   WaveformSavedView::Display{WaveformSavedView::Display::Style::lines,
                                              WaveformSavedView::Display::Height::large, AnalogRange{-1, 1}}}};
  view.start = 12.5;
  view.ticksPerPoint = 0.5;
  view.cursor = 40;
  const auto file = folder.path() / "deep" / "er" / "v.json";
  ASSERT_TRUE(view.save(file, folder.path()));
  EXPECT_EQ(WaveformSavedView::read(file), view);
  EXPECT_NE(folder.read("deep/er/v.json").find("\"radix\" : \"signed\""), std::string::npos);
  folder.write("bad.json", "{\"signals\": 3}");
  EXPECT_EQ(WaveformSavedView::read(folder.path() / "bad.json"), std::nullopt);
  EXPECT_EQ(WaveformSavedView::read(folder.path() / "missing.json"), std::nullopt);
}

}  // namespace
}  // namespace quarnel
