#pragma once
// What an Icarus testbench of a small CPU writes, generated to a size:
// clock and control bits, 32-bit buses written without leading zeros, and
// buses that are all x while nothing drives them (memory read data,
// operands of idle units), with the odd partly known value. The loading
// and the window's benchmarks read the same kind of dump.

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnel::bench {

struct DumpRandom {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

/// The identifier code of signal `index`.
inline std::string dumpCode(std::size_t index) {
  std::string text;
  do {
    text.push_back(char(33 + index % 94));
    index /= 94;
  } while (index != 0);
  return text;
}

/// A header of one scope "tb" declaring signals "s0", "s1", ... of these widths.
inline std::string dumpHeader(const std::vector<int>& widths) {
  std::string text = "$timescale 1ps $end\n$scope module tb $end\n";
  for (std::size_t i = 0; i < widths.size(); ++i)
    text += fmt::format("$var wire {} {} s{} [{}:0] $end\n", widths[i], dumpCode(i), i, widths[i] - 1);
  return text + "$upscope $end\n$enddefinitions $end\n";
}

inline std::string cpuLikeDump(std::size_t bytes) {
  DumpRandom random;
  std::vector<int> widths;
  for (int i = 0; i < 3000; ++i) widths.push_back(std::array{1, 1, 32, 32, 32, 8, 16, 64, 5, 32}[i % 10]);
  std::string text = "$version Icarus Verilog $end\n" + dumpHeader(widths);
  text.reserve(bytes + 4096);
  std::string bits;
  for (std::uint64_t t = 0; text.size() < bytes; t += 5) {
    text += fmt::format("#{}\n{}!\n", t, (t / 5) % 2);
    for (int n = 0; n < 150; ++n) {
      const std::size_t signal = 1 + random.next() % (widths.size() - 1);
      const std::uint64_t value = random.next();
      if (widths[signal] == 1) {
        text += char('0' + (value & 1));
      } else if (value % 4 == 0) {
        text += "bx ";
      } else {
        const std::uint64_t number = (value >> 8) & ((std::uint64_t(2) << (widths[signal] - 1)) - 1);
        bits.clear();
        for (std::uint64_t v = number; v != 0; v >>= 1) bits.push_back(char('0' + (v & 1)));
        if (bits.empty()) bits = "0";
        if (value % 97 == 1) bits.back() = 'x';
        text += 'b';
        text.append(bits.rbegin(), bits.rend());
        text += ' ';
      }
      text += dumpCode(signal);
      text += '\n';
    }
  }
  return text;
}

}  // namespace quarnel::bench
