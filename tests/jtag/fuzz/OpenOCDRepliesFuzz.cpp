// Fuzz target: any reply on openocd's Tcl port, and any text it prints at
// its start, reads as a result or a failure.

#include "jtag/OpenOCD.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace quarnel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)OpenOCD::checkReply(text);
  (void)OpenOCD::tclWords(text);
  (void)OpenOCD::parseScanOutput(text);
  (void)OpenOCD::tclPort(text);
  (void)OpenOCD::parseHexReply(text, {1, 7, 32, 64});
  (void)OpenOCD::replyBits(text, 100);
  std::vector<std::string> lines;
  for (std::size_t start = 0; start <= text.size();) {
    const auto end = std::min(text.find('\n', start), text.size());
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  (void)OpenOCD::startProblem(lines);
  return 0;
}
