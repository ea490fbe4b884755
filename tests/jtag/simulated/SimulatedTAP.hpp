#pragma once
// A model JTAG test access port for the simulated FTDI chip: the IEEE
// 1149.1 state machine, an instruction register that captures ...01, and
// BYPASS, IDCODE and user data registers.

#include "devices/DeviceEntry.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quarnel {

class SimulatedTAP {
 public:
  enum class State {
    reset, idle, selectDR, captureDR, shiftDR, exit1DR, pauseDR, exit2DR, updateDR,
    selectIR, captureIR, shiftIR, exit1IR, pauseIR, exit2IR, updateIR,
  };

  /// A device with an IDCODE register selected at reset.
  SimulatedTAP(std::uint32_t idcode, std::int64_t irLength, std::uint64_t idcodeInstruction = 0x01);
  /// A device without IDCODE: BYPASS is selected at reset.
  static SimulatedTAP bypassOnly(std::int64_t irLength);
  /// The device as the database describes it; the instruction length and
  /// IDCODE opcode follow its family's data sheet.
  static SimulatedTAP fromDevice(const DeviceEntry& device);

  /// A data register selected by `instruction`, captured as `content`.
  void addRegister(std::uint64_t instruction, std::vector<bool> content);
  /// A data register selected by `instruction` whose content is asked for
  /// at every capture (pins that change while the chip runs).
  void addRegister(std::uint64_t instruction, std::function<std::vector<bool>()> capture);
  /// A live register that also sees its content at every Update-DR (a core
  /// that acts on what was shifted in).
  void addRegister(std::uint64_t instruction, std::function<std::vector<bool>()> capture,
                   std::function<void(const std::vector<bool>&)> update);

  /// The boundary register as SAMPLE captures it: `levels` is asked for
  /// the pins' levels at every capture, with the number of captures made
  /// before (0 for the first), so pins toggle while they are sampled.
  void addSampleRegister(std::uint64_t instruction, std::function<std::vector<bool>(std::uint64_t capture)> levels);
  /// Captures of the SAMPLE register so far.
  std::uint64_t sampleCaptures() const { return sampleCaptures_ ? *sampleCaptures_ : 0; }

  /// A data register selected by `instruction` that hands over, at each
  /// Update-DR, every bit shifted in since Capture-DR, first first (a
  /// configuration port that takes a whole bitstream in one scan).
  void addStreamRegister(std::uint64_t instruction, std::function<void(const std::vector<bool>&)> update);
  /// A serial device behind the data register (an SPI flash a chip passes
  /// through): `begin` at Capture-DR, at each Shift-DR clock `shift` takes
  /// TDI and gives what TDO shows at the next clock, `end` at Update-DR.
  struct SerialDevice {
    std::function<void()> begin;
    std::function<bool(bool)> shift;
    std::function<void()> end;
  };
  void addSerialRegister(std::uint64_t instruction, SerialDevice device);
  /// Called with each instruction at Update-IR.
  void onInstruction(std::function<void(std::uint64_t)> hook) { instructionHook_ = std::move(hook); }
  /// What Capture-IR loads (a chip's status bits); its two low bits
  /// should stay 01. Default: ...01.
  void onInstructionCapture(std::function<std::uint64_t()> capture) { irCapture_ = std::move(capture); }

  bool tdo() const;
  void clock(bool tms, bool tdi);
  /// One TCK on a chain whose device 0 is next to TDO; every device's
  /// output is taken before it shifts. Gives TDO before the edge (pulled
  /// up for an empty chain).
  static bool clockChain(std::vector<SimulatedTAP>& chain, bool tms, bool tdi);

  State state() const { return state_; }
  std::uint64_t instruction() const { return instruction_; }
  std::int64_t irLength() const { return irLength_; }
  std::optional<std::uint32_t> idcode() const { return idcode_; }
  /// The bits shifted in during the last pass through Shift-DR, first first.
  const std::vector<bool>& lastDRShift() const { return drShift_; }
  /// Instructions in the order they were updated.
  const std::vector<std::uint64_t>& instructions() const { return instructionLog_; }

 private:
  std::vector<bool> capture() const;
  void load(std::vector<bool> bits);
  bool shift(bool tdi);

  std::int64_t irLength_;
  std::optional<std::uint32_t> idcode_;
  std::uint64_t idcodeInstruction_;
  std::map<std::uint64_t, std::vector<bool>> registers_;
  std::map<std::uint64_t, std::function<std::vector<bool>()>> liveRegisters_;
  std::map<std::uint64_t, std::function<void(const std::vector<bool>&)>> liveUpdates_;
  std::map<std::uint64_t, std::function<void(const std::vector<bool>&)>> streamUpdates_;
  std::map<std::uint64_t, std::shared_ptr<const SerialDevice>> serialDevices_;
  // The serial device selected since the last Capture-DR, and its output.
  std::shared_ptr<const SerialDevice> serial_;
  bool serialOut_ = false;
  std::function<void(std::uint64_t)> instructionHook_;
  std::function<std::uint64_t()> irCapture_;
  std::shared_ptr<std::uint64_t> sampleCaptures_;
  State state_ = State::reset;
  std::uint64_t instruction_ = 0;
  // The shift path as a ring: bit 0 (next to TDO) is ring_[head_].
  std::vector<bool> ring_;
  std::size_t head_ = 0;
  std::vector<bool> drShift_;
  std::vector<std::uint64_t> instructionLog_;
};

}  // namespace quarnel
