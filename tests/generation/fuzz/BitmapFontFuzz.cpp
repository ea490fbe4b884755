// Fuzz target: any text given as a BDF or a GNU Unifont hex font is a font
// or problems; the first byte picks the file name it is read under.

#include "generation/fonts/BitmapFontReader.hpp"

#include <cstdint>
#include <string_view>

using namespace quarnel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  (void)BitmapFontReader::read(text, data[0] % 2 ? "font.bdf" : "font.hex");
  return 0;
}
