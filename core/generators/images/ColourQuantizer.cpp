#include "generators/images/ColourQuantizer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <span>

namespace quarnel {
namespace {

using Colour = ColourQuantizer::Colour;

/// A colour present in the picture, packed as in `ColourQuantizer::packed`,
/// with its pixel count.
struct Entry {
  std::uint32_t colour = 0;
  std::int64_t count = 0;
};
/// A box of median cut: a stretch of the one list of entries, whose order
/// within the box does not matter.
using ColourBox = std::span<Entry>;

constexpr int shiftOf(int channel) { return 16 - 8 * channel; }

int channelOf(std::uint32_t packed, int channel) { return int(packed >> shiftOf(channel)) & 255; }

std::uint32_t packedOf(const Colour& c) { return std::uint32_t(ColourQuantizer::packed(c)); }

std::int64_t totalOf(ColourBox box) {
  std::int64_t total = 0;
  for (const auto& e : box) total += e.count;
  return total;
}

/// Sorts packed colours by one byte, keeping the order of equal bytes (one
/// pass of a least-significant-digit radix sort).
void sortByByte(std::vector<std::uint32_t>& colours, std::vector<std::uint32_t>& spare, int shift) {
  std::array<std::size_t, 257> starts{};
  for (const std::uint32_t c : colours) ++starts[((c >> shift) & 255) + 1];
  if (std::ranges::any_of(starts, [&](std::size_t n) { return n == colours.size(); })) return;
  for (std::size_t v = 1; v < starts.size(); ++v) starts[v] += starts[v - 1];
  spare.resize(colours.size());
  for (const std::uint32_t c : colours) spare[starts[(c >> shift) & 255]++] = c;
  colours.swap(spare);
}

struct Split {
  std::size_t box = 0;
  int channel = 0;
  std::int64_t score = 0;
};

/// What choosing the next split reads of a box, kept beside it so that each
/// box is measured once, not at every split.
struct Measure {
  std::int64_t total = 0;
  std::array<int, 3> range{};
};

Measure measure(ColourBox box) {
  Measure m;
  m.total = totalOf(box);
  if (box.empty()) return m;
  std::array<int, 3> low{255, 255, 255}, high{};
  for (const auto& e : box)
    for (int channel = 0; channel < 3; ++channel) {
      const int v = channelOf(e.colour, channel);
      low[std::size_t(channel)] = std::min(low[std::size_t(channel)], v);
      high[std::size_t(channel)] = std::max(high[std::size_t(channel)], v);
    }
  for (std::size_t channel = 0; channel < 3; ++channel) m.range[channel] = high[channel] - low[channel];
  return m;
}

/// The widest channel of the most populous box; earlier boxes and channels win
/// ties.
std::optional<Split> chooseSplit(const std::vector<ColourBox>& boxes, const std::vector<Measure>& measures) {
  std::optional<Split> best;
  for (std::size_t b = 0; b < boxes.size(); ++b) {
    if (boxes[b].size() < 2) continue;
    for (int channel = 0; channel < 3; ++channel) {
      const std::int64_t range = measures[b].range[std::size_t(channel)];
      if (range == 0) continue;
      if (!best || range * measures[b].total > best->score) best = Split{b, channel, range * measures[b].total};
    }
  }
  return best;
}

/// Cuts at the change of channel value nearest to the median, never between
/// equal values, where entries stand in order of the channel and then of
/// packed colour. That order is needed only for the run of entries sharing
/// the median's channel value: the rest follows from counts per value, and
/// the cut is a partition by value. Order within a box matters nowhere else.
void split(std::vector<ColourBox>& boxes, const Split& at) {
  const ColourBox box = boxes[at.box];
  const auto valueOf = [&](const Entry& e) { return channelOf(e.colour, at.channel); };
  std::array<std::int64_t, 256> entries{}, counts{};
  std::int64_t total = 0;
  for (const auto& e : box) {
    ++entries[std::size_t(valueOf(e))];
    counts[std::size_t(valueOf(e))] += e.count;
    total += e.count;
  }
  // The median entry: entries taken in order until half the pixels are in.
  std::int64_t median = 0, sum = 0;
  int value = 0;
  for (; 2 * (sum + counts[std::size_t(value)]) < total; ++value) {
    sum += counts[std::size_t(value)];
    median += entries[std::size_t(value)];
  }
  std::vector<Entry> run;
  std::ranges::copy_if(box, std::back_inserter(run), [&](const Entry& e) { return valueOf(e) == value; });
  std::ranges::sort(run, {}, &Entry::colour);
  for (std::size_t k = 0; 2 * sum < total; ++k, ++median) sum += run[k].count;
  median = std::min<std::int64_t>(median, std::int64_t(box.size()) - 1);
  std::int64_t cut = 0, position = 0;
  int cutValue = 0;
  for (int v = 0; v < 256; ++v) {
    if (entries[std::size_t(v)] == 0) continue;
    if (position > 0 && (cut == 0 || std::abs(position - median) < std::abs(cut - median))) cut = position, cutValue = v;
    position += entries[std::size_t(v)];
  }
  const auto middle = std::partition(box.begin(), box.end(), [&](const Entry& e) { return valueOf(e) < cutValue; });
  const auto kept = std::size_t(middle - box.begin());
  boxes[at.box] = box.first(kept);
  boxes.push_back(box.subspan(kept));
}

Colour meanOf(ColourBox box) {
  const std::int64_t total = totalOf(box);
  std::array<std::int64_t, 3> sums{};
  for (const auto& e : box)
    for (int channel = 0; channel < 3; ++channel)
      sums[std::size_t(channel)] += channelOf(e.colour, channel) * e.count;
  const auto mean = [&](int channel) {
    return int((sums[std::size_t(channel)] + total / 2) / total);
  };
  return {mean(0), mean(1), mean(2)};
}

/// Median cut over the colours present, sorted by packed colour.
std::vector<Colour> medianCut(std::vector<Entry> entries, std::int64_t count) {
  std::vector<ColourBox> boxes{ColourBox(entries)};
  std::vector<Measure> measures{measure(boxes.front())};
  while (std::int64_t(boxes.size()) < count) {
    const auto at = chooseSplit(boxes, measures);
    if (!at) break;
    split(boxes, *at);
    measures[at->box] = measure(boxes[at->box]);
    measures.push_back(measure(boxes.back()));
  }
  std::vector<Colour> colours;
  for (const auto& box : boxes) colours.push_back(meanOf(box));
  std::sort(colours.begin(), colours.end(), [](const Colour& x, const Colour& y) {
    using Q = ColourQuantizer;
    return Q::luma(x) != Q::luma(y) ? Q::luma(x) < Q::luma(y) : Q::packed(x) < Q::packed(y);
  });
  colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
  return colours;
}

std::int64_t distance(const Colour& c, const Colour& p) {
  const std::int64_t r = c.r - p.r, g = c.g - p.g, b = c.b - p.b;
  return 2 * r * r + 4 * g * g + 3 * b * b;
}

/// The palette entry nearest to a colour, the lowest index among equally
/// near ones. The colour cube is cut into 16 × 16 × 16 cells, and each cell
/// keeps the entries that can be nearest to some colour in it: those no
/// farther at their nearest than the entry nearest at its farthest. A
/// lookup then weighs a handful of entries instead of the whole palette,
/// with the same answer.
class NearestColour {
 public:
  explicit NearestColour(const std::vector<Colour>& palette) : palette_(palette) {
    // (farthest, nearest) squared distance of each entry's channels to each cell's span.
    const auto spans = [&](auto channel) {
      std::vector<std::array<std::pair<std::int64_t, std::int64_t>, 16>> out(palette.size());
      for (std::size_t i = 0; i < palette.size(); ++i)
        for (int cell = 0; cell < 16; ++cell) {
          const int low = cell * cellSide, high = low + cellSide - 1, value = channel(palette[i]);
          const std::int64_t far = std::max(std::abs(value - low), std::abs(value - high));
          const std::int64_t near = value < low ? low - value : value > high ? value - high : 0;
          out[i][std::size_t(cell)] = {far * far, near * near};
        }
      return out;
    };
    const auto red = spans([](const Colour& c) { return c.r; });
    const auto green = spans([](const Colour& c) { return c.g; });
    const auto blue = spans([](const Colour& c) { return c.b; });
    for (std::size_t r = 0; r < 16; ++r)
      for (std::size_t g = 0; g < 16; ++g)
        for (std::size_t b = 0; b < 16; ++b) {
          std::int64_t bound = std::numeric_limits<std::int64_t>::max();
          for (std::size_t i = 0; i < palette.size(); ++i)
            bound = std::min(bound, 2 * red[i][r].first + 4 * green[i][g].first + 3 * blue[i][b].first);
          auto& cell = cells_[r * 256 + g * 16 + b];
          for (std::size_t i = 0; i < palette.size(); ++i)
            if (2 * red[i][r].second + 4 * green[i][g].second + 3 * blue[i][b].second <= bound)
              cell.push_back(std::uint16_t(i));
        }
  }

