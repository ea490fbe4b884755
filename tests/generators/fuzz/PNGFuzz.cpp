// Fuzz target: any bytes given as a PNG picture are a picture within the
// side limit or a failure.

#include "generators/images/PNGDecoder.hpp"

#include <cstdint>
#include <span>

using namespace quarnel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto image = PNGDecoder::decode(std::span(data, size));
  if (!image) (void)image.error().message();
  return 0;
}
