/*
 * Parses a binary PPM from memory into a frame. A small reader walks the header as tokens
 * separated by whitespace and comments, and its final position tells where the pixels begin. The
 * header fields are checked in file order before anything is allocated, so malformed, unsupported
 * and too short data each end in their own failure.
 */
#include "avcapture/PPMImage.hpp"

#include "support/DecimalText.hpp"
#include "support/Utf8.hpp"

#include <chrono>

namespace quarnel {

namespace {

bool isPPMSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct HeaderReader {
  std::string_view bytes;
  std::size_t at = 0;

  // Whitespace and comments; false when the data ends inside them.
  bool skipSeparators() {
    while (at < bytes.size()) {
      if (isPPMSpace(bytes[at])) {
        ++at;
      } else if (bytes[at] == '#') {
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) return false;
        // Stops on the newline itself, which the next turn of the loop skips as whitespace.
        at = end;
      } else {
        return true;
      }
    }
    return false;
  }

  // Leaves `at` on the whitespace that ends the token; read() needs this to find the first pixel.
  // A `#` inside a token doesn't start a comment.
  std::optional<std::string> token() {
    if (!skipSeparators()) return std::nullopt;
    const std::size_t start = at;
    while (at < bytes.size() && !isPPMSpace(bytes[at])) ++at;
    return Utf8::repaired(bytes.substr(start, at - start));
  }

  std::optional<std::int64_t> number() {
    const auto text = token();
    if (!text) return std::nullopt;
    return parseSignedDecimal(*text);
  }
};

}  // namespace

std::string PPMImage::Failure::message() const {
  return std::visit([](const auto& failure) { return failure.message(); }, value);
}

std::expected<CapturedFrame, PPMImage::Failure> PPMImage::read(std::string_view bytes, const std::string& device) {
  HeaderReader reader{bytes};
  const auto notPPM = std::unexpected(Failure{Failure::NotPPM{}});
  if (reader.token() != "P6") return notPPM;
  const auto width = reader.number();
  if (!width) return notPPM;
  const auto height = reader.number();
  if (!height) return notPPM;
  const auto maxval = reader.number();
  if (!maxval || *width < 1 || *height < 1) return notPPM;
  if (*maxval != 255) return std::unexpected(Failure{Failure::Unsupported{"maximum " + std::to_string(*maxval)}});
  // Sides are bounded before they are multiplied: a header of huge sizes
  // must not wrap the byte count into one that passes.
  if (*width > maximumSide || *height > maximumSide) return std::unexpected(Failure{Failure::Truncated{}});
  // At the largest sides allowed this is 16384 × 16384 × 3 = 805,306,368 bytes.
  const std::size_t pixelBytes = std::size_t(*width) * std::size_t(*height) * 3;
  // Exactly one byte is skipped after the maxval, because a pixel byte may itself equal a space or
  // newline. For a header of `P6`, `640 480` and `255` on three lines, the last token ends at 14
  // and pixels start at 15. When the data ends with the header, `start` equals its size, so the
  // subtraction below gives 0 instead of wrapping.
  const std::size_t start = reader.at < bytes.size() ? reader.at + 1 : bytes.size();
  if (bytes.size() - start < pixelBytes) return std::unexpected(Failure{Failure::Truncated{}});
  CapturedFrame frame;
  frame.width = *width;
  frame.height = *height;
  const auto* pixels = reinterpret_cast<const std::uint8_t*>(bytes.data() + start);
  // Bytes after the last pixel are ignored.
  frame.rgb.assign(pixels, pixels + pixelBytes);
  frame.device = device;
  frame.date = std::chrono::system_clock::now();
  return frame;
}

}  // namespace quarnel
