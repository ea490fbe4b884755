#include "simulation/VCDParser.hpp"

#include "support/FileChunks.hpp"
#include "support/Files.hpp"
#include "support/Regex.hpp"

#include <fmt/format.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <array>
#include <bit>
#include <cstring>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace quarnel::VCDParser {

std::string Failure::TooLarge::message() const {
  return fmt::format("The waveform file holds {} bytes, more than the {} bytes that are read.", bytes, limit);
}

std::string Failure::TooWide::message() const {
  return fmt::format("Line {} of the waveform file declares a signal of {} bits; signals of at most {} bits are read.",
                     line, size, limit);
}

namespace {

constexpr auto spaceTable = [] {
  std::array<bool, 256> table{};
  for (int c = 9; c <= 13; ++c) table[std::size_t(c)] = true;
  table[32] = true;
  return table;
}();

inline bool isSpace(char c) { return spaceTable[std::uint8_t(c)]; }

constexpr char levelCharacters[] = "01xz";

// Levels of the characters a change may start with ("01xXzZ").
inline Waveform::Logic levelOf(char c) {
  static constexpr auto table = [] {
    std::array<Waveform::Logic, 256> levels{};
    levels['1'] = Waveform::Logic::one;
    levels['x'] = levels['X'] = Waveform::Logic::x;
    levels['z'] = levels['Z'] = Waveform::Logic::z;
    return levels;
  }();
  return table[std::uint8_t(c)];
}

struct Cursor {
  const char* p;
  const char* end;

  void skipSpace() {
    while (p < end && isSpace(*p)) ++p;
  }
  const char* tokenEnd(const char* from) const {
    while (from < end && !isSpace(*from)) ++from;
    return from;
  }
  std::optional<std::string_view> next() {
    skipSpace();
    if (p == end) return std::nullopt;
    const char* start = p;
    p = tokenEnd(p);
    return std::string_view(start, std::size_t(p - start));
  }
  std::vector<std::string_view> untilEnd() {
    std::vector<std::string_view> tokens;
    while (auto token = next()) {
      if (*token == "$end") break;
      tokens.push_back(*token);
    }
    return tokens;
  }
  bool skipToEnd() {
    while (auto token = next())
      if (*token == "$end") return true;
    return false;
  }
};

// A chunk of a file ends inside a token as often as not: the cursor stops
// at the last whitespace, and the rest is read with the next chunk.
const char* wholeTokensEnd(std::string_view chunk, bool atEnd) {
  if (atEnd) return chunk.data() + chunk.size();
  std::size_t end = chunk.size();
  while (end > 0 && !isSpace(chunk[end - 1])) --end;
  return chunk.data() + end;
}

// Identifier codes of up to eight bytes are packed into one number, first
// byte most significant, with the length in the top four bits; printable
// codes never collide that way. Others go to a table keyed by text.
class CodeTable {
 public:
  static constexpr std::uint32_t none = ~std::uint32_t{0};

  CodeTable() : keys_(64, 0), values_(64, none) {}

  /// Reads a code from `p` up to the end of its token.
  std::uint32_t findAt(const char*& p, const char* end) const {
    const char* start = p;
    std::uint64_t key = 0;
    while (p < end && !isSpace(*p)) key = (key << 8) | std::uint8_t(*p++);
    const std::size_t length = std::size_t(p - start);
    if (packable(start, length)) return findKey(key | (std::uint64_t(length) << 60));
    return findText(std::string_view(start, length));
  }

  std::uint32_t find(std::string_view code) const {
    const char* p = code.data();
    return findAt(p, code.data() + code.size());
  }

  void insert(std::string_view code, std::uint32_t trace) {
    if (!packable(code.data(), code.size())) {
      others_.emplace(std::string(code), trace);
      return;
    }
    std::uint64_t key = 0;
    for (char c : code) key = (key << 8) | std::uint8_t(c);
    key |= std::uint64_t(code.size()) << 60;
    if ((count_ + 1) * 2 > keys_.size()) grow();
    place(key, trace);
    ++count_;
  }

