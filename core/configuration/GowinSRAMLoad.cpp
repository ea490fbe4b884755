// The SRAM load: the design runs at once and until the next power-up.
#include "configuration/GowinConfiguration.hpp"

namespace quarnel {

namespace {

// Puts the control clock back when the transfer clock was set and the load
// ends early; the load's own failure is what the caller hears about.
class ControlClockGuard {
 public:
  ControlClockGuard(MPSSEJTAG& jtag, GowinConfiguration::Clock control) : jtag_(jtag), control_(control) {}
  ~ControlClockGuard() {
    // A destructor cannot return a failure, and the load is already returning one, so this result
    // is dropped.
    if (armed_) (void)GowinConfiguration::restoreClock(jtag_, control_);
  }
  void arm() { armed_ = true; }
  GowinConfiguration::Result<void> restore() {
    // Disarmed first, so the destructor does not try a second time even when this restore fails.
    armed_ = false;
    return GowinConfiguration::restoreClock(jtag_, control_);
  }

 private:
  MPSSEJTAG& jtag_;
  GowinConfiguration::Clock control_;
  bool armed_ = false;
};

}  // namespace

// The order is fixed: identify the chip, clear an old error, erase, stream, send the checksum,
// leave configuration mode, then judge the status. The transfer clock is set only after the erase,
// and each register is read at the control clock.
GowinConfiguration::Result<GowinConfiguration::Outcome> GowinConfiguration::loadSRAM(
    const GowinBitstream& bitstream, MPSSEJTAG& jtag, std::uint32_t loadHertz, std::uint32_t controlHertz,
    const Progress& progress, const Log& log, std::stop_token stop) const {
  using I = Instruction;
  const auto say = [&](const std::string& line) {
    if (log) log(line);
  };
  const auto control = changeClock(jtag, controlHertz);
  if (!control) return std::unexpected(control.error());
  if (auto reset = jtag.resetTAP(); !reset) return std::unexpected(Failure::scan(reset.error()));

  const auto chip = read32(jtag, I::readIDCODE);
  if (!chip) return std::unexpected(chip.error());
  // The XOR leaves the bits that differ, and the mask drops the version: 0x10000001 against
  // 0x00000001 leaves 0x10000000, which masks to 0 and matches.
  if (((*chip ^ bitstream.idcode) & 0x0FFFFFFFu) != 0)
    return std::unexpected(Failure{Failure::WrongChip{bitstream.idcode, *chip}});

  Outcome outcome;
  const auto before = read32(jtag, I::readStatus);
  if (!before) return std::unexpected(before.error());
  outcome.statusBefore = Status{*before};
  say("Status before: " + outcome.statusBefore.description());

  if (outcome.statusBefore.has(crcError | nonJTAGActive)) {
    for (const auto code : {I::reload, I::noop})
      if (auto sent = instruction(jtag, code); !sent) return std::unexpected(sent.error());
    // The reload needs time before the status is worth reading. That status is only logged; the
    // load goes on to the erase whatever it says.
    sleep(reloadWait, stop);
    const auto cleared = read32(jtag, I::readStatus);
    if (!cleared) return std::unexpected(cleared.error());
    outcome.reloaded = true;
    say("RELOAD cleared the last load's error: " + Status{*cleared}.description());
  }

  if (auto erased = eraseSRAM(jtag, stop); !erased) return std::unexpected(erased.error());

  // The bit-reversed copy is made before the fast clock starts.
  const Bytes data = bitReversedBytes(bitstream.stream);
  ControlClockGuard guard(jtag, *control);
  // Armed before the clock is changed, so that the control clock is also put back when the change
  // itself fails.
  guard.arm();
  if (auto fast = changeClock(jtag, loadHertz); !fast) return std::unexpected(fast.error());
  for (const auto code : {I::configurationMode, I::loadInit, I::xferWrite})
    if (auto sent = instruction(jtag, code); !sent) return std::unexpected(sent.error());
  const auto bits = std::int64_t(data.size()) * 8;
  const auto report = [&](std::int64_t done, std::int64_t total) {
    if (progress) progress(done, total, Phase::write);
  };
  if (auto streamed = jtag.streamDR(data, bits, report, bits, stop); !streamed)
    return std::unexpected(Failure::scan(streamed.error()));
  if (auto sent = instruction(jtag, I::writeChecksum); !sent) return std::unexpected(sent.error());
  const Bytes checksum = bitsFromUInt64(bitstream.checksum, 32);
  if (auto shifted = jtag.scanDR(checksum, 32, false); !shifted) return std::unexpected(Failure::scan(shifted.error()));
  for (const auto code : {I::loadEnd, I::endConfigurationMode, I::noop})
    if (auto sent = instruction(jtag, code); !sent) return std::unexpected(sent.error());
  // Restored here and not left to the destructor, so that a failure is reported and the registers
  // below are read at the control clock.
  if (auto restored = guard.restore(); !restored) return std::unexpected(restored.error());

  const auto after = read32(jtag, I::readStatus);
  if (!after) return std::unexpected(after.error());
  outcome.statusAfter = Status{*after};
  say("Status after: " + outcome.statusAfter.description());
  // Tested before the error flags: a load that is not done is reported as such even with errors
  // set, and a rejection means done with errors.
  if (!outcome.statusAfter.has(doneFinal)) return std::unexpected(Failure{Failure::NotDone{outcome.statusAfter}});
  if (!outcome.statusAfter.errorNames().empty())
    return std::unexpected(Failure{Failure::Rejected{outcome.statusAfter}});
  // This flag is demanded of the GW2A alone; other chips pass without it.
  if (!outcome.statusAfter.has(securityFinal) && (*chip & 0x0FFFFFFFu) == gw2aIDCODE)
    return std::unexpected(Failure{Failure::NotStarted{outcome.statusAfter}});

  const auto usercode = read32(jtag, I::readUsercode);
  if (!usercode) return std::unexpected(usercode.error());
  // The low 16 bits of the user code must equal the checksum: 0x0000BEEF matches 0xBEEF.
  if (std::uint16_t(*usercode) != bitstream.checksum)
    return std::unexpected(Failure{Failure::ChecksumMismatch{bitstream.checksum, *usercode}});
  outcome.usercode = *usercode;
  return outcome;
}

}  // namespace quarnel
