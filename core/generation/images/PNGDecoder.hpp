#pragma once

#include "generation/images/RGBAImage.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>

namespace quarnel {

/// Turns the bytes of a PNG file into RGBA pixels. The chunks are checked
/// here, so that every fault has a precise case; libpng then inflates,
/// unfilters and expands a clean copy of the file.
class PNGDecoder {
 public:
  struct Failure {
    struct BadChecksum {
      std::string chunk;
      friend bool operator==(const BadChecksum&, const BadChecksum&) = default;
    };
    struct BadHeader {
      std::string text;
      friend bool operator==(const BadHeader&, const BadHeader&) = default;
    };
    struct MissingChunk {
      std::string text;
      friend bool operator==(const MissingChunk&, const MissingChunk&) = default;
    };
    struct BadData {
      std::string text;
      friend bool operator==(const BadData&, const BadData&) = default;
    };
    struct Unsupported {
      std::string text;
      friend bool operator==(const Unsupported&, const Unsupported&) = default;
    };
    struct TooLarge {
      std::int64_t width = 0;
      std::int64_t height = 0;
      friend bool operator==(const TooLarge&, const TooLarge&) = default;
    };
    struct NotPNG {
      friend bool operator==(const NotPNG&, const NotPNG&) = default;
    };
    struct Truncated {
      friend bool operator==(const Truncated&, const Truncated&) = default;
    };
    std::variant<BadChecksum, BadHeader, MissingChunk, BadData, Unsupported, TooLarge, NotPNG,
                 Truncated>
        value;

    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// Each side of a picture is at most this many pixels.
  static constexpr std::int64_t maximumSide = 16384;

  static std::expected<RGBAImage, Failure> decode(std::span<const std::uint8_t> bytes);
};

}  // namespace quarnel
