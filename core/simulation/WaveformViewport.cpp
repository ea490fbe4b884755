/*
 * Works out zoom, pan and ruler marks from four numbers: start, ticks per point, width and end
 * time. Moves of the view go through clampedStart, which reads ticksPerPoint, so zoom must set the
 * new scale before it places the start.
 */
#include "simulation/WaveformViewport.hpp"

#include <algorithm>
#include <cmath>

namespace quarnel {

double WaveformViewport::fitTicksPerPoint() const {
  return std::max(closestTicksPerPoint, 1.02 * double(std::max<std::uint64_t>(endTime, 1)) / std::max(width, 1.0));
}

double WaveformViewport::clampedStart(double candidate) const {
  if (std::isnan(candidate)) return 0;
  // With an end of 1000, width 100 and 4 ticks per point, the latest start is 800; a waveform
  // shorter than half a view stays at 0.
  const double latest = std::max(double(endTime) - width * ticksPerPoint * 0.5, 0.0);
  return std::min(latest, std::max(candidate, 0.0));
}

void WaveformViewport::zoom(double factor, double x) {
  if (!(factor > 0)) return;
  const double old = ticksPerPoint;
  ticksPerPoint = std::min(4 * fitTicksPerPoint(), std::max(closestTicksPerPoint, old / factor));
  // x * old + start is the time under x before the zoom; taking off x at the new scale keeps it
  // there unless the clamp steps in.
  start = clampedStart(x * old + start - x * ticksPerPoint);
}

void WaveformViewport::reveal(double time) {
  const double at = position(time);
  if (at >= 0 && at <= width) return;
  start = clampedStart(time - ticksPerPoint * width * 0.5);
}

double WaveformViewport::tickSpacing(double spacing, double ticksPerPoint) {
  const double r = spacing * ticksPerPoint;
  if (!(r > 1)) return 1;
  const double p = std::pow(10.0, std::floor(std::log10(r)));
  // 80 points at 0.4 ticks each need 32 ticks: p is 10, 10 and 20 fall short, so 50 is returned.
  for (double m : {1.0, 2.0, 5.0})
    if (m * p >= r) return m * p;
  return 10 * p;
}

std::vector<std::uint64_t> WaveformViewport::tickStep(double spacing, double start, double ticksPerPoint,
                                                      double width, std::uint64_t) {
  const double step = tickSpacing(spacing, ticksPerPoint);
  if (!std::isfinite(step) || step < 1 || !std::isfinite(start)) return {};
  const double lo = std::max(std::floor(start), 0.0);
  const double hi = std::max(std::ceil(start + width * ticksPerPoint), lo);
  std::vector<std::uint64_t> ticks;
  for (double t = std::ceil(lo / step) * step; t <= hi && ticks.size() < 200; t += step)
    ticks.push_back(std::uint64_t(t));
  return ticks;
}

RowGeometry RowGeometry::fromHeights(const std::vector<double>& heights) {
  RowGeometry geometry;
  for (double h : heights) geometry.tops.push_back(geometry.tops.back() + std::max(h, 0.0));
  return geometry;
}

std::optional<std::size_t> RowGeometry::rowIndex(double y) const {
  if (y < 0 || y >= tops.back()) return std::nullopt;
  // The first top beyond y ends the row sought. With tops 0, 20, 20, 50, y = 20 gives row 2,
  // passing over the row without height.
  const auto it = std::upper_bound(tops.begin(), tops.end(), y);
  return std::size_t(it - tops.begin()) - 1;
}

}  // namespace quarnel
