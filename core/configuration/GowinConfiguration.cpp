/*
 * Sends configuration instructions to a Gowin chip over JTAG, reads its 32-bit status and puts
 * status and failures into words. Instructions go out through one scan-and-idle step, and reading
 * a word adds a data scan to it. Where the chip needs time, the status is read again and again
 * until a condition holds, a limit passes or a stop is asked for. The SRAM erase strings these
 * parts together in a fixed order. A failed step ends the sequence, and its failure is passed up
 * to the caller.
 */
#include "configuration/GowinConfiguration.hpp"

#include "support/Failure.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>

namespace quarnel {
namespace {

struct BitName {
  std::uint32_t mask;
  const char* name;
};
// Bits without an entry, such as 0x10 and 0x200, show only in the raw number that description
// prints. The table's order is the order of the names in the text.
constexpr std::array<BitName, 16> bitNames{{
    {0x00000001, "CRC error"},     {0x00000002, "bad command"},  {0x00000004, "ID verify failed"},
    {0x00000008, "timeout"},       {0x00000020, "memory erase"}, {0x00000040, "preamble"},
    {0x00000080, "edit mode"},     {0x00000100, "SPI flash direct"}, {0x00000400, "non-JTAG active"},
    {0x00000800, "bypass"},        {0x00001000, "Gowin VLD"},    {0x00002000, "DONE final"},
    {0x00004000, "security final"}, {0x00008000, "ready"},       {0x00010000, "POR"},
    {0x00020000, "flash lock"},
}};

std::string statusText(const GowinConfiguration::Status& status) {
  return fmt::format("Status(raw: {})", status.raw);
}

// The text brings its own leading comma, so it can directly follow another value inside the
// brackets and vanish when no restart was needed.
std::string restartText(GowinConfiguration::Restart restart) {
  switch (restart) {
    case GowinConfiguration::Restart::notNeeded: return "";
    case GowinConfiguration::Restart::restarted: return ", restart: restarted";
    case GowinConfiguration::Restart::failed: return ", restart: failed";
  }
  return "";
}

}  // namespace

std::string GowinConfiguration::Status::description() const {
  std::vector<std::string_view> names;
  // A raw value of 0x2080 gives "0x00002080 (edit mode, DONE final)".
  for (const auto& bit : bitNames)
    if (raw & bit.mask) names.push_back(bit.name);
  return fmt::format("0x{:08x} ({})", raw, fmt::join(names, ", "));
}

std::vector<std::string> GowinConfiguration::Status::errorNames() const {
  std::vector<std::string> names;
  for (const auto& bit : bitNames)
    if ((raw & bit.mask & 0xF) != 0) names.emplace_back(bit.name);
  return names;
}

std::string GowinConfiguration::Failure::text() const {
  // One lambda per kind of failure, with none that takes just anything, so a kind added to the
  // variant won't compile until it has its text here.
  return std::visit(
      Overloaded{
          [](const WrongChip& f) { return fmt::format("wrongChip(bitstream: {}, chip: {})", f.bitstream, f.chip); },
          [](const Stuck& f) { return fmt::format("stuck(step: {}, {})", quotedPayload(f.step), statusText(f.status)); },
          [](const NotDone& f) { return fmt::format("notDone({})", statusText(f.status)); },
          [](const Rejected& f) { return fmt::format("rejected({})", statusText(f.status)); },
          [](const NotStarted& f) { return fmt::format("notStarted({})", statusText(f.status)); },
          [](const ChecksumMismatch& f) { return fmt::format("checksumMismatch(sent: {}, read: {})", f.sent, f.read); },
          [](const NotReady& f) { return fmt::format("notReady({})", statusText(f.status)); },
          [](const FlashEraseFailed& f) { return fmt::format("flashEraseFailed({})", statusText(f.status)); },
          [](const FlashUnsupported& f) { return caseText("flashUnsupported", f.idcode); },
          [](const SPIFlashUnknown& f) {
            return fmt::format("spiFlashUnknown([{}]{})", fmt::join(f.id, ", "), restartText(f.restart));
          },
          [](const SPIFlashProtected& f) {
            return fmt::format("spiFlashProtected({}{})", f.statusRegister, restartText(f.restart));
          },
          [](const SPIFlashTooSmall& f) {
            return fmt::format("spiFlashTooSmall(needed: {}, size: {}{})", f.needed, f.size, restartText(f.restart));
          },
          [](const FlashDataIssue& f) {
            return fmt::format("flashData({}{})", quotedPayload(f.issue.message()), restartText(f.restart));
          },
          [](const DataDiffers& f) {
            return fmt::format("dataDiffers({}, address: {})", quotedPayload(f.region), f.address);
          },
          [](const SPIFlashBusy& f) {
            return fmt::format("spiFlashBusy(step: {}, address: {}, statusRegister: {})", quotedPayload(f.step),
                               f.address, f.statusRegister);
          },
          [](const CheckCancelled&) { return std::string("checkCancelled"); },
          [](const Scan& f) { return fmt::format("scan({})", f.failure.text()); },
      },
      value);
}

Bytes GowinConfiguration::bitReversedBytes(std::span<const std::uint8_t> bytes) {
  static constexpr auto table = [] {
    std::array<std::uint8_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
      // Swaps the halves, then pairs of bits, then neighbours: 0x01 becomes 0x10, 0x40 and at last
      // 0x80. The shift left can leave bits above the eighth, which the masks below drop.
      unsigned r = (b >> 4) | (b << 4);
      r = ((r & 0xCC) >> 2) | ((r & 0x33) << 2);
      r = ((r & 0xAA) >> 1) | ((r & 0x55) << 1);
      t[b] = std::uint8_t(r);
    }
    return t;
  }();
  Bytes out(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = table[bytes[i]];
  return out;
}

GowinConfiguration::Result<void> GowinConfiguration::instruction(MPSSEJTAG& jtag, Instruction instruction) {
  const std::array code{static_cast<std::uint8_t>(instruction)};
  if (auto shifted = jtag.scanIR(code, 8, false); !shifted) return std::unexpected(Failure::scan(shifted.error()));
  // The idle step belongs to the instruction. Both instructions and read32 send through here, so
  // neither has to add it.
  if (auto idled = jtag.idle(6); !idled) return std::unexpected(Failure::scan(idled.error()));
  return {};
}

GowinConfiguration::Result<void> GowinConfiguration::instructions(MPSSEJTAG& jtag,
                                                                  std::initializer_list<Instruction> codes) {
  // Stops at the first instruction that fails, with the rest unsent.
  for (const auto code : codes)
    if (auto sent = instruction(jtag, code); !sent) return sent;
  return {};
}

GowinConfiguration::Result<std::uint32_t> GowinConfiguration::read32(MPSSEJTAG& jtag, Instruction which) {
  if (auto selected = instruction(jtag, which); !selected) return std::unexpected(selected.error());
  // The zeros are filler: a data scan shifts one bit in for each bit it shifts out, so 32 have to
  // be sent to read 32.
  const std::array<std::uint8_t, 4> zeros{};
  auto captured = jtag.scanDR(zeros, 32, true);
  if (!captured) return std::unexpected(Failure::scan(captured.error()));
  return std::uint32_t(uint64FromBits(*captured, 32));
}

GowinConfiguration::Result<GowinConfiguration::Status> GowinConfiguration::waitForStatus(
    MPSSEJTAG& jtag, const std::string& step, const std::function<bool(Status)>& condition,
    std::stop_token stop) const {
  const auto deadline = now() + stepLimit;
  for (;;) {
    auto word = read32(jtag, Instruction::readStatus);
    if (!word) return std::unexpected(word.error());
    const Status status{*word};
    // Tested before the deadline and the stop, so the status is read at least once, and one that
    // fits is accepted even when it comes late or a stop is pending.
    if (condition(status)) return status;
    // The failure carries the last status read, which shows what the chip was doing when the time
    // ran out. If a stop is pending as well, this failure comes first.
    if (now() >= deadline) return std::unexpected(Failure{Failure::Stuck{step, status}});
    if (stop.stop_requested()) return std::unexpected(Failure::scan(JTAGScanFailure::cancelled()));
  }
}

GowinConfiguration::Result<GowinConfiguration::Clock> GowinConfiguration::changeClock(MPSSEJTAG& jtag,
                                                                                    std::uint32_t hertz) {
  const auto [divisor, achieved] = MPSSE::clockDivisor(hertz, jtag.variant());
  // The divisor can't reach every rate, so the clock handed back holds the rate achieved, not the
  // one asked for. A caller can keep such a Clock and give it to restoreClock later.
  const Clock clock{divisor, achieved};
  if (auto restored = restoreClock(jtag, clock); !restored) return std::unexpected(restored.error());
  return clock;
}

GowinConfiguration::Result<void> GowinConfiguration::restoreClock(MPSSEJTAG& jtag, Clock clock) {
  if (auto written = jtag.link().write(MPSSE::divisorCommand(clock.divisor)); !written)
    return std::unexpected(Failure::scan(written.error()));
  // Recorded only once the command is written, so after a failed write the scanner keeps the rate
  // it had.
  jtag.setHertz(clock.hertz);
  return {};
}

GowinConfiguration::Result<void> GowinConfiguration::eraseSRAM(MPSSEJTAG& jtag, std::stop_token stop) const {
  using I = Instruction;
  const auto run = [&](std::initializer_list<I> codes) { return instructions(jtag, codes); };
  // The step's name ends up in Failure::Stuck, so the message tells which of the three waits ran
  // out.
  const auto wait = [&](const char* step, auto condition) -> Result<void> {
    if (auto status = waitForStatus(jtag, step, condition, stop); !status) return std::unexpected(status.error());
    return {};
  };
  if (auto done = run({I::configurationMode}); !done) return done;
  // Each wait confirms the step before it: the erase is sent only once the chip reports edit mode,
  // and the erase is closed only once the memory erase bit is set.
  if (auto done = wait("configuration mode", [](Status s) { return s.has(editMode); }); !done) return done;
  if (auto done = run({I::eraseSRAM, I::noop}); !done) return done;
  if (auto done = wait("SRAM erase", [](Status s) { return s.has(memoryErase); }); !done) return done;
  if (auto done = run({I::eraseEnd, I::noop, I::endConfigurationMode, I::noop}); !done) return done;
  // The erase counts as finished when edit mode is cleared again. A failure further up returns at
  // once with the later instructions unsent, so a caller must then expect that the chip may still
  // be in configuration mode.
  return wait("end of configuration mode", [](Status s) { return !s.has(editMode); });
}

}  // namespace quarnel
