// The HDMI Input panel's model against the replayed capture adapter: the
// adapter and size chosen, opening and closing, frames saved, the agent's
// frame, the sound with its meter and recordings, listening for an agent,
// and the comparison's checks before anything is simulated.

#include "workspace/WorkspaceModel.hpp"

#include "avcapture/FrameFixtures.hpp"
#include "avcapture/ReplayCapture.hpp"
#include "avcapture/WAVWriter.hpp"
#include "support/Files.hpp"
#include "support/SettingsStore.hpp"
#include "workspace/HDMICaptureModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using InputState = HDMIInputActivity::State;
using AudioState = HDMIAudioActivity::State;

// Adapters made here differ in id and name alone, so tests tell them apart by these. In
// hexadecimal, 13109 and 4660 are 3335 and 1234, the pair in adapterAudio()'s identifier, so
// picture and sound describe the same box.
VideoInputDevice adapter(std::string id, std::string name) {
  return {std::move(id), std::move(name), "UVC VendorID_13109 ProductID_4660", "Acme", false};
}

AudioInputDevice adapterAudio() { return {"audio-1", "Acme Capture Audio", "AppleUSBAudioEngine:Acme:3335:1234", "Acme"}; }

// Gives interleaved stereo at 48000 frames a second with the same value on both channels:
// tone(1000, 0.1) is 4800 frames, so 9600 samples, peaking at about 16384. Those are 100 whole
// periods, so the tone can follow itself without a step. The level has to stay within 0 and 1, as
// the cast to 16 bits doesn't clamp.
std::vector<std::int16_t> tone(double hz, double seconds, double level = 0.5) {
  std::vector<std::int16_t> samples;
  for (std::int64_t i = 0; i < std::int64_t(48000 * seconds); ++i) {
    const auto s = std::int16_t(std::lround(level * 32767 * std::sin(2 * std::numbers::pi * hz * double(i) / 48000)));
    samples.insert(samples.end(), {s, s});
  }
  return samples;
}

// The services given to the model capture this and read the members at the moment of the call, so
// a test can change adapters, sizes, video or sound after SetUp and the next call sees it. What
// the model opens is recorded in opened and audioSources. The fixture is declared after the lists
// its services read, so it is destroyed before them.
class WorkspaceHDMI : public ::testing::Test {
 protected:
  std::vector<VideoInputDevice> adapters{adapter("cam-1", "Acme Capture")};
  // 1280 × 720 isn't the first entry, so choosing it by preference can't be mistaken for taking
  // the head of the list.
  std::vector<CaptureSize> sizes{{1920, 1080}, {1280, 720}, {640, 480}};
  ReplayCaptureSource::Script video{{test::gradientFrame(64, 32)}, 10ms};
  // The microphone comes first and the adapter's own input last: a model that simply took the
  // first input would be caught, and pop_back() removes exactly the adapter's sound.
  std::vector<AudioInputDevice> audioInputs{{"mic", "Built-in Microphone", "", "Apple"}, adapterAudio()};
  ReplayAudioSource::Script sound{tone(1000, 0.1), 2, 10ms};
  std::vector<std::pair<VideoInputDevice, std::optional<CaptureSize>>> opened;
  std::vector<std::shared_ptr<ReplayAudioSource>> audioSources;
  std::unique_ptr<test::WorkspaceFixture> fixture;
  WorkspaceModel* model = nullptr;

