#pragma once
// What hdmi_capture and hdmi_audio answer: a frame's size and colours, a
// comparison with the simulated picture (the first differing areas, the
// noise and how the expected frames were had), and the sound measured per
// channel, each with notes that tell the agent what to check next.

#include "avcapture/AudioAnalysis.hpp"
#include "avcapture/CapturedFrame.hpp"
#include "avcapture/FrameComparison.hpp"
#include "support/Json.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnel::AgentSummary {

struct HDMICapture {
  std::string device;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::string saved;
  bool uniform = true;
  std::array<std::int64_t, 3> meanColour{};
  std::string note;
  friend bool operator==(const HDMICapture&, const HDMICapture&) = default;
};

struct HDMIComparisonSummary {
  std::string device;
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool matches = true;
  std::vector<FrameComparison::Block> differing;
  std::int64_t differingCount = 0;
  std::int64_t animatedCount = 0;
  std::int64_t compared = 0;
  double noiseLevel = 0;
  double limit = 15;
  std::string comparisonPicture;
  std::string simulation;
  std::string note;
  friend bool operator==(const HDMIComparisonSummary&, const HDMIComparisonSummary&) = default;
};

struct HDMIAudio {
  std::string device;
  double listenedSeconds = 0;
  double receivedSeconds = 0;
  std::int64_t sampleRate = 0;
  std::vector<AudioAnalysis::Channel> channels;
  std::string saved;
  std::string note;
  friend bool operator==(const HDMIAudio&, const HDMIAudio&) = default;
};

/// At most this many differing areas are listed.
inline constexpr std::size_t hdmiDifferingShown = 12;

HDMICapture hdmiCapture(const CapturedFrame& frame, const std::string& saved);
/// `simulationSeconds` is 0 when the frames were reused.
HDMIComparisonSummary hdmiComparison(const FrameComparison& comparison, const std::string& device,
                                     const std::string& picture, double simulationSeconds, bool reused);
HDMIAudio hdmiAudio(std::int64_t sampleRate, const std::vector<AudioAnalysis::Channel>& channels, const std::string& device,
                    const std::string& saved, double receivedSeconds, double listenedSeconds);

void writeJson(JsonOut& out, const HDMICapture& value);
void writeJson(JsonOut& out, const HDMIComparisonSummary& value);
void writeJson(JsonOut& out, const HDMIAudio& value);

}  // namespace quarnel::AgentSummary
