// The frames of a small DVI pattern design (colour bars and a moving
// square) by simulation under iverilog, and what the calibration and the
// comparison make of "captured" frames derived from them.

#include "avcapture/ColourCalibration.hpp"
#include "avcapture/ExpectedFrame.hpp"
#include "avcapture/FrameComparison.hpp"
#include "avcapture/FrameFixtures.hpp"
#include "avcapture/PPMImage.hpp"
#include "design/ModuleIndex.hpp"
#include "project/ProjectLayout.hpp"

#include "common/TestSupport.hpp"
#include "common/WalledFolders.hpp"
#include "support/Files.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Gives each test its own copy of the pattern project in a temporary folder, so that tests can
// edit or delete sources and leave the fixture unchanged. Generated files land in the same folder,
// which is what lets a test call generate twice and observe reuse.
class ExpectedFrameRealTools : public testing::Test {
 protected:
  void SetUp() override {
    if (!test::hasProgram("iverilog") || !test::hasProgram("vvp")) QUARNEL_NEEDS_PROGRAMS("iverilog", "vvp");
    fs::copy(fs::path(QUARNEL_TESTS_DIR) / "avcapture/fixtures/hdmi_pattern", folder.path(), fs::copy_options::recursive);
  }

  // Loads the project and indexes the sources anew on each call, so a test that changed a source
  // gets inputs that fit the changed files. The ports of hdmi_pattern are handed over with the
  // project; if the module is not found, the list is empty.
  ExpectedFrame::Inputs inputs() const {
    auto project = ProjectFile::load(folder.path() / "pattern.quarnel");
    EXPECT_TRUE(project);
    ExpectedFrame::Inputs in{*project, {}, {}};
    in.resolver.pathFolders = {"/usr/bin", "/usr/local/bin"};
    const auto files = ProjectLayout::files(project->project, folder.path());
    in.ports = ModuleIndex::indexFile(files->sources).ports("hdmi_pattern").value_or(std::vector<VerilogStructure::Port>{});
    return in;
  }

  test::TempFolder folder;
};

TEST_F(ExpectedFrameRealTools, SimulatesTwoFramesAndReusesThemUntilASourceChanges) {
  const auto first = ExpectedFrame::generate(inputs(), {});
  ASSERT_TRUE(first) << first.error().value.index();
  ASSERT_EQ(first->frames.size(), 2u);
  EXPECT_FALSE(first->reused);
  const auto& frame = first->frames[0];
  EXPECT_EQ(frame.width, 128);
  EXPECT_EQ(frame.height, 64);
  EXPECT_EQ(frame.device, "simulation");
  // Bar 5 (red and blue on) at the top row: red 200, green 20, blue 190.
  const std::size_t bar5 = std::size_t(5 * 16 + 4) * 3;
  EXPECT_EQ((std::array{frame.rgb[bar5], frame.rgb[bar5 + 1], frame.rgb[bar5 + 2]}),
            (std::array<std::uint8_t, 3>{200, 20, 190}));
  EXPECT_NE(first->frames[0].rgb, first->frames[1].rgb);  // the square moved
  EXPECT_TRUE(fs::exists(folder.path() / ExpectedFrame::keyPath));
  EXPECT_TRUE(fs::exists(folder.path() / ExpectedFrame::testbenchPath));

  // The write time shows that reuse leaves the testbench alone; equal frames by themselves could
  // also come from a second simulation.
  const auto testbenchWritten = fs::last_write_time(folder.path() / ExpectedFrame::testbenchPath);
  const auto again = ExpectedFrame::generate(inputs(), {});
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->reused);
  EXPECT_EQ(again->seconds, 0);
  EXPECT_EQ(again->frames[0].rgb, first->frames[0].rgb);
  EXPECT_EQ(fs::last_write_time(folder.path() / ExpectedFrame::testbenchPath), testbenchWritten);

  // A missing frame file, and then an edited source, each run afresh.
  fs::remove(folder.path() / ExpectedFrame::framePath(1));
  // This run writes the frame back, so the next one starts from a complete set and can be stale
  // only through the edited source.
  EXPECT_FALSE(ExpectedFrame::generate(inputs(), {})->reused);
  std::ofstream(folder.path() / "src/hdmi_pattern.v", std::ios::app) << "// edited\n";
  EXPECT_FALSE(ExpectedFrame::generate(inputs(), {})->reused);
  // These inputs are read after the edit that the last run already covered, so the clock is the
  // one thing that differs. It has to be part of what decides on reuse.
  auto faster = inputs();
  faster.clockHz = 25e6;
  EXPECT_FALSE(ExpectedFrame::generate(faster, {})->reused);
}

// The design's own code runs in the frames' simulation: in a sandbox it
// writes no file of the build folder that a trusted script reads.
TEST_F(ExpectedFrameRealTools, TheDesignWritesNoBuildFileATrustedScriptReads) {
  QUARNEL_NEEDS_WRITE_WALL();
  const auto state = folder.path() / "build/state.pkl";
  test::writeFile(state, "trusted\n");
  const auto source = folder.path() / "src/hdmi_pattern.v";
  auto text = readFile(source).value_or("");
  // Puts an initial block before the last endmodule, so the design itself tries to overwrite the
  // state file while it is simulated.
  text.insert(text.rfind("endmodule"), "  integer planted;\n  initial begin\n    planted = $fopen(\"build/state.pkl\", \"w\");\n"
                                       "    $fdisplay(planted, \"planted\");\n    $fclose(planted);\n  end\n");
  test::writeFile(source, text);
  auto in = inputs();
  // The canonical path is passed because the temporary folder may be reached through a symbolic
  // link.
  in.trustedInputs = {fs::canonical(state)};
  const auto frames = ExpectedFrame::generate(in, {});
  // The frames have to arrive even though the design attempts the write.
  ASSERT_TRUE(frames) << frames.error().value.index();
  // The file's content is checked only where the platform offers some form of read-only view;
  // elsewhere the test shows just that the simulation succeeds.
  if (ReadOnlyView::form() != ReadOnlyView::Form::none) {
    EXPECT_EQ(readFile(state).value_or(""), "trusted\n");
  }
}

