#include "simulation/ValueFormat.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quarnel {

namespace {

char groupDigit(std::string_view bits) {
  if (bits.find_first_of("xX") != std::string_view::npos) return 'x';
  if (bits.find_first_of("zZ") != std::string_view::npos) return 'z';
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

std::string unknownWord(std::string_view bits) {
  const bool x = bits.find_first_of("xX") != std::string_view::npos;
  return x ? "x" : "z";
}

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
  if (const auto* level = std::get_if<Waveform::Logic>(&value.content))
    return std::string(1, "01xz"[int(*level)]);
  if (const auto* number = std::get_if<double>(&value.content)) return fmt::format("{:.6g}", *number);
  return bitsText(std::get<Waveform::Value::Bits>(value.content).text, radix);
}

}  // namespace quarnel
