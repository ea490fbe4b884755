// The HDMI Input panel driven as a user drives it, offscreen, against the
// replayed capture adapter: the no-adapter state, the live picture and its
// size, Take Frame, a comparison refused before calibration, the sound bar
// with Record Audio, the level meter's bars, and Qt Multimedia's own
// listing and sessions on a machine without capture hardware. With
// iverilog: Calibrate Colours, then Compare With Simulation shows the
// comparison.

#include "avcapture/ExpectedFrame.hpp"
#include "boards/BoardLibrary.hpp"
#include "avcapture/FrameFixtures.hpp"
#include "avcapture/ReplayCapture.hpp"
#include "design/ModuleIndex.hpp"
#include "hdmi/AudioLevelMeter.hpp"
#include "hdmi/CapturePreview.hpp"
#include "hdmi/HDMIAudioBar.hpp"
#include "hdmi/HDMIInputView.hpp"
#include "hdmi/QtAudioCaptureSession.hpp"
#include "hdmi/QtCaptureDevices.hpp"
#include "avcapture/FakeUSBSysfs.hpp"
#include "hdmi/QtVideoCaptureSession.hpp"
#include "project/ProjectLayout.hpp"
#include "support/QtMainExecutor.hpp"
#include "common/TestSupport.hpp"
#include "app/ReviewImage.hpp"
#include "app/WaitFor.hpp"
#include "workspace/HDMICaptureModel.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <numbers>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The one adapter the fixture lists unless a test changes `adapters`. Its name is what the adapter
// picker is expected to show.
const VideoInputDevice box{"cam-1", "Acme Capture", "UVC VendorID_13109 ProductID_4660", "Acme", false};
// The adapter's own sound input. Its name appears in the sound bar's label and in the title of the
// Automatic entry, so changing it means changing those expectations.
const AudioInputDevice boxAudio{"audio-1", "Acme Capture Audio", "AppleUSBAudioEngine:Acme:3335:1234", "Acme"};

// A tenth of a second of a 1,000 Hz sine at 48,000 samples a second, interleaved with the same
// value left and right: 4,800 pairs, 9,600 values. One period is 48 pairs, so the block holds
// exactly 100 periods and can repeat without a jump where it joins.
std::vector<std::int16_t> tone() {
  std::vector<std::int16_t> samples;
  for (int i = 0; i < 4800; ++i) {
    const auto s = std::int16_t(std::lround(12000 * std::sin(2 * std::numbers::pi * 1000 * i / 48000)));
    samples.insert(samples.end(), {s, s});
  }
  return samples;
}

// Builds a workspace model and its HDMI panel on replayed devices. The fields are the script: the
// services read them through `this` when they are called, so a test changes adapters, inputs,
// boards or frames first and calls open() afterwards.
class HDMIInputViews : public ::testing::Test {
 protected:
  test::TempFolder folder;
  std::vector<VideoInputDevice> adapters{box};
  std::vector<AudioInputDevice> inputs{boxAudio};
  ReplayCaptureSource::Script video{{test::gradientFrame(64, 32)}, 20ms};
  std::shared_ptr<WorkspaceModel> model;
  std::unique_ptr<HDMIInputView> panel;
  std::shared_ptr<const BoardLibrary> boards;

