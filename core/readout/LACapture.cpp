/*
 * Packs the samples into one buffer and finds them again by index arithmetic, which relies on the
 * equal sample lengths that make enforces.
 */
#include "readout/LACapture.hpp"

#include "support/BitVector.hpp"

#include <algorithm>

namespace quarnel {

std::expected<LACapture, LAProtocol::Failure> LACapture::make(const LogicAnalyzerLayout& layout,
                                                              const LAProtocol::Status& status,
                                                              const std::vector<LAProtocol::Bytes>& samples) {
  if (auto checked = LAProtocol::checkLayout(layout, status); !checked) return std::unexpected(checked.error());
  // Rounds up to whole bytes: a width of 17 takes (17 + 7) / 8 = 3.
  LACapture capture{layout, {}, (layout.width() + 7) / 8, 0};
  capture.data.reserve(samples.size() * static_cast<std::size_t>(capture.bytesPerSample));
  for (const auto& sample : samples) {
    if (static_cast<std::int64_t>(sample.size()) != capture.bytesPerSample)
      return std::unexpected(LAProtocol::Failure{
          LAProtocol::Failure::ShortReply{capture.bytesPerSample, static_cast<std::int64_t>(sample.size())}});
    capture.data.insert(capture.data.end(), sample.begin(), sample.end());
  }
  // The trigger follows the preCount samples before it, but is held to the last sample: with 10
  // samples and a preCount of 16 it is 9.
  capture.triggerIndex =
      std::min(std::max<std::int64_t>(static_cast<std::int64_t>(samples.size()) - 1, 0), status.preCount);
  return capture;
}

std::int64_t LACapture::sampleCount() const {
  // A default-constructed capture has 0 bytes per sample, which must not become a divisor.
  return bytesPerSample == 0 ? 0 : static_cast<std::int64_t>(data.size()) / bytesPerSample;
}

std::optional<double> LACapture::picosecondsPerSample() const {
  if (layout.storeWhen || !layout.clockHz || *layout.clockHz <= 0) return std::nullopt;
  // At 100 MHz with every fourth clock sampled, 1e12 * 4 / 1e8 = 40000.
  return 1e12 * static_cast<double>(layout.sampleEvery.value_or(1)) / static_cast<double>(*layout.clockHz);
}

std::string LACapture::laneBits(std::int64_t sample, std::int64_t lsb, std::int64_t width) const {
  std::string text(static_cast<std::size_t>(std::max<std::int64_t>(width, 0)), '0');
  // Sample 2 of 3 bytes each, lsb 5, starts at bit 2 * 3 * 8 + 5 = 53.
  const std::int64_t base = sample * bytesPerSample * 8 + lsb;
  for (std::int64_t i = 0; i < width; ++i)
    if (bitAt(data, base + i)) text[static_cast<std::size_t>(width - 1 - i)] = '1';
  return text;
}

}  // namespace quarnel