  void SetUp() override {
    WorkspaceModel::Services services;
    services.captureAdapters = [this] { return adapters; };
    services.captureSizes = [this](const std::string&) { return sizes; };
    // The two factories use fixture->main, but fixture is still null while WorkspaceFixture is
    // being constructed. They may therefore be called only after SetUp has assigned it.
    services.makeCaptureSource = [this](const VideoInputDevice& device, std::optional<CaptureSize> size) {
      opened.emplace_back(device, size);
      return ReplayCaptureSource::make(device, video, fixture->main);
    };
    services.captureAudioInputs = [this] { return audioInputs; };
    services.makeAudioSource = [this](const AudioInputDevice& input) {
      audioSources.push_back(ReplayAudioSource::make(input, sound, fixture->main));
      return audioSources.back();
    };
    fixture = std::make_unique<test::WorkspaceFixture>(services);
    model = fixture->model.get();
    // The project is set in memory instead of being loaded, so no design files are needed for
    // these tests.
    ProjectFile file;
    file.project.top = "top";
    model->project.set(file);
  }
  // The executor's clock runs 5 ms a round, so that a capture's 5 s
  // time-out passes in about two seconds.
  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    // The limit counts real time, while the executor's clock moves 5 ms a round: a 5 s time-out
    // needs 1000 rounds, which fits into the default of 10 s. The condition is tested before the
    // clock moves, so one that holds already costs no time.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      fixture->main.advance(5ms);
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  // The callback also fires when opening fails, so passing here doesn't mean that a picture runs;
  // tests look at the state. A failed ASSERT leaves only this helper, not the test that called it.
  void open() {
    bool done = false;
    model->hdmiCapture().startHDMIInput([&] { done = true; });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
  }
  HDMICaptureModel::HDMIFrame frame(bool openIt = false) {
    std::optional<HDMICaptureModel::HDMIFrame> got;
    model->hdmiCapture().takeHDMIFrame(openIt, [&](auto result) { got = std::move(result); });
    EXPECT_TRUE(pumpUntil([&] { return got.has_value(); }));
    // When no answer came, a blank failure is returned, so the caller's checks fail in order
    // instead of reading an empty optional.
    return got.value_or(std::unexpected(HDMIInputFailure{}));
  }
  // Without a device the model uses its current adapter. As in frame(), a missing answer turns
  // into a blank failure.
  std::expected<HDMIAudioListen, HDMIInputFailure> listen(double seconds, std::optional<std::string> device = {}) {
    std::optional<std::expected<HDMIAudioListen, HDMIInputFailure>> got;
    model->hdmiCapture().listenForAgent(std::move(device), WorkspaceModel::Duration{0}, seconds, [&](auto result) { got = std::move(result); });
    EXPECT_TRUE(pumpUntil([&] { return got.has_value(); }));
    return got.value_or(std::unexpected(HDMIInputFailure{}));
  }
};

TEST_F(WorkspaceHDMI, WithoutAnAdapterEveryEntrySaysSo) {
  adapters.clear();
  open();
  EXPECT_EQ(model->hdmiCapture().hdmiInput.state.get(), InputState{HDMIInputActivity::Failed{"No HDMI capture adapter is connected."}});
  const auto taken = frame();
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().message, "No HDMI capture adapter is connected.");
  EXPECT_EQ(taken.error().agentMessage,
            "No HDMI capture adapter is connected to this computer: ask the user to connect one (and the board's HDMI output "
            "to it).");
  // The outer optional tells whether the callback fired, the inner one whether it brought a
  // failure. Nothing is pumped in between, so the answer has to arrive before the call returns.
  std::optional<std::optional<HDMIInputFailure>> checked;
  model->hdmiCapture().prepareHDMIInputForAgent(std::nullopt, [&](auto failure) { checked = failure; });
  ASSERT_TRUE(checked && *checked);
  EXPECT_EQ((*checked)->agentMessage, taken.error().agentMessage);
  // The failure comes before any capture source is made.
  EXPECT_TRUE(opened.empty());
}

TEST_F(WorkspaceHDMI, AFrameIsSavedAsAPictureAndOpened) {
  open();
  EXPECT_EQ(model->hdmiCapture().hdmiInput.state.get(), InputState{HDMIInputActivity::Running{}});
  // Set so that the last check means something: taking a frame with openIt closes the panel again.
  model->showsHDMIInput.set(true);
  const auto taken = frame(true);
  ASSERT_TRUE(taken) << taken.error().message;
  const auto& [file, picture] = *taken;
  EXPECT_EQ(file.parent_path(), model->rootURL / "build/.reports/hdmi");
  EXPECT_TRUE(file.filename().string().starts_with("frame-"));
  // A PNG file starts with one byte that isn't text, followed by the letters PNG, hence the offset
  // of 1.
  EXPECT_EQ(readFile(file)->substr(1, 3), "PNG");
  EXPECT_EQ(picture.width, 64);
  EXPECT_EQ(picture.device, "Acme Capture");
  EXPECT_EQ(model->hdmiCapture().hdmiInput.lastFrame.get(), file);
  // The size is that of the frame that arrived, 64 × 32 from the script, not the 1280 × 720 that
  // was asked for.
  EXPECT_EQ(model->hdmiCapture().hdmiInput.frameSize.get(), (CaptureSize{64, 32}));
  EXPECT_EQ(model->hdmiCapture().hdmiInput.signalIsUniform.get(), false);
  EXPECT_FALSE(model->showsHDMIInput.get());
}

