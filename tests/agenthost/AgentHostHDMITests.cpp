// hdmi_capture and hdmi_audio through a project window whose capture
// adapter is the replayed stand-in: a frame with its picture, the sound
// measured, the comparison's refusals, and a comparison of the iverilog
// pattern design with distorted "captured" frames.

#include "agenthost/AgentHost.hpp"

#include "AgentHostBridgeFixture.hpp"
#include "avcapture/ExpectedFrame.hpp"
#include "avcapture/FrameFixtures.hpp"
#include "avcapture/FramePNG.hpp"
#include "avcapture/ReplayCapture.hpp"
#include "design/ModuleIndex.hpp"
#include "workspace/HDMICaptureModel.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 13109 and 4660 are 3335 and 1234 in hexadecimal, so this device and the audio input below carry
// the same vendor and product numbers. Change them together.
const VideoInputDevice box{"cam-1", "Acme Capture", "UVC VendorID_13109 ProductID_4660", "Acme", false};
const AudioInputDevice boxAudio{"audio-1", "Acme Capture Audio", "AppleUSBAudioEngine:Acme:3335:1234", "Acme"};

// Gives 4800 stereo frames, 0.1 s at 48 kHz. At 440 Hz that is exactly 44 periods, so the end
// meets the start without a jump. The peak of 16000 stays well inside 16 bits.
std::vector<std::int16_t> tone(double hz) {
  std::vector<std::int16_t> samples;
  for (int i = 0; i < 4800; ++i) {
    const auto s = std::int16_t(std::lround(16000 * std::sin(2 * std::numbers::pi * hz * i / 48000)));
    // The same value goes in twice, left then right, so the vector holds 9600 samples and both
    // channels carry the same tone.
    samples.insert(samples.end(), {s, s});
  }
  return samples;
}

// openWindow() puts replayed sources in place of real devices through the window's services. Tests
// open it themselves, which lets them change video first or check what happens once the window is
// closed.
class AgentHostHDMI : public test::AgentHostBridgeFixture {
 protected:
  // Read whenever a video source is made, not when the window opens, so a test can swap the frames
  // between two captures.
  ReplayCaptureSource::Script video{{test::gradientFrame(64, 32)}, 10ms};
  std::shared_ptr<AgentHost> host;
  std::shared_ptr<WorkspaceModel> window;

  void SetUp() override { writeProject(); }
  // Hides the base class's function of the same name, which is why the call at the end has to be
  // qualified.
  void openWindow() {
    host = makeHost(false);
    WorkspaceModel::Services s;
    s.captureAdapters = [] { return std::vector{box}; };
    // The requested size is ignored, so frames arrive in the size they were built with. The
    // capture of this means the fixture must outlive each call.
    s.makeCaptureSource = [this](const VideoInputDevice& device, std::optional<CaptureSize>) {
      return ReplayCaptureSource::make(device, video, *main);
    };
    s.captureAudioInputs = [] { return std::vector{boxAudio}; };
    // The 2 matches the two interleaved channels that tone() writes.
    s.makeAudioSource = [this](const AudioInputDevice& input) {
      return ReplayAudioSource::make(input, {tone(440), 2, 10ms}, *main);
    };
    window = AgentHostToolsFixture::openWindow(s);
  }
  // Returns the whole result, since pictures travel beside the record; answer() then takes the
  // record out of it.
  MCPTool::Result capture(std::string_view arguments) {
    return call(*host, request(Op::hdmiCapture, *JSONValue::parse(arguments)));
  }
};

TEST_F(AgentHostHDMI, AFrameComesAsAnImageWithItsRecord) {
  openWindow();
  const auto result = capture(R"({"wait_s": 0})");
  ASSERT_TRUE(result) << result.error().message();
  const auto record = answer(result);
  EXPECT_EQ(field(record, "device"), "Acme Capture");
  EXPECT_EQ(field(record, "width"), "64");
  EXPECT_EQ(field(record, "height"), "32");
  EXPECT_EQ(field(record, "uniform"), "false");
  EXPECT_THAT(field(record, "saved"), ::testing::StartsWith("build/.reports/hdmi/frame-"));
  // Has to stop the test on failure, because the next lines index the first image.
  ASSERT_EQ(result->images.size(), 1u);
  EXPECT_EQ(result->images[0].mimeType, "image/png");
  const auto picture = FramePNG::decode(result->images[0].data, 1 << 20);
  ASSERT_TRUE(picture);
  // PNG is lossless, so the pixels can be compared exactly.
  EXPECT_EQ(picture->rgb, test::gradientFrame(64, 32).rgb);
  // Taking one frame must not leave the input running.
  EXPECT_EQ(window->hdmiCapture().hdmiInput.state.get(), HDMIInputActivity::State{HDMIInputActivity::Idle{}});
}

