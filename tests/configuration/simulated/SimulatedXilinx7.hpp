#pragma once
// A model 7-series chip on JTAG (IR length 6): JPROGRAM clears it and raises
// INIT, CFG_IN records every bit shifted in, JSTART starts it (DONE high)
// once it got data. The instruction capture shows INIT in bit 4 and DONE in
// bit 5, as the chip's does. Also the ".bit" file around a payload and the
// bits the configuration port sees.

#include "jtag/JTAGBits.hpp"
#include "jtag/simulated/SimulatedTAP.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quarnel::test {

struct SimulatedXilinx7 {
  static constexpr std::uint64_t jprogram = 0x0B;
  static constexpr std::uint64_t cfgIn = 0x05;
  static constexpr std::uint64_t jstart = 0x0C;

  struct State {
    std::mutex lock;
    std::vector<bool> received;
    bool initialised = true;
    bool done = false;
    /// INIT stays low for this many captures after JPROGRAM.
    int initDelay = 0;
    /// DONE never rises (a chip that rejects the data).
    bool rejects = false;
  };
  std::shared_ptr<State> state = std::make_shared<State>();

  SimulatedTAP tap(std::uint32_t idcode = 0x0362D093) const {
    SimulatedTAP chip(idcode, 6, 0x09);
    chip.addStreamRegister(cfgIn, [state = state](const std::vector<bool>& bits) {
      std::lock_guard lock(state->lock);
      state->received.insert(state->received.end(), bits.begin(), bits.end());
    });
    chip.onInstruction([state = state](std::uint64_t instruction) {
      std::lock_guard lock(state->lock);
      if (instruction == jprogram) {
        state->received.clear();
        state->done = false;
        state->initialised = false;
      } else if (instruction == jstart) {
        state->done = !state->received.empty() && !state->rejects;
      }
    });
    chip.onInstructionCapture([state = state]() -> std::uint64_t {
      std::lock_guard lock(state->lock);
      if (!state->initialised && state->initDelay-- <= 0) state->initialised = true;
      return 0b000001 | (state->initialised ? 0x10 : 0) | (state->done ? 0x20 : 0);
    });
    return chip;
  }

  std::vector<bool> received() const {
    std::lock_guard lock(state->lock);
    return state->received;
  }

  /// A ".bit" file: 13 header bytes, the a-d text fields, then the
  /// configuration data after 'e' and its 32-bit length.
  static std::string bitFile(const Bytes& payload, const std::string& part = "7a35tcpg236") {
    std::string file{"\x00\x09\x0f\xf0\x0f\xf0\x0f\xf0\x0f\xf0\x00\x00\x01", 13};
    const auto field = [&](char key, std::string text) {
      text.push_back('\0');
      file += key;
      file += char(text.size() >> 8);
      file += char(text.size() & 0xFF);
      file += text;
    };
    field('a', "top;UserID=0XFFFFFFFF");
    field('b', part);
    field('c', "2026/12/17");
    field('d', "12:00:00");
    file += 'e';
    for (int shift : {24, 16, 8, 0}) file += char((payload.size() >> shift) & 0xFF);
    file.append(payload.begin(), payload.end());
    return file;
  }

  /// The bits the configuration port sees: each byte most significant bit first.
  static std::vector<bool> sentBits(const Bytes& payload) {
    std::vector<bool> bits;
    for (auto byte : payload)
      for (int bit = 7; bit >= 0; --bit) bits.push_back((byte >> bit) & 1);
    return bits;
  }
};

}  // namespace quarnel::test
