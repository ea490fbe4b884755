#pragma once
// What the design plays over HDMI, measured per channel: peak and RMS in
// dBFS, silence, the dominant tone and its purity, clipping and gaps. The
// level of a block also drives the live meter.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

class JsonOut;

/// The level of one channel as fractions of full scale (32768 = 1).
struct AudioLevel {
  double peak = 0;
  double rms = 0;

  /// One level per channel of interleaved samples; none for no channels.
  static std::vector<AudioLevel> measure(std::span<const std::int16_t> samples, std::int64_t channels);
  /// Per channel the larger peak and the larger RMS, as long as the shorter list.
  static std::vector<AudioLevel> louder(const std::vector<AudioLevel>& a, const std::vector<AudioLevel>& b);

  friend bool operator==(const AudioLevel&, const AudioLevel&) = default;
};

struct AudioAnalysis {
  struct Channel {
    std::string name;
    double peakDBFS = -120;
    double rmsDBFS = -120;
    std::optional<double> frequencyHz;
    std::optional<double> purity;
    bool silent = true;
    std::int64_t clippedSamples = 0;
    std::int64_t gaps = 0;
    double longestGapMs = 0;
    std::vector<double> gapStartsMs;  ///< the first five
    friend bool operator==(const Channel&, const Channel&) = default;
  };

  struct Result {
    std::int64_t sampleRate = 0;
    double seconds = 0;
    std::vector<Channel> channels;
    friend bool operator==(const Result&, const Result&) = default;
  };

  struct Gap {
    std::int64_t start = 0;
    std::int64_t length = 0;
    friend bool operator==(const Gap&, const Gap&) = default;
  };

  /// A WAV file's format and samples.
  struct Samples {
    std::int64_t sampleRate = 0;
    std::int64_t channels = 0;
    std::vector<std::int16_t> samples;
    friend bool operator==(const Samples&, const Samples&) = default;
  };

  static Result analyse(std::span<const std::int16_t> samples, std::int64_t channels, std::int64_t sampleRate);
  /// The strongest frequency above 20 Hz and its share of the power, from
  /// at most 65536 samples in the middle; none for fewer than 256.
  static std::optional<std::pair<double, double>> dominantFrequency(std::span<const double> x, std::int64_t sampleRate);
  /// Runs of at least 5 ms of samples within ±2.5 / 32768.
  static std::vector<Gap> findGaps(std::span<const double> x, std::int64_t sampleRate);
  /// In-place radix-2 transform; sizes other than a power of two are left alone.
  static void fft(std::vector<double>& real, std::vector<double>& imaginary);
  /// 16-bit PCM from a WAV file's bytes; none for anything else.
  static std::optional<Samples> readWAV(std::string_view bytes);
  static std::string channelName(std::int64_t index);
};

void writeJson(JsonOut& out, const AudioAnalysis::Channel& channel);
void writeJson(JsonOut& out, const AudioAnalysis::Result& result);

}  // namespace quarnel
