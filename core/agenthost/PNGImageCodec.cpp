/*
 * Turns a PNG, given as bytes or as a path, into a picture no larger than the caller allows. The
 * open method gets the bytes, decodes them into a frame, shrinks it with scaledDown and hands it
 * over in a ScaledFrame, which encodes it only when asked. A source that can't be read and bytes
 * that don't decode are told apart in the result.
 */
#include "agenthost/PNGImageCodec.hpp"

#include "avcapture/FramePNG.hpp"
#include "support/Files.hpp"

#include <algorithm>
#include <cmath>

namespace quarnel {

namespace {

// Owns a frame that is already scaled; each call of png() encodes it anew.
class ScaledFrame final : public AgentAttachmentLoader::ScaledImage {
 public:
  explicit ScaledFrame(CapturedFrame frame) : frame_(std::move(frame)) {}
  int width() const override { return int(frame_.width); }
  int height() const override { return int(frame_.height); }
  std::optional<std::string> png() const override { return FramePNG::encode(frame_); }
  std::optional<std::string> jpeg(double) const override { return std::nullopt; }

 private:
  CapturedFrame frame_;
};

// Larger files are no picture this codec could send.
constexpr std::int64_t pngFileLimit = 256 << 20;

}  // namespace

CapturedFrame PNGImageCodec::scaledDown(const CapturedFrame& frame, int maximumSide) {
  const std::int64_t longer = std::max(frame.width, frame.height);
  // Never enlarges: a frame that fits, or a limit below 1, gives an unchanged copy.
  if (longer <= maximumSide || maximumSide < 1) return frame;
  const double scale = double(maximumSide) / double(longer);
  CapturedFrame out;
  // 4000x3000 with a limit of 1000 becomes 1000x750. A side that rounds to 0 is kept at 1: 5000x2
  // becomes 1000x1.
  out.width = std::max<std::int64_t>(1, std::llround(double(frame.width) * scale));
  out.height = std::max<std::int64_t>(1, std::llround(double(frame.height) * scale));
  out.device = frame.device;
  out.date = frame.date;
  out.rgb.resize(std::size_t(out.width * out.height * 3));
  for (std::int64_t y = 0; y < out.height; ++y) {
    const std::int64_t top = y * frame.height / out.height;
    // Neighbouring bands share their border, so each source row counts once: 5 rows into 2 gives
    // rows 0-1 and 2-4. The minimum of one row keeps `count` above zero.
    const std::int64_t bottom = std::max(top + 1, (y + 1) * frame.height / out.height);
    for (std::int64_t x = 0; x < out.width; ++x) {
      const std::int64_t left = x * frame.width / out.width;
      const std::int64_t right = std::max(left + 1, (x + 1) * frame.width / out.width);
      std::array<std::int64_t, 3> sum{};
      for (std::int64_t sy = top; sy < bottom; ++sy)
        for (std::int64_t sx = left; sx < right; ++sx)
          for (std::size_t c = 0; c < 3; ++c) sum[c] += frame.rgb[std::size_t((sy * frame.width + sx) * 3) + c];
      const std::int64_t count = (bottom - top) * (right - left);
      // Adding half the count rounds to the nearest value: a sum of 7 over 4 pixels gives 2, not
      // 1.
      for (std::size_t c = 0; c < 3; ++c)
        out.rgb[std::size_t((y * out.width + x) * 3) + c] = std::uint8_t((sum[c] + count / 2) / count);
    }
  }
  return out;
}

PNGImageCodec::Opened PNGImageCodec::open(const AgentAttachmentLoader::Source& source, int maximumSide,
                                          std::int64_t maximumPixels) const {
  std::optional<std::string> bytes;
  if (const auto* data = std::get_if<std::string>(&source)) bytes = *data;
  else if (auto read = readFileLimited(std::get<std::filesystem::path>(source), pngFileLimit)) bytes = std::move(*read);
  if (!bytes) return NotAnImageSource{};
  // The pixel limit goes to the decoder and applies to the picture before scaling.
  auto frame = FramePNG::decode(*bytes, maximumPixels);
  if (!frame) return NoImage{};
  return std::make_unique<ScaledFrame>(scaledDown(*frame, maximumSide));
}

}  // namespace quarnel
