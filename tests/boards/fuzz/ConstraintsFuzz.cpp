// Fuzz target: any text read as each of the six constraint formats gives
// assignments and problems, never a crash; the first byte picks the format.

#include "boards/ConstraintReader.hpp"

#include <array>
#include <cstdint>
#include <string_view>

using namespace quarnel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr std::array formats{ConstraintFormat::pcf, ConstraintFormat::lpf, ConstraintFormat::cst,
                               ConstraintFormat::ccf, ConstraintFormat::xdc, ConstraintFormat::qsf};
  const auto format = formats[data[0] % formats.size()];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  (void)ConstraintReader::parse(text, format);
  return 0;
}
