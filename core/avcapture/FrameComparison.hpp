#pragma once
// A captured frame against the frame the design sends, tile by tile after
// the adapter's colours are predicted: the tiles that move between frames
// are left out, the ones that differ are listed worst first, and the
// median error tells the picture's noise.

#include "avcapture/CapturedFrame.hpp"
#include "avcapture/ColourCalibration.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

class JsonOut;

struct FrameComparison {
  static constexpr std::int64_t tileSide = 32;

  struct Block {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    double error = 0;  ///< mean absolute difference per channel, 0…255
    std::int64_t pixels = 0;  ///< pixels whose own mean difference exceeds 48
    friend bool operator==(const Block&, const Block&) = default;
  };

  struct Failure {
    struct SizeMismatch {
      std::string expected;  ///< "640 × 480"
      std::string captured;
      std::string message() const {
        return "The design sends " + expected + ", but the adapter delivers " + captured + ".";
      }
      friend bool operator==(const SizeMismatch&, const SizeMismatch&) = default;
    };
    struct NoFrames {
      std::string message() const { return "There are no frames to compare."; }
      friend bool operator==(const NoFrames&, const NoFrames&) = default;
    };
    std::variant<SizeMismatch, NoFrames> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<Block> differing;  ///< worst first
  std::vector<Block> animated;   ///< in tile order
  std::int64_t compared = 0;
  double medianError = 0;

  /// The first expected frame is the reference, a second one the next
  /// frame of the simulation; the first captured frame is compared, a
  /// second one tells what moves on the board. `calibration` must be usable.
  static std::expected<FrameComparison, Failure> compare(const std::vector<CapturedFrame>& expected,
                                                         const std::vector<CapturedFrame>& captured,
                                                         const ColourCalibration& calibration);
  /// The captured frame dimmed to 60 %, animated tiles outlined in grey and
  /// differing ones in red.
  static CapturedFrame markedFrame(const FrameComparison& comparison, const CapturedFrame& captured);

  friend bool operator==(const FrameComparison&, const FrameComparison&) = default;
};

void writeJson(JsonOut& out, const FrameComparison::Block& block);

}  // namespace quarnel
