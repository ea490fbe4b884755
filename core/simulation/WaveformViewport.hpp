#pragma once
// The visible span of a waveform view and the arithmetic of its zoom, pan
// and time ruler, kept apart from any drawing so that it is tested alone.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quarnel {

struct WaveformViewport {
  static constexpr double closestTicksPerPoint = 0.025;

  double start = 0;          ///< ticks at the left edge of the trace area
  double ticksPerPoint = 1;
  double width = 1;          ///< points of trace area
  std::uint64_t endTime = 0;

  /// Ticks per point that show the whole waveform with a 2 % margin.
  double fitTicksPerPoint() const;
  /// A candidate start kept between 0 and half a view before the end.
  double clampedStart(double candidate) const;
  /// Zooms by `factor` keeping the time under trace position `x` in place;
  /// never closer than 0.025 ticks per point nor wider than 4 × fit.
  void zoom(double factor, double x);
  /// Centres the view on `time` when it lies outside.
  void reveal(double time);
  /// Trace position of a time, and the time at a trace position.
  double position(double time) const { return (time - start) / ticksPerPoint; }
  double time(double position) const { return start + position * ticksPerPoint; }

  /// The ruler's 1-2-5 step in ticks, at least `spacing` points and one
  /// tick.
  static double tickSpacing(double spacing, double ticksPerPoint);
  /// Ruler ticks: multiples of a 1-2-5 step at least `spacing` points
  /// apart across the visible span, at most 200.
  static std::vector<std::uint64_t> tickStep(double spacing, double start, double ticksPerPoint, double width,
                                             std::uint64_t endTime);

  friend bool operator==(const WaveformViewport&, const WaveformViewport&) = default;
};

/// The tops of the rows from the first row's top, then the last row's bottom.
struct RowGeometry {
  std::vector<double> tops{0};

  static RowGeometry fromHeights(const std::vector<double>& heights);
  /// The row at a height below the first row's top; none outside the rows.
  std::optional<std::size_t> rowIndex(double y) const;
  std::size_t rowCount() const { return tops.size() - 1; }
  double total() const { return tops.back(); }

  friend bool operator==(const RowGeometry&, const RowGeometry&) = default;
};

}  // namespace quarnel
