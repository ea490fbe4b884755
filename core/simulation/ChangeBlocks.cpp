#include "simulation/ChangeBlocks.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>

namespace quarnel {

namespace {

// The distance that says a full time follows, under a head's code of
// `bits` bits.
constexpr std::uint64_t escapeOf(unsigned bits) { return (std::uint64_t(1) << (64 - bits)) - 1; }

std::size_t putVarint(std::uint8_t* out, std::uint64_t value) {
  std::size_t n = 0;
  while (value >= 0x80) {
    out[n++] = std::uint8_t(value | 0x80);
    value >>= 7;
  }
  out[n++] = std::uint8_t(value);
  return n;
}

std::uint64_t readVarint(const std::uint8_t*& p) {
  std::uint64_t value = *p & 0x7F;
  for (unsigned shift = 7; *p++ & 0x80; shift += 7) value |= std::uint64_t(*p & 0x7F) << shift;
  return value;
}

// `distance` in steps of `unit`, when it is a whole number of them; the
// division is mostly one of 32 bits.
std::optional<std::uint64_t> inSteps(std::uint64_t distance, std::uint64_t unit) {
  if ((unit | distance) >> 32 == 0) {
    const std::uint32_t steps = std::uint32_t(distance) / std::uint32_t(unit);
    if (steps * std::uint32_t(unit) == std::uint32_t(distance)) return steps;
    return std::nullopt;
  }
  if (distance % unit != 0) return std::nullopt;
  return distance / unit;
}

std::uint64_t readWord(const std::uint8_t*& p, std::size_t bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, bytes);
  p += bytes;
  return word;
}

std::size_t wordBytes(const ChangeBlocks::Format& format) {
  return std::size_t(std::min<std::int64_t>(format.width, 64) + 7) / 8;
}

using Kind = ChangeBlocks::Format::Kind;
using Form = ChangeBlocks::Form;

// A bus of two to eight bytes may have a third bit in its heads' code:
// codes 4 to 7 are plain words of 0 to 3 bytes, as a core's addresses,
// counters and fields mostly are, where code 0 takes the bus's full width.
constexpr std::uint8_t shortWord = 4;
constexpr std::size_t shortestBytes = 3;

bool mayShorten(const ChangeBlocks::Format& format) {
  return format.kind == Kind::bits && format.width > 8 && format.width <= 64;
}

// A string, or a bit text of a trace wider than 64 bits: its length, then its bytes.
bool holdsText(const ChangeBlocks::Format& format) {
  return format.kind == Kind::text || (format.kind == Kind::bits && format.width > 64);
}

bool isLevel(const ChangeBlocks::Format& format) {
  return format.kind == Kind::level || format.kind == Kind::nineStateLevel;
}

// A value's few bytes are compared in less time than a call to memcmp takes.
bool sameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

std::size_t varintBytes(std::uint64_t value) { return std::size_t(std::bit_width(value | 1) + 6) / 7; }

// After the low plane of a value of the planes form: the high plane in
// full, a run of x and z digits (its lowest digit and length), a word
// kept whole, or after its length a packed text of a value with VHDL
// letters or a string's bytes.
constexpr std::uint8_t fullHigh = 0;
constexpr std::uint8_t runHigh = 0x80;
constexpr std::uint8_t stringText = 0xFD;
constexpr std::uint8_t lettersText = 0xFE;
constexpr std::uint8_t wholeWord = 0xFF;

// A string's form in a real or a wide trace, and its code among a one-bit
// trace's levels, which are 0 to 8.
constexpr std::uint8_t textForm = 1;
constexpr std::uint8_t textLevel = std::uint8_t(ChangeBlocks::Form::text);

// The value of a change of a trace of at most 64 bits, with `bytes` a word.
std::size_t putBits(std::uint8_t* out, std::size_t bytes, std::uint8_t form, std::uint64_t word, std::uint64_t high) {
  if (form == std::uint8_t(Form::allX) || form == std::uint8_t(Form::allZ)) return 0;
  std::memcpy(out, &word, bytes);
  if (form == std::uint8_t(Form::plain)) return bytes;
  if (high == 0) {
    out[bytes] = wholeWord;
    std::memcpy(out + bytes + 1, &word, 8);
    return bytes + 9;
  }
  const int start = std::countr_zero(high);
  const int length = std::popcount(high);
  if (std::countl_zero(high) + length + start == 64) {
    out[bytes] = std::uint8_t(runHigh | start);
    out[bytes + 1] = std::uint8_t(length);
    return bytes + 2;
  }
  out[bytes] = fullHigh;
  std::memcpy(out + bytes + 1, &high, bytes);
  return 2 * bytes + 1;
}

// The bytes of a length and the bytes it counts.
std::size_t lengthAndBytes(const std::uint8_t* p) {
  const std::uint8_t* at = p;
  const std::uint64_t length = readVarint(at);
  return std::size_t(at - p) + std::size_t(length);
}

std::size_t bitsBytes(const std::uint8_t* p, std::size_t bytes, std::uint8_t form) {
  if (form == std::uint8_t(Form::allX) || form == std::uint8_t(Form::allZ)) return 0;
  if (form == std::uint8_t(Form::plain)) return bytes;
  const std::uint8_t kind = p[bytes];
  if (kind == lettersText || kind == stringText) return bytes + 1 + lengthAndBytes(p + bytes + 1);
  return kind == wholeWord ? bytes + 9 : kind >= runHigh ? bytes + 2 : 2 * bytes + 1;
}

// Reads what `putBits` wrote; a word kept whole reads as plain, a packed
// text as `letters` and a string as `text`, with its place in `base` and
// its length.
void readBits(const std::uint8_t*& p, const std::uint8_t* base, std::size_t bytes, std::uint64_t all,
              std::uint8_t& form, std::uint64_t& word, std::uint64_t& high) {
  switch (Form(form)) {
    case Form::plain: word = readWord(p, bytes); return;
    case Form::allX: word = 0, high = all; return;
    case Form::allZ: word = high = all; return;
    case Form::planes: break;
    case Form::letters: break;
    case Form::text: break;
  }
  word = readWord(p, bytes);
  const std::uint8_t kind = *p++;
  if (kind == lettersText || kind == stringText) {
    high = readVarint(p);
    word = std::uint64_t(p - base);
    p += high;
    form = std::uint8_t(kind == lettersText ? Form::letters : Form::text);
  } else if (kind == wholeWord) {
    word = readWord(p, 8);
    form = std::uint8_t(Form::plain);
  } else if (kind >= runHigh) {
    const unsigned length = *p++;
    high = (length >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << length) - 1) << (kind & 0x3F);
  } else {
    high = readWord(p, bytes);
  }
}

