#pragma once
// What the fuzz targets share: the first byte of an input picks which of a
// target's parsers reads the rest, a record read from outside must write
// out and read back as the same value, and a PNG's chunks can be given
// their right checksums so that mutations reach past the checksum test.

#include "support/Json.hpp"
#include "support/JsonText.hpp"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

namespace quarnel::fuzz {

using Parser = void (*)(std::string_view bytes);

template <std::size_t N>
int dispatch(const std::uint8_t* data, std::size_t size, const std::array<Parser, N>& parsers) {
  if (size == 0) return 0;
  parsers[data[0] % N](std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  return 0;
}

/// Aborts the run when the value doesn't come back from its own JSON text.
template <class Record>
void mustReadBack(const Record& record, DateStrategy dates = DateStrategy::deferredToDate) {
  const auto written = writeJsonText(encodeJson(record, dates), JsonLayout::compact);
  if (!written) return;  // a value JSON can't express is refused when it is written
  const auto again = decodeJsonText<Record>(*written, dates);
  if (!again || !(*again == record)) std::abort();
}

/// The record in `text`, when it reads, checked with mustReadBack.
template <class Record>
std::expected<Record, JsonError> readsBack(std::string_view text, DateStrategy dates = DateStrategy::deferredToDate) {
  auto record = decodeJsonText<Record>(text, dates);
  if (record) mustReadBack(*record, dates);
  return record;
}

/// The bytes with every whole chunk after the PNG signature carrying the
/// CRC of its type and data.
inline std::vector<std::uint8_t> withPNGChecksums(std::span<const std::uint8_t> bytes) {
  const auto bigEndian = [](const std::uint8_t* at) {
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 | at[3];
  };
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

}  // namespace quarnel::fuzz