TEST_F(WorkspaceHDMI, TheSizeAskedForIsTheUsersTheDesignsOr720p) {
  // The order is the user's size if the adapter offers it, then 1280 × 720 if offered, then none.
  EXPECT_EQ(model->hdmiCapture().hdmiCaptureSize(adapters[0]), (CaptureSize{1280, 720}));
  model->hdmiCapture().hdmiInput.size.set(CaptureSize{640, 480});
  EXPECT_EQ(model->hdmiCapture().hdmiCaptureSize(adapters[0]), (CaptureSize{640, 480}));
  model->hdmiCapture().hdmiInput.size.set(CaptureSize{800, 600});  // not offered
  EXPECT_EQ(model->hdmiCapture().hdmiCaptureSize(adapters[0]), (CaptureSize{1280, 720}));
  // The user's 800 × 600 is still set and 720p is gone from the list, so neither rule applies. The
  // source is then made with nullopt, and no size is forced on the adapter.
  sizes = {{1920, 1080}};
  EXPECT_EQ(model->hdmiCapture().hdmiCaptureSize(adapters[0]), std::nullopt);
  open();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].second, std::nullopt);
}

TEST_F(WorkspaceHDMI, AStoredAdapterThatIsGoneGivesTheFirstAndKeepsTheChoice) {
  adapters.push_back(adapter("cam-2", "Other Grabber"));
  // An id that isn't connected is stored as it is. The fallback to the first adapter happens when
  // the current one is looked up and doesn't overwrite the choice, so the choice can apply again
  // once that adapter is back.
  model->hdmiCapture().chooseCaptureAdapter("cam-9");
  EXPECT_EQ(model->hdmiCapture().currentCaptureAdapter()->id, "cam-1");
  EXPECT_EQ(model->hdmiCapture().hdmiInput.deviceID.get(), "cam-9");
  model->hdmiCapture().chooseCaptureAdapter("cam-2");
  EXPECT_EQ(model->hdmiCapture().currentCaptureAdapter()->id, "cam-2");
}

TEST_F(WorkspaceHDMI, AnAdapterThatVanishedOrSendsNothingIsWorded) {
  video.vanished = true;
  open();
  EXPECT_EQ(model->hdmiCapture().hdmiInput.state.get(), InputState{HDMIInputActivity::Failed{"“Acme Capture” isn't connected any more."}});
  EXPECT_TRUE(model->hdmiCapture().hdmiInput.lastError.get());
  // Asking for a frame after the failed start reports the same cause, with a wording of its own
  // for the agent that says what the user should do.
  const auto gone = frame();
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().agentMessage, "Acme Capture isn't connected any more: ask the user to plug the capture adapter back in.");

  // No frames in the script: this adapter opens but delivers nothing. The script is read when a
  // source is made, so the capture has to be restarted for it to count.
  video = {{}, 10ms, false, true};
  bool restarted = false;
  model->hdmiCapture().restartHDMICapture([&] { restarted = true; });
  ASSERT_TRUE(pumpUntil([&] { return restarted; }));
  // This waits out the 5 seconds on the executor's clock, in steps of 5 ms.
  const auto silent = frame();
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().message, "“Acme Capture” sent no frame within 5 seconds.");
  EXPECT_EQ(model->hdmiCapture().hdmiInput.lastFrame.get(), std::nullopt);
}

TEST_F(WorkspaceHDMI, StoppingWhileTheAdapterOpensLeavesItClosed) {
  // Opening is only under way when the call returns, as the executor hasn't run since. That is the
  // moment in which stop() is tried.
  model->hdmiCapture().startHDMIInput();
  EXPECT_TRUE(model->hdmiCapture().hdmiInput.isOpening());
  model->hdmiCapture().hdmiInput.stop();
  // Gives the opening that was under way time to finish. Its late result must neither bring back a
  // session nor change the idle state.
  test::pumpFor(fixture->main, 100ms);
  EXPECT_EQ(model->hdmiCapture().hdmiInput.state.get(), InputState{HDMIInputActivity::Idle{}});
  EXPECT_EQ(model->hdmiCapture().hdmiInput.session.get(), nullptr);
}