// A block of each kind a reader is likely to hold at once: the rows of a
// view, the two sides of a comparison.
constexpr std::size_t cacheSlots = 128;

struct Cached {
  std::uint64_t identity = 0;
  std::uint64_t version = 0;
  std::size_t block = 0;
  ChangeBlocks::Decoded decoded;
};

std::array<Cached, cacheSlots>& cache() {
  // Made on a thread's first decode: in every thread's own storage the
  // 15 KB of slots were zeroed at the start of each thread of the process.
  thread_local std::unique_ptr<std::array<Cached, cacheSlots>> slots;
  if (!slots) slots = std::make_unique<std::array<Cached, cacheSlots>>();
  return *slots;
}

}  // namespace

std::uint64_t ChangeBlocks::widthMask(std::int64_t width) {
  return width >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << width) - 1;
}

std::uint64_t ChangeBlocks::Identity::next() {
  static std::atomic<std::uint64_t> counter{1};
  return counter.fetch_add(1, std::memory_order_relaxed);
}

std::span<const std::uint8_t> ChangeBlocks::lastPayload() const {
  return std::span(bytes_.data() + lastPayload_, bytes_.size() - lastPayload_);
}

void ChangeBlocks::append(Format format, const Change& change, std::span<const std::uint8_t> text, bool dropRepeat) {
  // A level trace takes four bits of form from its first VHDL letter or
  // string on.
  const bool string = change.form == std::uint8_t(Form::text) && format.kind != Kind::text;
  if (string && format.kind == Kind::level) [[unlikely]] format.kind = Kind::nineStateLevel;
  if (format.kind != format_.kind && size_ > 0) [[unlikely]] {
    if (format.kind == Kind::nineStateLevel && format_.kind == Kind::level) widenLevels();
    else if (format.kind == Kind::level && format_.kind == Kind::nineStateLevel) format.kind = format_.kind;
  }
  // The value's bytes before a text: at most two planes and a word, or an
  // empty plane, a mark and a length.
  std::uint8_t value[24];
  std::size_t valueBytes = 0;
  std::uint8_t form = change.form;
  if (size_ == blockSize && mayShorten(format) && shortCodes_ == Shortening::undecided) settleShortening();
  const unsigned bits = codeBits(format);
  if (string) [[unlikely]] {
    if (format.kind == Kind::bits && !holdsText(format)) {
      const std::size_t bytes = wordBytes(format);
      std::memset(value, 0, bytes);
      value[bytes] = stringText;
      valueBytes = bytes + 1 + putVarint(value + bytes + 1, text.size());
      form = std::uint8_t(Form::planes);
    } else {
      valueBytes = putVarint(value, text.size());
      form = isLevel(format) ? textLevel : textForm;
    }
  } else if (format.kind == Kind::real) {
    std::memcpy(value, &change.word, 8);
    valueBytes = 8;
  } else if (holdsText(format)) {
    valueBytes = putVarint(value, text.size());
    form = std::uint8_t(Form::plain);
  } else if (format.kind == Kind::bits && form == std::uint8_t(Form::letters)) [[unlikely]] {
    const std::size_t bytes = wordBytes(format);
    std::memset(value, 0, bytes);
    value[bytes] = lettersText;
    valueBytes = bytes + 1 + putVarint(value + bytes + 1, text.size());
    form = std::uint8_t(Form::planes);
  } else if (format.kind == Kind::bits) {
    if (form == std::uint8_t(Form::plain) && (change.word & ~ChangeBlocks::widthMask(format.width)) != 0)
      form = std::uint8_t(Form::planes);  // a word wider than the trace, kept whole
    valueBytes = putBits(value, wordBytes(format), form, change.word, change.high);
    // The word's low bytes are the first it was written in.
    const auto significant = std::size_t(64 - std::countl_zero(change.word) + 7) / 8;
    if (bits == 3 && form == std::uint8_t(Form::plain) && significant < valueBytes && significant <= shortestBytes) {
      form = std::uint8_t(shortWord + significant);
      valueBytes = significant;
    }
  }
  if (size_ > 0 && dropRepeat && form == lastForm_) {
    const auto last = lastPayload();
    if (last.size() == valueBytes + text.size() && sameBytes(value, last.data(), valueBytes) &&
        (text.empty() || std::equal(text.begin(), text.end(), last.begin() + std::ptrdiff_t(valueBytes))))
      return;
  }
  if (size_ > 0 && change.time == lastTime_) removeLast();
  if (size_ == 0) format_ = format;
  std::uint64_t from = lastTime_;
  if (size_ % blockSize == 0) {
    from = change.time;
    starts_.push_back({change.time, bytes_.size(), std::max<std::uint64_t>(unit_, 1)});
    gaps_.push_back(0);
  }
  if (size_ > 0 && change.time > lastTime_) {
    std::uint64_t& gap = gaps_[(size_ - 1) / blockSize];
    gap = std::max(gap, change.time - lastTime_);
  }
  const std::uint64_t distance = change.time - from;
  const std::uint64_t escape = escapeOf(bits);
  const bool full = change.time < from || distance >= escape;
  std::uint64_t steps = escape;
  if (!full) {
    // The first distance of a trace sets its unit, which later ones that
    // are not whole numbers of it make smaller: a block only holds its
    // first change at distance 0 until then.
    if (unit_ == 0 && distance != 0) starts_.back().unit = unit_ = distance;
    auto whole = distance == 0 ? std::optional<std::uint64_t>(0) : inSteps(distance, unit_);
    if (!whole) {
      recount(std::gcd(unit_, distance));
      whole = distance / unit_;
    }
    steps = *whole;
  }
  // The head is written in place and the value copied behind it at a fixed
  // size, which costs less than copies of the few bytes each takes; a head
  // put together apart and copied whole was read back before its bytes
  // were stored, which stalled every change.
  constexpr std::size_t copied = 48;
  static_assert(10 + 8 + sizeof(value) <= copied);
  bytes_.reserveMore(copied);
  std::uint8_t* const out = bytes_.data() + bytes_.size();
  std::size_t headBytes = putVarint(out, steps << bits | form);
  if (full) {
    std::memcpy(out + headBytes, &change.time, 8);
    headBytes += 8;
  }
  std::memcpy(out + headBytes, value, sizeof(value));
  lastOffset_ = bytes_.size();
  lastPayload_ = lastOffset_ + headBytes;
  bytes_.extend(headBytes + valueBytes);
  if (!text.empty()) std::memcpy(bytes_.extend(text.size()), text.data(), text.size());
  beforeLast_ = from;
  lastTime_ = change.time;
  lastForm_ = form;
  ++size_;
  ++version_;
}

