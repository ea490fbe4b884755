// Fuzz target: any text from openFPGALoader or openocd reads as a list of
// chips (maybe empty), never a crash.

#include "boards/ChipIdentification.hpp"

#include <cstdint>
#include <string_view>

using namespace quarnel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)ChipIdentification::parseDetectTable(text);
  (void)ChipIdentification::parseScanOutput(text);
  (void)ChipIdentification::parseIDCODE(text);
  return 0;
}
