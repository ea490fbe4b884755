#pragma once
// A behavioural model of an analyzer's capture memory and JTAG readout
// register behind openocd: it answers the Tcl texts the JTAG transport
// sends (pathmove, irscan, drscan, list) as openocd would, with a chain of
// `offset` flops before TDO and `delay` flops after TDI around the register.

#include "instruments/InstrumentConstants.hpp"
#include "readout/LAProtocol.hpp"
#include "jtag/TclRun.hpp"
#include "support/BitVector.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quarnel::rigs {

struct SimulatedAnalyzer {
  std::int64_t width = 8;
  std::int64_t addressBits = 4;
  std::int64_t offset = 0;
  std::int64_t delay = 0;
  std::uint32_t instruction = 0x32;
  LAProtocol::Status status;
  std::vector<std::uint64_t> memory;
  /// Arming completes a capture after this many status reads (none: never).
  std::optional<int> triggerAfterPolls;
  LAProtocol::Status captured;  ///< the status once the capture completed

  std::int64_t roundTrips = 0;
  std::int64_t scans = 0;
  std::int64_t tck = 0;
  std::vector<std::string> commands;
  /// Replaces the reply to a command when it gives one.
  std::function<std::optional<std::expected<std::string, TclRun::Failure>>(const std::string&)> interfere;

  SimulatedAnalyzer() {
    status.width = width;
    status.addressBits = addressBits;
  }
  std::int64_t dataBits() const { return (std::max<std::int64_t>(width, 64) + 7) / 8 * 8; }

  TclRun::Function run() {
    return [this](const std::string& command, TclRun::Deadline, std::stop_token) { return answer(command); };
  }

  /// The register's content at Capture-DR, bit 0 first.
  std::vector<bool> captureRegister() {
    if (nextCapture.empty()) nextCapture = wordBytes(LAProtocol::statusWord(status));
    std::vector<bool> bits(static_cast<std::size_t>(dataBits()));
    for (std::int64_t r = 0; r < dataBits(); ++r) bits[static_cast<std::size_t>(r)] = bitAt(nextCapture, r);
    return bits;
  }
  /// The register's content at Update-DR: the command it holds takes effect.
  void updateRegister(const std::vector<bool>& bits) { update(packBits(bits)); }

  std::expected<std::string, TclRun::Failure> answer(const std::string& command) {
    ++roundTrips;
    commands.push_back(command);
    if (interfere)
      if (auto replaced = interfere(command)) return *replaced;
    if (command.starts_with("pathmove")) return std::string();
    if (command.starts_with("irscan")) {
      selected = command == "irscan quarnel.tap 0x" + hex(instruction);
      return std::string("00");
    }
    if (command.starts_with("list ")) {
      std::string out;
      for (std::size_t at = command.find('['); at != std::string::npos; at = command.find('[', at + 1)) {
        const auto end = command.find(']', at);
        out += (out.empty() ? "" : " ") + drscan(command.substr(at + 1, end - at - 1));
      }
      return out;
    }
    return drscan(command);
  }

 private:
  bool selected = false;
  int polls = 0;
  bool armed = false;
  LAProtocol::Bytes nextCapture;  // loaded at the next Capture-DR

  static std::string hex(std::uint64_t value) {
    std::ostringstream s;
    s << std::hex << value;
    return s.str();
  }

  LAProtocol::Bytes wordBytes(std::uint64_t word) const {
    LAProtocol::Bytes bytes(static_cast<std::size_t>(dataBits() / 8), 0);
    for (std::size_t i = 0; i < 8 && i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
    return bytes;
  }

  std::string drscan(const std::string& text) {
    ++scans;
    std::istringstream in(text);
    std::string verb, tap, hexDigits;
    std::int64_t bits = 0;
    in >> verb >> tap >> bits >> hexDigits;
    tck += bits + 6;
    hexDigits = hexDigits.substr(2);
    std::vector<bool> tdi(static_cast<std::size_t>(bits));
    for (std::int64_t k = 0; k < bits; ++k) {
      const auto digit = static_cast<std::int64_t>(hexDigits.size()) - 1 - k / 4;
      if (digit < 0) continue;
      const char c = hexDigits[static_cast<std::size_t>(digit)];
      const int value = c <= '9' ? c - '0' : c - 'a' + 10;
      tdi[static_cast<std::size_t>(k)] = (value >> (k % 4)) & 1;
    }
    // The chain, TDO end first: offset flops, the register, delay flops.
    std::deque<bool> chain(static_cast<std::size_t>(offset + dataBits() + delay), false);
    const auto captured = captureRegister();
    for (std::int64_t r = 0; r < dataBits(); ++r)
      chain[static_cast<std::size_t>(offset + r)] = selected && captured[static_cast<std::size_t>(r)];
    std::vector<bool> tdo;
    for (std::int64_t k = 0; k < bits; ++k) {
      tdo.push_back(chain.front());
      chain.pop_front();
      chain.push_back(tdi[static_cast<std::size_t>(k)]);
    }
    LAProtocol::Bytes reg(static_cast<std::size_t>(dataBits() / 8), 0);
    for (std::int64_t r = 0; r < dataBits(); ++r)
      if (chain[static_cast<std::size_t>(offset + r)]) reg[static_cast<std::size_t>(r / 8)] |= std::uint8_t(1u << (r % 8));
    update(reg);
    std::string out;
    for (std::int64_t d = (bits + 3) / 4 - 1; d >= 0; --d) {
      int value = 0;
      for (int b = 0; b < 4; ++b)
        if (d * 4 + b < bits && tdo[static_cast<std::size_t>(d * 4 + b)]) value |= 1 << b;
      out += "0123456789abcdef"[value];
    }
    return out;
  }

  void update(const LAProtocol::Bytes& reg) {
    const auto code = reg[0] & 15;
    if (code == InstrumentConstants::commandArm) {
      armed = true;
      status.armed = true;
      polls = 0;
    }
    if (code == InstrumentConstants::commandRead) {
      const auto address = LAProtocol::word(reg, 8, addressBits);
      const auto value = address < memory.size() ? memory[address] : 0;
      nextCapture = wordBytes(width >= 64 ? value : value & ((std::uint64_t{1} << width) - 1));
      return;
    }
    if (code == InstrumentConstants::commandStatus && armed && triggerAfterPolls && ++polls >= *triggerAfterPolls) {
      const auto toggle = !status.doneToggle;
      status = captured;
      status.doneToggle = toggle;
      armed = false;
    }
    nextCapture.clear();
  }
};

}  // namespace quarnel::rigs
