/*
 * Packs host values into the JTAG register image and unpacks a capture of it. Writing and reading
 * follow one bit plan, built from the offsets stored in the inputs, while the summed width fixes
 * where the pulse field starts. The offsets are taken as given here, so the list passed in must be
 * the one saved with the build. The JSON functions write and read the same field names to keep
 * that list.
 */
#include "instruments/VirtualInputLayout.hpp"

#include "instruments/InstrumentConstants.hpp"
#include "support/BitVector.hpp"

#include <algorithm>

namespace quarnel {

std::int64_t VirtualInputLayout::totalWidth(const std::vector<Input>& inputs) {
  std::int64_t sum = 0;
  for (const auto& input : inputs) sum += input.width;
  // With no inputs the sum is 0, yet one value bit stays, so the register is 2 * 1 + 16 = 18 bits
  // long.
  return std::max<std::int64_t>(sum, 1);
}

std::int64_t VirtualInputLayout::registerLength(const std::vector<Input>& inputs) {
  return 2 * totalWidth(inputs) + 16;
}

std::optional<VirtualInputLayout::Input> VirtualInputLayout::input(const std::vector<Input>& inputs,
                                                                   std::string_view path) {
  // The first exact match is returned as a copy, so changing the result leaves the list alone.
  const auto found = std::find_if(inputs.begin(), inputs.end(), [&](const Input& i) { return i.path == path; });
  if (found == inputs.end()) return std::nullopt;
  return *found;
}

std::vector<std::uint8_t> VirtualInputLayout::registerImage(const std::map<std::string, std::uint64_t>& values,
                                                            const std::set<std::string>& pulsed,
                                                            const std::vector<Input>& inputs) {
  const auto n = totalWidth(inputs);
  std::vector<bool> bits(static_cast<std::size_t>(registerLength(inputs)), false);
  // The key goes in lowest bit first; bits 8 to 15 stay 0 in a write image.
  for (int i = 0; i < 8; ++i) bits[static_cast<std::size_t>(i)] = (InstrumentConstants::virtualInputKey >> i) & 1;
  for (const auto& input : inputs) {
    const auto found = values.find(input.path);
    const auto value = found != values.end() ? found->second : input.defaultValue;
    const bool pulse = pulsed.contains(input.path);
    for (std::int64_t j = 0; j < input.width; ++j) {
      // Widths 1 and 4 at offsets 0 and 1 give N = 5: the second input's value lands in bits 17 to
      // 20 and its pulse mask in bits 22 to 25. The j < 64 test comes first because shifting a
      // 64-bit value by 64 or more is undefined.
      bits[static_cast<std::size_t>(16 + input.offset + j)] = j < 64 && ((value >> j) & 1);
      if (pulse) bits[static_cast<std::size_t>(16 + n + input.offset + j)] = true;
    }
  }
  return packBits(bits);
}

std::uint64_t VirtualInputLayout::bits(const std::vector<std::uint8_t>& captured, std::int64_t start,
                                       std::int64_t count) {
  std::uint64_t value = 0;
  // The cap at 64 also keeps the shift below the width of the result.
  for (std::int64_t i = 0; i < std::min<std::int64_t>(count, 64); ++i)
    if (bitAt(captured, start + i)) value |= std::uint64_t{1} << i;
  return value;
}

VirtualInputLayout::Readback VirtualInputLayout::readback(const std::vector<std::uint8_t>& captured,
                                                          const std::vector<Input>& inputs) {
  Readback result{static_cast<std::uint8_t>(bits(captured, 0, 8)), static_cast<std::int64_t>(bits(captured, 8, 8)),
                  {}};
  for (const auto& input : inputs) result.values[input.path] = bits(captured, 16 + input.offset, input.width);
  return result;
}

void readJson(JsonIn& in, VirtualInputLayout::Input& input) {
  in.required("path", input.path);
  in.required("width", input.width);
  in.required("offset", input.offset);
  in.required("defaultValue", input.defaultValue);
}

void writeJson(JsonOut& out, const VirtualInputLayout::Input& input) {
  out.put("path", input.path);
  out.put("width", input.width);
  out.put("offset", input.offset);
  out.put("defaultValue", input.defaultValue);
}

void readJson(JsonIn& in, VirtualInputLayout& layout) {
  in.required("inputs", layout.inputs);
  in.required("clock", layout.clock);
  in.required("irLength", layout.irLength);
  in.required("instruction", layout.instruction);
}

void writeJson(JsonOut& out, const VirtualInputLayout& layout) {
  out.put("inputs", layout.inputs);
  out.put("clock", layout.clock);
  out.put("irLength", layout.irLength);
  out.put("instruction", layout.instruction);
}

}  // namespace quarnel
