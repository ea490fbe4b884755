#pragma once
// A behavioural model of the virtual-input core: its JTAG data register
// (magic, write count, values, pulse mask), the key check on update, and a
// design clock that can be stopped or slow to take new values.

#include "instruments/InstrumentConstants.hpp"
#include "instruments/VirtualInputLayout.hpp"
#include "readout/VirtualInputScanning.hpp"
#include "support/BitVector.hpp"

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace quarnel::rigs {

struct VirtualInputCoreModel final : VirtualInputScanning {
  std::vector<VirtualInputLayout::Input> inputs;  ///< the build on the board
  std::uint8_t magic = InstrumentConstants::virtualInputMagic;
  std::atomic<std::uint8_t> writes = 0;  ///< read by a test while a worker scans
  std::map<std::string, std::uint64_t> values;
  bool clockRunning = true;
  /// New values reach the design only after this many later captures.
  int clockLag = 0;
  bool acceptsWrites = true;
  std::vector<std::vector<bool>> updates;  ///< every register content at update
  std::int64_t scans = 0;

  explicit VirtualInputCoreModel(std::vector<VirtualInputLayout::Input> build) : inputs(std::move(build)) {
    for (const auto& input : inputs) values[input.path] = input.defaultValue;
  }
  std::int64_t length() const { return VirtualInputLayout::registerLength(inputs); }

  std::vector<bool> capture() {
    if (pending && lag-- <= 0) {
      values = *pending;
      pending.reset();
    }
    std::vector<bool> bits(static_cast<std::size_t>(length()), false);
    for (int i = 0; i < 8; ++i) bits[std::size_t(i)] = (magic >> i) & 1, bits[std::size_t(8 + i)] = (writes.load() >> i) & 1;
    for (const auto& input : inputs)
      for (std::int64_t j = 0; j < input.width && j < 64; ++j)
        bits[std::size_t(16 + input.offset + j)] = (values[input.path] >> j) & 1;
    return bits;
  }

  void update(const std::vector<bool>& bits) {
    updates.push_back(bits);
    std::uint8_t key = 0;
    for (int i = 0; i < 8; ++i) key |= std::uint8_t(bits[std::size_t(i)] << i);
    if (key != InstrumentConstants::virtualInputKey || !acceptsWrites) return;
    ++writes;
    if (!clockRunning) return;
    const auto n = VirtualInputLayout::totalWidth(inputs);
    auto next = values;
    for (const auto& input : inputs) {
      std::uint64_t value = 0;
      bool pulse = false;
      for (std::int64_t j = 0; j < input.width && j < 64; ++j) {
        if (bits[std::size_t(16 + input.offset + j)]) value |= std::uint64_t{1} << j;
        pulse = pulse || bits[std::size_t(16 + n + input.offset + j)];
      }
      next[input.path] = pulse ? input.defaultValue : value;  // a pulse lasts one design clock
    }
    pending = next;
    lag = clockLag;
  }

  // Shifting straight through the register: bits beyond its length come out
  // as the first bits shifted in.
  std::expected<Bytes, VirtualInputScanFailure> write(const Bytes& data, std::int64_t count) override {
    ++scans;
    auto reg = capture();
    std::vector<bool> out;
    for (std::int64_t k = 0; k < count; ++k) {
      out.push_back(reg.front());
      reg.erase(reg.begin());
      reg.push_back(bitAt(data, k));
    }
    update(reg);
    return packBits(out);
  }

 private:
  std::optional<std::map<std::string, std::uint64_t>> pending;
  int lag = 0;
};

}  // namespace quarnel::rigs
