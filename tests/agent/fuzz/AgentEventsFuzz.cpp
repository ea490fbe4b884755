// Fuzz target: any line from the Claude Code CLI's stream-json output is
// an event or nothing, never a crash.

#include "agent/AgentEvent.hpp"

#include <cstdint>
#include <string_view>

using namespace quarnel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (std::size_t start = 0; start <= text.size();) {
    const auto end = std::min(text.find('\n', start), text.size());
    (void)AgentEvent::parseLine(text.substr(start, end - start));
    start = end + 1;
  }
  return 0;
}
