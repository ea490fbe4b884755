/*
 * Turns interleaved 16-bit samples into figures per channel: levels, the strongest tone, gaps and
 * clipping. AudioAnalysis::analyse measures the levels first, because they decide whether a
 * channel counts as silent, then scales each other channel to fractions of full scale and searches
 * it for a tone and for gaps. The tone search windows a power-of-two stretch, transforms it and
 * reads its power spectrum. Channels are analysed concurrently and write separate result elements;
 * the window table they share has its own lock.
 */
#include "avcapture/AudioAnalysis.hpp"

#include "support/DecimalText.hpp"
#include "support/Json.hpp"
#include "support/WorkSharing.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

namespace quarnel {

namespace {

constexpr double fullScale = 1.0 / 32768.0;

// Half of full scale, 0.5, gives about -6 dB. Zero has no logarithm, so it takes the -120 floor
// directly.
double decibels(double level) {
  if (level <= 0) return -120;
  return std::max(20 * std::log10(level), -120.0);
}

AudioAnalysis::Channel analyseChannel(std::span<const std::int16_t> samples, std::size_t c, std::size_t count,
                                      const AudioLevel& level, std::int64_t sampleRate) {
  const std::size_t n = samples.size() / count;
  AudioAnalysis::Channel channel;
  channel.name = AudioAnalysis::channelName(std::int64_t(c));
  std::vector<double> x(n);
  for (std::size_t j = 0; j < n; ++j) {
    const std::int16_t s = samples[c + count * j];
    x[j] = double(s) * fullScale;
    if (s == 32767 || s == -32768) ++channel.clippedSamples;
  }
  const double peakDB = decibels(level.peak);
  // A peak of 32 (about -60.2 dB) is silent, one of 33 (about -59.9 dB) is not. A silent channel
  // keeps no frequency or purity and a gap count of 0, so its quiet isn't reported as one long
  // gap.
  channel.silent = peakDB <= -60;
  if (!channel.silent) {
    if (const auto tone = AudioAnalysis::dominantFrequency(x, sampleRate)) {
      channel.frequencyHz = roundedToDigits(tone->first, 1);
      channel.purity = roundedToDigits(tone->second, 3);
    }
    const auto gaps = AudioAnalysis::findGaps(x, sampleRate);
    channel.gaps = std::int64_t(gaps.size());
    std::int64_t longest = 0;
    for (const auto& gap : gaps) longest = std::max(longest, gap.length);
    channel.longestGapMs = roundedToDigits(double(longest) * 1000 / double(sampleRate), 1);
    for (std::size_t g = 0; g < std::min<std::size_t>(5, gaps.size()); ++g)
      channel.gapStartsMs.push_back(roundedToDigits(double(gaps[g].start) * 1000 / double(sampleRate), 1));
  }
  channel.peakDBFS = roundedToDigits(peakDB, 1);
  channel.rmsDBFS = roundedToDigits(decibels(level.rms), 1);
  return channel;
}

// The Hann window of n samples, made once for each length the analysis
// meets (a few powers of two) and kept.
const std::vector<double>& hannWindow(std::size_t n) {
  static std::mutex lock;
  static std::map<std::size_t, std::vector<double>> windows;
  // The lock covers lookup and filling. The returned reference outlives it, because map nodes
  // don't move and a filled window isn't changed again.
  const std::scoped_lock held(lock);
  auto& window = windows[n];
  if (window.size() != n) {
    window.resize(n);
    // Dividing by n - 1 makes both ends 0 and needs n above 1; dominantFrequency asks for 256 or
    // more.
    for (std::size_t i = 0; i < n; ++i) window[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(n - 1));
  }
  return window;
}

}  // namespace

std::vector<AudioLevel> AudioLevel::measure(std::span<const std::int16_t> samples, std::int64_t channels) {
  if (channels <= 0) return {};
  const auto count = std::size_t(channels);
  std::vector<std::int64_t> peaks(count, 0);
  std::vector<std::int64_t> squares(count, 0);
  for (std::size_t f = 0; f + count <= samples.size(); f += count)
    for (std::size_t c = 0; c < count; ++c) {
      // Widened before the sign change, so -32768 becomes 32768 and gives a peak of exactly 1.
      const std::int64_t s = samples[f + c];
      peaks[c] = std::max(peaks[c], s < 0 ? -s : s);
      squares[c] += s * s;
    }
  // Without a complete frame the sums are 0, and dividing by 1 avoids 0 / 0.
  const double frames = samples.size() < count ? 1.0 : double(samples.size() / count);
  std::vector<AudioLevel> levels;
  for (std::size_t c = 0; c < count; ++c)
    levels.push_back({double(peaks[c]) * fullScale, std::sqrt(double(squares[c]) / frames) * fullScale});
  return levels;
}

std::vector<AudioLevel> AudioLevel::louder(const std::vector<AudioLevel>& a, const std::vector<AudioLevel>& b) {
  // An empty a means nothing was merged yet, so b is taken whole; an empty b after that gives an
  // empty result.
  if (a.empty()) return b;
  std::vector<AudioLevel> merged;
  for (std::size_t c = 0; c < std::min(a.size(), b.size()); ++c)
    merged.push_back({std::max(a[c].peak, b[c].peak), std::max(a[c].rms, b[c].rms)});
  return merged;
}

std::string AudioAnalysis::channelName(std::int64_t index) {
  if (index == 0) return "left";
  if (index == 1) return "right";
  return "channel " + std::to_string(index + 1);
}

AudioAnalysis::Result AudioAnalysis::analyse(std::span<const std::int16_t> samples, std::int64_t channels,
                                             std::int64_t sampleRate) {
  Result result;
  result.sampleRate = sampleRate;
  if (channels < 1 || sampleRate < 1) return result;
  const std::size_t count = std::size_t(channels);
  const std::size_t n = samples.size() / count;
  const auto levels = AudioLevel::measure(samples, channels);
  // The channels are independent: each is analysed by a thread of its own.
  result.channels.resize(count);
  shareWork(count, 8, [&](std::size_t c, std::size_t) {
    result.channels[c] = analyseChannel(samples, c, count, levels[c], sampleRate);
    return true;
  });
  result.seconds = roundedToDigits(double(n) / double(sampleRate), 3);
  return result;
}

std::optional<std::pair<double, double>> AudioAnalysis::dominantFrequency(std::span<const double> x,
                                                                          std::int64_t sampleRate) {
  // With 48000 samples at 48000 Hz, n becomes 32768, start 7616, and a bin is about 1.46 Hz wide.
  std::size_t n = 1;
  const std::size_t most = std::min<std::size_t>(x.size(), 65536);
  while (n * 2 <= most) n *= 2;
  if (most < 256 || n < 256 || sampleRate < 1) return std::nullopt;
  const std::size_t start = (x.size() - n) / 2;
  const auto& window = hannWindow(n);
  std::vector<double> real(n), imaginary(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) real[i] = x[start + i] * window[i];
  fft(real, imaginary);
  const std::size_t half = n / 2;
  std::vector<double> power(half);
  for (std::size_t k = 0; k < half; ++k) power[k] = real[k] * real[k] + imaginary[k] * imaginary[k];
  // The first bin at or above 20 Hz: 13.65 rounds up to 14 in that example. The minimum of 1 keeps
  // bin 0, the constant offset, out of the search.
  const auto lo = std::max<std::size_t>(1, std::size_t(std::ceil(20.0 * double(n) / double(sampleRate))));
  if (lo + 1 >= half) return std::nullopt;
  std::size_t peak = lo;
  // Ends at half - 2 so that power[peak + 1] exists.
  for (std::size_t k = lo; k <= half - 2; ++k)
    if (power[k] > power[peak]) peak = k;
  double total = 0;
  for (std::size_t k = lo; k < half; ++k) total += power[k];
  if (!(total > 0) || !(power[peak] > 0)) return std::nullopt;
  double delta = 0;
  // Places the peak between bins with a parabola through three logarithms: 0, 2 and 1 give d = -3
  // and delta = 1/6, towards the stronger neighbour. At lo the left neighbour lies outside the
  // search, so the bin itself is used.
  if (peak > lo) {
    const double a = std::log(std::max(power[peak - 1], 1e-300));
    const double b = std::log(power[peak]);
    const double c = std::log(std::max(power[peak + 1], 1e-300));
    if (const double d = a - 2 * b + c; d != 0) delta = std::clamp(0.5 * (a - c) / d, -0.5, 0.5);
  }
  // The window spreads a pure tone over neighbouring bins, so up to four on each side count
  // towards it. Staying within lo and half - 1 keeps this sum a part of total.
  double near = 0;
  for (std::size_t k = std::max(lo, peak >= 4 ? peak - 4 : 0); k <= std::min(peak + 4, half - 1); ++k) near += power[k];
  return std::pair{(double(peak) + delta) * double(sampleRate) / double(n), near / total};
}

std::vector<AudioAnalysis::Gap> AudioAnalysis::findGaps(std::span<const double> x, std::int64_t sampleRate) {
  // 240 samples at 48000 Hz.
  const std::size_t minimum = std::size_t(std::max<std::int64_t>(sampleRate * 5 / 1000, 0));
  // Sample values from -2 to 2 are quiet, 3 is not.
  const double quiet = 2.5 * fullScale;
  std::vector<Gap> gaps;
  for (std::size_t i = 0; i < x.size();) {
    if (std::abs(x[i]) > quiet) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < x.size() && std::abs(x[i]) <= quiet) ++i;
    if (i - start >= minimum) gaps.push_back({std::int64_t(start), std::int64_t(i - start)});
  }
  return gaps;
}

