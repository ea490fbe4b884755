// Fuzz target: any bytes given as a Gowin .fs file or an AMD .bit file are
// a bitstream or a failure; the first byte picks the reader.

#include "configuration/GowinBitstream.hpp"
#include "configuration/XilinxBitstream.hpp"

#include <cstdint>
#include <span>
#include <string_view>

using namespace quarnel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    (void)GowinBitstream::parse(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  } else {
    (void)XilinxBitstream::parse(std::span(data + 1, size - 1));
    (void)XilinxBitstream::read(std::span(data + 1, size - 1));
  }
  return 0;
}
