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
  // A folder whose name merely starts like the project's is outside it.
  EXPECT_EQ(WaveformSavedView::fileURL(root.string() + "2/x/tb.vcd", root), root / ".quarnel" / "waves" / "tb.vcd.json");
  fs::create_directories(root / ".vintrop");
  EXPECT_EQ(WaveformSavedView::fileURL(root / "tb.vcd", root), root / ".vintrop" / "waves" / "tb.vcd.json");
}

}  // namespace
}  // namespace quarnel
