#pragma once
// Which stretches of a trace a view draws: digital segments, with runs of
// changes too close to tell apart merged into dense stretches, and analog
// pieces of at most one envelope per point column. Positions are points
// from the left edge of the trace area; the work follows what is visible,
// not the number of changes.

#include "simulation/ChangeSummary.hpp"
#include "simulation/TraceExtents.hpp"
#include "simulation/Waveform.hpp"
#include "simulation/WaveformViewport.hpp"

#include <optional>
#include <variant>
#include <vector>

namespace quarnel {

struct WaveformLayout {
  struct Segment {
    double x0 = 0;
    double x1 = 0;
    std::optional<Waveform::Value> value;  ///< none for a dense stretch
    friend bool operator==(const Segment&, const Segment&) = default;
  };

  /// With `summary` (of this trace's changes), a zoomed-out view finds
  /// the ends of its dense stretches without walking them; the segments
  /// are the same.
  static std::vector<Segment> segments(const Waveform::Trace& trace, const WaveformViewport& viewport,
                                       double minimumWidth, const ChangeSummary* summary = nullptr);
};

struct AnalogLayout {
  struct Value {
    double x0 = 0, x1 = 0, value = 0;
    friend bool operator==(const Value&, const Value&) = default;
  };
  /// Several samples in the one point column starting at `x`.
  struct Envelope {
    double x = 0, min = 0, max = 0, first = 0, last = 0;
    friend bool operator==(const Envelope&, const Envelope&) = default;
  };
  struct Unknown {
    double x0 = 0, x1 = 0;
    friend bool operator==(const Unknown&, const Unknown&) = default;
  };
  using Piece = std::variant<Value, Envelope, Unknown>;

  /// With `extents` (of this trace and signedness), a column of many
  /// samples costs a few block reads rather than a scan.
  static std::vector<Piece> pieces(const Waveform::Trace& trace, bool isSigned, const WaveformViewport& viewport,
                                   const TraceExtents* extents = nullptr);
};

}  // namespace quarnel
