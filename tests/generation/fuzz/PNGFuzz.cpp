// Fuzz target: any bytes given as a PNG picture are a picture within the
// side limit or a failure, and their colour profile is read from the
// chunks without reading past them. Each input is also decoded with its
// chunks' checksums made right, so that mutations reach past the checksum
// test into the header, palette and pixel data.

#include "common/FuzzInput.hpp"
#include "generation/images/ImageImport.hpp"
#include "generation/images/PNGDecoder.hpp"

#include <cstdint>
#include <span>
#include <string>

using namespace quarnel;

namespace {

void decode(std::span<const std::uint8_t> bytes) {
  const auto image = PNGDecoder::decode(bytes);
  if (!image) (void)image.error().message();
  (void)ImageImport::foreignProfile(std::string(bytes.begin(), bytes.end()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span bytes(data, size);
  decode(bytes);
  decode(fuzz::withPNGChecksums(bytes));
  return 0;
}
