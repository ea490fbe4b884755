#include "simulation/ValueFormat.hpp"

#include <fmt/format.h>

#include "support/Failure.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace quarnel {

namespace {

// The character that stands for digits with a level other than 0 and 1,
// the most unknown first: x, then VHDL's uninitialized, weak unknown and
// don't care, then z, then the weak levels; none for 0 and 1 alone.
std::optional<char> unknownCharacter(std::string_view bits) {
  using L = Waveform::Logic;
  std::optional<L> worst;
  static constexpr std::array<L, 7> order{L::x, L::u, L::w, L::dontCare, L::z, L::h, L::l};
  for (const char c : bits) {
    const auto level = Waveform::logicFromCharacter(c);
    if (!level || *level == L::zero || *level == L::one) continue;
    if (!worst || std::ranges::find(order, *level) < std::ranges::find(order, *worst)) worst = level;
  }
  if (!worst) return std::nullopt;
  return Waveform::logicCharacter(*worst);
}

char groupDigit(std::string_view bits) {
  if (const auto unknown = unknownCharacter(bits)) return *unknown;
  unsigned value = 0;
  for (char c : bits) value = value * 2 + (c == '1');
  return "0123456789ABCDEF"[value];
}

std::string hexText(std::string_view bits) {
  std::string digits;
  for (std::size_t end = bits.size(); end > 0;) {
    const std::size_t begin = end >= 4 ? end - 4 : 0;
    digits.push_back(groupDigit(bits.substr(begin, end - begin)));
    end = begin;
  }
  std::reverse(digits.begin(), digits.end());
  return digits;
}

/// Decimal digits of a binary number of any width, by long division in
/// base 10^9 so that buses wider than 64 bits still read.
std::string decimalText(std::string_view bits) {
  std::vector<std::uint32_t> limbs{0};  // least significant first
  for (char c : bits) {
    std::uint64_t carry = c == '1';
    for (auto& limb : limbs) {
      const std::uint64_t v = std::uint64_t(limb) * 2 + carry;
      limb = std::uint32_t(v % 1'000'000'000);
      carry = v / 1'000'000'000;
    }
    if (carry) limbs.push_back(std::uint32_t(carry));
  }
  std::string text = fmt::format("{}", limbs.back());
  for (auto it = limbs.rbegin() + 1; it != limbs.rend(); ++it) text += fmt::format("{:09}", *it);
  return text;
}

std::string negated(std::string_view bits) {
  std::string result(bits);
  for (char& c : result) c = c == '1' ? '0' : '1';
  for (auto it = result.rbegin(); it != result.rend(); ++it) {
    if (*it == '0') {
      *it = '1';
      break;
    }
    *it = '0';
  }
  return result;
}

bool hasUnknown(std::string_view bits) { return bits.find_first_not_of("01") != std::string_view::npos; }

std::string unknownWord(std::string_view bits) { return std::string(1, unknownCharacter(bits).value_or('x')); }

std::string bitsText(std::string_view bits, ValueFormat::Radix radix) {
  using R = ValueFormat::Radix;
  switch (radix) {
    case R::binary:
      return std::string(bits);
    case R::hex:
      return hexText(bits);
    case R::ascii: {
      if (bits.empty() || bits.size() % 8 != 0) return hexText(bits);
      if (hasUnknown(bits)) return unknownWord(bits);
      std::string text;
      for (std::size_t i = 0; i < bits.size(); i += 8) {
        unsigned byte = 0;
        for (char c : bits.substr(i, 8)) byte = byte * 2 + (c == '1');
        // Control characters would break the row's one line of text.
        text.push_back(byte >= 0x20 && byte != 0x7F ? char(byte) : '.');
      }
      return text;
    }
    case R::unsigned_:
      return hasUnknown(bits) ? unknownWord(bits) : decimalText(bits);
    case R::signed_:
      if (hasUnknown(bits)) return unknownWord(bits);
      if (!bits.empty() && bits.front() == '1') return "-" + decimalText(negated(bits));
      return decimalText(bits);
  }
  return std::string(bits);
}

}  // namespace

std::string ValueFormat::text(const Waveform::Value& value, Radix radix) {
  return std::visit(Overloaded{
                        [](Waveform::Logic level) { return std::string(1, Waveform::logicCharacter(level)); },
                        // The shortest text that reads back as the same number.
                        [](double number) { return fmt::format("{}", number); },
                        [](const Waveform::Value::Text& text) { return text.text; },
                        [&](const Waveform::Value::Bits& bits) { return bitsText(bits.text, radix); },
                    },
                    value.content);
}

}  // namespace quarnel