std::size_t ChangeBlocks::valueBytes(const std::uint8_t* p, std::uint8_t form) const {
  if (format_.kind == Kind::real) return form == textForm ? lengthAndBytes(p) : 8;
  if (isLevel(format_)) return form == textLevel ? lengthAndBytes(p) : 0;
  if (holdsText(format_)) return lengthAndBytes(p);
  if (form >= shortWord) return std::size_t(form - shortWord);
  return bitsBytes(p, wordBytes(format_), form);
}

void ChangeBlocks::recount(std::uint64_t unit) {
  Start& start = starts_.back();
  const std::uint64_t factor = start.unit / unit;
  const unsigned bits = codeBits(format_);
  const std::uint64_t escape = escapeOf(bits), mask = (1u << bits) - 1;
  thread_local std::vector<std::uint8_t> old;
  old.assign(bytes_.begin() + std::ptrdiff_t(start.offset), bytes_.end());
  bytes_.truncate(start.offset);
  for (const std::uint8_t* p = old.data(); p < old.data() + old.size();) {
    const std::uint64_t head = readVarint(p);
    std::uint64_t steps = head >> bits;
    const std::size_t extra = steps == escape ? 8 : 0;
    if (steps != escape) steps *= factor;
    const std::size_t rest = extra + valueBytes(p + extra, std::uint8_t(head & mask));
    std::uint8_t written[10];
    const std::size_t n = putVarint(written, steps << bits | (head & mask));
    lastOffset_ = bytes_.size();
    lastPayload_ = lastOffset_ + n + extra;
    std::uint8_t* out = bytes_.extend(n + rest);
    std::memcpy(out, written, n);
    std::memcpy(out + n, p, rest);
    p += rest;
  }
  start.unit = unit;
  unit_ = unit;
}

