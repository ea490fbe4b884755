// Fuzz target: any bytes given as a PNG picture are a picture within the
// side limit or a failure. Each input is also decoded with its chunks'
// checksums made right, so that mutations reach past the checksum test
// into the header, palette and pixel data.

#include "generation/images/PNGDecoder.hpp"

#include <zlib.h>

#include <cstdint>
#include <span>
#include <vector>

using namespace quarnel;

namespace {

void decode(std::span<const std::uint8_t> bytes) {
  const auto image = PNGDecoder::decode(bytes);
  if (!image) (void)image.error().message();
}

std::uint32_t bigEndian(const std::uint8_t* at) {
  return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 | at[3];
}

std::vector<std::uint8_t> withChecksums(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> fixed(bytes.begin(), bytes.end());
  for (std::size_t at = 8; fixed.size() >= at + 12;) {
    const std::uint64_t length = bigEndian(&fixed[at]);
    if (at + 12 + length > fixed.size()) break;
    const auto crc = std::uint32_t(crc32(crc32(0, nullptr, 0), &fixed[at + 4], uInt(4 + length)));
    for (int i = 0; i < 4; ++i) fixed[at + 8 + length + i] = std::uint8_t(crc >> (24 - 8 * i));
    at += 12 + length;
  }
  return fixed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span bytes(data, size);
  decode(bytes);
  decode(withChecksums(bytes));
  return 0;
}
