// Fuzz target: any bytes on the bridge's standard input are cut into lines
// of at most the limit, each read as a message the way the bridge reads it
// (repaired UTF-8, trimmed, JSON or else its scanned id, its id as a key,
// an error answer), and any answer body is made one line, never with a
// crash.

#include "bridge/BridgeText.hpp"
#include "bridge/LineReader.hpp"

#include <cstdint>
#include <string>
#include <string_view>

using namespace quarnel::bridge;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  LineReader reader(
      [](std::string_view line) {
        const auto text = validUtf8(line);
        const auto trimmed = trimSpaces(text);
        if (trimmed.empty()) return;
        auto object = parseJson(trimmed);
        if (object && object->is_object()) {
          if (auto id = object->find("id"); id != object->end()) {
            (void)idKey(*id);
            (void)errorReply(*id, "Quarnel didn't answer.");
          }
          if (auto method = object->find("method"); method != object->end() && method->is_string())
            (void)headerSafe(method->get<std::string>());
        }
        (void)scannedId(quarnel::JsonIdScanner::scan(trimmed));
        (void)compactJson(line);
        (void)startOfBody(line);
      },
      [](std::size_t, const quarnel::JsonIdScanner& id) { (void)scannedId(id); }, 4096);
  // Fed in pieces, as reads deliver it.
  for (std::size_t at = 0; at < bytes.size(); at += 7) reader.feed(bytes.substr(at, 7));
  reader.finish();
  return 0;
}
