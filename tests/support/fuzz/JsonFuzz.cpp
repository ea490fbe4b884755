// Fuzz target: any text from outside reads as JSON or as a JsonError, never
// deeper than the limit, and exactly as nlohmann's own parser reads it; what
// reads is written out and reads back equal.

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
    if (json.error().kind != JsonError::Kind::tooDeep && !Json::parse(text, nullptr, false).is_discarded())
      std::abort();
    return 0;
  }
  const Json reference = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (reference.type() != json->type() || reference.dump() != json->dump()) std::abort();
  const auto written = writeJsonText(*json, JsonLayout::compact);
  if (!written) return 0;  // a string that is no UTF-8 has no text form
  const auto again = parseJson(*written);
  if (!again || *again != *json) std::abort();
  (void)prettyJSONString(*json);
  return 0;
}
