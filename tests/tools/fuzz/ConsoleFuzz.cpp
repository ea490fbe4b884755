// Fuzz target: tool output with any escape codes and carriage returns,
// arriving in chunks of a size the first byte picks, becomes styled runs
// and lines, never a crash; the lines don't depend on where the chunks were
// cut.

#include "tools/ANSIParser.hpp"
#include "tools/ConsoleBuffer.hpp"
#include "tools/LineSplitter.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace quarnel;

namespace {

std::vector<std::string> lines(std::string_view text, std::size_t chunk) {
  LineSplitter splitter;
  std::vector<std::string> all;
  for (std::size_t at = 0; at < text.size(); at += chunk)
    for (auto& line : splitter.append(text.substr(at, chunk))) all.push_back(std::move(line));
  if (auto rest = splitter.flush()) all.push_back(std::move(*rest));
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = data[0] % 16 + 1;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  ANSIParser parser;
  ConsoleBuffer buffer(4);
  for (std::size_t at = 0; at < text.size(); at += chunk) {
    (void)parser.ingest(text.substr(at, chunk));
    (void)buffer.append(text.substr(at, chunk));
  }
  buffer.finishHeldCarriageReturn();
  (void)buffer.plainText();
  (void)buffer.firstChangedRun(0, buffer.runs().size());
  if (lines(text, chunk) != lines(text, text.size() + 1)) std::abort();
  return 0;
}
