// Fuzz target: any bytes given as a yosys JSON netlist are RTL graphs or
// an error.

#include "rtl/NetlistParser.hpp"

#include <cstdint>
#include <string_view>

using namespace quarnel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)NetlistParser::parse(text);
  return 0;
}