  // Makes the model with its capture services replaced, gives it a project, then builds and shows
  // the panel. Replies from the replayed sources come through the main executor, so tests must run
  // the event loop, as waitFor does, before they look for a picture or sound.
  void open() {
    WorkspaceModel::Services services;
    services.boards = [this] { return boards; };
    services.captureAdapters = [this] { return adapters; };
    // The same two sizes for any adapter id. The 1280 × 720 entry is the one the Automatic title
    // names.
    services.captureSizes = [](const std::string&) { return std::vector<CaptureSize>{{1280, 720}, {64, 32}}; };
    // The requested size is ignored: the source replays the frames of `video` at their own size,
    // whichever device is chosen.
    services.makeCaptureSource = [this](const VideoInputDevice& device, std::optional<CaptureSize>) {
      return ReplayCaptureSource::make(device, video, QtMainExecutor::shared());
    };
    services.captureAudioInputs = [this] { return inputs; };
    services.makeAudioSource = [](const AudioInputDevice& input) {
      return ReplayAudioSource::make(input, {tone(), 2, 10ms}, QtMainExecutor::shared());
    };
    model = WorkspaceModel::create(folder.path(), QtMainExecutor::shared(), services);
    ProjectFile file;
    file.project.top = "top";
    model->project.set(file);
    panel = std::make_unique<HDMIInputView>(*model, model->hdmiCapture(), model->hidInputModel());
    panel->resize(1100, 700);
    panel->show();
  }
  // The panel refers to the model, so it goes first and the model is closed after it. The model is
  // null when a test's body ended before making one.
  void TearDown() override {
    panel.reset();
    if (model) model->close();
  }
  // Finds a widget below the panel by type and object name. The result is null if either differs,
  // and the callers use it unchecked, so renaming a widget in the panel breaks these tests.
  template <class T>
  T* child(const char* name) const {
    return panel->findChild<T*>(name);
  }
  // Searches without a name, so it relies on the first stacked widget found being the one that
  // holds the panel's pages.
  QWidget* shownPage() const { return panel->findChild<QStackedWidget*>()->currentWidget(); }
  // Waits up to ten seconds for a first picture. The preview itself may be null until then, so it
  // is tested before its image.
  bool live() {
    return waitFor([&] { return panel->preview() && !panel->preview()->shownImage().isNull(); }, 10s);
  }
};

// The list is emptied before open(), so the panel never sees an adapter. Pickers and buttons that
// need one are disabled or hidden.
TEST_F(HDMIInputViews, WithoutAnAdapterTheControlsWait) {
  adapters.clear();
  open();
  ASSERT_TRUE(waitFor([&] { return shownPage() == child<QWidget>("hdmiNoAdapter"); }));
  EXPECT_FALSE(child<QComboBox>("hdmiAdapter")->isEnabled());
  EXPECT_FALSE(child<QComboBox>("hdmiSize")->isVisible());
  for (const char* name : {"hdmiCalibrate", "hdmiCompare", "hdmiTakeFrame"})
    EXPECT_FALSE(child<QPushButton>(name)->isEnabled()) << name;
  EXPECT_FALSE(child<QToolButton>("hdmiKeyboard")->isEnabled());
  EXPECT_FALSE(child<HDMIAudioBar>("hdmiAudioBar")->isVisible());
  // The mouse picker says what it picks.
  EXPECT_EQ(child<QLabel>("hdmiMouseTitle")->text(), "Mouse");
  // A label's buddy is the widget its shortcut leads to, which ties the title to the picker beyond
  // standing next to it.
  EXPECT_EQ(child<QLabel>("hdmiMouseTitle")->buddy(), child<QComboBox>("hdmiMouse"));
}

// Two boards that differ in their signals: one has only an LED, the other a `gpdi_dp[0]` pin. The
// note must follow the project's board as it changes, while the panel stays open.
TEST_F(HDMIInputViews, ABoardWithoutAnHDMIOutputIsSaidToHaveNone) {
  BoardLibrary::Entry stick, video;
  stick.board.id = "stick";
  stick.board.name = "Stick";
  stick.board.signals = {{.name = "led[0]", .pin = "99", .group = "LEDs"}};
  video.board.id = "video";
  video.board.name = "Video";
  video.board.signals = {{.name = "gpdi_dp[0]", .pin = "A16", .group = "Video"}};
  boards = std::make_shared<const BoardLibrary>(BoardLibrary{{stick, video}, {}});
  open();
  // Puts a board id into a copy of the project, sets it on the model, and returns the note's text
  // after pending events have run. A hidden note gives an empty string, so "" in the expectations
  // means that nothing is shown.
  const auto on = [&](std::optional<std::string> board) {
    auto file = *model->project.get();
    file.project.boardId = std::move(board);
    model->project.set(file);
    QApplication::processEvents();
    return panel->boardNote()->isVisibleTo(panel.get()) ? panel->boardNote()->text().toStdString() : std::string();
  };
  EXPECT_TRUE(on("stick").starts_with("Stick has no HDMI output of its own: ")) << on("stick");
  EXPECT_EQ(on("video"), "") << "its GPDI pins are an HDMI output";
  EXPECT_EQ(on(std::nullopt), "") << "no board, nothing to say";
}

