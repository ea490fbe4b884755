#include "generators/images/ColourQuantizer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace quarnel {
namespace {

using Colour = ColourQuantizer::Colour;

struct Entry {
  Colour colour;
  std::int64_t count = 0;
};
using Box = std::vector<Entry>;

int channelOf(const Colour& c, int channel) {
  return channel == 0 ? c.r : channel == 1 ? c.g : c.b;
}

std::int64_t totalOf(const Box& box) {
  std::int64_t total = 0;
  for (const auto& e : box) total += e.count;
  return total;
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

Measure measure(const Box& box) {
  Measure m;
  m.total = totalOf(box);
  for (int channel = 0; channel < 3; ++channel) {
    const auto [low, high] = std::minmax_element(box.begin(), box.end(), [channel](const Entry& x, const Entry& y) {
      return channelOf(x.colour, channel) < channelOf(y.colour, channel);
    });
    m.range[std::size_t(channel)] = box.empty() ? 0 : channelOf(high->colour, channel) - channelOf(low->colour, channel);
  }
  return m;
}

/// The widest channel of the most populous box; earlier boxes and channels win
/// ties.
std::optional<Split> chooseSplit(const std::vector<Box>& boxes, const std::vector<Measure>& measures) {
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
/// equal values.
void split(std::vector<Box>& boxes, const Split& at) {
  Box& box = boxes[at.box];
  std::sort(box.begin(), box.end(), [&](const Entry& x, const Entry& y) {
    const int a = channelOf(x.colour, at.channel), b = channelOf(y.colour, at.channel);
    return a != b ? a < b : ColourQuantizer::packed(x.colour) < ColourQuantizer::packed(y.colour);
  });
  const std::int64_t total = totalOf(box);
  std::int64_t median = 0, sum = 0;
  while (2 * sum < total) sum += box[std::size_t(median++)].count;
  median = std::min<std::int64_t>(median, std::int64_t(box.size()) - 1);
  std::int64_t cut = 0;
  for (std::int64_t p = 1; p < std::int64_t(box.size()); ++p)
    if (channelOf(box[std::size_t(p - 1)].colour, at.channel) !=
            channelOf(box[std::size_t(p)].colour, at.channel) &&
        (cut == 0 || std::abs(p - median) < std::abs(cut - median)))
      cut = p;
  Box tail(box.begin() + cut, box.end());
  box.resize(std::size_t(cut));
  boxes.push_back(std::move(tail));
}

Colour meanOf(const Box& box) {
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

std::int64_t distance(const Colour& c, const Colour& p) {
  const std::int64_t r = c.r - p.r, g = c.g - p.g, b = c.b - p.b;
  return 2 * r * r + 4 * g * g + 3 * b * b;
}

int nearest(const Colour& c, const std::vector<Colour>& palette) {
  int best = 0;
  std::int64_t bestDistance = distance(c, palette.front());
  for (int i = 1; i < int(palette.size()); ++i)
    if (const auto d = distance(c, palette[std::size_t(i)]); d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  return best;
}

int rounded(double value) {
  return int(std::clamp(std::round(value), 0.0, 255.0));
}

}  // namespace

std::vector<Colour> ColourQuantizer::palette(const Histogram& histogram, std::int64_t count) {
  if (histogram.empty() || count < 1) return {};
  Box first;
  for (const auto& [colour, n] : histogram) first.push_back({colour, n});
  std::sort(first.begin(), first.end(),
            [](const Entry& x, const Entry& y) { return packed(x.colour) < packed(y.colour); });
  std::vector<Box> boxes{std::move(first)};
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
    return luma(x) != luma(y) ? luma(x) < luma(y) : packed(x) < packed(y);
  });
  colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
  return colours;
}

std::vector<std::optional<int>> ColourQuantizer::assign(
    const std::vector<std::optional<Colour>>& pixels, std::int64_t width,
    const std::vector<Colour>& palette, bool dither) {
  std::vector<std::optional<int>> indices(pixels.size());
  if (palette.empty()) return indices;
  if (!dither) {
    for (std::size_t i = 0; i < pixels.size(); ++i)
      if (pixels[i]) indices[i] = nearest(*pixels[i], palette);
    return indices;
  }
  const std::int64_t w = std::max<std::int64_t>(width, 1);
  const std::int64_t rows = std::int64_t(pixels.size()) / w;
  std::vector<std::array<double, 3>> held(pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i)
    if (pixels[i]) held[i] = {double(pixels[i]->r), double(pixels[i]->g), double(pixels[i]->b)};
  const auto spread = [&](std::int64_t x, std::int64_t y, const std::array<double, 3>& error,
                          double share) {
    if (x < 0 || x >= w || y >= rows) return;
    const auto at = std::size_t(y * w + x);
    if (!pixels[at]) return;
    for (std::size_t c = 0; c < 3; ++c) held[at][c] += error[c] * share;
  };
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (!pixels[i]) continue;
    const auto& h = held[i];
    const int index = nearest({rounded(h[0]), rounded(h[1]), rounded(h[2])}, palette);
    indices[i] = index;
    const Colour& chosen = palette[std::size_t(index)];
    const std::array<double, 3> error{h[0] - chosen.r, h[1] - chosen.g, h[2] - chosen.b};
    const std::int64_t x = std::int64_t(i) % w, y = std::int64_t(i) / w;
    spread(x + 1, y, error, 7.0 / 16);
    spread(x - 1, y + 1, error, 3.0 / 16);
    spread(x, y + 1, error, 5.0 / 16);
    spread(x + 1, y + 1, error, 1.0 / 16);
  }
  return indices;
}

}  // namespace quarnel
