#pragma once
// Where each virtual input sits in the one JTAG data register of a build,
// kept with the build so the board is written as its design expects.

#include "support/Json.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

/// Register, bit 0 first: [7:0] key (written) or magic (captured), [15:8]
/// writes applied, [16 +: N] values, [16+N +: N] pulse mask.
struct VirtualInputLayout {
  struct Input {
    std::string path;
    std::int64_t width = 1;
    std::int64_t offset = 0;          ///< first bit within the value field
    std::uint64_t defaultValue = 0;  ///< masked to `width`
    friend bool operator==(const Input&, const Input&) = default;
  };

  /// One capture of the register, decoded.
  struct Readback {
    std::uint8_t magic = 0;
    std::int64_t writes = 0;
    std::map<std::string, std::uint64_t> values;
    friend bool operator==(const Readback&, const Readback&) = default;
  };

  std::vector<Input> inputs;
  std::string clock;
  std::int64_t irLength = 6;
  std::uint32_t instruction = 3;
  friend bool operator==(const VirtualInputLayout&, const VirtualInputLayout&) = default;

  /// N: the inputs' widths summed, at least 1.
  static std::int64_t totalWidth(const std::vector<Input>& inputs);
  /// L: the register length, 2 N + 16.
  static std::int64_t registerLength(const std::vector<Input>& inputs);
  static std::optional<Input> input(const std::vector<Input>& inputs, std::string_view path);
  /// The write image; inputs without a value write their default.
  static std::vector<std::uint8_t> registerImage(const std::map<std::string, std::uint64_t>& values,
                                                 const std::set<std::string>& pulsed, const std::vector<Input>& inputs);
  static Readback readback(const std::vector<std::uint8_t>& captured, const std::vector<Input>& inputs);
  /// `count` captured bits from `start` (at most 64); missing bits read 0.
  static std::uint64_t bits(const std::vector<std::uint8_t>& captured, std::int64_t start, std::int64_t count);
};

void readJson(JsonIn& in, VirtualInputLayout::Input& input);
void writeJson(JsonOut& out, const VirtualInputLayout::Input& input);
void readJson(JsonIn& in, VirtualInputLayout& layout);
void writeJson(JsonOut& out, const VirtualInputLayout& layout);

}  // namespace quarnel
