#pragma once
// Keeps the texts of many names in a few large blocks rather than in an
// allocation each. A synthesized design has tens of thousands of names of
// a kilobyte or more, and allocating and first touching each of them was a
// good part of opening it. A block lives as long as any name in it. Large
// blocks are made and their pages first touched on a thread of the arena's
// own while the block before fills: the system clears every page it hands
// out, and for the hundred megabytes of names of a large design that was
// a seventh of the time to open it.

#include "rtl/RTLName.hpp"
#include "support/AheadWorker.hpp"

#include <cstddef>
#include <memory>
#include <string_view>

namespace quarnel {

class RTLNameArena {
 public:
  /// `prefix` followed by `text` as one name, empty for empty texts.
  RTLName add(std::string_view prefix, std::string_view text);
  RTLName add(std::string_view text) { return add({}, text); }

 private:
  class Block;
  std::shared_ptr<Block> newBlock(std::size_t bytes);

  std::shared_ptr<Block> block_;
  std::size_t used_ = 0;
  std::size_t nextBlockBytes_ = std::size_t(64) << 10;
  /// The next block, made ahead once blocks are large.
  std::unique_ptr<AheadWorker<std::shared_ptr<Block>>> ahead_;
  std::size_t aheadBytes_ = 0;
};

}  // namespace quarnel
