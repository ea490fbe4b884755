#include "configuration/simulated/SimulatedGowin.hpp"

namespace quarnel::test {
namespace {

constexpr std::uint32_t crcError = 0x1, memoryErase = 0x20, editMode = 0x80, nonJTAG = 0x400, done = 0x2000,
                        security = 0x4000;

std::vector<bool> bitsOf(std::uint32_t value) {
  std::vector<bool> bits(32);
  for (int i = 0; i < 32; ++i) bits[std::size_t(i)] = (value >> i) & 1;
  return bits;
}

// One pending step counts down per status read and shows when it reaches 0.
bool due(int& pending) {
  if (pending < 0) return false;
  if (pending-- > 0) return false;
  pending = -1;
  return true;
}

void instruction(SimulatedGowin::Model& m, std::uint64_t code) {
  switch (code) {
    case 0x15: m.editPending = m.latency; break;
    case 0x05:
      m.erases += 1;
      m.status &= ~(done | security | 0xFu | nonJTAG);
      m.usercode = 0;
      if (!m.faults.eraseNeverEnds) m.erasePending = m.latency;
      break;
    case 0x3A:
      m.editPending = -1;
      m.endPending = m.latency;
      if (!m.loadEnded) break;
      m.loadEnded = false;
      if (m.faults.neverDone) break;
      if (m.received != m.expected || m.checksumReceived != m.expectedChecksum || m.faults.crcErrorAfterLoad) {
        m.status |= done | crcError;
        break;
      }
      m.status |= done | (m.faults.noSecurityFinal ? 0 : security);
      m.usercode = m.faults.usercode.value_or(*m.checksumReceived);
      break;
    case 0x08: m.loadEnded = true; break;
    case 0x12: m.received.clear(); m.checksumReceived.reset(); break;
    case 0x3C:
      m.reloads += 1;
      m.status &= ~(done | security);
      if (!m.faults.errorSurvivesReload) m.status &= ~(0xFu | nonJTAG);
      break;
    default: break;
  }
}

std::uint32_t readStatus(SimulatedGowin::Model& m) {
  m.statusReads += 1;
  if (due(m.editPending)) m.status |= editMode;
  if (due(m.erasePending)) m.status |= memoryErase;
  if (due(m.endPending)) m.status &= ~editMode;
  return m.status;
}

}  // namespace

SimulatedGowin::SimulatedGowin(std::uint32_t idcode, Bytes stream, std::uint16_t checksum, Faults faults)
    : idcode_(idcode), model_(std::make_shared<Model>()) {
  model_->expected = std::move(stream);
  model_->expectedChecksum = checksum;
  model_->faults = faults;
  if (faults.initialStatus) model_->status = *faults.initialStatus;
}

SimulatedTAP SimulatedGowin::tap() const {
  SimulatedTAP tap(idcode_, 8, 0x11);
  const auto model = model_;
  tap.onInstruction([model](std::uint64_t code) { instruction(*model, code); });
  tap.addRegister(0x41, [model] { return bitsOf(readStatus(*model)); });
  tap.addRegister(0x13, [model] { return bitsOf(model->usercode); });
  tap.addRegister(
      0x0A, [] { return std::vector<bool>(32, false); },
      [model](const std::vector<bool>& bits) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < bits.size() && i < 32; ++i) value |= std::uint32_t(bits[i]) << i;
        model->checksumReceived = value;
      });
  tap.addStreamRegister(0x17, [model](const std::vector<bool>& bits) {
    // The chip takes each byte most significant bit first. Devices between
    // it and TDI put their bypass bits ahead of the stream, which the
    // bitstream's preamble of ones absorbs.
    const std::size_t skip = bits.size() % 8;
    Bytes bytes(bits.size() / 8);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      std::uint8_t byte = 0;
      for (std::size_t k = 0; k < 8; ++k) byte = std::uint8_t(byte << 1 | bits[skip + 8 * i + k]);
      bytes[i] = byte;
    }
    model->received = std::move(bytes);
  });
  return tap;
}

}  // namespace quarnel::test