  int operator()(const Colour& c) const {
    const auto cellOf = [](int value) { return std::size_t(std::clamp(value, 0, 255) / cellSide); };
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    int index = 0;
    // Candidates are in palette order, so the first of equals is kept.
    for (const auto i : cells_[cellOf(c.r) * 256 + cellOf(c.g) * 16 + cellOf(c.b)]) {
      const std::int64_t d = distance(c, palette_[i]);
      if (d < best) best = d, index = int(i);
    }
    return index;
  }

 private:
  static constexpr int cellSide = 16;
  const std::vector<Colour>& palette_;
  std::array<std::vector<std::uint16_t>, 4096> cells_;
};

/// std::round of the value kept to 0 … 255, without a call per channel:
/// the clamped value is never negative, so adding a half and cutting the
/// fraction rounds halves upwards as std::round does.
int roundedChannel(double value) {
  if (!(value > 0)) return 0;
  if (value >= 255) return 255;
  const int whole = int(value);
  return value - whole >= 0.5 ? whole + 1 : whole;
}

}  // namespace

std::vector<Colour> ColourQuantizer::palette(const Histogram& histogram, std::int64_t count) {
  if (histogram.empty() || count < 1) return {};
  std::vector<Entry> first;
  first.reserve(histogram.size());
  for (const auto& [colour, n] : histogram) first.push_back({packedOf(colour), n});
  std::ranges::sort(first, {}, &Entry::colour);
  return medianCut(std::move(first), count);
}

std::vector<Colour> ColourQuantizer::paletteOfPixels(const std::vector<std::optional<Colour>>& pixels,
                                             std::int64_t count) {
  std::vector<std::uint32_t> colours;
  colours.reserve(pixels.size());
  for (const auto& pixel : pixels)
    if (pixel) colours.push_back(packedOf(*pixel));
  if (colours.empty() || count < 1) return {};
  std::vector<std::uint32_t> spare;
  for (int channel = 2; channel >= 0; --channel)
    sortByByte(colours, spare, shiftOf(channel));
  std::vector<Entry> first;
  first.reserve(colours.size());  // only the pages written are touched
  for (const std::uint32_t colour : colours)
    if (first.empty() || first.back().colour != colour) first.push_back({colour, 1});
    else ++first.back().count;
  return medianCut(std::move(first), count);
}

std::vector<std::optional<int>> ColourQuantizer::assign(
    const std::vector<std::optional<Colour>>& pixels, std::int64_t width,
    const std::vector<Colour>& palette, bool dither) {
  std::vector<std::optional<int>> indices(pixels.size());
  if (palette.empty()) return indices;
  const NearestColour nearest(palette);
  if (!dither) {
    for (std::size_t i = 0; i < pixels.size(); ++i)
      if (pixels[i]) indices[i] = nearest(*pixels[i]);
    return indices;
  }
  const std::int64_t w = std::max<std::int64_t>(width, 1);
  const auto size = std::int64_t(pixels.size());
  const std::int64_t rows = size / w, lines = (size + w - 1) / w;
  // Errors reach the next row at most, so two rows of held colours suffice.
  std::array<std::vector<std::array<double, 3>>, 2> held;
  for (auto& row : held) row.resize(std::size_t(w));
  const auto heldAt = [&](std::int64_t x, std::int64_t y) -> std::array<double, 3>& {
    return held[std::size_t(y % 2)][std::size_t(x)];
  };
  const auto load = [&](std::int64_t y) {
    for (std::int64_t x = 0; x < w && y * w + x < size; ++x)
      if (const auto& p = pixels[std::size_t(y * w + x)]) heldAt(x, y) = {double(p->r), double(p->g), double(p->b)};
  };
  const auto spread = [&](std::int64_t x, std::int64_t y, const std::array<double, 3>& error,
                          double share) {
    if (x < 0 || x >= w || y >= rows) return;
    if (!pixels[std::size_t(y * w + x)]) return;
    auto& h = heldAt(x, y);
    for (std::size_t c = 0; c < 3; ++c) h[c] += error[c] * share;
  };
  if (lines > 0) load(0);
  for (std::int64_t y = 0; y < lines; ++y) {
    if (y + 1 < lines) load(y + 1);
    for (std::int64_t x = 0; x < w && y * w + x < size; ++x) {
      const auto i = std::size_t(y * w + x);
      if (!pixels[i]) continue;
      const auto& h = heldAt(x, y);
      const int index = nearest({roundedChannel(h[0]), roundedChannel(h[1]), roundedChannel(h[2])});
      indices[i] = index;
      const Colour& chosen = palette[std::size_t(index)];
      const std::array<double, 3> error{h[0] - chosen.r, h[1] - chosen.g, h[2] - chosen.b};
      spread(x + 1, y, error, 7.0 / 16);
      spread(x - 1, y + 1, error, 3.0 / 16);
      spread(x, y + 1, error, 5.0 / 16);
      spread(x + 1, y + 1, error, 1.0 / 16);
    }
  }
  return indices;
}

}  // namespace quarnel