 private:
  static bool packable(const char* code, std::size_t length) {
    return length >= 1 && (length < 8 || (length == 8 && std::uint8_t(code[0]) < 0x80));
  }
  std::size_t slot(std::uint64_t key) const {
    return std::size_t((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  std::uint32_t findKey(std::uint64_t key) const {
    const std::size_t mask = keys_.size() - 1;
    for (std::size_t i = slot(key);; i = (i + 1) & mask) {
      if (keys_[i] == key) return values_[i];
      if (keys_[i] == 0) return none;
    }
  }
  std::uint32_t findText(std::string_view code) const {
    if (others_.empty()) return none;
    const auto found = others_.find(std::string(code));
    return found == others_.end() ? none : found->second;
  }
  void place(std::uint64_t key, std::uint32_t trace) {
    const std::size_t mask = keys_.size() - 1;
    std::size_t i = slot(key);
    while (keys_[i] != 0) i = (i + 1) & mask;
    keys_[i] = key;
    values_[i] = trace;
  }
  void grow() {
    auto keys = std::move(keys_);
    auto values = std::move(values_);
    keys_.assign(keys.size() * 2, 0);
    values_.assign(keys.size() * 2, none);
    --shift_;
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] != 0) place(keys[i], values[i]);
  }

  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> values_;
  std::size_t count_ = 0;
  int shift_ = 64 - 6;
  std::unordered_map<std::string, std::uint32_t> others_;
};

Failure failureOf(const FileChunks::Error& error, std::int64_t limit) {
  return std::visit(Overloaded{
                        [&](const ReadLimitExceeded& exceeded) { return Failure{Failure::TooLarge{exceeded.bytes, limit}}; },
                        [](const FileError& failed) { return Failure{Failure::Unreadable{failed.message()}}; },
                    },
                    error);
}

std::string joined(const std::vector<std::string_view>& tokens, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (i > 0) text += separator;
    text += tokens[i];
  }
  return text;
}

class Reader {
 public:
  /// Reads `data`, or when `chunks` is given, that file's bytes as they come.
  /// `bytes` is the size of the whole dump, which bounds its changes.
  Reader(std::string_view data, FileChunks* chunks, std::int64_t limit, std::int64_t bytes, std::stop_token stop = {})
      : origin_(data.data()), chunks_(chunks), limit_(limit), stop_(std::move(stop)),
        // Every change takes at least two bytes ("0!"): a small dump gets
        // a small batch, whose buffers are not worth clearing at full size.
        batchCapacity_(std::size_t(std::clamp<std::int64_t>(bytes / 2 + 1, 1, std::int64_t(batchSize)))),
        cursor_{data.data(), wholeTokensEnd(data, atEnd())} {}

  std::expected<Waveform, Failure> run() {
    for (;;) {
      const Header header = readHeader();
      if (failure_) return std::unexpected(*failure_);
      if (header == Header::complete && !waveform_.variables.empty()) break;
      if (header != Header::cut) return std::unexpected(Failure{Failure::NotVCD{}});
      // The header goes on in the next chunk: read it again from the start.
      if (!read(origin_)) return std::unexpected(*failure_);
      origin_ = cursor_.p;
      waveform_ = Waveform{};
      codes_ = CodeTable{};
      open_.clear();
    }
    readChanges();
    storeQueued(true);
    waveform_.skippedLines += storeSkipped_;
    if (failure_) return std::unexpected(*failure_);
    for (auto& trace : waveform_.traces) trace.shrink();
    return std::move(waveform_);
  }

 private:
  enum class Header { complete, missing, cut };

  bool atEnd() const { return !chunks_ || chunks_->atEnd(); }

  // Keeps the bytes from `keep` on and reads the next chunk behind them.
  bool read(const char* keep) {
    if (atEnd()) {
      storeQueued(true);
      return false;
    }
    if (stop_.stop_requested()) {
      failure_ = Failure{Cancelled{}};
      return false;
    }
    auto chunk = chunks_->advance(keep);
    if (!chunk) {
      failure_ = failureOf(chunk.error(), limit_);
      return false;
    }
    cursor_ = {chunk->data(), wholeTokensEnd(*chunk, atEnd())};
    return true;
  }

