// Fuzz target: any text given as a BSDL file is a description of the chip
// or a failure, in any of the encodings a file in the store may have; the
// same bytes read as the store's index are entries or a failure, and the
// entries that read are written and read back unchanged.

#include "common/FuzzInput.hpp"
#include "jtag/BSDLParser.hpp"
#include "jtag/BSDLStore.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

using namespace quarnel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto bsdl = BSDLParser::parse(text);
  if (!bsdl) (void)bsdl.error().description();
  (void)BSDLStore::parseFile(text);
  if (const auto index = fuzz::readsBack<std::vector<BSDLStore::Entry>>(text, DateStrategy::iso8601))
    for (const auto& entry : *index) (void)BSDLStore::fileName(entry.entity);
  return 0;
}
