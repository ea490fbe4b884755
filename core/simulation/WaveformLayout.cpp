/*
 * Turns the changes of a trace into the shapes a view draws, in points from the left edge. Both
 * layouts start at the change in force at the viewport's start, walk right and stop at the visible
 * end. A change wide enough gets a shape of its own; narrower ones are gathered, by gap for
 * digital segments and by point column for analog pieces. The optional summary and extents replace
 * scans with index lookups. Both walks share Span for converting changes to positions.
 */
#include "simulation/WaveformLayout.hpp"

#include <algorithm>
#include <cmath>

namespace quarnel {

namespace {

// Positions of one trace's changes in one viewport. It holds references only, so both have to
// outlive it.
struct Span {
  const Waveform::Trace& trace;
  const WaveformViewport& viewport;
  // The right limit of drawing: the view's edge or the end of the dump, whichever comes first.
  // With a width of 800 and the dump ending at 300, nothing is drawn past 300.
  double xEnd = std::min(viewport.width, viewport.position(double(viewport.endTime)));

  double x(std::size_t i) const { return viewport.position(double(trace.times()[i])); }
  double end(std::size_t i) const { return i + 1 < trace.size() ? x(i + 1) : xEnd; }
  // The change in force at the left edge, which usually lies before it, or the first change if
  // none is that early. The start is raised to 0 first because converting a negative double to an
  // unsigned integer is undefined.
  std::size_t first() const {
    const auto at = trace.times().lastIndexAtOrBefore(std::uint64_t(std::max(viewport.start, 0.0)));
    return at ? *at : 0;
  }
  /// The first change after `after` at or past `time`: a search of the
  /// block index and one block, which stays decoded for the next step.
  std::size_t firstFrom(std::size_t after, double time) const { return trace.changes.firstReaching(after + 1, time); }
};

void addSegment(std::vector<WaveformLayout::Segment>& out, double x0, double x1,
                std::optional<Waveform::Value> value, double xEnd) {
  x0 = std::max(x0, 0.0);
  x1 = std::min(x1, xEnd);
  // Only reversed ranges are dropped; a segment of zero width stays.
  if (x1 < x0) return;
  // Neighbouring dense stretches at most half a point apart become one, so the list does not fill
  // up with slivers.
  if (!value && !out.empty() && !out.back().value && x0 - out.back().x1 <= 0.5) {
    out.back().x1 = std::max(out.back().x1, x1);
    return;
  }
  out.push_back({x0, x1, std::move(value)});
}

}  // namespace

std::vector<WaveformLayout::Segment> WaveformLayout::segments(const Waveform::Trace& trace,
                                                              const WaveformViewport& viewport,
                                                              double minimumWidth, const ChangeSummary* summary) {
  std::vector<Segment> out;
  const std::size_t n = trace.size();
  // Written as a negation so that a NaN scale is refused as well as zero and negative ones.
  if (n == 0 || !(viewport.ticksPerPoint > 0)) return out;
  const Span span{trace, viewport};
  // The gap searches work in ticks: 2 points at 50 ticks per point make 100 ticks.
  const double minimumTicks = minimumWidth * viewport.ticksPerPoint;
  for (std::size_t i = span.first(); i < n;) {
    const double x0 = span.x(i);
    if (x0 > span.xEnd) break;
    // The last change has no successor to crowd it, so it gets its own segment however narrow.
    if (i + 1 >= n || span.x(i + 1) - x0 >= minimumWidth) {
      addSegment(out, x0, span.end(i), trace.value(i), span.xEnd);
      ++i;
      continue;
    }
    // A dense run lasts until a change followed by a minimum width of
    // quiet; the trace's gap summary skips the busy stretches in blocks,
    // so a million changes under a few pixels cost a few block reads.
    const double until = viewport.time(span.xEnd);
    const std::size_t j = summary ? summary->firstGapFrom(trace.changes, i + 1, minimumTicks, until)
                                  : trace.times().firstGapFrom(i + 1, minimumTicks, until);
    // The stretch has no single value and ends where change j begins; j then opens the next round
    // as an ordinary candidate.
    addSegment(out, x0, span.x(j), std::nullopt, span.xEnd);
    if (span.x(j) > span.xEnd) break;
    i = j;
  }
  return out;
}

namespace {

// NaN is reported as no number, since it would spoil the min and max of an envelope.
std::optional<double> numberAt(const Waveform::Trace& trace, bool isSigned, std::size_t index) {
  const auto v = trace.numericValue(index, isSigned);
  if (!v || std::isnan(*v)) return std::nullopt;
  return v;
}

// The samples first..last of one column, scanned.
std::optional<AnalogLayout::Envelope> envelopeOf(const Waveform::Trace& trace, bool isSigned, double column,
                                                 std::size_t first, std::size_t last) {
  std::optional<AnalogLayout::Envelope> envelope;
  for (std::size_t s = first; s <= last; ++s) {
    const auto v = numberAt(trace, isSigned, s);
    if (!v) continue;
    // Seeded from the first number found, so that min and max do not start from a false 0.
    if (!envelope) envelope = AnalogLayout::Envelope{column, *v, *v, *v, *v};
    envelope->min = std::min(envelope->min, *v);
    envelope->max = std::max(envelope->max, *v);
    envelope->last = *v;
  }
  return envelope;
}

// The same from the index: only the first and last numbers are looked for
// sample by sample.
std::optional<AnalogLayout::Envelope> envelopeOf(const Waveform::Trace& trace, bool isSigned,
                                                 const TraceExtents& extents, double column, std::size_t first,
                                                 std::size_t last) {
  // The extents take a half-open range, hence last + 1.
  const auto extent = extents.over(first, last + 1);
  if (!extent) return std::nullopt;
  AnalogLayout::Envelope envelope{column, extent->min, extent->max, 0, 0};
  // Neither search has a bound of its own: an extent exists only if some sample in the range has a
  // number. This holds only for extents built from the same trace and signedness.
  for (std::size_t s = first;; ++s)
    if (const auto v = numberAt(trace, isSigned, s)) {
      envelope.first = *v;
      break;
    }
  for (std::size_t s = last;; --s)
    if (const auto v = numberAt(trace, isSigned, s)) {
      envelope.last = *v;
      break;
    }
  return envelope;
}

}  // namespace

std::vector<AnalogLayout::Piece> AnalogLayout::pieces(const Waveform::Trace& trace, bool isSigned,
                                                      const WaveformViewport& viewport, const TraceExtents* extents) {
  std::vector<Piece> out;
  const std::size_t n = trace.size();
  if (n == 0 || !(viewport.ticksPerPoint > 0)) return out;
  const Span span{trace, viewport};
  const auto piece = [&](double x0, double x1, std::size_t i) {
    if (x1 <= x0) return;
    if (const auto v = trace.numericValue(i, isSigned); v && !std::isnan(*v))
      out.push_back(Value{x0, x1, *v});
    else
      out.push_back(Unknown{x0, x1});
  };
  // The left limit for the next piece. It is above 0 only when a sample already counted in one
  // column is carried into the next.
  double from = 0;
  for (std::size_t i = span.first(); i < n;) {
    const double x0 = std::max(span.x(i), from);
    const double x1 = std::min(span.end(i), span.xEnd);
    if (x0 >= span.xEnd) break;
    if (x1 - x0 >= 1) {
      piece(x0, x1, i);
      ++i;
      continue;
    }
    const double column = std::floor(x0);
    const double columnEnd = column + 1;
    // The last change inside the column. With x0 at 10.4 the column is 10 to 11, and k is the one
    // before the first change at or past 11. The search begins after i, so k is never below i.
    const std::size_t k = span.firstFrom(i, viewport.time(columnEnd)) - 1;
    const auto envelope = extents ? envelopeOf(trace, isSigned, *extents, column, i, k)
                                  : envelopeOf(trace, isSigned, column, i, k);
    if (envelope)
      out.push_back(*envelope);
    else
      out.push_back(Unknown{column, columnEnd});
    // What remains of sample k decides the next step. For a column ending at 11, an end at 13
    // draws a piece from 11 to 13, an end at 11.6 carries k into column 11, and an end at 11 moves
    // on to k + 1.
    const double lastEnd = std::min(span.end(k), span.xEnd);
    if (lastEnd - columnEnd >= 1) {
      piece(columnEnd, lastEnd, k);
      i = k + 1;
      from = 0;
    } else if (lastEnd > columnEnd) {
      // Keeping i at k cannot loop forever, because `from` moves the start to the next column.
      i = k;  // the last sample reaches into the next column and opens it
      from = columnEnd;
    } else {
      i = k + 1;
      from = 0;
    }
  }
  return out;
}

}  // namespace quarnel
