#pragma once

#include "support/Failure.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

/// The settings of one generated FIFO. Optional fields stay absent when
/// read; users apply their effective values where they need them.
struct FifoRequest {
  std::string name;
  std::int64_t width = 0;                   ///< bits per word
  std::int64_t depth = 0;                   ///< words
  std::optional<bool> separateClocks;       ///< absent: one clock
  std::optional<std::int64_t> almostFull;   ///< free words; absent: 4
  std::optional<std::int64_t> almostEmpty;  ///< stored words; absent: 4

  /// One failed check with its value; `message` is the sentence the sheet
  /// and the window show (agents get their own wording).
  struct Issue {
    struct WidthOutOfRange {
      std::int64_t width = 0;
      std::string message() const { return "The width must be 1 to 64 bits."; }
      friend bool operator==(const WidthOutOfRange&, const WidthOutOfRange&) = default;
    };
    struct DepthOutOfRange {
      std::int64_t depth = 0;
      std::string message() const { return "The depth must be 4 to 65,536 words."; }
      friend bool operator==(const DepthOutOfRange&, const DepthOutOfRange&) = default;
    };
    struct DepthNotPowerOfTwo {
      std::int64_t depth = 0;
      std::string message() const {
        return "The depth must be a power of two (512, 1024, …), not " + std::to_string(depth) + ".";
      }
      friend bool operator==(const DepthNotPowerOfTwo&, const DepthNotPowerOfTwo&) = default;
    };
    struct GateMateWidth {
      std::int64_t width = 0;
      std::string message() const { return "GateMate's FIFO block holds at most 40 bits per word."; }
      friend bool operator==(const GateMateWidth&, const GateMateWidth&) = default;
    };
    /// The depth the GateMate FIFO block has at the requested width.
    struct GateMateDepth {
      std::int64_t expected = 0;
      std::string message() const {
        return "On GateMate the FIFO block's depth follows the width: " + std::to_string(expected) + " words.";
      }
      friend bool operator==(const GateMateDepth&, const GateMateDepth&) = default;
    };
    struct AlmostFullOutOfRange {
      std::int64_t level = 0;
      std::string message() const { return "The almost-full level must be below the depth."; }
      friend bool operator==(const AlmostFullOutOfRange&, const AlmostFullOutOfRange&) = default;
    };
    struct AlmostEmptyOutOfRange {
      std::int64_t level = 0;
      std::string message() const { return "The almost-empty level must be below the depth."; }
      friend bool operator==(const AlmostEmptyOutOfRange&, const AlmostEmptyOutOfRange&) = default;
    };

    std::variant<WidthOutOfRange, DepthOutOfRange, DepthNotPowerOfTwo, GateMateWidth, GateMateDepth,
                 AlmostFullOutOfRange, AlmostEmptyOutOfRange>
        value;
    std::string message() const { return messageOf(value); }
    friend bool operator==(const Issue&, const Issue&) = default;
  };

  /// A GateMate CC_FIFO_40K mode: its word width and depth.
  struct GateMateMode {
    std::int64_t width = 0;
    std::int64_t depth = 0;
    friend bool operator==(const GateMateMode&, const GateMateMode&) = default;
  };

  std::int64_t effectiveAlmostFull() const { return almostFull.value_or(4); }
  std::int64_t effectiveAlmostEmpty() const { return almostEmpty.value_or(4); }
  bool effectiveSeparateClocks() const { return separateClocks.value_or(false); }

  /// The checks for a chip family ("gatemate" adds the block's shapes), in
  /// order; empty when the request is valid.
  std::vector<Issue> issues(std::string_view family) const;
  /// The smallest n >= 1 with 2^n >= depth.
  std::int64_t addressBits() const;
  /// The GateMate block mode for a width: the first mode at least as wide;
  /// none above 40 bits.
  static std::optional<GateMateMode> gateMateMode(std::int64_t width);

  friend bool operator==(const FifoRequest&, const FifoRequest&) = default;
};

void readJson(JsonIn& in, FifoRequest& request);
void writeJson(JsonOut& out, const FifoRequest& request);

}  // namespace quarnel