  // Small sample arrays live on the heap until they move to mappings of
  // their own; the holes they leave are given back once they add up, or the
  // heap's high-water mark would stay resident beside the mapped arrays.
  // Giving back is costly (a flush of address caches per hole), so not
  // after every batch; nor is the free space counted after every batch, as
  // counting walks every free block of the heap.
  void releaseFreedMemory() {
#ifdef __GLIBC__
    if (++batchesSinceRelease_ < 16) return;
    batchesSinceRelease_ = 0;
    constexpr std::size_t worthGivingBack = std::size_t(1) << 20;
    if (::mallinfo2().fordblks > worthGivingBack) ::malloc_trim(0);
#endif
  }

  Header readHeader() {
    const Header ended = atEnd() ? Header::missing : Header::cut;
    while (auto token = cursor_.next()) {
      if (*token == "$enddefinitions") {
        if (!cursor_.skipToEnd()) return ended;
        closeOpenScopes();
        return Header::complete;
      }
      if (*token == "$date") waveform_.date = joined(cursor_.untilEnd(), " ");
      else if (*token == "$version") waveform_.version = joined(cursor_.untilEnd(), " ");
      else if (*token == "$timescale") {
        if (auto timescale = parseTimescale(joined(cursor_.untilEnd(), ""))) waveform_.timescale = *timescale;
      } else if (*token == "$scope") openScope(cursor_.untilEnd());
      else if (*token == "$upscope") {
        cursor_.skipToEnd();
        closeScope();
      } else if (*token == "$var") {
        if (!readVariable()) return failure_ ? Header::missing : ended;
      } else if (*token == "$comment") {
        const auto words = cursor_.untilEnd();
        if (!words.empty() && words.front() == "quarnel-samples:") waveform_.samplesAreEvents = true;
      } else if (token->front() == '$') cursor_.skipToEnd();
    }
    return ended;
  }

  void openScope(const std::vector<std::string_view>& words) {
    Waveform::Scope scope;
    scope.kind = words.empty() ? "module" : std::string(words[0]);
    scope.name = words.size() < 2 ? "?" : std::string(words[1]);
    open_.push_back(std::move(scope));
  }

  void closeScope() {
    if (open_.empty()) return;
    Waveform::Scope scope = std::move(open_.back());
    open_.pop_back();
    (open_.empty() ? waveform_.scopes : open_.back().scopes).push_back(std::move(scope));
  }

  void closeOpenScopes() {
    while (!open_.empty()) closeScope();
  }

  bool readVariable() {
    std::array<std::string_view, 4> words;
    for (auto& word : words) {
      auto token = cursor_.next();
      if (!token) return false;
      word = *token;
    }
    const auto [type, size, code, reference] = words;
    const auto rest = cursor_.untilEnd();

    Waveform::Variable variable;
    variable.kind = std::string(type);
    std::int64_t width = 0;
    const auto parsed = std::from_chars(size.data(), size.data() + size.size(), width);
    const bool whole = parsed.ptr == size.data() + size.size();
    if (whole && (parsed.ec == std::errc::result_out_of_range || (parsed.ec == std::errc{} && width > widestSignal))) {
      const auto line = std::count(origin_, size.data(), '\n') + 1;
      failure_ = Failure{Failure::TooWide{line, std::string(size), widestSignal}};
      return false;
    }
    variable.width = parsed.ec == std::errc{} && whole && width >= 2 ? width : 1;
    if (const std::size_t bracket = reference.find('['); bracket != std::string_view::npos) {
      variable.name = std::string(reference.substr(0, bracket));
      variable.range = std::string(reference.substr(bracket));
    } else {
      variable.name = std::string(reference);
      if (!rest.empty() && rest.front().starts_with('[')) variable.range = std::string(rest.front());
    }
    if (variable.width == 1 && variable.range && variable.range->find(':') == std::string::npos) {
      variable.name += *variable.range;
      variable.range.reset();
    }

    std::uint32_t trace = codes_.find(code);
    if (trace == CodeTable::none) {
      trace = std::uint32_t(waveform_.traces.size());
      Waveform::Trace added;
      added.width = variable.width;
      added.isReal = type == "real" || type == "realtime";
      waveform_.traces.push_back(std::move(added));
      codes_.insert(code, trace);
    }
    variable.trace = trace;
    if (!open_.empty()) open_.back().variables.push_back(waveform_.variables.size());
    for (const auto& scope : open_) variable.scope.push_back(scope.name);
    waveform_.variables.push_back(std::move(variable));
    return true;
  }

