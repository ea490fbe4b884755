#pragma once
// The smallest and largest numeric value of a trace over any run of its
// samples, from a pyramid of blocks of 16 samples, 16 blocks and so on, so
// that a zoomed-out analog row costs a few block reads per point column
// instead of a scan of every sample in it. Built once per trace of an
// immutable waveform; about 1/8 of the trace's sample count in extra values.

#include "simulation/Waveform.hpp"

#include <cstddef>
#include <optional>
#include <vector>

namespace quarnel {

class TraceExtents {
 public:
  struct Extent {
    double min = 0;
    double max = 0;
    friend bool operator==(const Extent&, const Extent&) = default;
  };

  TraceExtents(const Waveform::Trace& trace, bool isSigned);

  /// Over the samples [from, to); none when none of them has a number
  /// (unknown values and NaN have none).
  std::optional<Extent> over(std::size_t from, std::size_t to) const;

  static constexpr std::size_t fanout = 16;

 private:
  std::optional<double> sample(std::size_t index) const;

  const Waveform::Trace& trace_;
  bool isSigned_;
  /// levels_[0] holds one extent per block of `fanout` samples, each higher
  /// level one per `fanout` blocks of the level below; an empty block holds
  /// min > max.
  std::vector<std::vector<Extent>> levels_;
};

}  // namespace quarnel
