// Fuzz target: any bytes given as a board file are a board or an error.

#include "boards/BoardDefinition.hpp"

#include <cstdint>
#include <string_view>

using namespace quarnel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto board = BoardDefinition::load(text);
  if (!board) (void)board.error().message();
  return 0;
}
