/*
 * Models a Gowin chip as a TAP whose instructions and registers act on one shared Model. An
 * instruction changes the model at once or leaves a step pending, and later register reads make
 * that step visible. Edit mode and erase steps count down by status reads, while a boot from flash
 * waits for modelled time. A load is judged against the expected stream and checksum, and the
 * faults bend single outcomes so that an engine's error paths can be reached.
 */
#include "configuration/simulated/SimulatedGowin.hpp"

#include <algorithm>

namespace quarnel::test {
namespace {

constexpr std::uint32_t crcError = 0x1, memoryErase = 0x20, editMode = 0x80, nonJTAG = 0x400, done = 0x2000,
                        security = 0x4000, flashLock = 0x20000;
constexpr std::size_t embeddedHeader = 24;

// Index 0 is the lowest bit, the order in which JTAG shifts a register.
std::vector<bool> bitsOf(std::uint32_t value) {
  std::vector<bool> bits(32);
  for (int i = 0; i < 32; ++i) bits[std::size_t(i)] = (value >> i) & 1;
  return bits;
}

std::uint32_t valueOf(const std::vector<bool>& bits) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < bits.size() && i < 32; ++i) value |= std::uint32_t(bits[i]) << i;
  return value;
}

// One pending step counts down per status read and shows when it reaches 0.
bool due(int& pending) {
  // A negative count means nothing is pending. Starting from 2, the calls give false, false, true,
  // so the step shows on the third status read; from 0 it shows on the first.
  if (pending < 0) return false;
  if (pending-- > 0) return false;
  pending = -1;
  return true;
}

// The mask drops the four version bits of the IDCODE, so every revision counts.
bool isGW2A(const SimulatedGowin::Model& m) { return (m.idcode & 0x0FFFFFFFu) == 0x0000081Bu; }

// The design at `at` in the chip's flash: the expected one, none (erased),
// or another.
enum class FlashDesign { expected, none, other };
FlashDesign designIn(const Bytes& flash, std::size_t at, const Bytes& expected) {
  // Flash past the stored bytes reads as erased.
  const auto byteAt = [&](std::size_t i) { return i < flash.size() ? flash[i] : std::uint8_t(0xFF); };
  bool same = true, erased = true;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto byte = byteAt(at + i);
    same = same && byte == expected[i];
    erased = erased && byte == 0xFF;
    // Bytes of 0xFF in the expected stream fit both answers, so the scan goes on until neither
    // holds. A design written only halfway therefore ends as other.
    if (!same && !erased) return FlashDesign::other;
  }
  return same ? FlashDesign::expected : FlashDesign::none;
}

// RELOAD: the chip configures itself from its flash, which shows once the
// boot time has passed.
void boot(SimulatedGowin::Model& m) {
  FlashDesign design;
  if (isGW2A(m)) {
    design = designIn(m.spi->contents(), 0, m.expected);
  } else {
    const Bytes magic{0x47, 0x57, 0x31, 0x4E};
    const bool marked = m.embeddedFlash.size() >= 4 && std::equal(magic.begin(), magic.end(), m.embeddedFlash.begin());
    design = designIn(m.embeddedFlash, embeddedHeader, m.expected);
    // The right stream without the marker at the start of the flash counts as another design.
    if (design == FlashDesign::expected && !marked) design = FlashDesign::other;
  }
  // No boot is recorded here, so done stays clear however long the host waits.
  if (design == FlashDesign::none || m.faults.neverDone) return;
  // The factor turns nanoseconds into femtoseconds: a boot time of 5 ns ends 5'000'000 fs from
  // now.
  SimulatedGowin::Model::Boot started{m.time->femtoseconds() + std::int64_t(m.bootTime.count()) * 1'000'000, 0, 0};
  if (design == FlashDesign::other && !m.faults.foreignDesignUsercode) {
    started.status = crcError;
  } else {
    // Another design gets here only when foreignDesignUsercode is set, which the dereference below
    // relies on.
    started.status = done | (m.faults.noSecurityFinal ? 0 : security) | (m.faults.crcErrorAfterLoad ? crcError : 0);
    started.usercode =
        design == FlashDesign::expected ? m.faults.usercode.value_or(m.bootUsercode) : *m.faults.foreignDesignUsercode;
  }
  m.booting = started;
}

// Nothing runs in the background: reads of the status and the usercode call this, and the first
// one at or after the boot time applies the result, once.
void finishBoot(SimulatedGowin::Model& m) {
  if (!m.booting || m.time->femtoseconds() < m.booting->at) return;
  m.status |= m.booting->status;
  m.usercode = m.booting->usercode;
  m.booting.reset();
}

