#pragma once
// Binary PPM (P6, maxval 255): the frames the HDMI frame testbench writes,
// read back into captured frames.

#include "avcapture/CapturedFrame.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

namespace quarnel {

struct PPMImage {
  /// The testbench writes at most five digits a side; anything above this
  /// is refused before the pixel count is computed.
  static constexpr std::int64_t maximumSide = 16384;

  struct Failure {
    /// A well-formed header whose maxval isn't 255: "maximum 65535".
    struct Unsupported {
      std::string text;
      std::string message() const { return "The picture's colour depth isn't supported (" + text + ")."; }
      friend bool operator==(const Unsupported&, const Unsupported&) = default;
    };
    struct NotPPM {
      std::string message() const { return "The file isn't a binary PPM picture."; }
      friend bool operator==(const NotPPM&, const NotPPM&) = default;
    };
    struct Truncated {
      std::string message() const { return "The PPM picture ends before its last pixel."; }
      friend bool operator==(const Truncated&, const Truncated&) = default;
    };
    std::variant<Unsupported, NotPPM, Truncated> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// The frame the bytes hold, named after `device` and dated now.
  static std::expected<CapturedFrame, Failure> read(std::string_view bytes, const std::string& device);
};

}  // namespace quarnel
