#pragma once
// The window's HDMI capture adapter: the HDMI Input panel's picture and
// sound (the adapter and size, the signal watch, frames saved as PNG,
// the volume and recordings), the comparison of the board's picture with
// the simulated one and the colour calibration kept per adapter, and the
// agent's frame, listening and comparison.
//
// Everything runs on the main executor; the simulation and the arithmetic
// of a comparison run on workers of the window (WorkspaceContext).

#include "avcapture/ExpectedFrame.hpp"
#include "workspace/HDMIActivities.hpp"
#include "workspace/TaskHandle.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

class WorkspaceContext;

class HDMICaptureModel {
 public:
  using Path = std::filesystem::path;
  using Duration = std::chrono::milliseconds;
  /// What the capture needs of the window beyond the shared state.
  struct WindowParts {
    /// The indexed source a location names, compared by canonical path.
    std::function<std::optional<Path>(const Path&)> indexedSource;
  };

  /// Reads the adapter, sound, volume and mute chosen before.
  HDMICaptureModel(WorkspaceContext& context, WindowParts window);
  HDMICaptureModel(const HDMICaptureModel&) = delete;
  HDMICaptureModel& operator=(const HDMICaptureModel&) = delete;
  /// The window closes: a comparison stops; a recording ends with its
  /// final sizes in the header, then the sound and the picture close.
  void close();

  HDMIInputActivity hdmiInput;
  HDMIAudioActivity hdmiAudio;
  using HDMIFrame = std::expected<std::pair<Path, CapturedFrame>, HDMIInputFailure>;
  using HDMIFrameDone = std::function<void(HDMIFrame)>;
  using HDMIFailureDone = std::function<void(std::optional<HDMIInputFailure>)>;
  std::vector<VideoInputDevice> captureAdapters() const;
  std::vector<CaptureSize> captureSizes(const std::string& adapterID) const;
  std::vector<AudioInputDevice> captureAudioInputs() const;
  /// The chosen adapter when it is connected, else the first one.
  std::optional<VideoInputDevice> currentCaptureAdapter() const;
  /// The top module's H_ACTIVE × V_ACTIVE.
  std::optional<CaptureSize> designActiveSize() const;
  /// Of the adapter's sizes: the chosen one, the design's, 1280 × 720; none: its default.
  std::optional<CaptureSize> hdmiCaptureSize(const VideoInputDevice& adapter) const;
  /// Stores the adapter chosen (also when unchanged).
  void chooseCaptureAdapter(std::optional<std::string> id);
  /// Opens the current adapter's picture, then its sound; the outcome is in `hdmiInput`.
  void startHDMIInput(std::function<void()> done = {});
  /// Ends a recording, closes the sound and the picture, opens them again.
  void restartHDMICapture(std::function<void()> done = {});
  /// The panel went away: the recording, the sound and the picture end.
  void leaveHDMIInput();
  /// Saves the next frame under build/.reports/hdmi; with `open`, shows it.
  void takeHDMIFrame(bool open, HDMIFrameDone done);
  void prepareHDMIInputForAgent(std::optional<std::string> device, HDMIFailureDone done);
  void frameForAgent(std::optional<std::string> device, Duration wait, HDMIFrameDone done);
  static std::string hdmiFileStamp(std::chrono::system_clock::time_point date);
  static constexpr std::string_view noAdapterText = "No HDMI capture adapter is connected.";
  /// The project's board by name when it is known and none of its signals
  /// is an HDMI (or DVI) output: its picture can only come through an
  /// add-on on its pins.
  std::optional<std::string> boardWithoutHDMIOutput() const;

  void startHDMIAudio(const VideoInputDevice& adapter, std::function<void()> done = {});
  std::optional<AudioInputDevice> hdmiAudioInput(const VideoInputDevice& adapter) const;
  void chooseHDMIAudio(HDMIAudioActivity::Choice choice, std::function<void()> done = {});
  void setHDMIAudioVolume(double volume);
  void setHDMIAudioMuted(bool muted);
  void applyHDMIAudioVolume();
  /// Starts a recording into build/.reports/hdmi/audio-<stamp>.wav.
  bool recordHDMIAudio();
  /// Ends the recording and says so in the notice.
  std::optional<AudioCaptureSource::Recorded> stopHDMIAudioRecording();
  void stopHDMIAudio();
  std::string audioFilePath(const Path& file) const;
  using HDMIListenDone = std::function<void(std::expected<HDMIAudioListen, HDMIInputFailure>)>;
  void listenForAgent(std::optional<std::string> device, Duration wait, double seconds, HDMIListenDone done);

  using HDMIComparisonDone = std::function<void(std::expected<HDMIComparison, HDMIInputFailure>)>;
  using HDMICalibrationDone = std::function<void(std::expected<ColourCalibration, HDMIInputFailure>)>;
  /// The panel's Compare With Simulation and Calibrate: one at a time in
  /// `compareTask`, a failure shown in the notice.
  void startHDMIComparison();
  void startHDMICalibration();
  void cancelHDMIComparison();
  void compareHDMIFrame(TaskHandle task, HDMIComparisonDone done);
  void calibrateHDMIColours(TaskHandle task, HDMICalibrationDone done);
  using HDMIAgentComparison = std::expected<std::pair<HDMIComparison, std::optional<Path>>, HDMIInputFailure>;
  void frameComparisonForAgent(std::optional<std::string> device, Duration wait,
                               std::function<void(HDMIAgentComparison)> done);
  std::optional<ColourCalibration> colourCalibration(const VideoInputDevice& adapter) const;
  void storeColourCalibration(const ColourCalibration& calibration, const VideoInputDevice& adapter);
  static HDMIInputFailure hdmiSizeMismatch(const CapturedFrame* expected, const CapturedFrame* captured);
  static HDMIInputFailure expectedFrameFailure(const ExpectedFrame::Failure& failure, const std::string& top);
  /// The simulation of the picture may run this long.
  Duration hdmiSimulationLimit{Duration{900'000}};
  /// The pause between the two frames of a comparison.
  Duration hdmiFramePause{Duration{300}};

 private:
  void readHDMISettings();
  void watchHDMISignal(const std::shared_ptr<CaptureSource>& source, const TaskHandle& task);
  void meterHDMIAudio(const std::shared_ptr<AudioCaptureSource>& source, const TaskHandle& task);
  void releaseHDMIAfterAgent(bool panelWasShown);
  void simulateExpectedFrames(TaskHandle task, std::function<void(std::expected<ExpectedFrame::Result, HDMIInputFailure>)> done);
  void captureComparisonFrames(std::function<void(std::expected<std::vector<CapturedFrame>, HDMIInputFailure>)> done);
  /// Runs `then` on the main executor after `delay`, while the window lives.
  void hdmiAfter(Duration delay, std::function<void(HDMICaptureModel&)> then);

  WorkspaceContext& context_;
  WindowParts window_;
  std::uint64_t hdmiCompareGeneration_ = 0;
};

}  // namespace quarnel