TEST_F(HDMIInputViews, TheLivePictureTakesAFrameAndRefusesAnUncalibratedComparison) {
  open();
  ASSERT_TRUE(live());
  EXPECT_EQ(shownPage(), child<QWidget>("hdmiLive"));
  // The size of the replayed gradient frame, not of the 1280 × 720 entry in the size list. The
  // status line below must also report what arrived.
  EXPECT_EQ(panel->preview()->shownImage().size(), QSize(64, 32));
  ASSERT_TRUE(waitFor([&] { return child<QLabel>("hdmiStatus")->text() == "64 × 32"; }, 10s))
      << child<QLabel>("hdmiStatus")->text().toStdString();
  EXPECT_EQ(child<QComboBox>("hdmiAdapter")->currentText(), "Acme Capture");
  EXPECT_EQ(child<QComboBox>("hdmiSize")->itemText(0), "Automatic (1280 × 720)");
  test::saveForReview(panel.get(), "hdmi-live");

  QTest::mouseClick(child<QPushButton>("hdmiTakeFrame"), Qt::LeftButton);
  // The frame is written after the click returns, so the test waits for its path and then checks
  // that the file is really on disk.
  ASSERT_TRUE(waitFor([&] { return model->hdmiCapture().hdmiInput.lastFrame.get().has_value(); }, 10s));
  EXPECT_TRUE(fs::exists(*model->hdmiCapture().hdmiInput.lastFrame.get()));

  model->showsHDMIInput.set(true);
  QTest::mouseClick(child<QPushButton>("hdmiCompare"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return child<NoticeRow>("hdmiNotice")->isVisible(); }));
  EXPECT_EQ(child<NoticeRow>("hdmiNotice")->text().toStdString(),
            "Calibrate the adapter's colours first: show a design whose picture is right and choose Calibrate Colours.");
  QTest::mouseClick(child<QToolButton>("hdmiNoticeClose"), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return !child<NoticeRow>("hdmiNotice")->isVisible(); }));
}

// On a narrow window the panel gives way (long device names shrink, the
// actions go onto a line of their own) rather than pushing the navigator
// aside: a window 1,000 pixels wide keeps the navigator's 250 and more.
TEST_F(HDMIInputViews, ANarrowWindowKeepsTheNavigatorsRoom) {
  // Changed before open(), because the services hand out this list.
  adapters[0].name = "A Capture Adapter With A Very Long Name Indeed";
  open();
  ASSERT_TRUE(live());
  // A 1,000 pixel window less the navigator's 250 leaves 750, so a minimum of 700 fits with 50 to
  // spare.
  EXPECT_LE(panel->minimumSizeHint().width(), 700);
  panel->resize(700, 500);
  auto* controls = child<QWidget>("hdmiControls");
  // The wrapped row shows as height: the controls must grow more than 20 pixels past their size
  // hint. Layout follows the resize through events, hence the wait.
  ASSERT_TRUE(waitFor([&] { return controls->height() > controls->sizeHint().height() + 20; })) << controls->height();
  // The two widgets may have different parents, so both corners are mapped to the panel before
  // their heights are compared.
  EXPECT_GT(child<QPushButton>("hdmiTakeFrame")->mapTo(panel.get(), QPoint()).y(),
            child<QComboBox>("hdmiAdapter")->mapTo(panel.get(), QPoint()).y() + 20)
      << "the actions wrap below the adapter's controls";
  // Maps the button's right edge, which must not be cut off at the panel's 700 pixels.
  EXPECT_LE(child<QPushButton>("hdmiTakeFrame")->mapTo(panel.get(), QPoint(child<QPushButton>("hdmiTakeFrame")->width(), 0)).x(), 700);
}

