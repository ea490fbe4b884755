/*
 * Models a JTAG test access port one TCK at a time. Each call of clock first shifts in the state
 * it is leaving, then moves on and does the work of the state it enters: a capture loads the ring,
 * an update reads it back. Data scans to a serial device go around the ring, through the device's
 * callbacks. clockChain links several TAPs by feeding each one the TDO of its neighbour.
 */
#include "jtag/simulated/SimulatedTAP.hpp"

#include "devices/IDCODEText.hpp"

namespace quarnel {
namespace {

using State = SimulatedTAP::State;

// Five clocks with TMS high reach reset from every state; from shiftDR they pass exit1DR,
// updateDR, selectDR and selectIR.
State next(State s, bool tms) {
  switch (s) {
    case State::reset: return tms ? State::reset : State::idle;
    case State::idle: return tms ? State::selectDR : State::idle;
    case State::selectDR: return tms ? State::selectIR : State::captureDR;
    case State::captureDR: return tms ? State::exit1DR : State::shiftDR;
    case State::shiftDR: return tms ? State::exit1DR : State::shiftDR;
    case State::exit1DR: return tms ? State::updateDR : State::pauseDR;
    case State::pauseDR: return tms ? State::exit2DR : State::pauseDR;
    case State::exit2DR: return tms ? State::updateDR : State::shiftDR;
    case State::updateDR: return tms ? State::selectDR : State::idle;
    case State::selectIR: return tms ? State::reset : State::captureIR;
    case State::captureIR: return tms ? State::exit1IR : State::shiftIR;
    case State::shiftIR: return tms ? State::exit1IR : State::shiftIR;
    case State::exit1IR: return tms ? State::updateIR : State::pauseIR;
    case State::pauseIR: return tms ? State::exit2IR : State::pauseIR;
    case State::exit2IR: return tms ? State::updateIR : State::shiftIR;
    case State::updateIR: return tms ? State::selectDR : State::idle;
  }
  return State::reset;
}

std::vector<bool> bitsOf(std::uint64_t value, std::int64_t count) {
  std::vector<bool> bits(static_cast<std::size_t>(count));
  // Bit 0 comes first. The bound of 64 keeps the shift defined; further bits stay 0.
  for (std::int64_t i = 0; i < count && i < 64; ++i) bits[std::size_t(i)] = (value >> i) & 1;
  return bits;
}

struct FamilyTAP {
  const char* family;
  std::int64_t irLength;
  std::uint64_t idcodeInstruction;
};
// Instruction lengths and IDCODE opcodes from the families' data sheets.
constexpr FamilyTAP familyTAPs[] = {
    {"gowin", 8, 0x11},      {"xilinx7", 6, 0x09},     {"ecp5", 8, 0xE0},
    {"machxo2", 8, 0xE0},    {"gatemate", 6, 0x09},    {"max10", 10, 0x006},
    {"cyclone10lp", 10, 0x006},
};

}  // namespace

SimulatedTAP::SimulatedTAP(std::uint32_t idcode, std::int64_t irLength,
                           std::uint64_t idcodeInstruction)
    : irLength_(irLength), idcode_(idcode), idcodeInstruction_(idcodeInstruction) {
  // With TMS high the TAP stays in reset but runs clock's reset branch, which selects the first
  // instruction; instruction_ would otherwise stay 0.
  clock(true, true);
}

SimulatedTAP SimulatedTAP::bypassOnly(std::int64_t irLength) {
  SimulatedTAP tap(0, irLength);
  tap.idcode_.reset();
  // The constructor has already selected an IDCODE opcode, so reset is entered again now that
  // idcode_ is empty. With 8 instruction bits this selects 0xFF.
  tap.clock(true, true);
  return tap;
}

SimulatedTAP SimulatedTAP::fromDevice(const DeviceEntry& device) {
  // These values hold for a family that the table does not list.
  FamilyTAP found{"", 8, 0x01};
  for (const auto& tap : familyTAPs)
    if (device.family == tap.family) found = tap;
  const auto idcode = parseIDCODEText(device.idcode.value_or(""));
  if (!idcode) return bypassOnly(found.irLength);
  return SimulatedTAP(*idcode, found.irLength, found.idcodeInstruction);
}

// The content needs at least one bit, since shift takes a modulo by the ring's size.
void SimulatedTAP::addRegister(std::uint64_t instruction, std::vector<bool> content) {
  registers_[instruction] = std::move(content);
}

void SimulatedTAP::addRegister(std::uint64_t instruction, std::function<std::vector<bool>()> capture) {
  liveRegisters_[instruction] = std::move(capture);
}

void SimulatedTAP::addRegister(std::uint64_t instruction, std::function<std::vector<bool>()> capture,
                               std::function<void(const std::vector<bool>&)> update) {
  liveRegisters_[instruction] = std::move(capture);
  liveUpdates_[instruction] = std::move(update);
}

void SimulatedTAP::addStreamRegister(std::uint64_t instruction,
                                     std::function<void(const std::vector<bool>&)> update) {
  streamUpdates_[instruction] = std::move(update);
}

void SimulatedTAP::addSampleRegister(std::uint64_t instruction,
                                     std::function<std::vector<bool>(std::uint64_t capture)> levels) {
  // Shared, so that a copied TAP (chains are passed by value) counts on.
  auto counter = std::make_shared<std::uint64_t>(0);
  sampleCaptures_ = counter;
  // The post-increment hands the first capture a 0 and leaves the counter at the number of
  // captures made.
  addRegister(instruction, [counter, levels = std::move(levels)] { return levels((*counter)++); });
}

void SimulatedTAP::addSerialRegister(std::uint64_t instruction, SerialDevice device) {
  serialDevices_[instruction] = std::make_shared<const SerialDevice>(std::move(device));
}

std::vector<bool> SimulatedTAP::capture() const {
  const std::uint64_t bypass = irLength_ >= 64 ? ~0ull : (1ull << irLength_) - 1;
  // The order decides when an instruction is registered twice: BYPASS, then IDCODE, then fixed
  // content, then live content. An unknown instruction acts like BYPASS, with a single 0 bit.
  if (instruction_ == bypass) return {false};
  if (idcode_ && instruction_ == idcodeInstruction_) return bitsOf(*idcode_, 32);
  if (auto found = registers_.find(instruction_); found != registers_.end()) return found->second;
  if (auto found = liveRegisters_.find(instruction_); found != liveRegisters_.end()) return found->second();
  return {false};
}

void SimulatedTAP::load(std::vector<bool> bits) {
  ring_ = std::move(bits);
  head_ = 0;
}

bool SimulatedTAP::shift(bool tdi) {
  const bool out = ring_[head_];
  // The new bit takes the place of the one that left and, once head_ moves on, is the last in the
  // ring, so no other bit has to move.
  ring_[head_] = tdi;
  head_ = (head_ + 1) % ring_.size();
  return out;
}

bool SimulatedTAP::tdo() const {
  if (state_ != State::shiftDR && state_ != State::shiftIR) return true;  // pulled up
  if (state_ == State::shiftDR && serial_) return serialOut_;
  return ring_[head_];
}

void SimulatedTAP::clock(bool tms, bool tdi) {
  // The state before the edge decides, so the clock that leaves Shift with TMS high still shifts
  // the last bit, and the clock that enters Shift shifts none.
  if (state_ == State::shiftDR && serial_) {
    serialOut_ = serial_->shift(tdi);
  } else if (state_ == State::shiftDR) {
    shift(tdi);
    drShift_.push_back(tdi);
  } else if (state_ == State::shiftIR) {
    shift(tdi);
  }
  state_ = next(state_, tms);
  if (state_ == State::reset) {
    const std::uint64_t bypass = irLength_ >= 64 ? ~0ull : (1ull << irLength_) - 1;
    instruction_ = idcode_ ? idcodeInstruction_ : bypass;
  } else if (state_ == State::captureDR) {
    const auto found = serialDevices_.find(instruction_);
    serial_ = found == serialDevices_.end() ? nullptr : found->second;
    // The first bit of a serial scan reads 0, because the device's answers trail TDI by one clock.
    serialOut_ = false;
    if (serial_) {
      if (serial_->begin) serial_->begin();
    } else {
      load(capture());
    }
    // Cleared here and not on entering Shift-DR, so a scan that rests in Pause-DR is gathered as
    // one.
    drShift_.clear();
  } else if (state_ == State::updateDR) {
    if (serial_) {
      if (serial_->end) serial_->end();
      serial_ = nullptr;
      return;
    }
    if (auto found = liveUpdates_.find(instruction_); found != liveUpdates_.end()) {
      std::vector<bool> content(ring_.size());
      // Unrolled from head_ so that bit 0 comes first. The ring keeps just the last bits: of 12
      // bits shifted through an 8-bit register, this callback sees 8 and a stream callback all 12.
      for (std::size_t i = 0; i < ring_.size(); ++i) content[i] = ring_[(head_ + i) % ring_.size()];
      found->second(content);
    }
    if (auto found = streamUpdates_.find(instruction_); found != streamUpdates_.end()) found->second(drShift_);
  } else if (state_ == State::captureIR) {
    std::vector<bool> pattern(std::size_t(irLength_), false);
    pattern[0] = true;  // IEEE 1149.1: the IR captures ...01
    if (irCapture_)
      for (std::int64_t i = 0; i < irLength_ && i < 64; ++i) pattern[std::size_t(i)] = (irCapture_() >> i) & 1;
    load(std::move(pattern));
  } else if (state_ == State::updateIR) {
    // Ring bits count from head_, low bit first: bits 2, 3 and 4 set give 4 + 8 + 16 = 0x1C. The
    // log gains an entry here, not when reset selects an instruction.
    instruction_ = 0;
    for (std::int64_t i = 0; i < irLength_ && i < 64; ++i)
      if (ring_[(head_ + std::size_t(i)) % ring_.size()]) instruction_ |= 1ull << i;
    instructionLog_.push_back(instruction_);
    if (instructionHook_) instructionHook_(instruction_);
  }
}

bool SimulatedTAP::clockChain(std::vector<SimulatedTAP>& chain, bool tms, bool tdi) {
  if (chain.empty()) return true;
  // Read before the loop, since clocking device 0 replaces its output bit.
  const bool out = chain[0].tdo();
  // Device i takes the output of device i + 1 before that one shifts.
  for (std::size_t i = 0; i < chain.size(); ++i) chain[i].clock(tms, i + 1 < chain.size() ? chain[i + 1].tdo() : tdi);
  return out;
}

}  // namespace quarnel