TEST_F(AgentHostHDMI, AnAgentTakesAFrameOverTheBridge) {
  openWindow();
  ASSERT_TRUE(start(*host));
  const auto [ran, output] = bridge(
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"hdmi_capture","arguments":{"wait_s":1}}})", 60s);
  // Stopped before the checks, so the server is down whatever they find.
  host->stopServer();
  EXPECT_TRUE(ran) << output;
  EXPECT_THAT(output, ::testing::HasSubstr(R"("isError":false)")) << output;
  EXPECT_THAT(output, ::testing::HasSubstr(R"("mimeType":"image/png")")) << output;
  // The record is text inside the JSON reply, so its quotes arrive escaped, unlike those of
  // isError in the outer object.
  EXPECT_THAT(output, ::testing::HasSubstr(R"(\"device\":\"Acme Capture\")")) << output;
}

TEST_F(AgentHostHDMI, TheSoundIsMeasuredPerChannel) {
  openWindow();
  // Zero seconds is raised to one, as listenedSeconds shows below.
  const auto result = call(*host, request(Op::hdmiAudio, *JSONValue::parse(R"({"seconds": 0})")));
  ASSERT_TRUE(result) << result.error().message();
  const auto record = answer(result);
  EXPECT_EQ(field(record, "device"), "Acme Capture Audio");
  EXPECT_EQ(field(record, "listenedSeconds"), "1");
  EXPECT_EQ(field(record, "sampleRate"), "48000");
  EXPECT_THAT(field(record, "saved"), ::testing::StartsWith("build/.reports/hdmi/audio-"));
  const auto channels = record.member("channels");
  ASSERT_TRUE(channels && channels->arrayValue());
  ASSERT_EQ(channels->arrayValue()->size(), 2u);
  const auto hz = (*channels->arrayValue())[0].member("frequencyHz");
  ASSERT_TRUE(hz && hz->doubleValue());
  // The measured pitch may be off by 1 Hz from the 440 Hz the source plays.
  EXPECT_NEAR(*hz->doubleValue(), 440, 1);
  EXPECT_THAT(field(record, "note"), ::testing::StartsWith("Per channel: peak and RMS"));
  EXPECT_TRUE(result->images.empty());
}

TEST_F(AgentHostHDMI, RefusalsCarryTheWindowsSentenceForAgents) {
  openWindow();
  // Must run while no calibration exists; this is a fresh window, and nothing here calibrates it.
  EXPECT_EQ(answer(capture(R"({"compare": true})")),
            JSONValue("The capture adapter's colours aren't calibrated yet. Ask the user to program a design whose picture "
                      "is right and choose Calibrate Colours in Quarnel's HDMI Input panel (once per adapter); don't "
                      "calibrate yourself."));
  EXPECT_EQ(answer(capture(R"({"device": "Other"})")), JSONValue("No capture adapter named \"Other\". Connected: Acme Capture."));
  // The test still holds the window, so the refusals below depend on its being closed, not
  // destroyed.
  window->close();
  EXPECT_EQ(answer(capture("{}")), JSONValue("Open the project in Quarnel first: the frame is taken through its window."));
  EXPECT_EQ(answer(call(*host, request(Op::hdmiAudio))),
            JSONValue("Open the project in Quarnel first: the sound is recorded through its window."));
}

// The pattern design's frames by iverilog; the board shows them through an
// adapter that changes colours, with one block of the bars shifted.
class AgentHostHDMIRealTools : public AgentHostHDMI {
 protected:
  // Doesn't call the base version: the project is a copied fixture, not the one writeProject()
  // makes.
  void SetUp() override {
    if (!test::hasProgram("iverilog") || !test::hasProgram("vvp")) QUARNEL_NEEDS_PROGRAMS("iverilog", "vvp");
    folder = temp.path() / "pattern";
    // Copied into the temporary folder, so that build output and reports don't end up among the
    // fixtures.
    fs::copy(fs::path(QUARNEL_TESTS_DIR) / "avcapture/fixtures/hdmi_pattern", folder, fs::copy_options::recursive);
    tools = {{"iverilog", "/usr/bin/iverilog"}, {"vvp", "/usr/bin/vvp"}};
  }
};