void instruction(SimulatedGowin::Model& m, std::uint64_t code) {
  switch (code) {
    case 0x15: m.editPending = m.latency; break;
    case 0x05:
      m.erases += 1;
      // Drops a boot still under way, which would otherwise set done again after the erase.
      m.booting.reset();
      m.status &= ~(done | security | 0xFu | nonJTAG);
      m.usercode = 0;
      if (!m.faults.eraseNeverEnds) m.erasePending = m.latency;
      break;
    case 0x3A:
      m.editPending = -1;
      m.endPending = m.latency;
      // Without 0x08 before it, this instruction only leaves edit mode. Clearing loadEnded makes
      // sure that each load is judged once.
      if (!m.loadEnded) break;
      m.loadEnded = false;
      if (m.faults.neverDone) break;
      // A checksum that was not received compares unequal as well, so the dereference further down
      // has a value.
      if (m.received != m.expected || m.checksumReceived != m.expectedChecksum || m.faults.crcErrorAfterLoad) {
        m.status |= done | crcError;
        break;
      }
      m.status |= done | (m.faults.noSecurityFinal ? 0 : security);
      m.usercode = m.faults.usercode.value_or(*m.checksumReceived);
      break;
    case 0x08: m.loadEnded = true; break;
    // Forgets the data and checksum of an earlier load, so both have to be sent after this.
    case 0x12: m.received.clear(); m.checksumReceived.reset(); break;
    case 0x3C:
      m.reloads += 1;
      m.booting.reset();
      m.status &= ~(done | security);
      if (!m.faults.errorSurvivesReload) m.status &= ~(0xFu | nonJTAG);
      boot(m);
      break;
    case 0x75:
      m.embeddedErases += 1;
      // With embeddedErasePasses at 2, the first erase sets the lock bit and the second empties
      // the flash and clears the bit. At 0 no erase succeeds.
      if (m.faults.embeddedErasePasses > 0 && m.embeddedErases >= m.faults.embeddedErasePasses) {
        m.embeddedFlash.clear();
        m.status &= ~flashLock;
      } else {
        m.status |= flashLock;
      }
      break;
    case 0x71: m.expectAddress = true; break;
    default: break;
  }
}

std::uint32_t readStatus(SimulatedGowin::Model& m) {
  m.statusReads += 1;
  finishBoot(m);
  if (due(m.editPending)) m.status |= editMode;
  if (due(m.erasePending)) m.status |= memoryErase;
  if (due(m.endPending)) m.status &= ~editMode;
  return m.status;
}

// One EF_PROGRAM word: the page's word address first, then its words, each
// four image bytes read big-endian.
void programWord(SimulatedGowin::Model& m, std::uint32_t value) {
  if (m.expectAddress) {
    m.expectAddress = false;
    m.wordAddress = value;
    return;
  }
  // Word address 6 becomes byte 24, the first one behind the embedded header.
  const auto at = std::size_t(m.wordAddress * 4);
  if (m.embeddedFlash.size() < at + 4) m.embeddedFlash.resize(at + 4, 0xFF);
  // Programming flash only clears bits, hence the AND: 0xF0 programmed with 0x3C becomes 0x30. A
  // page needs an erase before new contents can read back as written.
  for (std::size_t i = 0; i < 4; ++i) m.embeddedFlash[at + i] &= std::uint8_t(value >> (24 - 8 * i));
  m.wordAddress += 1;
  m.embeddedWords += 1;
}

}  // namespace

SimulatedGowin::SimulatedGowin(std::uint32_t idcode, Bytes stream, std::uint16_t checksum, Faults faults,
                               SimulatedSPIFlash::Options spi)
    : idcode_(idcode), model_(std::make_shared<Model>()) {
  model_->idcode = idcode;
  model_->expected = std::move(stream);
  model_->expectedChecksum = checksum;
  model_->bootUsercode = checksum;
  model_->faults = faults;
  model_->time = std::make_shared<SimulatedTime>();
  // Shares the model's time, so that has to exist first; flash busy times and the boot then run on
  // one clock.
  model_->spi = std::make_shared<SimulatedSPIFlash>(std::move(spi), model_->time);
  if (faults.initialStatus) model_->status = *faults.initialStatus;
}

// Returns exactly count bytes, cutting longer contents and filling shorter ones with 0xFF as
// erased flash. The count must not be negative.
Bytes SimulatedGowin::embeddedFlash(std::int64_t count) const {
  Bytes out(model_->embeddedFlash.begin(),
            model_->embeddedFlash.begin() + std::min<std::ptrdiff_t>(count, std::ptrdiff_t(model_->embeddedFlash.size())));
  out.resize(std::size_t(count), 0xFF);
  return out;
}

SimulatedTAP SimulatedGowin::tap() const {
  SimulatedTAP tap(idcode_, 8, 0x11);
  // The callbacks hold the shared pointer, so the TAP stays usable after this object is gone and
  // both see the same state.
  const auto model = model_;
  tap.onInstruction([model](std::uint64_t code) { instruction(*model, code); });
  tap.addRegister(0x41, [model] { return bitsOf(readStatus(*model)); });
  tap.addRegister(0x13, [model] {
    // Reading the usercode can complete a boot but leaves the status countdowns alone.
    finishBoot(*model);
    return bitsOf(model->usercode);
  });
  tap.addRegister(
      0x0A, [] { return std::vector<bool>(32, false); },
      [model](const std::vector<bool>& bits) { model->checksumReceived = valueOf(bits); });
  tap.addRegister(
      0x71, [] { return std::vector<bool>(32, false); },
      [model](const std::vector<bool>& bits) { programWord(*model, valueOf(bits)); });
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
    // Replaces what was there instead of appending, so one call has to hand over the whole stream.
    model->received = std::move(bytes);
  });
  const auto spi = model_->spi;
  // The SPI flash answers each bit as it is shifted, so it is wired in bit by bit instead of as a
  // captured value.
  tap.addSerialRegister(0x16, {[spi] { spi->select(); }, [spi](bool mosi) { return spi->shift(mosi); },
                               [spi] { spi->deselect(); }});
  return tap;
}

}  // namespace quarnel::test
