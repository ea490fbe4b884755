/*
 * Sums up a frame's colours in one pass over its RGB bytes and formats frame sizes as text.
 */
#include "avcapture/CapturedFrame.hpp"

namespace quarnel {

CapturedFrame::ColourSummary CapturedFrame::colourSummary(const CapturedFrame& frame) {
  ColourSummary summary;
  const auto& rgb = frame.rgb;
  const std::size_t pixels = rgb.size() / 3;
  // A frame without a whole pixel keeps the defaults: uniform, with black as both colours.
  if (pixels == 0) return summary;
  summary.colour = {rgb[0], rgb[1], rgb[2]};
  std::array<std::uint64_t, 3> sums{};
  for (std::size_t i = 0; i < pixels * 3; i += 3) {
    for (std::size_t c = 0; c < 3; ++c) {
      sums[c] += rgb[i + c];
      // One differing channel byte is enough; there is no tolerance.
      if (rgb[i + c] != summary.colour[c]) summary.uniform = false;
    }
  }
  for (std::size_t c = 0; c < 3; ++c) summary.meanColour[c] = double(sums[c]) / double(pixels);
  return summary;
}

std::string sizeText(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " × " + std::to_string(height);
}

std::string CaptureSize::text() const { return sizeText(width, height); }

}  // namespace quarnel