TEST_F(WorkspaceHDMI, AnAgentsFrameReleasesTheAdapterOnlyWhenThePanelIsClosed) {
  adapters.push_back(adapter("cam-2", "Other Grabber"));
  std::optional<HDMICaptureModel::HDMIFrame> got;
  // The name is matched without regard to case, and the adapter found becomes the chosen one, as
  // deviceID shows.
  model->hdmiCapture().frameForAgent("other GRABBER", WorkspaceModel::Duration{0}, [&](auto result) { got = std::move(result); });
  ASSERT_TRUE(pumpUntil([&] { return got.has_value(); }));
  ASSERT_TRUE(*got);
  EXPECT_EQ((*got)->second.device, "Other Grabber");
  EXPECT_EQ(model->hdmiCapture().hdmiInput.deviceID.get(), "cam-2");
  // The panel isn't shown, so the adapter opened for this frame is released once it is taken.
  EXPECT_EQ(model->hdmiCapture().hdmiInput.state.get(), InputState{HDMIInputActivity::Idle{}});

  // Emptied before each further request; otherwise pumpUntil would return at once with the
  // previous answer.
  got.reset();
  model->hdmiCapture().frameForAgent("Nobody", WorkspaceModel::Duration{0}, [&](auto result) { got = std::move(result); });
  ASSERT_TRUE(pumpUntil([&] { return got.has_value(); }));
  ASSERT_FALSE(*got);
  EXPECT_EQ(got->error().agentMessage, "No capture adapter named \"Nobody\". Connected: Acme Capture, Other Grabber.");

  // With the panel shown and running, the agent's frame comes from the user's open capture, which
  // has to go on afterwards.
  model->showsHDMIInput.set(true);
  open();
  got.reset();
  model->hdmiCapture().frameForAgent(std::nullopt, WorkspaceModel::Duration{0}, [&](auto result) { got = std::move(result); });
  ASSERT_TRUE(pumpUntil([&] { return got.has_value(); }));
  EXPECT_TRUE(*got);
  EXPECT_EQ(model->hdmiCapture().hdmiInput.state.get(), InputState{HDMIInputActivity::Running{}});
}

TEST_F(WorkspaceHDMI, TheSoundFollowsThePictureWithItsChoiceAndVolume) {
  open();
  // open() waits for the picture only. The sound starts after it, so its state needs a wait of its
  // own.
  ASSERT_TRUE(pumpUntil([&] { return std::holds_alternative<HDMIAudioActivity::Running>(model->hdmiCapture().hdmiAudio.state.get()); }));
  EXPECT_EQ(model->hdmiCapture().hdmiAudio.state.get(), AudioState{HDMIAudioActivity::Running{"Acme Capture Audio"}});
  // One level for each of the two channels. The peak of 0.5 is the default level of tone().
  ASSERT_TRUE(pumpUntil([&] { return model->hdmiCapture().hdmiAudio.levels.get().size() == 2; }));
  EXPECT_NEAR(model->hdmiCapture().hdmiAudio.levels.get()[0].peak, 0.5, 0.01);
  EXPECT_NEAR(audioSources.back()->volume(), 0.8, 1e-9);
  // Muting sets the source's volume to 0 but keeps the chosen volume, so unmuting brings back 0.8.
  model->hdmiCapture().setHDMIAudioMuted(true);
  EXPECT_EQ(audioSources.back()->volume(), 0);
  model->hdmiCapture().setHDMIAudioMuted(false);
  EXPECT_NEAR(audioSources.back()->volume(), 0.8, 1e-9);

  bool chosen = false;
  model->hdmiCapture().chooseHDMIAudio(HDMIAudioActivity::NoSound{}, [&] { chosen = true; });
  ASSERT_TRUE(pumpUntil([&] { return chosen; }));
  EXPECT_EQ(model->hdmiCapture().hdmiAudio.state.get(), AudioState{HDMIAudioActivity::Off{}});
  // No new source is made for silence, so the last one recorded is the one that was playing, and
  // it must have been stopped.
  EXPECT_FALSE(audioSources.back()->isRunning());

  // A chosen input that is no longer listed plays the adapter's own.
  chosen = false;
  model->hdmiCapture().chooseHDMIAudio(HDMIAudioActivity::Device{"unplugged"}, [&] { chosen = true; });
  ASSERT_TRUE(pumpUntil([&] { return chosen; }));
  EXPECT_EQ(model->hdmiCapture().hdmiAudio.state.get(), AudioState{HDMIAudioActivity::Running{"Acme Capture Audio"}});

  // Removes the adapter's own input and leaves the microphone. Automatic must then report that
  // there is no device rather than listen to the room.
  audioInputs.pop_back();
  chosen = false;
  model->hdmiCapture().chooseHDMIAudio(HDMIAudioActivity::Automatic{}, [&] { chosen = true; });
  ASSERT_TRUE(pumpUntil([&] { return chosen; }));
  EXPECT_EQ(model->hdmiCapture().hdmiAudio.state.get(), AudioState{HDMIAudioActivity::NoDevice{}});
}

