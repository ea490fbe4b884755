/*
 * Builds PNG files from chunks with correct lengths and checksums, leaving the values inside them
 * unchecked so that a test can make them wrong.
 */
#pragma once
// PNG files made byte by byte, so that tests can place every fault exactly.

#include <zlib.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace quarnel::test {

using PNGBytes = std::vector<std::uint8_t>;

inline void putU32(PNGBytes& out, std::uint32_t value) {
  // The highest byte goes first, as PNG stores its numbers: 258 becomes 0, 0, 1, 2.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(value >> shift));
}

inline PNGBytes pngChunk(std::string_view type, const PNGBytes& data) {
  PNGBytes out;
  putU32(out, std::uint32_t(data.size()));
  // The checksum covers the type and the data but not the length, so those two are joined before
  // it is taken.
  PNGBytes typed(type.begin(), type.end());
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  putU32(out, std::uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
  return out;
}

inline PNGBytes ihdr(std::uint32_t width, std::uint32_t height, int depth, int colourType,
                     int interlace = 0) {
  PNGBytes data;
  putU32(data, width);
  putU32(data, height);
  // The two zeros are the compression and filter methods, the only values PNG defines for them.
  data.insert(data.end(),
              {std::uint8_t(depth), std::uint8_t(colourType), 0, 0, std::uint8_t(interlace)});
  return pngChunk("IHDR", data);
}

/// A zlib stream of `raw`: filtered rows, each with its filter byte.
inline PNGBytes zlibStream(const PNGBytes& raw) {
  // compress needs room for the worst case and then writes the true length into size, to which the
  // buffer is cut.
  uLongf size = compressBound(uLong(raw.size()));
  PNGBytes out(size);
  compress(out.data(), &size, raw.data(), uLong(raw.size()));
  out.resize(size);
  return out;
}

// Pass false for end to append further chunks or to leave the file without its IEND.
inline PNGBytes pngFile(std::initializer_list<PNGBytes> chunks, bool end = true) {
  PNGBytes out{137, 80, 78, 71, 13, 10, 26, 10};
  for (const auto& chunk : chunks) out.insert(out.end(), chunk.begin(), chunk.end());
  if (end) {
    const auto iend = pngChunk("IEND", {});
    out.insert(out.end(), iend.begin(), iend.end());
  }
  return out;
}

}  // namespace quarnel::test
