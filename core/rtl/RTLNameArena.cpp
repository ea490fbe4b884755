#include "rtl/RTLNameArena.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace quarnel {

namespace {

constexpr std::size_t largestBlockBytes = std::size_t(4) << 20;
constexpr std::size_t hugePageBytes = std::size_t(2) << 20;
constexpr std::size_t pageBytes = 4096;

}  // namespace

// Mapped rather than allocated, so that a large block can ask for huge
// pages: a fault then makes two megabytes ready where it made four kilobytes.
class RTLNameArena::Block {
 public:
  explicit Block(std::size_t bytes) : bytes_(bytes) {
    void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    if (bytes >= hugePageBytes) ::madvise(mapped, bytes, MADV_HUGEPAGE);  // a hint; without it, plain pages
    data_ = static_cast<char*>(mapped);
  }
  /// A block with every page already in place; none when it can't be had
  /// (the arena's thread throws nothing: the arena then makes its own).
  static std::shared_ptr<Block> touched(std::size_t bytes) noexcept {
    try {
      auto block = std::make_shared<Block>(bytes);
      for (std::size_t at = 0; at < bytes; at += pageBytes) block->data_[at] = 0;
      return block;
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() { ::munmap(data_, bytes_); }

  char* data() const { return data_; }
  std::size_t bytes() const { return bytes_; }

 private:
  char* data_ = nullptr;
  std::size_t bytes_ = 0;
};

// Blocks from the largest on are made ahead, each of that size: a block of
// names a megabyte or more long is made on the spot instead.
std::shared_ptr<RTLNameArena::Block> RTLNameArena::newBlock(std::size_t bytes) {
  if (nextBlockBytes_ < largestBlockBytes || bytes > largestBlockBytes) return std::make_shared<Block>(bytes);
  if (!ahead_) ahead_ = std::make_unique<AheadWorker<std::shared_ptr<Block>>>();
  std::shared_ptr<Block> block = ahead_->pending() ? ahead_->take() : nullptr;
  if (!block) block = std::make_shared<Block>(bytes);
  ahead_->start([bytes] { return Block::touched(bytes); });
  return block;
}

RTLName RTLNameArena::add(std::string_view prefix, std::string_view text) {
  const std::size_t size = prefix.size() + text.size();
  if (size == 0) return {};
  using Text = RTLName::Text;
  const std::size_t start = (used_ + alignof(Text) - 1) / alignof(Text) * alignof(Text);
  const std::size_t needed = sizeof(Text) + size;
  if (!block_ || start + needed > block_->bytes()) {
    block_ = newBlock(std::max(nextBlockBytes_, needed));
    nextBlockBytes_ = std::min(nextBlockBytes_ * 2, largestBlockBytes);
    used_ = 0;
    return add(prefix, text);
  }
  char* at = block_->data() + start;
  char* characters = at + sizeof(Text);
  if (!prefix.empty()) std::memcpy(characters, prefix.data(), prefix.size());
  if (!text.empty()) std::memcpy(characters + prefix.size(), text.data(), text.size());
  const Text* made = new (at) Text{std::string_view(characters, size)};
  used_ = start + needed;
  return RTLName(std::shared_ptr<const Text>(block_, made));
}

}  // namespace quarnel