TEST_F(WorkspaceHDMI, ARecordingIsAnnouncedAndNeverReplacesAFile) {
  EXPECT_FALSE(model->hdmiCapture().recordHDMIAudio());  // no sound open
  open();
  ASSERT_TRUE(pumpUntil([&] { return model->hdmiCapture().hdmiAudio.source.get() != nullptr; }));
  ASSERT_TRUE(model->hdmiCapture().recordHDMIAudio());
  EXPECT_FALSE(model->hdmiCapture().recordHDMIAudio());  // one at a time
  // Copied while the recording runs, to compare with what stopping returns.
  const auto first = model->hdmiCapture().hdmiAudio.recording.get()->url;
  test::pumpFor(fixture->main, 300ms);
  const auto recorded = model->hdmiCapture().stopHDMIAudioRecording();
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->url, first);
  // A loose lower bound: how much sound arrives in the 300 ms depends on how the executor's rounds
  // fall.
  EXPECT_GT(recorded->seconds, 0.05);
  const auto notice = model->hdmiCapture().hdmiInput.notice.get().value_or("");
  EXPECT_TRUE(notice.starts_with("Recorded ")) << notice;
  EXPECT_TRUE(notice.ends_with(" s of sound: build/.reports/hdmi/" + first.filename().string())) << notice;
  // A second stop has nothing to finish: it returns nullopt and leaves the notice of the real
  // recording in place.
  EXPECT_EQ(model->hdmiCapture().stopHDMIAudioRecording(), std::nullopt);
  EXPECT_EQ(model->hdmiCapture().hdmiInput.notice.get(), notice);

  // Within the same second the next recording gets a name of its own.
  ASSERT_TRUE(model->hdmiCapture().recordHDMIAudio());
  const auto second = model->hdmiCapture().hdmiAudio.recording.get()->url;
  EXPECT_NE(second, first);
  EXPECT_EQ(second.parent_path(), first.parent_path());
  ASSERT_TRUE(model->hdmiCapture().stopHDMIAudioRecording());
  // The first file must still be a readable WAV after the second recording has been written beside
  // it.
  EXPECT_TRUE(AudioAnalysis::readWAV(*readFile(first)));
}

TEST_F(WorkspaceHDMI, ClosingTheWindowFinishesARecordingWithItsSizes) {
  open();
  ASSERT_TRUE(pumpUntil([&] { return model->hdmiCapture().hdmiAudio.source.get() != nullptr; }));
  ASSERT_TRUE(model->hdmiCapture().recordHDMIAudio());
  const auto file = model->hdmiCapture().hdmiAudio.recording.get()->url;
  test::pumpFor(fixture->main, 200ms);
  // Nobody stops the recording here; close() has to finish the file itself, along with picture and
  // sound.
  model->close();
  const auto bytes = readFile(file);
  ASSERT_TRUE(bytes);
  const auto samples = AudioAnalysis::readWAV(*bytes);
  ASSERT_TRUE(samples);
  // A header of 44 bytes and two bytes a sample: 0.1 s of stereo is 9600 samples, so 19244 bytes.
  // Sizes in the header that were never filled in wouldn't add up to the file's length.
  EXPECT_EQ(bytes->size(), 44 + samples->samples.size() * 2);
  EXPECT_GT(samples->samples.size(), 0u);
  EXPECT_EQ(model->hdmiCapture().hdmiInput.state.get(), InputState{HDMIInputActivity::Idle{}});
  EXPECT_EQ(model->hdmiCapture().hdmiAudio.state.get(), AudioState{HDMIAudioActivity::Off{}});
}

