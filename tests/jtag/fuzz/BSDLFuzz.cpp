// Fuzz target: any text given as a BSDL file is a description of the chip
// or a failure.

#include "jtag/BSDLParser.hpp"

#include <cstdint>
#include <string_view>

using namespace quarnel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto bsdl = BSDLParser::parse(text);
  if (!bsdl) (void)bsdl.error().description();
  return 0;
}
