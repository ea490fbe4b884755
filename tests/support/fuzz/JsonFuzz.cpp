// Fuzz target: any text from outside reads as JSON or as a JsonError, never
// deeper than the limit; what reads is written out and reads back equal.

#include "support/Json.hpp"
#include "support/JsonText.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quarnel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto json = parseJson(text);
  if (!json) {
    (void)json.error().description();
    return 0;
  }
  const auto written = writeJsonText(*json, JsonLayout::compact);
  if (!written) return 0;  // a string that is no UTF-8 has no text form
  const auto again = parseJson(*written);
  if (!again || *again != *json) std::abort();
  (void)prettyJSONString(*json);
  return 0;
}