TEST_F(WorkspaceHDMI, AnAgentListensWithThePanelClosedAndEverythingClosesAgain) {
  // open() isn't called and the panel isn't shown, so listening has to open picture and sound
  // itself and close both at the end.
  const auto heard = listen(0.3);
  ASSERT_TRUE(heard) << heard.error().agentMessage;
  EXPECT_EQ(heard->device, "Acme Capture Audio");
  // This is the time asked for, given back unchanged. The length of what was really recorded is
  // result.seconds, which may be a little shorter and is checked with a lower bound.
  EXPECT_EQ(heard->listened, 0.3);
  EXPECT_TRUE(heard->saved.starts_with("build/.reports/hdmi/audio-")) << heard->saved;
  ASSERT_EQ(heard->result.channels.size(), 2u);
  ASSERT_TRUE(heard->result.channels[0].frequencyHz);
  // The frequency is worked out from the recorded samples; the script's tone has 1000 Hz.
  EXPECT_NEAR(*heard->result.channels[0].frequencyHz, 1000, 2);
  EXPECT_GT(heard->result.seconds, 0.2);
  EXPECT_EQ(model->hdmiCapture().hdmiInput.state.get(), InputState{HDMIInputActivity::Idle{}});
  EXPECT_EQ(model->hdmiCapture().hdmiAudio.state.get(), AudioState{HDMIAudioActivity::Off{}});
  EXPECT_TRUE(model->hdmiCapture().hdmiInput.notice.get().value_or("").starts_with("Recorded "));
}

TEST_F(WorkspaceHDMI, ListeningRefusesWhileTheUserRecordsOrTheSoundIsOff) {
  model->showsHDMIInput.set(true);
  open();
  ASSERT_TRUE(pumpUntil([&] { return model->hdmiCapture().hdmiAudio.source.get() != nullptr; }));
  ASSERT_TRUE(model->hdmiCapture().recordHDMIAudio());
  const auto busy = listen(0.1);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().message, "A recording runs in the HDMI Input panel.");
  // The refusal must leave the user's own recording running.
  EXPECT_TRUE(model->hdmiCapture().hdmiAudio.recording.get());
  ASSERT_TRUE(model->hdmiCapture().stopHDMIAudioRecording());

  bool chosen = false;
  model->hdmiCapture().chooseHDMIAudio(HDMIAudioActivity::NoSound{}, [&] { chosen = true; });
  ASSERT_TRUE(pumpUntil([&] { return chosen; }));
  // Listening respects the user's choice of no sound and doesn't turn it on for the agent.
  const auto off = listen(0.1);
  ASSERT_FALSE(off);
  EXPECT_EQ(off.error().message, "Sound off");
  EXPECT_EQ(model->hdmiCapture().hdmiInput.state.get(), InputState{HDMIInputActivity::Running{}});  // the panel keeps its picture
}

TEST_F(WorkspaceHDMI, AComparisonWithoutACalibrationFailsBeforeAnythingRuns) {
  std::optional<std::expected<HDMIComparison, HDMIInputFailure>> got;
  model->hdmiCapture().compareHDMIFrame(TaskHandle::start(), [&](auto result) { got = std::move(result); });
  // No pumping before this: without a calibration the answer comes before the call returns, and no
  // adapter is opened for it.
  ASSERT_TRUE(got);
  ASSERT_FALSE(*got);
  EXPECT_EQ(got->error().message,
            "Calibrate the adapter's colours first: show a design whose picture is right and choose Calibrate Colours.");
  EXPECT_EQ(model->hdmiCapture().hdmiInput.comparing.get(), std::nullopt);
  EXPECT_TRUE(opened.empty());
}