  void readChanges() {
    const char*& p = cursor_.p;
    for (;;) {
      const char* const end = cursor_.end;
      while (p < end && isSpace(*p)) ++p;
      if (p == end) {
        if (!read(p)) return;
        continue;
      }
      switch (*p) {
        case '#': readTime(); break;
        case '0': case '1': case 'x': case 'X': case 'z': case 'Z': readScalar(); break;
        case 'b': case 'B':
          if (!readVector() && !read(p)) return;
          break;
        case 'r': case 'R':
          if (!readReal() && !read(p)) return;
          break;
        case '$': {
          const auto keyword = cursor_.next();
          if (keyword == "$comment") skipComment();
          break;
        }
        default:
          p = cursor_.tokenEnd(p);
          ++waveform_.skippedLines;
      }
    }
  }

  void readTime() {
    const char*& p = cursor_.p;
    const char* const start = ++p;
    std::uint64_t value = 0;
    bool usable = true;
    for (; p < cursor_.end && !isSpace(*p); ++p) {
      const unsigned digit = unsigned(std::uint8_t(*p)) - '0';
      if (digit > 9 || value > (~std::uint64_t{0} - digit) / 10) usable = false;
      else value = value * 10 + digit;
    }
    if (!usable || p == start) {
      ++waveform_.skippedLines;
      return;
    }
    time_ = std::max(time_, value);
    waveform_.endTime = std::max(waveform_.endTime, time_);
  }

  void readScalar() {
    const char* const level = cursor_.p++;
    const std::uint32_t index = codes_.findAt(cursor_.p, cursor_.end);
    if (index == CodeTable::none) {
      ++waveform_.skippedLines;
      return;
    }
    enqueue(Pending::level, index, std::uint64_t(levelOf(*level)));
  }

  // The bytes read end after whitespace, so only a vector's or a real's
  // identifier code can be missing: then the cursor goes back to the
  // statement's start, to read it again with more bytes behind it.
  bool cutAt(const char* start) {
    if (cursor_.p != cursor_.end || atEnd()) return false;
    cursor_.p = start;
    return true;
  }

  /// False when the statement goes on past the bytes read.
  bool readVector() {
    const char*& p = cursor_.p;
    const char* const statement = p;
    const char* const bits = ++p;
    std::uint64_t word = readBinaryRun(p, cursor_.end);
    bool binary = true, valid = true;
    for (; p < cursor_.end && !isSpace(*p); ++p) {
      const char c = *p;
      if (c == '0' || c == '1') word = (word << 1) | std::uint64_t(c - '0');
      else if (c == 'x' || c == 'X' || c == 'z' || c == 'Z') binary = false;
      else valid = false;
    }
    const std::string_view digits(bits, std::size_t(p - bits));
    cursor_.skipSpace();
    if (cutAt(statement)) return false;
    const std::uint32_t index = p == cursor_.end ? CodeTable::none : codes_.findAt(p, cursor_.end);
    if (index == CodeTable::none || !valid || digits.empty()) {
      ++waveform_.skippedLines;
      return true;
    }
    if (binary && digits.size() <= 64) {
      enqueue(Pending::binary, index, word);
    } else if (digits.size() < 8) {
      // Kept in the change itself: by the time the batch is stored, the
      // bytes read have long left the cache.
      std::uint64_t packed = std::uint64_t(digits.size()) << 56;
      for (std::size_t i = 0; i < digits.size(); ++i) packed |= std::uint64_t(std::uint8_t(digits[i])) << (8 * i);
      enqueue(Pending::shortText, index, packed);
    } else {
      filling_.textBytes.append(digits);
      filling_.textEnds.push_back(filling_.textBytes.size());
      enqueue(Pending::text, index, filling_.textEnds.size() - 1);
    }
    return true;
  }

