#pragma once

#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace quarnel {

/// The settings of one generated FIFO. Optional fields stay absent when
/// read; users apply their effective values where they need them.
struct FifoRequest {
  std::string name;
  std::int64_t width = 0;                   ///< bits per word
  std::int64_t depth = 0;                   ///< words
  std::optional<bool> separateClocks;       ///< absent: one clock
  std::optional<std::int64_t> almostFull;   ///< free words; absent: 4
  std::optional<std::int64_t> almostEmpty;  ///< stored words; absent: 4

  friend bool operator==(const FifoRequest&, const FifoRequest&) = default;
};

void readJson(JsonIn& in, FifoRequest& request);
void writeJson(JsonOut& out, const FifoRequest& request);

}  // namespace quarnel
