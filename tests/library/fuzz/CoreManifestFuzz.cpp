// Fuzz target: any bytes given as an IP core's manifest are a manifest or
// an error.

#include "library/CoreManifest.hpp"

#include <cstdint>
#include <string_view>

using namespace quarnel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)CoreManifest::decode(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