unsigned ChangeBlocks::codeBits(const Format& format) const {
  if (format.kind == Kind::nineStateLevel) return 4;
  return mayShorten(format) && shortCodes_ != Shortening::no ? 3 : 2;
}

void ChangeBlocks::widenLevels() {
  std::vector<std::pair<std::uint64_t, std::uint8_t>> levels;
  levels.reserve(size_);
  Decoded block;
  for (std::size_t b = 0; b < blockCount(); ++b) {
    decode(b, block);
    for (std::size_t k = 0; k < block.times.size(); ++k) levels.emplace_back(block.times[k], block.forms[k]);
  }
  bytes_.clear();
  starts_.clear();
  gaps_.clear();
  size_ = 0;
  lastTime_ = beforeLast_ = 0;
  lastOffset_ = lastPayload_ = 0;
  lastForm_ = 0;
  unit_ = 0;
  const Format widened{Kind::nineStateLevel, format_.width};
  for (const auto& [time, level] : levels) append(widened, {time, level, 0, 0}, {}, false);
  ++version_;
}

// The first block tells whether the trace's words are short often enough
// to pay for the third bit, which makes a head a byte longer from a
// distance of 16 steps (2,048, ...) on; when not, the block is written
// again with two and so are the blocks after it.
void ChangeBlocks::settleShortening() {
  const std::size_t bytes = wordBytes(format_);
  const std::uint64_t escape3 = escapeOf(3), escape2 = escapeOf(2);
  std::size_t saved = 0, lost = 0;
  for (const std::uint8_t* p = bytes_.data(); p < bytes_.data() + bytes_.size();) {
    const std::uint64_t head = readVarint(p);
    const std::uint64_t steps = head >> 3;
    const auto form = std::uint8_t(head & 7);
    if (steps == escape3) p += 8;
    else lost += varintBytes(steps << 3) - varintBytes(steps << 2);
    if (form >= shortWord) saved += bytes - (form - shortWord);
    p += valueBytes(p, form);
  }
  if (saved > lost) {
    shortCodes_ = Shortening::yes;
    return;
  }
  thread_local std::vector<std::uint8_t> old;
  old.assign(bytes_.begin(), bytes_.end());
  bytes_.truncate(0);
  for (const std::uint8_t* p = old.data(); p < old.data() + old.size();) {
    const std::uint64_t head = readVarint(p);
    const std::uint64_t steps = head >> 3;
    const auto form = std::uint8_t(head & 7);
    const std::uint8_t plainForm = form >= shortWord ? std::uint8_t(Form::plain) : form;
    // Room for a head and a full time; the value, a string's as long as
    // it is, is copied behind it.
    std::uint8_t written[24];
    std::size_t n = putVarint(written, (steps == escape3 ? escape2 : steps) << 2 | plainForm);
    if (steps == escape3) {
      std::memcpy(written + n, p, 8);
      p += 8;
      n += 8;
    }
    lastOffset_ = bytes_.size();
    lastPayload_ = lastOffset_ + n;
    const std::size_t rest = valueBytes(p, form);
    const std::size_t value = form >= shortWord ? bytes : rest;
    std::uint8_t* const out = bytes_.extend(n + value);
    std::memcpy(out, written, n);
    std::memset(out + n, 0, value);
    std::memcpy(out + n, p, rest);
    p += rest;
    lastForm_ = plainForm;
  }
  shortCodes_ = Shortening::no;
  ++version_;
}

