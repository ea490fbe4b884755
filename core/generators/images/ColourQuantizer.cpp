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
/// near ones. Entries are searched outwards in order of green, the channel
/// weighted most, and a direction ends where the green difference alone
/// puts every further entry beyond the nearest found: a megapixel against
/// 256 colours then reads a few dozen entries a pixel instead of all.
class NearestColour {
 public:
  explicit NearestColour(const std::vector<Colour>& palette) {
    for (int i = 0; i < int(palette.size()); ++i) byGreen_.push_back({palette[std::size_t(i)], i});
    std::ranges::stable_sort(byGreen_, {}, [](const Candidate& c) { return c.colour.g; });
    std::size_t at = 0;
    for (int g = 0; g < 256; ++g) {
      while (at < byGreen_.size() && byGreen_[at].colour.g < g) ++at;
      firstAtGreen_[std::size_t(g)] = at;
    }
  }

  int operator()(const Colour& c) const {
    Best best;
    const std::size_t start = firstAtGreen_[std::size_t(std::clamp(c.g, 0, 255))];
    // Both directions in turn, so that a near entry found on either side
    // ends the other side early.
    const std::size_t n = byGreen_.size();
    std::size_t up = start, down = start;
    bool upward = up < n, downward = down > 0;
    while (upward || downward) {
      if (upward) upward = best.offer(c, byGreen_[up]) && ++up < n;
      if (downward) downward = best.offer(c, byGreen_[down - 1]) && --down > 0;
    }
    return best.index;
  }

 private:
  struct Candidate {
    Colour colour;
    int index = 0;
  };
  struct Best {
    std::int64_t distance = std::numeric_limits<std::int64_t>::max();
    int index = 0;
    /// Whether entries further along in green can still be as near.
    bool offer(const Colour& c, const Candidate& candidate) {
      const std::int64_t g = c.g - candidate.colour.g;
      if (4 * g * g > distance) return false;
      const std::int64_t d = quarnel::distance(c, candidate.colour);
      if (d < distance || (d == distance && candidate.index < index)) distance = d, index = candidate.index;
      return true;
    }
  };

  std::vector<Candidate> byGreen_;
  std::array<std::size_t, 256> firstAtGreen_{};
};

int roundedChannel(double value) {
  return int(std::clamp(std::round(value), 0.0, 255.0));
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
