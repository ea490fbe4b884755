#include "simulation/WaveformSavedView.hpp"

#include "common/TestSupport.hpp"
#include "simulation/VCDParser.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// A view saved while references were cut at their first "[" showed an
// unpacked array's first element under the array's name, and that element
// again in each further row of the name: its rows show the elements in turn.
TEST(WaveformSavedView, OldPathsOfCutReferencesShowWhatTheirRowsMeant) {
  const auto waveform = VCDParser::parse(
      "$scope module top $end $var wire 4 ! mem[0] [3:0] $end $var wire 4 \" mem[1] [3:0] $end "
      "$var wire 3 # \\u1/ch[x] [2:0] $end $var wire 1 $ esc[1] $end $var wire 8 % count [7:0] $end "
      "$upscope $end $enddefinitions $end", 1 << 20).value();
  const auto shown = [&](std::vector<std::string> paths) {
    WaveformSavedView view;
    for (auto& path : paths) view.signals.push_back({std::move(path), std::nullopt, std::nullopt});
    return view.shownPaths(waveform);
  };
  using Paths = std::vector<std::optional<std::string>>;
  EXPECT_EQ(shown({"top.mem", "top.count", "top.mem", "top.mem", "top.\\u1/ch", "top.esc[1]", "top.gone"}),
            (Paths{"top.mem[0]", "top.count", "top.mem[1]", std::nullopt, "top.\\u1/ch[x]", "top.esc[1]", std::nullopt}));
  // A row that names an element itself keeps it from an old row.
  EXPECT_EQ(shown({"top.mem", "top.mem[0]", "top.count[7:0]"}), (Paths{"top.mem[1]", "top.mem[0]", "top.count[7:0]"}));
}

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
  view.cursor = (std::uint64_t(1) << 53) + 1;  // past what a double holds
  view.marker = 40;
  const auto file = folder.path() / "deep" / "er" / "v.json";
  ASSERT_TRUE(view.save(file, folder.path()));
  EXPECT_EQ(WaveformSavedView::read(file), view);
  EXPECT_NE(folder.read("deep/er/v.json").find("\"radix\" : \"signed\""), std::string::npos);
  folder.write("bad.json", "{\"signals\": 3}");
  EXPECT_EQ(WaveformSavedView::read(folder.path() / "bad.json"), std::nullopt);
  EXPECT_EQ(WaveformSavedView::read(folder.path() / "missing.json"), std::nullopt);
  // Views once kept the cursor and marker as numbers with fractions.
  folder.write("old.json", R"({"signals": [], "cursor": 12.6, "marker": -3.5})");
  const auto old = WaveformSavedView::read(folder.path() / "old.json");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->cursor, 13u);
  EXPECT_EQ(old->marker, 0u);
}

}  // namespace
}  // namespace quarnel
