#pragma once
// The shared model of memory initialisation files: the formats a file can
// be read in and the byte order of byte-oriented formats.

#include <array>
#include <string_view>
#include <utility>

namespace quarnel {

/// Groups the pieces of the init-file pipeline; it has no state.
struct MemoryInitFile {
  /// Declaration order is the order offered to users and agents.
  enum class Format { hexWords, hexBytes, binary, intelHex, coe, mif };
  /// With little, a word's first byte in the file is its least significant.
  enum class ByteOrder { little, big };
};

constexpr auto jsonNames(MemoryInitFile::Format) {
  using F = MemoryInitFile::Format;
  using P = std::pair<F, std::string_view>;
  return std::array{P{F::hexWords, "hexWords"}, P{F::hexBytes, "hexBytes"}, P{F::binary, "binary"},
                    P{F::intelHex, "intelHex"}, P{F::coe, "coe"},           P{F::mif, "mif"}};
}

constexpr auto jsonNames(MemoryInitFile::ByteOrder) {
  using B = MemoryInitFile::ByteOrder;
  using P = std::pair<B, std::string_view>;
  return std::array{P{B::little, "little"}, P{B::big, "big"}};
}

}  // namespace quarnel