TEST(WorkspaceHDMISentences, SizesAndSimulationFailuresAreWorded) {
  CapturedFrame design;
  design.width = 640;
  design.height = 480;
  CapturedFrame board;
  board.width = 1280;
  board.height = 720;
  const auto mismatch = HDMICaptureModel::hdmiSizeMismatch(&design, &board);
  EXPECT_EQ(mismatch.message,
            "The design sends 640 × 480, but the adapter delivers 1280 × 720. Choose 640 × 480 as the size in the HDMI Input "
            "panel.");
  // Without a design frame its size isn't known, and a question mark takes its place in both
  // sentences.
  EXPECT_EQ(HDMICaptureModel::hdmiSizeMismatch(nullptr, &board).agentMessage,
            "The design sends ?, but the adapter delivers 1280 × 720: pixels can't be compared. Ask the user to choose ? as "
            "the size in the HDMI Input panel.");
  const auto failure = [](ExpectedFrame::Failure f) { return HDMICaptureModel::expectedFrameFailure(f, "top"); };
  EXPECT_EQ(failure({ExpectedFrame::Failure::TimedOut{}}).message, "The simulation of the picture took longer than 15 minutes.");
  EXPECT_EQ(failure({Cancelled{}}).agentMessage, "The comparison was cancelled.");
  EXPECT_EQ(failure({ExpectedFrame::Failure::NoHDMIPorts{"top"}}).message,
            "The top module “top” has no hdmi_clk_p and hdmi_d_p outputs, so Quarnel can't simulate its picture.");
}

TEST(WorkspaceHDMISettings, CalibrationsAndChoicesAreKeptPerUserAndBadOnesIgnored) {
  test::TempFolder home;
  SettingsStore settings(home.path() / "settings.json");
  // The stored "-" is read back as the choice of no sound, in contrast to a device or the
  // automatic choice.
  settings.set("hdmiInputAudio", std::string("-"));
  settings.set("hdmiInputVolume", 0.4);
  // Text that isn't JSON counts as no calibration; the workspace still opens, and the other
  // settings are used.
  settings.set("hdmiInputCalibrations", std::string("{not json"));
  const VideoInputDevice box = adapter("cam-1", "Acme Capture");
  {
    test::WorkspaceFixture fixture({.settings = &settings, .isTestRun = false});
    auto& model = *fixture.model;
    EXPECT_EQ(model.hdmiCapture().hdmiAudio.choice.get(), HDMIAudioActivity::Choice{HDMIAudioActivity::NoSound{}});
    EXPECT_EQ(model.hdmiCapture().hdmiAudio.volume.get(), 0.4);
    EXPECT_EQ(model.hdmiCapture().colourCalibration(box), std::nullopt);
    const ColourCalibration identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    model.hdmiCapture().storeColourCalibration(identity, box);  // replaces what didn't decode
    EXPECT_EQ(model.hdmiCapture().colourCalibration(box), identity);
    // Calibrations are kept by adapter, so storing one for cam-2 mustn't replace that of cam-1.
    model.hdmiCapture().storeColourCalibration(identity, adapter("cam-2", "Other"));
    EXPECT_EQ(model.hdmiCapture().colourCalibration(box), identity);
    model.hdmiCapture().chooseCaptureAdapter("cam-2");
  }
  // The first workspace is gone by now, so what is read here was kept in the settings and not just
  // in the model.
  EXPECT_EQ(settings.get<std::string>("hdmiInputDevice"), "cam-2");
  // Valid JSON of the wrong shape: one row of three numbers, where a calibration has three rows of
  // four as in identity above. It has to be dropped on reading, before anything applies it to a
  // picture.
  settings.set("hdmiInputCalibrations", std::string(R"({"cam-1":{"rows":[[1,0,0]]}})"));
  // A second workspace on the same settings takes over the adapter chosen in the first.
  test::WorkspaceFixture fixture({.settings = &settings, .isTestRun = false});
  EXPECT_EQ(fixture.model->hdmiCapture().hdmiInput.deviceID.get(), "cam-2");
  EXPECT_EQ(fixture.model->hdmiCapture().colourCalibration(box), std::nullopt);  // rows that can't be applied
}

}  // namespace
}  // namespace quarnel