  // A change read and not yet stored, in 16 bytes so that a large batch
  // stays small. Its time is an index into the batch's times; a value that
  // is no plain binary word of at most 64 bits is held in the word when it
  // is short, else its digits are copied to the batch's text: a batch
  // outlives the chunk it was read from, which stays small enough to be
  // read from cache.
  struct Pending {
    enum Kind : std::uint32_t { level, binary, shortText, text, real };
    /// By `kind`: the level, the value, up to seven digits (first digit
    /// lowest) under their count in the top byte, the text's index, or the
    /// real's bits.
    std::uint64_t word = 0;
    std::uint32_t trace = 0;
    std::uint32_t time : 29 = 0;
    Kind kind : 3 = level;
  };

  struct Batch {
    std::vector<Pending> changes;
    std::vector<std::uint64_t> times;
    std::string textBytes;
    std::vector<std::size_t> textEnds;
    /// From index 1 on, each trace's count of changes in the batch.
    std::vector<std::uint32_t> counts;

    void clear() {
      changes.clear();
      times.clear();
      textBytes.clear();
      textEnds.clear();
    }
  };

  // Stores full batches on a thread of its own while the next one is read:
  // reading a batch and storing it take about as long each. Only this
  // thread writes the traces' changes, reals' included.
  class Storer {
   public:
    explicit Storer(Reader& reader) : reader_(reader), thread_([this] { run(); }) {}
    Storer(const Storer&) = delete;
    Storer& operator=(const Storer&) = delete;
    ~Storer() { finish(); }

    /// Takes `batch` once the one before is stored, leaving an empty one.
    void hand(Batch& batch) {
      std::unique_lock lock(mutex_);
      stored_.wait(lock, [&] { return !full_; });
      std::swap(batch, batch_);
      full_ = true;
      handed_.notify_one();
    }

    /// Returns once every batch handed is stored.
    void finish() {
      if (!thread_.joinable()) return;
      {
        std::unique_lock lock(mutex_);
        stored_.wait(lock, [&] { return !full_; });
        done_ = true;
      }
      handed_.notify_one();
      thread_.join();
    }

   private:
    void run() {
      std::unique_lock lock(mutex_);
      for (;;) {
        handed_.wait(lock, [&] { return full_ || done_; });
        if (!full_) return;
        lock.unlock();
        reader_.store(batch_);
        lock.lock();
        full_ = false;
        stored_.notify_one();
      }
    }

    Reader& reader_;
    std::mutex mutex_;
    std::condition_variable handed_, stored_;
    Batch batch_;
    bool full_ = false;
    bool done_ = false;
    std::thread thread_;
  };

  // Changes are stored in batches, trace by trace: with thousands of traces,
  // storing each change as it comes is a wait for the memory of its trace
  // more than anything else, while a batch visits each trace's memory once.
  // A trace's changes keep their order, and traces do not depend on each
  // other, so the result is the same. A trace's memory being its last few
  // compressed bytes, a batch this large is enough; the batch being read,
  // the one being stored and its sorted copy are a good part of the
  // reader's peak beside a model this small.
  static constexpr std::size_t batchSize = std::size_t(1) << 15;
  /// Wide values with x or z in them are stored sooner, so that their
  /// copies stay small.
  static constexpr std::size_t batchTextBytes = std::size_t(4) << 20;

  void enqueue(Pending::Kind kind, std::uint32_t trace, std::uint64_t word) {
    Batch& batch = filling_;
    if (batch.changes.empty()) {
      batch.changes.reserve(batchCapacity_);
      batch.counts.assign(waveform_.traces.size() + 1, 0);
    }
    if (batch.times.empty() || batch.times.back() != time_) batch.times.push_back(time_);
    batch.changes.push_back({word, trace, std::uint32_t(batch.times.size() - 1), kind});
    ++batch.counts[trace + 1];
    if (batch.changes.size() == batchCapacity_ || batch.textBytes.size() > batchTextBytes) storeQueued(false);
  }

