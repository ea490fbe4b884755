#pragma once
// A growing array of plain values for waveform samples. Arrays below a page
// take blocks of shared pages, one size of block to a span of pages (the
// heap left the blocks they grew out of resident between live ones).
// Larger arrays live in slots of a few shared memory mappings, and a
// growing one takes address space for several doublings ahead, so that it
// moves (and copies) rarely; pages are only touched as values are written. Slots, unlike a mapping per
// array, make freeing a model of thousands of arrays cheap: each unmapping
// costs the whole machine a flush of its address caches. Arrays too large
// for a slot have a mapping of their own and grow by remapping it. A small
// array that shrinks (a loaded model's do) is packed beside others, so that
// thousands of them don't each leave the end of a last page unused.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace quarnel {

namespace sampleMemory {

/// Moves `bytes` of `data` (a block from `resize`, or null) into a block of
/// at least `capacity` bytes and returns it; `capacity` 0 frees the block.
/// With `growing`, a mapping may keep room beyond `capacity`; without, a
/// small mapped block may move into a packed one. `mapping`
/// tells and receives the bytes of the block's memory mapping, 0 for none.
void* resize(void* data, std::size_t bytes, std::size_t capacity, bool growing, std::size_t& mapping);

/// Arrays of fewer bytes than this take small blocks rather than slots.
constexpr std::size_t smallBelow = std::size_t(1) << 12;

/// The address space of the shared mappings that hold slots.
std::size_t mappedBytes();

}  // namespace sampleMemory

template <typename T>
class SampleArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  SampleArray() = default;
  SampleArray(std::initializer_list<T> values) { assign(values.begin(), values.size()); }
  SampleArray(const SampleArray& other) { assign(other.data_, other.size_); }
  SampleArray(SampleArray&& other) noexcept { take(other); }
  SampleArray& operator=(const SampleArray& other) {
    if (this != &other) assign(other.data_, other.size_);
    return *this;
  }
  SampleArray& operator=(SampleArray&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  SampleArray& operator=(std::initializer_list<T> values) {
    assign(values.begin(), values.size());
    return *this;
  }
  ~SampleArray() { release(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return capacity_; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }
  operator std::span<const T>() const { return {data_, size_}; }

  void push_back(T value) {
    // A first room of about 32 bytes rather than 16 values: arrays of large
    // values, such as a trace's index of its blocks, mostly hold one or two.
    if (size_ == capacity_) reserve(std::max<std::size_t>(std::max<std::size_t>(32 / sizeof(T), 1), grown()));
    data_[size_++] = value;
  }
  void append(std::span<const T> values) {
    if (size_ + values.size() > capacity_) reserve(std::max(size_ + values.size(), grown()));
    if (!values.empty()) std::memcpy(data_ + size_, values.data(), values.size() * sizeof(T));
    size_ += values.size();
  }
  /// Room for `count` more values, growing as appending does.
  void reserveMore(std::size_t count) {
    if (size_ + count > capacity_) reserve(std::max(size_ + count, grown()));
  }
  /// Makes room for `count` more values, which are not set, and returns them.
  T* extend(std::size_t count) {
    reserveMore(count);
    T* const added = data_ + size_;
    size_ += count;
    return added;
  }
  void pop_back() { --size_; }
  /// Only shortens.
  void truncate(std::size_t size) { size_ = std::min(size, size_); }
  void clear() { size_ = 0; }
  void reserve(std::size_t capacity) {
    if (capacity > capacity_) setCapacity(capacity, true);
  }
  void shrink_to_fit() {
    if (capacity_ > size_) setCapacity(size_, false);
  }

  friend bool operator==(const SampleArray& a, const SampleArray& b) { return std::ranges::equal(a, b); }
  friend bool operator==(const SampleArray& a, const std::vector<T>& b) { return std::ranges::equal(a, b); }

 private:
  // Small arrays grow by half, as a copy of one costs little and the
  // thousands of them in a model leave less room unused; larger ones double.
  std::size_t grown() const {
    return capacity_ * sizeof(T) < sampleMemory::smallBelow ? capacity_ + std::max<std::size_t>(capacity_ / 2, 1)
                                                           : capacity_ * 2;
  }
  void setCapacity(std::size_t capacity, bool growing) {
    data_ = static_cast<T*>(sampleMemory::resize(data_, size_ * sizeof(T), capacity * sizeof(T), growing, mapping_));
    capacity_ = capacity;
  }
  void assign(const T* values, std::size_t count) {
    size_ = 0;
    reserve(count);
    if (count > 0) std::memcpy(data_, values, count * sizeof(T));
    size_ = count;
  }
  void take(SampleArray& other) {
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    mapping_ = std::exchange(other.mapping_, 0);
  }
  void release() {
    if (data_) sampleMemory::resize(data_, 0, 0, false, mapping_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t mapping_ = 0;
};

}  // namespace quarnel