TEST_F(HDMIInputViews, TheSoundBarMetersAndRecords) {
  open();
  ASSERT_TRUE(live());
  auto* bar = child<HDMIAudioBar>("hdmiAudioBar");
  ASSERT_TRUE(waitFor([&] { return bar->findChild<QLabel*>("hdmiHeard")->text() == "Acme Capture Audio"; }, 10s));
  EXPECT_EQ(bar->findChild<QComboBox*>("hdmiSound")->itemText(0), "Automatic (Acme Capture Audio)");
  auto* meter = bar->findChild<AudioLevelMeter*>("hdmiLevelMeter");
  // One level for each channel of the replayed stereo tone.
  ASSERT_TRUE(waitFor([&] { return meter->levels().size() == 2; }, 10s));
  QTest::mouseClick(bar->findChild<QPushButton*>("hdmiRecord"), Qt::LeftButton);
  ASSERT_TRUE(model->hdmiCapture().hdmiAudio.recording.get());
  ASSERT_TRUE(waitFor([&] { return bar->findChild<QPushButton*>("hdmiStopRecording")->isVisible(); }));
  // Waits with the event loop running, so sound keeps arriving while the recording is open. A
  // plain sleep would hold it back.
  QTest::qWait(300);
  QTest::mouseClick(bar->findChild<QPushButton*>("hdmiStopRecording"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return child<NoticeRow>("hdmiNotice")->isVisible(); }));
  EXPECT_TRUE(child<NoticeRow>("hdmiNotice")->text().startsWith("Recorded ")) << child<NoticeRow>("hdmiNotice")->text().toStdString();

  // Choosing None closes the sound.
  auto* sound = bar->findChild<QComboBox*>("hdmiSound");
  sound->setCurrentIndex(1);
  // Qt emits `activated` only when a user picks an entry. Setting the index from code doesn't, so
  // the test emits the signal itself.
  Q_EMIT sound->activated(1);
  ASSERT_TRUE(waitFor([&] { return bar->findChild<QLabel*>("hdmiAudioStatus")->text() == "Sound off"; }));
}

// Ids as Linux gives them (a V4L2 path, an ALSA card, a sound-server
// source): the listed adapter pairs with its own card through sysfs, and the
// stand-in is offered beside it.
TEST_F(HDMIInputViews, ALinuxListedAdapterAndTheStandInBothReachThePanel) {
  // A made-up sysfs tree in which video2 and card1 belong to the same USB device. That shared
  // device is what links the picture to its sound here.
  test::FakeUSBSysfs sysfs;
  sysfs.addAdapter({.port = "1-2"}, "video2", "card1", "MS2109");
  // A complete 2 × 2 binary PPM: three bytes for each of four pixels makes the 12 bytes after the
  // header.
  folder.write("replay/frame-0001.ppm", "P6\n2 2\n255\n" + std::string(12, '\x40'));
  const auto stand = ReplayCapture::fromFolder(folder.path() / "replay");
  ASSERT_TRUE(stand);
  // The built-in input is listed before the adapter's card, so taking the first input would give
  // the wrong sound. The expected title at the end, "Automatic (MS2109 Audio)", needs the pairing
  // through sysfs.
  const auto lists = QtCaptureDevices::offered(
      {{"/dev/video2", "USB Video", "/dev/video2", "", false}},
      {{"alsa_input.pci-0000_00_1f.3.analog-stereo", "Built-in Audio", "alsa_input.pci-0000_00_1f.3.analog-stereo", ""},
       {"hw:CARD=MS2109,DEV=0", "MS2109 Audio", "hw:CARD=MS2109,DEV=0", ""}},
      stand, USBCaptureIdentity(sysfs.root()));
  adapters = lists.adapters;
  inputs = lists.audioInputs;
  open();
  ASSERT_TRUE(live());
  auto* adapter = child<QComboBox>("hdmiAdapter");
  ASSERT_EQ(adapter->count(), 2);
  EXPECT_EQ(adapter->itemText(0), QString::fromUtf8(ReplayCapture::adapterName.data()));
  EXPECT_EQ(adapter->itemText(1), "USB Video");
  adapter->setCurrentIndex(1);
  Q_EMIT adapter->activated(1);
  auto* sound = child<HDMIAudioBar>("hdmiAudioBar")->findChild<QComboBox*>("hdmiSound");
  EXPECT_TRUE(waitFor([&] { return sound->itemText(0) == "Automatic (MS2109 Audio)"; }, 10s))
      << sound->itemText(0).toStdString();
}