  // Stores the batch read so far, on the storing thread when the dump has
  // more than one batch; with `last`, waits until all is stored.
  void storeQueued(bool last) {
    if (!filling_.changes.empty()) {
      if (!storer_ && !last) storer_.emplace(*this);
      if (storer_) storer_->hand(filling_);
      else store(filling_);
    }
    if (last && storer_) storer_->finish();
  }

  void store(Batch& batch) {
    // A counting sort by trace; `counts` becomes each trace's start.
    auto& counts = batch.counts;
    for (std::size_t t = 1; t < counts.size(); ++t) counts[t] += counts[t - 1];
    sorted_.resize(batch.changes.size());
    for (const Pending& change : batch.changes) sorted_[counts[change.trace]++] = change;
    // Now `counts[t]` is the end of trace t's changes.
    const std::size_t n = batch.changes.size();
    std::size_t from = 0;
    while (from < n) {
      const std::uint32_t t = sorted_[from].trace;
      const std::size_t to = counts[t];
      if (to < n) waveform_.traces[sorted_[to].trace].changes.prefetchBack();
      storeRun(batch, waveform_.traces[t], std::span(sorted_.data() + from, to - from));
      from = to;
    }
    batch.clear();
    releaseFreedMemory();
  }

  void storeRun(const Batch& batch, Waveform::Trace& trace, std::span<const Pending> changes) {
    if (trace.isReal) {
      for (const Pending& change : changes) {
        if (change.kind == Pending::real) trace.appendReal(batch.times[change.time], std::bit_cast<double>(change.word));
        else ++storeSkipped_;
      }
      return;
    }
    if (trace.width == 1) {
      for (const Pending& change : changes) trace.appendLevel(batch.times[change.time], lastLevel(batch, change));
      return;
    }
    const bool events = waveform_.samplesAreEvents;
    std::array<char, 64> buffer;
    for (const Pending& change : changes) {
      const std::uint64_t time = batch.times[change.time];
      if (change.kind == Pending::level) trace.appendBits(time, std::string_view(&levelCharacters[change.word], 1), true, false);
      else if (change.kind == Pending::binary && trace.width <= 64) trace.appendWord(time, change.word, events);
      else if (change.kind == Pending::binary) trace.appendBits(time, binaryDigits(change.word, buffer), false, events);
      else trace.appendBits(time, textOf(batch, change, buffer), false, events);
    }
  }

  // A vector written to a one-bit trace counts by its last digit.
  static Waveform::Logic lastLevel(const Batch& batch, const Pending& change) {
    if (change.kind == Pending::level) return Waveform::Logic(change.word);
    if (change.kind == Pending::binary) return Waveform::Logic(change.word & 1);
    std::array<char, 64> buffer;
    return levelOf(textOf(batch, change, buffer).back());
  }

  static std::string_view textOf(const Batch& batch, const Pending& change, std::array<char, 64>& buffer) {
    if (change.kind == Pending::text) {
      const std::size_t start = change.word == 0 ? 0 : batch.textEnds[change.word - 1];
      return std::string_view(batch.textBytes).substr(start, batch.textEnds[change.word] - start);
    }
    const std::size_t length = std::size_t(change.word >> 56);
    for (std::size_t i = 0; i < length; ++i) buffer[i] = char(change.word >> (8 * i));
    return std::string_view(buffer.data(), length);
  }

  // A word's digits without leading zeros: in a trace wider than 64 bits
  // they stand for the same value as the digits written.
  static std::string_view binaryDigits(std::uint64_t word, std::array<char, 64>& buffer) {
    std::size_t start = buffer.size();
    do buffer[--start] = char('0' + (word & 1));
    while ((word >>= 1) != 0);
    return std::string_view(buffer.data() + start, buffer.size() - start);
  }

  void skipComment() {
    while (!cursor_.skipToEnd())
      if (!read(cursor_.p)) return;
  }