void AudioAnalysis::fft(std::vector<double>& real, std::vector<double>& imaginary) {
  const std::size_t n = real.size();
  if (n < 2 || imaginary.size() != n || (n & (n - 1)) != 0) return;
  // Puts the elements in bit-reversed order, which the in-place passes below need: for n = 8,
  // index 1 trades with 4 and 3 with 6. The test i < j keeps a pair from being swapped back.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      std::swap(real[i], real[j]);
      std::swap(imaginary[i], imaginary[j]);
    }
  }
  // Each pass joins transforms of length / 2 into transforms of length; the result isn't divided
  // by n.
  for (std::size_t length = 2; length <= n; length <<= 1) {
    const double angle = -2 * std::numbers::pi / double(length);
    const double stepReal = std::cos(angle), stepImaginary = std::sin(angle);
    for (std::size_t block = 0; block < n; block += length) {
      double wr = 1, wi = 0;
      for (std::size_t m = 0; m < length / 2; ++m) {
        const std::size_t a = block + m, b = a + length / 2;
        const double tr = real[b] * wr - imaginary[b] * wi;
        const double ti = real[b] * wi + imaginary[b] * wr;
        // The b elements are written first, while the a elements still hold their old values.
        real[b] = real[a] - tr;
        imaginary[b] = imaginary[a] - ti;
        real[a] += tr;
        imaginary[a] += ti;
        // Turns the factor by one step; next keeps the old wr available for wi.
        const double next = wr * stepReal - wi * stepImaginary;
        wi = wr * stepImaginary + wi * stepReal;
        wr = next;
      }
    }
  }
}

void writeJson(JsonOut& out, const AudioAnalysis::Channel& channel) {
  out.put("name", channel.name);
  out.put("peakDBFS", channel.peakDBFS);
  out.put("rmsDBFS", channel.rmsDBFS);
  out.put("frequencyHz", channel.frequencyHz);
  out.put("purity", channel.purity);
  out.put("silent", channel.silent);
  out.put("clippedSamples", channel.clippedSamples);
  out.put("gaps", channel.gaps);
  out.put("longestGapMs", channel.longestGapMs);
  out.put("gapStartsMs", channel.gapStartsMs);
}

void writeJson(JsonOut& out, const AudioAnalysis::Result& result) {
  out.put("sampleRate", result.sampleRate);
  out.put("seconds", result.seconds);
  out.put("channels", result.channels);
}

}  // namespace quarnel