TEST_F(HDMIInputViews, LeavingThePanelClosesTheCapture) {
  open();
  ASSERT_TRUE(live());
  panel.reset();
  // The model outlives the panel here, so its states can still be read. They are read without
  // running the event loop: both captures must be closed by the time the panel's destructor
  // returns.
  EXPECT_EQ(model->hdmiCapture().hdmiInput.state.get(), HDMIInputActivity::State{HDMIInputActivity::Idle{}});
  EXPECT_EQ(model->hdmiCapture().hdmiAudio.state.get(), HDMIAudioActivity::State{HDMIAudioActivity::Off{}});
}

// The scale is the smaller of 200 / 64 = 3.125 and 200 / 32 = 6.25. The picture is then 200 × 100,
// and half of the 100 rows left over puts it at y 50.
TEST(HDMIPreview, APointMapsToTheFramesPixelsInsideThePictureOnly) {
  // A 64 × 32 frame in a 200 × 200 view is 200 × 100 at y 50.
  EXPECT_EQ(CapturePreview::pictureRect({200, 200}, {64, 32}), QRectF(0, 50, 200, 100));
  EXPECT_EQ(CapturePreview::framePixel({0, 50}, {200, 200}, {64, 32}), QPoint(0, 0));
  // Just inside the far corner: 199.9 / 3.125 is 63.97 and (149.9 - 50) / 3.125 is 31.97, and both
  // round down to the last pixel.
  EXPECT_EQ(CapturePreview::framePixel({199.9, 149.9}, {200, 200}, {64, 32}), QPoint(63, 31));
  EXPECT_EQ(CapturePreview::framePixel({100, 49}, {200, 200}, {64, 32}), std::nullopt);
  // The bottom edge is outside: the picture covers y from 50 up to but not including 150.
  EXPECT_EQ(CapturePreview::framePixel({100, 150}, {200, 200}, {64, 32}), std::nullopt);
}

