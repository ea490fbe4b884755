#include "generation/images/ColourQuantizer.hpp"

#include "generation/images/ChannelRounding.hpp"
#include "support/WorkSharing.hpp"

#include <algorithm>
#include <atomic>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <thread>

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

/// The lowest and highest value of each channel in a box, and its pixels,
/// gathered entry by entry.
struct Extent {
  int lowRed = 255, lowGreen = 255, lowBlue = 255;
  int highRed = 0, highGreen = 0, highBlue = 0;
  std::int64_t total = 0;

  void add(const Entry& e) {
    const int red = int(e.colour >> 16), green = int(e.colour >> 8) & 255, blue = int(e.colour) & 255;
    lowRed = std::min(lowRed, red), highRed = std::max(highRed, red);
    lowGreen = std::min(lowGreen, green), highGreen = std::max(highGreen, green);
    lowBlue = std::min(lowBlue, blue), highBlue = std::max(highBlue, blue);
    total += e.count;
  }
  /// An empty box has no range.
  Measure measure() const {
    return {total, {std::max(0, highRed - lowRed), std::max(0, highGreen - lowGreen), std::max(0, highBlue - lowBlue)}};
  }
};

Measure measure(ColourBox box) {
  Extent extent;
  for (const auto& e : box) extent.add(e);
  return extent.measure();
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

/// Moves the entries whose channel value is below `cut` to the front and
/// measures both parts on the way, looking at each entry once. Returns
/// how many are below.
std::size_t partitionMeasured(ColourBox box, int channel, int cut, Extent& below, Extent& above) {
  const auto low = [&](const Entry& e) { return channelOf(e.colour, channel) < cut; };
  Entry* first = box.data();
  Entry* last = first + box.size();
  while (true) {
    while (first != last && low(*first)) below.add(*first++);
    while (first != last && !low(*(last - 1))) above.add(*--last);
    if (first == last) break;
    // *first belongs above and the entry before `last` below.
    std::swap(*first, *--last);
    below.add(*first++);
    above.add(*last);
  }
  return std::size_t(first - box.data());
}

/// Cuts at the change of channel value nearest to the median, never between
/// equal values, where entries stand in order of the channel and then of
/// packed colour. That order is needed only for the run of entries sharing
/// the median's channel value: the rest follows from counts per value, and
/// the cut is a partition by value. Order within a box matters nowhere else.
void split(std::vector<ColourBox>& boxes, std::vector<Measure>& measures, const Split& at) {
  const ColourBox box = boxes[at.box];
  const auto valueOf = [&](const Entry& e) { return channelOf(e.colour, at.channel); };
  std::array<std::int64_t, 256> entries{}, counts{};
  {
    // Neighbours often share a value: they are counted into separate
    // tallies, so that no sum waits for the one before it.
    constexpr std::size_t ways = 4;
    std::array<std::array<std::int64_t, 256>, ways> someEntries{}, someCounts{};
    std::size_t k = 0;
    for (; k + ways <= box.size(); k += ways)
      for (std::size_t way = 0; way < ways; ++way) {
        const auto v = std::size_t(valueOf(box[k + way]));
        ++someEntries[way][v];
        someCounts[way][v] += box[k + way].count;
      }
    for (; k < box.size(); ++k) ++someEntries[0][std::size_t(valueOf(box[k]))], someCounts[0][std::size_t(valueOf(box[k]))] += box[k].count;
    for (std::size_t v = 0; v < 256; ++v)
      for (std::size_t way = 0; way < ways; ++way) entries[v] += someEntries[way][v], counts[v] += someCounts[way][v];
  }
  const std::int64_t total = measures[at.box].total;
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
  Extent below, above;
  const std::size_t kept = partitionMeasured(box, at.channel, cutValue, below, above);
  boxes[at.box] = box.first(kept);
  boxes.push_back(box.subspan(kept));
  measures[at.box] = below.measure();
  measures.push_back(above.measure());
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
    split(boxes, measures, *at);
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

/// The palette entry nearest to a colour of 0 … 255 a channel, the lowest
/// index among equally near ones. The colour cube is cut into cells, and
/// each cell keeps the entries that can be nearest to some colour in it:
/// those no farther at their nearest than the entry nearest at its
/// farthest. A lookup then weighs a handful of entries instead of the whole
/// palette, with the same answer. Cells are cut in halves again and again,
/// each from the entries its parent kept: an entry nearest somewhere in a
/// cell is nearest somewhere in the parent, and the bound taken over the
/// parent's entries alone is no tighter, so nothing nearest is lost. The
/// cells of a picture's colours are few, so the finest two cuts are made
/// when a colour first falls in their block; lookups may come from several
/// threads at once.
class NearestColour {
 public:
  explicit NearestColour(const std::vector<Colour>& palette) : blocks_(new Block[blocksAcross * blocksAcross * blocksAcross]) {
    for (std::size_t i = 0; i < palette.size(); ++i)
      coarse_.push_back({std::int16_t(palette[i].r), std::int16_t(palette[i].g), std::int16_t(palette[i].b),
                         std::uint16_t(i)});
    coarseStarts_ = {0, std::uint32_t(coarse_.size())};
    for (int side = 128; side >= 2 * blockSide; side /= 2) {
      const int across = 256 / side;
      std::vector<Candidate> kept;
      std::vector<std::uint32_t> starts;
      for (int r = 0; r < across; ++r)
        for (int g = 0; g < across; ++g)
          for (int b = 0; b < across; ++b) {
            starts.push_back(std::uint32_t(kept.size()));
            keepPossible(coarseCell(r / 2, g / 2, b / 2, across / 2), {r * side, g * side, b * side}, side, kept);
          }
      starts.push_back(std::uint32_t(kept.size()));
      coarse_ = std::move(kept);
      coarseStarts_ = std::move(starts);
    }
  }

  int operator()(const Colour& c) const {
    const auto at = [](int value, int side) { return std::clamp(value, 0, 255) / side; };
    const Block& block = blockAt(at(c.r, blockSide), at(c.g, blockSide), at(c.b, blockSide));
    const std::size_t cell = std::size_t(at(c.r, cellSide) % 2 * 4 + at(c.g, cellSide) % 2 * 2 + at(c.b, cellSide) % 2);
    int best = std::numeric_limits<int>::max(), index = 0;
    // Candidates are in palette order, so the first of equals is kept.
    for (std::uint32_t k = block.starts[cell]; k < block.starts[cell + 1]; ++k) {
      const Candidate& e = block.candidates[k];
      const int r = c.r - e.r, g = c.g - e.g, b = c.b - e.b;
      if (const int d = 2 * r * r + 4 * g * g + 3 * b * b; d < best) best = d, index = e.index;
    }
    return index;
  }

 private:
  static constexpr int blockSide = 16;
  static constexpr int cellSide = blockSide / 2;
  static constexpr int blocksAcross = 256 / blockSide;
  struct Candidate {
    std::int16_t r = 0, g = 0, b = 0;
    std::uint16_t index = 0;
  };
  /// The candidates of the eight cells of one block, cell n's from starts[n].
  struct Block {
    enum State { empty, filling, filled };
    std::atomic<int> state{empty};
    std::vector<Candidate> candidates;
    std::array<std::uint32_t, 9> starts{};
  };

  std::span<const Candidate> coarseCell(int r, int g, int b, int across) const {
    const auto n = std::size_t((r * across + g) * across + b);
    return {coarse_.data() + coarseStarts_[n], coarse_.data() + coarseStarts_[n + 1]};
  }

  const Block& blockAt(int r, int g, int b) const {
    Block& block = blocks_[std::size_t((r * blocksAcross + g) * blocksAcross + b)];
    if (block.state.load(std::memory_order_acquire) == Block::filled) return block;
    if (int expected = Block::empty; block.state.compare_exchange_strong(expected, Block::filling)) {
      std::vector<Candidate> inBlock;
      const Colour low{r * blockSide, g * blockSide, b * blockSide};
      keepPossible(coarseCell(r / 2, g / 2, b / 2, blocksAcross / 2), low, blockSide, inBlock);
      for (int cell = 0; cell < 8; ++cell) {
        block.starts[std::size_t(cell)] = std::uint32_t(block.candidates.size());
        keepPossible(inBlock, {low.r + cell / 4 * cellSide, low.g + cell / 2 % 2 * cellSide, low.b + cell % 2 * cellSide},
                     cellSide, block.candidates);
      }
      block.starts[8] = std::uint32_t(block.candidates.size());
      block.state.store(Block::filled, std::memory_order_release);
      return block;
    }
    // Another thread fills it: a matter of a microsecond.
    while (block.state.load(std::memory_order_acquire) != Block::filled) std::this_thread::yield();
    return block;
  }

  /// Adds to `kept`, in their order, the entries of `from` that can be
  /// nearest to a colour of the cell at `low` with `side` values a channel.
  static void keepPossible(std::span<const Candidate> from, Colour low, int side, std::vector<Candidate>& kept) {
    const Colour high{low.r + side - 1, low.g + side - 1, low.b + side - 1};
    int bound = std::numeric_limits<int>::max();
    for (const Candidate& e : from) {
      const int r = std::max(e.r - low.r, high.r - e.r), g = std::max(e.g - low.g, high.g - e.g),
                b = std::max(e.b - low.b, high.b - e.b);
      bound = std::min(bound, 2 * r * r + 4 * g * g + 3 * b * b);
    }
    // Written in any case and kept by moving on, without a branch to guess.
    std::size_t end = kept.size();
    kept.resize(end + from.size());
    for (const Candidate& e : from) {
      const int r = std::max({0, low.r - e.r, e.r - high.r}), g = std::max({0, low.g - e.g, e.g - high.g}),
                b = std::max({0, low.b - e.b, e.b - high.b});
      kept[end] = e;
      end += 2 * r * r + 4 * g * g + 3 * b * b <= bound;
    }
    kept.resize(end);
  }

  /// The cells of side 2 × blockSide, cell n's candidates from coarseStarts_[n].
  std::vector<Candidate> coarse_;
  std::vector<std::uint32_t> coarseStarts_;
  std::unique_ptr<Block[]> blocks_;
};

/// Lets the other thread of the core run while this one spins.
void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

/// Pictures smaller than this are not worth a second thread.
constexpr std::size_t pixelsPerThread = 65536;

/// Floyd–Steinberg dithering of whole rows, shared among a few threads. A
/// row follows the one above it a few pixels behind: the row above is done
/// with the colours pixel x reads and adds to once it has passed x + 2, so
/// every held colour takes its shares in the order of one thread going row
/// by row, and the indices are the same to the bit.
class ErrorDiffusion {
 public:
  using Pixels = std::vector<std::optional<Colour>>;

  ErrorDiffusion(const Pixels& pixels, std::int64_t width, std::int64_t rows, const NearestColour& nearest,
                 const std::vector<Colour>& palette, std::vector<std::optional<int>>& indices, std::size_t threads)
      : pixels_(pixels), width_(width), rows_(rows), nearest_(nearest), palette_(palette), indices_(indices),
        // Rows in progress are at most one a thread, so a held row is free
        // again by the time a row this many below it starts.
        slots_(std::int64_t(threads) + 2),
        held_(std::size_t(slots_ * width)),
        progress_(std::size_t(rows)) {
    if (rows_ > 0) load(0);
  }

  /// Dithers row y; the rows above it are taken first.
  void row(std::int64_t y) {
    const bool last = y + 1 == rows_;
    if (!last) {
      if (y + 1 >= slots_) awaitProgress(y + 1 - slots_, width_);
      load(y + 1);
    }
    const std::optional<Colour>* pixels = pixels_.data() + y * width_;
    const std::optional<Colour>* nextPixels = pixels + width_;
    Held* held = heldRow(y);
    Held* nextHeld = last ? nullptr : heldRow(y + 1);
    const auto spread = [](Held& h, const Held& error, double share) {
      for (std::size_t c = 0; c < 3; ++c) h[c] += error[c] * share;
    };
    std::int64_t above = y > 0 ? 0 : width_;
    auto& done = progress_[std::size_t(y)].pixels;
    for (std::int64_t x = 0; x < width_; ++x) {
      if (above < std::min(width_, x + lag)) above = awaitProgress(y - 1, std::min(width_, x + lag));
      if ((x & 15) == 0) publish(done, x);
      if (!pixels[x]) continue;
      const Held& h = held[x];
      const int index = nearest_({roundedChannel(h[0]), roundedChannel(h[1]), roundedChannel(h[2])});
      indices_[std::size_t(y * width_ + x)] = index;
      const Colour& chosen = palette_[std::size_t(index)];
      const Held error{h[0] - chosen.r, h[1] - chosen.g, h[2] - chosen.b};
      const bool right = x + 1 < width_;
      if (right && pixels[x + 1]) spread(held[x + 1], error, 7.0 / 16);
      if (last) continue;
      if (x > 0 && nextPixels[x - 1]) spread(nextHeld[x - 1], error, 3.0 / 16);
      if (nextPixels[x]) spread(nextHeld[x], error, 5.0 / 16);
      if (right && nextPixels[x + 1]) spread(nextHeld[x + 1], error, 1.0 / 16);
    }
    publish(done, width_);
  }

 private:
  using Held = std::array<double, 3>;
  /// How far a row keeps behind the one above: at least 3 pixels, and
  /// more keeps the two threads off each other's cache lines.
  static constexpr std::int64_t lag = 64;
  struct alignas(64) Progress {
    std::atomic<int> pixels{0};
  };

  static void publish(std::atomic<int>& done, std::int64_t pixels) {
    done.store(int(pixels), std::memory_order_release);
    done.notify_all();
  }

  Held* heldRow(std::int64_t y) { return held_.data() + (y % slots_) * width_; }

  void load(std::int64_t y) {
    Held* held = heldRow(y);
    const std::optional<Colour>* pixels = pixels_.data() + y * width_;
    for (std::int64_t x = 0; x < width_; ++x)
      if (const auto& p = pixels[x]) held[x] = {double(p->r), double(p->g), double(p->b)};
  }

  /// Waits until row y has passed `pixels` of its pixels; returns how many it has.
  std::int64_t awaitProgress(std::int64_t y, std::int64_t pixels) const {
    const auto& done = progress_[std::size_t(y)].pixels;
    int seen = done.load(std::memory_order_acquire);
    // The row above is mostly a few pixels ahead; when its thread has
    // lost the processor, this one sleeps rather than keeps it from it.
    for (int spins = 0; seen < pixels && spins < 2000; ++spins) {
      pause();
      seen = done.load(std::memory_order_acquire);
    }
    while (seen < pixels) {
      done.wait(seen, std::memory_order_acquire);
      seen = done.load(std::memory_order_acquire);
    }
    return seen;
  }

  const Pixels& pixels_;
  std::int64_t width_, rows_;
  const NearestColour& nearest_;
  const std::vector<Colour>& palette_;
  std::vector<std::optional<int>>& indices_;
  std::int64_t slots_;
  std::vector<Held> held_;
  std::vector<Progress> progress_;
};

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
  const std::int64_t w = std::max<std::int64_t>(width, 1);
  const auto size = std::int64_t(pixels.size());
  const std::int64_t rows = size / w;
  const std::size_t threads = threadsFor(pixels.size(), pixelsPerThread);
  if (!dither) {
    const std::int64_t lines = (size + w - 1) / w;
    shareWork(std::size_t(lines), threads, [&](std::size_t line, std::size_t) {
      for (auto i = std::size_t(line) * std::size_t(w); i < std::min(pixels.size(), (line + 1) * std::size_t(w)); ++i)
        if (pixels[i]) indices[i] = nearest(*pixels[i]);
      return true;
    });
    return indices;
  }
  // Rows are handed out in order, each to the next free thread.
  ErrorDiffusion diffusion(pixels, w, rows, nearest, palette, indices, threads);
  shareWork(std::size_t(rows), threads, [&](std::size_t y, std::size_t) {
    diffusion.row(std::int64_t(y));
    return true;
  });
  // A last, partial row takes no errors: its pixels as they are.
  for (auto i = std::size_t(rows * w); i < pixels.size(); ++i)
    if (pixels[i]) indices[i] = nearest(*pixels[i]);
  return indices;
}

}  // namespace quarnel