void ChangeBlocks::removeLast() {
  bytes_.truncate(lastOffset_);
  --size_;
  if (size_ % blockSize == 0) {
    starts_.pop_back();
    gaps_.pop_back();
  }
  lastTime_ = beforeLast_;
  ++version_;
}

void ChangeBlocks::decode(std::size_t block, Decoded& out) const {
  const std::size_t count = blockEnd(block) - blockBegin(block);
  out.times.resize(count);
  out.forms.resize(count);
  out.words.clear();
  out.highs.clear();
  const std::uint8_t* p = bytes_.data() + starts_[block].offset;
  std::uint64_t time = starts_[block].time;
  const std::uint64_t unit = starts_[block].unit;
  const std::size_t bytes = wordBytes(format_);
  const std::uint64_t all = ChangeBlocks::widthMask(format_.width);
  const bool wide = holdsText(format_);
  const unsigned bits = codeBits(format_);
  const std::uint64_t escape = escapeOf(bits), mask = (1u << bits) - 1;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint64_t head = readVarint(p);
    auto form = std::uint8_t(head & mask);
    if ((head >> bits) == escape) time = readWord(p, 8);
    else time += (head >> bits) * unit;
    std::uint64_t word = 0, high = 0;
    const bool string = format_.kind == Kind::real ? form == textForm : isLevel(format_) && form == textLevel;
    if (wide || string) {
      high = readVarint(p);
      word = std::uint64_t(p - bytes_.data());
      p += high;
      if (string || (format_.kind == Kind::bits && form == textForm)) form = std::uint8_t(Form::text);
    } else if (format_.kind == Kind::real) {
      word = readWord(p, 8);
    } else if (format_.kind == Kind::bits && form >= shortWord) {
      word = readWord(p, form - shortWord);
      form = std::uint8_t(Form::plain);
    } else if (format_.kind == Kind::bits) {
      readBits(p, bytes_.data(), bytes, all, form, word, high);
    }
    out.times[k] = time;
    out.forms[k] = form;
    if (word != 0) {
      if (out.words.empty()) out.words.resize(count);
      out.words[k] = word;
    }
    if (high != 0) {
      if (out.highs.empty()) out.highs.resize(count);
      out.highs[k] = high;
    }
  }
  // A level's block and most buses' have no high plane, and a level's no
  // words: room kept for them would stay with the cache's slot.
  if (out.words.empty()) out.words.shrink_to_fit();
  if (out.highs.empty()) out.highs.shrink_to_fit();
}

const ChangeBlocks::Decoded& ChangeBlocks::decoded(std::size_t block) const {
  Cached& slot = cache()[(identity_.value * 7 + block) % cacheSlots];
  if (slot.identity != identity_.value || slot.version != version_ || slot.block != block) {
    decode(block, slot.decoded);
    slot.identity = identity_.value;
    slot.version = version_;
    slot.block = block;
  }
  return slot.decoded;
}

