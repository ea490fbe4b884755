#pragma once
// What a project window knows of its HDMI capture adapter: the picture
// (the open capture, the signal watch, the last frame, a comparison or
// calibration under way and its result) and the sound (the open input,
// its levels, volume and recording), with the failure record the
// feature's operations return.

#include "avcapture/CaptureSource.hpp"
#include "avcapture/ColourCalibration.hpp"
#include "avcapture/FrameComparison.hpp"
#include "support/Observed.hpp"
#include "workspace/TaskHandle.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace quarnel {

/// A failure of an HDMI operation: one sentence for the user, one for an agent.
struct HDMIInputFailure {
  std::string message;
  std::string agentMessage;

  static HDMIInputFailure same(std::string text) { return {text, text}; }
  /// The sentences for a capture source's failure, naming the adapter.
  static std::string captureMessage(const CaptureSource::Failure& failure, const std::string& name);
  static std::string captureAgentMessage(const CaptureSource::Failure& failure, const std::string& name);
  friend bool operator==(const HDMIInputFailure&, const HDMIInputFailure&) = default;
};

/// One comparison of the board's picture with the simulation's.
struct HDMIComparison {
  FrameComparison result;
  std::filesystem::path picture;
  std::string device;
  bool reusedSimulation = false;
  double simulationSeconds = 0;
  friend bool operator==(const HDMIComparison&, const HDMIComparison&) = default;
};

/// What listening for an agent heard.
struct HDMIAudioListen {
  AudioAnalysis::Result result;
  std::string device;
  double listened = 0;
  std::string saved;  ///< relative to the project folder
  friend bool operator==(const HDMIAudioListen&, const HDMIAudioListen&) = default;
};

class HDMIInputActivity {
 public:
  struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
  };
  struct Starting {
    friend bool operator==(const Starting&, const Starting&) = default;
  };
  struct Running {
    friend bool operator==(const Running&, const Running&) = default;
  };
  struct Failed {
    std::string message;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  using State = std::variant<Idle, Starting, Running, Failed>;
  enum class ComparingStep { simulating, capturing };

  /// The adapter the user chose (kept in "hdmiInputDevice").
  Observed<std::optional<std::string>> deviceID;
  /// The size the user chose; none: automatic.
  Observed<std::optional<CaptureSize>> size;
  Observed<State> state{Idle{}};
  Observed<std::shared_ptr<CaptureSource>, NotifyRule::always> session;
  Observed<std::optional<bool>> signalIsUniform;
  Observed<std::optional<CaptureSize>> frameSize;
  Observed<std::optional<std::filesystem::path>> lastFrame;
  /// The panel's one-line message.
  Observed<std::optional<std::string>> notice;
  std::optional<TaskHandle> watching;
  Observed<std::optional<CaptureSource::Failure>, NotifyRule::always> lastError;
  Observed<std::optional<ComparingStep>> comparing;
  Observed<std::optional<HDMIComparison>> comparison;
  /// The calibrations of a run that keeps no settings.
  std::map<std::string, ColourCalibration> calibrationsInMemory;
  Observed<std::optional<TaskHandle>> compareTask;

  bool isOpening() const { return std::holds_alternative<Starting>(state.get()); }
  bool isOpenOrOpening() const { return isOpening() || std::holds_alternative<Running>(state.get()); }
  /// Closes the capture: the watch ends, the session stops; the choices,
  /// the last frame, the notice and the comparison stay.
  void stop();
};

class HDMIAudioActivity {
 public:
  struct Automatic {
    friend bool operator==(const Automatic&, const Automatic&) = default;
  };
  struct NoSound {
    friend bool operator==(const NoSound&, const NoSound&) = default;
  };
  struct Device {
    std::string id;
    friend bool operator==(const Device&, const Device&) = default;
  };
  /// Which input plays with the picture: the adapter's own, none, or one by id.
  using Choice = std::variant<Automatic, NoSound, Device>;
  /// "" automatic, "-" none, else the input's id.
  static Choice choiceFromText(const std::optional<std::string>& text);
  static std::string choiceText(const Choice& choice);

  struct Off {
    friend bool operator==(const Off&, const Off&) = default;
  };
  struct Starting {
    friend bool operator==(const Starting&, const Starting&) = default;
  };
  struct Running {
    std::string input;
    friend bool operator==(const Running&, const Running&) = default;
  };
  struct NoDevice {
    friend bool operator==(const NoDevice&, const NoDevice&) = default;
  };
  struct Failed {
    std::string message;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  using State = std::variant<Off, Starting, Running, NoDevice, Failed>;

  struct Recording {
    std::filesystem::path url;
    std::chrono::system_clock::time_point since;
    friend bool operator==(const Recording&, const Recording&) = default;
  };

  Observed<Choice> choice{Automatic{}};
  Observed<double> volume{0.8};
  Observed<bool> muted{false};
  Observed<State> state{Off{}};
  Observed<std::shared_ptr<AudioCaptureSource>, NotifyRule::always> source;
  Observed<std::vector<AudioLevel>> levels;
  Observed<std::optional<Recording>, NotifyRule::always> recording;
  std::optional<TaskHandle> metering;

  /// The sentence for an input that couldn't be opened.
  static std::string failureText(const AudioCaptureSource::Failure& failure, const std::string& name);
  /// Closes the sound: metering ends, the source stops (finishing a
  /// recording silently), the levels and the recording are cleared.
  void stop();
};

}  // namespace quarnel
