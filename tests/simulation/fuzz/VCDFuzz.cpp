// Fuzz target: any bytes read as a value-change dump are a waveform or a
// failure, never a crash or a hang.

#include "simulation/VCDParser.hpp"

#include <cstdint>
#include <string_view>

using namespace quarnel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto waveform = VCDParser::parse(text, std::int64_t(1) << 30);
  if (!waveform) (void)waveform.error().message();
  return 0;
}