ChangeBlocks::Change ChangeBlocks::at(std::size_t index) const {
  const Decoded& d = decoded(index / blockSize);
  const std::size_t k = index % blockSize;
  return {d.times[k], d.forms[k], d.words.empty() ? 0 : d.words[k], d.highs.empty() ? 0 : d.highs[k]};
}

std::uint64_t ChangeBlocks::time(std::size_t index) const { return decoded(index / blockSize).times[index % blockSize]; }

std::span<const std::uint8_t> ChangeBlocks::text(const Change& change) const {
  return std::span(bytes_.data() + change.word, std::size_t(change.high));
}

std::optional<std::size_t> ChangeBlocks::blockAtOrBefore(std::uint64_t time) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), time,
                                      [](std::uint64_t t, const Start& start) { return t < start.time; });
  if (after == starts_.begin()) return std::nullopt;
  return std::size_t(after - starts_.begin()) - 1;
}

std::size_t ChangeBlocks::firstAfter(std::uint64_t time) const {
  const auto block = blockAtOrBefore(time);
  if (!block) return 0;
  const auto& times = decoded(*block).times;
  return blockBegin(*block) + std::size_t(std::upper_bound(times.begin(), times.end(), time) - times.begin());
}

std::optional<std::size_t> ChangeBlocks::lastIndexAtOrBefore(std::uint64_t time) const {
  const std::size_t after = firstAfter(time);
  if (after == 0) return std::nullopt;
  return after - 1;
}

std::size_t ChangeBlocks::firstReaching(std::size_t from, double time) const {
  if (from >= size_) return size_;
  const auto before = [time](std::uint64_t t) { return double(t) < time; };
  // The last block from `from`'s on whose first time is before `time`.
  std::size_t block = from / blockSize;
  const auto later = std::partition_point(starts_.begin() + std::ptrdiff_t(block) + 1, starts_.end(),
                                          [&](const Start& start) { return before(start.time); });
  block = std::size_t(later - starts_.begin()) - 1;
  const auto& times = decoded(block).times;
  const std::size_t first = std::max(from, blockBegin(block)) - blockBegin(block);
  return blockBegin(block) + std::size_t(std::partition_point(times.begin() + std::ptrdiff_t(first), times.end(), before) -
                                         times.begin());
}

bool ChangeBlocks::mayHoldGap(std::size_t block, double gap) const {
  // A gap short of `gap` by more than a double's rounding of the times has
  // no pair the exact test would take.
  const std::uint64_t reach = block + 1 < starts_.size() ? starts_[block + 1].time : lastTime_;
  const double rounding = 1 + std::ldexp(std::max(double(reach), double(starts_[block].time)), -50);
  return double(gaps_[block]) + rounding >= gap;
}

std::size_t ChangeBlocks::firstGapFrom(std::size_t from, double gap, double until) const {
  const std::size_t n = size_;
  if (n == 0) return 0;
  // Gap m lies between times m and m + 1.
  std::size_t m = from;
  while (m + 1 < n) {
    const std::size_t block = m / blockSize;
    const std::size_t end = blockEnd(block);
    if (!mayHoldGap(block, gap)) {
      m = end;
      if (m < n && double(starts_[block + 1].time) > until) return m;
      continue;
    }
    const auto& times = decoded(block).times;
    const std::size_t begin = blockBegin(block);
    for (; m < end && m + 1 < n; ++m) {
      const std::uint64_t t = times[m - begin];
      if (double(t) > until) return m;
      const std::uint64_t next = m + 1 < end ? times[m + 1 - begin] : starts_[block + 1].time;
      if (double(next) >= double(t) + gap) return m;
    }
  }
  return n - 1;
}

std::size_t ChangeBlocks::memoryBytes() const {
  return bytes_.capacity() + starts_.capacity() * sizeof(Start) + gaps_.capacity() * 8;
}

void ChangeBlocks::shrink() {
  bytes_.shrink_to_fit();
  starts_.shrink_to_fit();
  gaps_.shrink_to_fit();
}

bool operator==(const ChangeBlocks& a, const ChangeBlocks& b) {
  return a.size_ == b.size_ && (a.size_ == 0 || a.format_ == b.format_) && a.bytes_ == b.bytes_ &&
         a.starts_ == b.starts_;
}

}  // namespace quarnel
