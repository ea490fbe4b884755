// Fuzz target: a PPM or PNG frame from a capture adapter reads as a frame
// or nothing and compares with itself, and a stored table of HDMI colour
// calibrations reads as calibrations or a failure, a usable one predicting
// colours and comparing frames without a fault. The first byte picks which.

#include "avcapture/ColourCalibration.hpp"
#include "avcapture/FrameComparison.hpp"
#include "avcapture/FramePNG.hpp"
#include "avcapture/PPMImage.hpp"
#include "common/FuzzInput.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

using namespace quarnel;

namespace {

void compared(const CapturedFrame& frame) {
  (void)CapturedFrame::colourSummary(frame);
  if (frame.width * frame.height > 256 * 256) return;  // larger frames only cost time
  if (const auto comparison = FrameComparison::compare({frame}, {frame}, ColourCalibration::identity()))
    (void)FrameComparison::markedFrame(*comparison, frame);
}

void ppm(std::string_view bytes) {
  if (const auto frame = PPMImage::read(bytes, "adapter")) compared(*frame);
}

void png(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto fixed = fuzz::withPNGChecksums({data, bytes.size()});
  for (const auto& picture : {std::string(bytes), std::string(fixed.begin(), fixed.end())})
    if (const auto frame = FramePNG::decode(picture, 1 << 22)) compared(*frame);
}

// Frames of 64 × 64 pixels in a gradient, the second one shifted in colour.
CapturedFrame gradient(int shift) {
  CapturedFrame frame{64, 64, {}, "adapter"};
  for (int i = 0; i < 64 * 64; ++i)
    for (int channel = 0; channel < 3; ++channel) frame.rgb.push_back(std::uint8_t(i * (channel + 1) + shift));
  return frame;
}

void calibrations(std::string_view bytes) {
  const auto table = decodeJsonText<std::map<std::string, ColourCalibration>>(bytes);
  if (!table) return;
  static const CapturedFrame expected = gradient(0), captured = gradient(7);
  for (const auto& [adapter, calibration] : *table) {
    fuzz::mustReadBack(calibration);
    if (!calibration.isUsable()) continue;
    (void)ColourCalibration::predictsInRange(calibration, 255, 0, 128);
    (void)FrameComparison::compare({expected}, {captured}, calibration);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::dispatch(data, size, std::array<fuzz::Parser, 3>{ppm, png, calibrations});
}
