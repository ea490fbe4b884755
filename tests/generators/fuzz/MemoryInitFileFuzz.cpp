// Fuzz target: any text given as a memory init file, in each format, is
// entries or a problem at its line, never a hang or memory by the
// addresses it names; the first byte picks the format and the width.

#include "generators/MemoryInitFile.hpp"

#include <cstdint>
#include <string_view>

using namespace quarnel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::int64_t width = 1 + data[0] / 4 % 64;
  using F = MemoryInitFile;
  MemoryInitFile::Result<std::vector<F::Entry>> entries = std::vector<F::Entry>{};
  switch (data[0] % 4) {
    case 0: entries = F::parseHex(text, data[0] / 4 % 2 == 0); break;
    case 1: entries = F::parseIntelHex(text); break;
    case 2: entries = F::parseCOE(text); break;
    default: entries = F::parseMIF(text, width); break;
  }
  if (!entries) return (void)entries.error().message(), 0;
  const auto format = data[0] % 4 == 1 ? F::Format::intelHex : F::Format::hexWords;
  (void)F::place(*entries, format, width, 256, F::ByteOrder::little, 0);
  return 0;
}
