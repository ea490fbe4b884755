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

/// A dump as dense as a small core's testbench writes, about 70 changes per
/// kilobyte: the clock toggles every step, and on its rising edges most of a
/// few hundred busy signals (control bits, 32-bit registers and buses, small
/// fields) change while the other signals change now and then.
inline std::string cpuLikeDump(std::size_t bytes) {
  DumpRandom random;
  std::vector<int> widths;
  for (int i = 0; i < 2000; ++i) widths.push_back(std::array{1, 32, 32, 1, 1, 32, 5, 1, 32, 1}[i % 10]);
  constexpr std::size_t busy = 300;
  std::string text = "$version Icarus Verilog $end\n" + dumpHeader(widths);
  text.reserve(bytes + 4096);
  std::vector<char> levels(widths.size(), '0');
  std::string bits;
  const auto change = [&](std::size_t signal) {
    const std::uint64_t value = random.next();
    if (widths[signal] == 1) {
      levels[signal] = levels[signal] == '0' ? '1' : '0';
      text += levels[signal];
    } else if (value % 7 == 0) {
      text += "bx ";
    } else {
      // Addresses and counters are small, data words are not.
      const int width = value % 5 == 1 && widths[signal] == 32 ? 16 : widths[signal];
      const std::uint64_t number = (value >> 8) & ((std::uint64_t(2) << (width - 1)) - 1);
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
  };
  for (std::uint64_t t = 0; text.size() < bytes; t += 5) {
    const bool rising = (t / 5) % 2 == 1;
    text += fmt::format("#{}\n{}!\n", t, rising ? 1 : 0);
    if (rising)
      for (std::size_t signal = 1; signal <= busy; ++signal)
        if (random.next() % 4 != 0) change(signal);
    for (int n = 0; n < 20; ++n) change(1 + busy + random.next() % (widths.size() - 1 - busy));
  }
  return text;
}

}  // namespace quarnel::bench