// The order matters: simulate the expected frames, send them through the adapter's colour change,
// calibrate on those, and only then damage a block. Damage done earlier would be part of what the
// calibration sees.
TEST_F(AgentHostHDMIRealTools, ComparesTheBoardWithTheSimulationAfterTheUserCalibrated) {
  auto project = ProjectFile::load(folder / "pattern.quarnel");
  ASSERT_TRUE(project);
  ExpectedFrame::Inputs inputs{*project, {}, resolver()};
  const auto files = ProjectLayout::files(project->project, folder);
  // An unknown module gives an empty port list instead of ending the test here.
  inputs.ports = ModuleIndex::indexFile(files->sources).ports("hdmi_pattern").value_or(std::vector<VerilogStructure::Port>{});
  const auto expected = ExpectedFrame::generate(inputs, {});
  ASSERT_TRUE(expected);
  const std::array<std::array<double, 4>, 3> adapter{{{1.1, -0.05, -0.03, 5}, {-0.04, 1.08, -0.02, 6}, {-0.02, -0.05, 1.12, 3}}};
  // Both frames pass through the same matrix, so that one calibration can fit them.
  video.frames = {test::throughAdapter(expected->frames[0], adapter, 1, 3), test::throughAdapter(expected->frames[1], adapter, 1, 4)};
  video.interval = 40ms;
  openWindow();

  // Empty means the callback hasn't run yet; once set, it holds either the calibration or the
  // failure. Hence the wait on has_value() and the separate check of the inner value.
  std::optional<std::expected<ColourCalibration, HDMIInputFailure>> calibrated;
  window->hdmiCapture().calibrateHDMIColours(TaskHandle::start(), [&](auto result) { calibrated = std::move(result); });
  ASSERT_TRUE(pump([&] { return calibrated.has_value(); }));
  ASSERT_TRUE(*calibrated) << calibrated->error().message;
  window->hdmiCapture().hdmiInput.stop();  // the next capture replays the frames below

  // Inverts the pixels with x from 64 to 95 and y from 0 to 19. Rows are 128 pixels of 3 bytes, so
  // the block starts at byte (0 * 128 + 64) * 3 = 192.
  for (auto& frame : video.frames)
    for (std::int64_t y = 0; y < 20; ++y)
      for (std::int64_t x = 64; x < 96; ++x)
        for (std::size_t c = 0; c < 3; ++c) frame.rgb[std::size_t((y * 128 + x) * 3) + c] = 255 - frame.rgb[std::size_t((y * 128 + x) * 3) + c];
  const auto result = capture(R"({"compare": true})");
  ASSERT_TRUE(result) << result.error().message();
  const auto record = answer(result);
  EXPECT_EQ(field(record, "matches"), "false") << record.encodedData();
  // The simulation already run in this test is used again, since only the captured frames were
  // changed, not the sources.
  EXPECT_EQ(field(record, "simulation"), "reused from build/hdmi/ (the sources hadn't changed)");
  EXPECT_THAT(field(record, "comparisonPicture"), ::testing::StartsWith("build/.reports/hdmi/compare-"));
  const auto differing = record.member("differing");
  ASSERT_TRUE(differing && differing->arrayValue() && !differing->arrayValue()->empty());
  // The first difference is reported at the block's top left corner, x 64 and y 0, where the
  // inversion above begins.
  EXPECT_EQ(field((*differing->arrayValue())[0], "x"), "64");
  EXPECT_EQ(field((*differing->arrayValue())[0], "y"), "0");
  // One more picture than a plain capture returns.
  EXPECT_EQ(result->images.size(), 2u);
  // The window must hold the comparison too, so the user sees what the agent was told.
  ASSERT_TRUE(window->hdmiCapture().hdmiInput.comparison.get());
  EXPECT_TRUE(fs::exists(window->hdmiCapture().hdmiInput.comparison.get()->picture));
}

}  // namespace
}  // namespace quarnel