TEST(HDMIAudioMeter, BarsColoursAndHelp) {
  struct Row {
    double peak;
    double fraction;
    QColor colour;
  };
  // The bar spans 60 dB: a peak of 0.01 is -40 dB, and (-40 + 60) / 60 is a third. 0.001 is -60 dB
  // and gives 0, and so does silence, whose logarithm has no finite value. The colour changes
  // between 0.5 (about -6 dB) and 0.6 (about -4.4 dB).
  for (const auto& row : {Row{1.0, 1.0, AudioLevelMeter::colour(1.0)}, Row{0.6, (20 * std::log10(0.6) + 60) / 60, QColor(230, 190, 0)},
                          Row{0.5, (20 * std::log10(0.5) + 60) / 60, QColor(60, 170, 70)}, Row{0.01, 1.0 / 3, QColor(60, 170, 70)},
                          Row{0.001, 0, QColor(60, 170, 70)}, Row{0, 0, QColor(60, 170, 70)}}) {
    EXPECT_NEAR(AudioLevelMeter::fraction(row.peak), row.fraction, 1e-9) << row.peak;
    EXPECT_EQ(AudioLevelMeter::colour(row.peak), row.colour) << row.peak;
  }
  EXPECT_EQ(AudioLevelMeter::colour(0.999), QColor(220, 50, 47));
  EXPECT_EQ(AudioLevelMeter::helpText({{0.5, 0.3}}), "No sound arrives");
  // Only the first number of each channel reaches the text: 20 · log10(0.1) is -20.
  EXPECT_EQ(AudioLevelMeter::helpText({{1.0, 0.5}, {0.1, 0.05}}), "Peak: left 0 dBFS, right -20 dBFS");
  EXPECT_EQ(HDMIAudioBar::elapsedText(7s), "0:07");
  // 760 seconds are 12 minutes and 40 seconds. Seconds are padded to two digits, minutes are not.
  EXPECT_EQ(HDMIAudioBar::elapsedText(760s), "12:40");
  EXPECT_EQ(HDMIAudioBar::automaticTitle(std::nullopt), "Automatic");
}