  // Takes "0"/"1" digits eight at a time while they last, and the few
  // before the first other character in one more step: most vector changes
  // are plain binary, of lengths that vary too much for a loop over their
  // last digits to be predicted.
  static std::uint64_t readBinaryRun(const char*& p, const char* end) {
    std::uint64_t word = 0;
    while (end - p >= 8) {
      std::uint64_t chunk;
      std::memcpy(&chunk, p, 8);
      if constexpr (std::endian::native == std::endian::big) chunk = std::byteswap(chunk);
      // A byte of `other` is 0x80 where the byte is no binary digit.
      const std::uint64_t rest = (chunk & 0xFEFEFEFEFEFEFEFEull) ^ 0x3030303030303030ull;
      const std::uint64_t other = (((rest & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | rest) & 0x8080808080808080ull;
      // 8 when there is none, without a branch on it.
      const int digits = std::countr_zero(other | std::uint64_t(1) << 63) / 8 + int(other == 0);
      const std::uint64_t kept = digits == 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * digits)) - 1;
      // The first digit, lowest in `chunk`, becomes the highest of the eight.
      const std::uint64_t taken = ((chunk & kept & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56;
      word = (word << digits) | (taken >> (8 - digits));
      p += digits;
      if (digits < 8) break;
    }
    return word;
  }

  /// False when the statement goes on past the bytes read.
  bool readReal() {
    const char*& p = cursor_.p;
    const char* const statement = p;
    const char* start = ++p;
    p = cursor_.tokenEnd(p);
    const std::string_view text(start, std::size_t(p - start));
    cursor_.skipSpace();
    if (cutAt(statement)) return false;
    const std::uint32_t index = p == cursor_.end ? CodeTable::none : codes_.findAt(p, cursor_.end);
    const auto number = readNumber(text);
    if (index == CodeTable::none || !number || !waveform_.traces[index].isReal) {
      ++waveform_.skippedLines;
      return true;
    }
    enqueue(Pending::real, index, std::bit_cast<std::uint64_t>(*number));
    return true;
  }

  static std::optional<double> readNumber(std::string_view text) {
    if (text.starts_with('+')) {
      text.remove_prefix(1);
      if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
    }
    double number = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), number);
    if (parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
    return number;
  }

  const char* origin_;  ///< the first byte of the file in memory
  FileChunks* chunks_;
  std::int64_t limit_;
  std::stop_token stop_;
  std::size_t batchCapacity_;
  std::optional<Failure> failure_;
  Cursor cursor_;
  Waveform waveform_;
  CodeTable codes_;
  std::vector<Waveform::Scope> open_;
  std::uint64_t time_ = 0;
  Batch filling_;
  /// The storing side's: its sorted copy of a batch and the changes it skipped.
  std::vector<Pending> sorted_;
  std::int64_t storeSkipped_ = 0;
  int batchesSinceRelease_ = 0;
  /// Last, so that its thread ends before what it stores into goes.
  std::optional<Storer> storer_;
};

}  // namespace

std::expected<Waveform, Failure> load(const std::filesystem::path& file, std::int64_t limit, std::stop_token stop) {
  return load(file, limit, std::size_t(1) << 18, std::move(stop));
}

std::expected<Waveform, Failure> load(const std::filesystem::path& file, std::int64_t limit, std::size_t chunkBytes,
                                      std::stop_token stop) {
  auto chunks = FileChunks::open(file, limit, chunkBytes);
  if (!chunks) return std::unexpected(failureOf(chunks.error(), limit));
  return Reader(chunks->view(), &*chunks, limit, chunks->fileBytes(), std::move(stop)).run();
}

std::expected<Waveform, Failure> parse(std::string_view data, std::int64_t limit) {
  if (std::int64_t(data.size()) > limit)
    return std::unexpected(Failure{Failure::TooLarge{std::int64_t(data.size()), limit}});
  return Reader(data, nullptr, limit, std::int64_t(data.size())).run();
}

std::optional<Waveform::Timescale> parseTimescale(std::string_view text) {
  static const Regex pattern(R"(^(?<magnitude>1|10|100)\s*(?<unit>s|ms|us|ns|ps|fs)$)");
  const auto match = pattern.matchWhole(text);
  if (!match) return std::nullopt;
  Waveform::Timescale timescale;
  const auto magnitude = *match->group("magnitude");
  std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(), timescale.magnitude);
  timescale.unit = std::string(*match->group("unit"));
  return timescale;
}

}  // namespace quarnel::VCDParser