TEST_F(ExpectedFrameRealTools, CalibrationAndComparisonOfCapturedFrames) {
  const auto expected = ExpectedFrame::generate(inputs(), {});
  ASSERT_TRUE(expected);
  const auto& frames = expected->frames;
  // The adapter raises saturation and lifts black a little, with noise.
  const std::array<std::array<double, 4>, 3> adapter{
      {{1.1, -0.05, -0.03, 5}, {-0.04, 1.08, -0.02, 6}, {-0.02, -0.05, 1.12, 3}}};
  const auto board0 = test::throughAdapter(frames[0], adapter, 2, 7);
  const auto calibration = ColourCalibration::make(frames[0], board0);
  ASSERT_TRUE(calibration);
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(calibration->rows[r][k], adapter[r][k], 0.03) << r << k;

  // The board shows the same frames, but one block of the bars is shifted.
  auto board = test::throughAdapter(frames[0], adapter, 2, 8);
  auto next = test::throughAdapter(frames[1], adapter, 2, 9);
  // Both board frames get the same fault. If only one had it, the two would differ from each other
  // and the tile could count as animated instead of differing.
  for (auto* shown : {&board, &next})
    for (std::int64_t y = 0; y < 20; ++y)
      for (std::int64_t x = 64; x < 96; ++x)
        for (int c = 0; c < 3; ++c) {
          const std::size_t at = std::size_t((y * 128 + x) * 3 + c);
          // Reading from board0, not from the frame being changed, keeps the source unshifted. The
          // columns 64 to 95 take their pixels from 80 to 111, one bar further on, which stays
          // inside the width of 128.
          shown->rgb[at] = board0.rgb[at + 3 * 16];  // what is 16 pixels to the right
        }
  const auto result = FrameComparison::compare(frames, {board, next}, *calibration);
  ASSERT_TRUE(result);
  ASSERT_FALSE(result->differing.empty());
  // The faulty area covers 20 of the 32 rows of the tile at (64, 0), so 640 of its 1024 pixels
  // come from the wrong bar.
  EXPECT_EQ(result->differing[0].x, 64);
  EXPECT_EQ(result->differing[0].y, 0);
  ASSERT_FALSE(result->animated.empty());  // the moving square's tiles
  // The frame has two rows of tiles, and the square moves within the lower one, which starts at y
  // = 32.
  for (const auto& block : result->animated) EXPECT_EQ(block.y, 32);
  EXPECT_LT(result->medianError, 3);
  const auto marked = FrameComparison::markedFrame(*result, board);
  // Pixel (65, 1) lies within the three-pixel red outline of the differing tile, so its red is
  // 255.
  EXPECT_EQ(marked.rgb[std::size_t((1 * 128 + 65) * 3)], 255);
}

TEST_F(ExpectedFrameRealTools, ADesignWithoutTMDSClockSaysSo) {
  // Opening without append empties the file first, so this module replaces the design. It
  // compiles, but its clock output is held at 0, and the simulation has no edge to wait for.
  std::ofstream(folder.path() / "src/hdmi_pattern.v") << "module hdmi_pattern(input clk, input rst_n, output hdmi_clk_p,\n"
                                                          "  output [2:0] hdmi_d_p);\n  assign hdmi_clk_p = 0;\n"
                                                          "  assign hdmi_d_p = 0;\nendmodule\n";
  fs::remove(folder.path() / "src/tmds_encoder.v");
  const auto failed = ExpectedFrame::generate(inputs(), {});
  ASSERT_FALSE(failed);
  const auto* noFrame = std::get_if<ExpectedFrame::Failure::NoFrame>(&failed.error().value);
  ASSERT_TRUE(noFrame);
  EXPECT_TRUE(noFrame->text.starts_with("No TMDS clock on hdmi_clk_p within 20 ms")) << noFrame->text;
  // Without a key file, a later run cannot take the failed one for a finished result.
  EXPECT_FALSE(fs::exists(folder.path() / ExpectedFrame::keyPath));
}

TEST_F(ExpectedFrameRealTools, CompileErrorsAndCancellation) {
  std::ofstream(folder.path() / "src/tmds_encoder.v", std::ios::app) << "module broken(; endmodule\n";
  const auto failed = ExpectedFrame::generate(inputs(), {});
  ASSERT_FALSE(failed);
  const auto* compile = std::get_if<ExpectedFrame::Failure::Compile>(&failed.error().value);
  ASSERT_TRUE(compile);
  // The compiler's output is passed on, and it has to name the broken file.
  EXPECT_NE(compile->output.find("tmds_encoder.v"), std::string::npos);

  std::stop_source stop;
  stop.request_stop();
  // The intact source is put back first, so that the cancellation cannot be confused with the
  // compile error. The broken copy has to go beforehand, as fs::copy fails on an existing file by
  // default.
  fs::remove(folder.path() / "src/tmds_encoder.v");
  fs::copy(fs::path(QUARNEL_TESTS_DIR) / "avcapture/fixtures/hdmi_pattern/src/tmds_encoder.v", folder.path() / "src");
  // The stop is requested before the call, so generate has to report the cancellation rather than
  // return frames.
  EXPECT_EQ(ExpectedFrame::generate(inputs(), stop.get_token()).error(), ExpectedFrame::Failure{Cancelled{}});
}

}  // namespace
}  // namespace quarnel