// Qt Multimedia on a machine without capture hardware: it lists (nothing
// here), and a device that isn't there fails as gone.
TEST(HDMIQtMultimedia, ListsAndRefusesDevicesThatArentThere) {
  QtCaptureDevices devices(true);
  for (const auto& adapter : devices.adapters()) EXPECT_FALSE(adapter.id.empty());
  EXPECT_TRUE(QtCaptureDevices::sizes("no-such-camera").empty());
  // Largest first, with the repeated 1920 × 1080 dropped. Of the two sizes 1,280 wide, the taller
  // one comes first.
  EXPECT_EQ(QtCaptureDevices::ordered({{1280, 720}, {1920, 1080}, {1280, 1024}, {1920, 1080}}),
            (std::vector<CaptureSize>{{1920, 1080}, {1280, 1024}, {1280, 720}}));

  QtVideoCaptureSession video({"no-such-camera", "Gone", "", "", false}, std::nullopt, QtMainExecutor::shared());
  // The outer optional is empty until the callback has run, which keeps "no answer yet" apart from
  // an answer that is a failure.
  std::optional<std::expected<void, CaptureSource::Failure>> opened;
  video.start([&](auto result) { opened = result; });
  ASSERT_TRUE(waitFor([&] { return opened.has_value(); }));
  EXPECT_EQ(*opened, std::unexpected(CaptureSource::Failure{CaptureSource::Failure::NotFound{}}));

  QtAudioCaptureSession sound({"no-such-input", "Gone", "", ""}, QtMainExecutor::shared());
  std::optional<std::expected<void, AudioCaptureSource::Failure>> heard;
  sound.start([&](auto result) { heard = result; });
  ASSERT_TRUE(waitFor([&] { return heard.has_value(); }));
  EXPECT_EQ(*heard, std::unexpected(AudioCaptureSource::Failure{AudioCaptureSource::Failure::NotFound{}}));
  // Stopping when nothing was recorded is no error: the call succeeds and its value is empty.
  const auto none = sound.stopRecording();
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

// Adds nothing to the fixture. The separate name gives the tests that run real programs a suite of
// their own to select or leave out.
class HDMIInputViewsRealTools : public HDMIInputViews {};

// Builds its model without open(), since the project must be loaded from disk and the frames must
// come from a simulation of that same design.
TEST_F(HDMIInputViewsRealTools, CalibratesThenComparesWithTheSimulation) {
  if (!test::hasProgram("iverilog") || !test::hasProgram("vvp")) QUARNEL_NEEDS_PROGRAMS("iverilog", "vvp");
  fs::copy(fs::path(QUARNEL_TESTS_DIR) / "avcapture/fixtures/hdmi_pattern", folder.path(), fs::copy_options::recursive);
  auto project = ProjectFile::load(folder.path() / "pattern.quarnel");
  ASSERT_TRUE(project);
  ToolResolver resolver;
  resolver.pathFolders = {"/usr/bin"};
  ExpectedFrame::Inputs inputs{*project, {}, resolver};
  const auto files = ProjectLayout::files(project->project, folder.path());
  // A design without that module gives an empty port list here, not a failure.
  inputs.ports = ModuleIndex::indexFile(files->sources).ports("hdmi_pattern").value_or(std::vector<VerilogStructure::Port>{});
  const auto expected = ExpectedFrame::generate(inputs, {});
  ASSERT_TRUE(expected);
  const std::array<std::array<double, 4>, 3> adapter{{{1.1, -0.05, -0.03, 5}, {-0.04, 1.08, -0.02, 6}, {-0.02, -0.05, 1.12, 3}}};
  // The adapter replays the simulation's own first two frames after throughAdapter has altered
  // their colours. The design on the "board" is therefore right, and only the adapter's colours
  // stand between it and a match.
  video.frames = {test::throughAdapter(expected->frames[0], adapter, 1, 3), test::throughAdapter(expected->frames[1], adapter, 1, 4)};
  WorkspaceModel::Services services;
  services.makeResolver = [resolver] { return resolver; };
  services.captureAdapters = [this] { return adapters; };
  services.makeCaptureSource = [this](const VideoInputDevice& device, std::optional<CaptureSize>) {
    return ReplayCaptureSource::make(device, video, QtMainExecutor::shared());
  };
  model = WorkspaceModel::create(folder.path(), QtMainExecutor::shared(), services);
  bool loaded = false;
  model->reloadTree([&] { loaded = true; });
  // Waits for the callback and for the project itself, so that the panel starts with the project
  // loaded.
  ASSERT_TRUE(waitFor([&] { return loaded && model->project.get(); }));
  panel = std::make_unique<HDMIInputView>(*model, model->hdmiCapture(), model->hidInputModel());
  panel->resize(1100, 700);
  panel->show();
  // Answers the calibration question with yes, so the test doesn't stop for a person to reply.
  panel->confirmCalibration = [] { return true; };
  ASSERT_TRUE(live());

  QTest::mouseClick(child<QPushButton>("hdmiCalibrate"), Qt::LeftButton);
  // Read straight after the click, with no wait: the flag must be set before the click's handler
  // returns.
  EXPECT_TRUE(model->hdmiCapture().hdmiInput.comparing.get()) << "Compare and Calibrate wait while it runs";
  ASSERT_TRUE(waitFor([&] { return !model->hdmiCapture().hdmiInput.comparing.get() && child<QPushButton>("hdmiCompare")->isEnabled(); }, 60s));
  ASSERT_FALSE(model->hdmiCapture().hdmiInput.notice.get()) << *model->hdmiCapture().hdmiInput.notice.get();

  QTest::mouseClick(child<QPushButton>("hdmiCompare"), Qt::LeftButton);
  // Either outcome ends the wait. A comparison that fails leaves a notice, which the next line
  // prints at once instead of after a minute's timeout.
  ASSERT_TRUE(waitFor([&] { return model->hdmiCapture().hdmiInput.comparison.get().has_value() || model->hdmiCapture().hdmiInput.notice.get(); }, 60s));
  ASSERT_FALSE(model->hdmiCapture().hdmiInput.notice.get()) << *model->hdmiCapture().hdmiInput.notice.get();
  ASSERT_TRUE(waitFor([&] { return shownPage() == child<QWidget>("hdmiComparison"); }));
  EXPECT_EQ(child<QLabel>("hdmiComparisonHeadline")->text().toStdString(), "The board's picture matches the simulation.");
  test::saveForReview(panel.get(), "hdmi-comparison");
  QTest::mouseClick(child<QPushButton>("hdmiComparisonBack"), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return shownPage() == child<QWidget>("hdmiLive"); }));
}

}  // namespace
}  // namespace quarnel
