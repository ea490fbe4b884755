// Fuzz target: any bytes given as a library pack's manifest are a manifest
// or a failure, and any path a pack lists is judged without a crash.

#include "packs/PackLoader.hpp"

#include <cstdint>
#include <string_view>

using namespace quarnel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)PackLoader::decodeManifest(text);
  (void)PackLoader::isValidPath(text);
  (void)PackLoader::isAllowedExtension(text);
  return 0;
}
