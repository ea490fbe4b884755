// The embedded flash write of GW1N chips: erased until the status shows it
// empty, written in 256-byte pages, 16 to an MPSSE program, then the chip
// restarted from it and checked.
#include "configuration/GowinConfiguration.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace quarnel {

namespace {

constexpr std::array<std::uint8_t, 4> embeddedFlashMagic{0x47, 0x57, 0x31, 0x4E};  // "GW1N"
constexpr std::int64_t embeddedPageBytes = 256;
constexpr std::int64_t pagesPerBatch = 16;
constexpr int erasePassLimit = 10;
constexpr std::uint32_t eraseHertz = 2'500'000;

template <class T>
GowinConfiguration::Result<T> failed(auto failure) {
  return std::unexpected(GowinConfiguration::Failure{std::move(failure)});
}

}  // namespace

// The stream starts at byte 24, so a 1000-byte stream fills exactly 1024 bytes (4 pages), while
// 1001 bytes round up to 1280 (5 pages). The padding is needed because the page scans read 256
// bytes for each page, whatever the stream's length.
Bytes GowinConfiguration::embeddedFlashImage(const GowinBitstream& bitstream) {
  Bytes image(embeddedFlashMagic.begin(), embeddedFlashMagic.end());
  image.resize(24, 0xFF);
  image.insert(image.end(), bitstream.stream.begin(), bitstream.stream.end());
  image.resize(std::size_t((std::int64_t(image.size()) + embeddedPageBytes - 1) / embeddedPageBytes * embeddedPageBytes),
               0xFF);
  return image;
}

// Every page carries its own mode and program instructions, so the lists of several pages can
// simply be joined. `image` must hold at least 256 * (page + 1) bytes.
std::vector<JTAGScan> GowinConfiguration::embeddedFlashPageScans(std::int64_t page, const GowinFlashChip& chip,
                                                                 std::span<const std::uint8_t> image) {
  std::vector<JTAGScan> scans{JTAGScan::ir(Bytes{std::uint8_t(Instruction::configurationMode)}, 8),
                              JTAGScan::idle(6), JTAGScan::ir(Bytes{std::uint8_t(Instruction::efProgram)}, 8),
                              JTAGScan::idle(6)};
  if (page > 0) scans.push_back(JTAGScan::idle(312));
  // The address counts 32-bit words, 64 to a page, so page 3 starts at 192.
  scans.push_back(JTAGScan::dr(bitsFromUInt64(std::uint64_t(page * 64), 32), 32));
  scans.push_back(JTAGScan::idle(312));
  for (std::int64_t k = 0; k < 64; ++k) {
    const auto o = std::size_t(embeddedPageBytes * page + 4 * k);
    // The word's bytes go out last to first: the opening "GW1N" (47 57 31 4E) is sent as 4E 31 57
    // 47.
    scans.push_back(JTAGScan::dr(Bytes{image[o + 3], image[o + 2], image[o + 1], image[o]}, 32));
    // Programming time is given as idle clocks, not polled: GW1N-1 has none here and 6008 after
    // the page, the other models 40 here and none after the page.
    if (chip.clocksAfterWord > 0) scans.push_back(JTAGScan::idle(chip.clocksAfterWord));
  }
  if (chip.clocksAfterPage > 0) scans.push_back(JTAGScan::idle(chip.clocksAfterPage));
  return scans;
}

GowinConfiguration::Result<GowinConfiguration::Outcome> GowinConfiguration::writeEmbeddedFlash(
    const GowinBitstream& bitstream, MPSSEJTAG& jtag, std::uint32_t pageHertz, std::uint32_t controlHertz,
    const Progress& progress, const Log& log, std::stop_token stop) const {
  using I = Instruction;
  using O = Outcome;
  // The timings are picked by the bitstream's IDCODE before any cable traffic. The comparison with
  // the chip's own IDCODE further down ties them to the part attached.
  const auto chip = GowinFlashChip::forIDCODE(bitstream.idcode);
  if (!chip) return failed<O>(Failure::FlashUnsupported{bitstream.idcode});
  const auto say = [&](const std::string& line) {
    if (log) log(line);
  };
  const auto report = [&](std::int64_t done, std::int64_t total, Phase phase) {
    if (progress) progress(done, total, phase);
  };
  const auto scanFailed = [](const JTAGScanFailure& f) { return std::unexpected(Failure::scan(f)); };
  const auto waitFor = [&](const char* step, bool editModeSet) -> Result<void> {
    auto status = waitForStatus(jtag, step, [editModeSet](Status s) { return s.has(editMode) == editModeSet; }, stop);
    if (!status) return std::unexpected(status.error());
    return {};
  };
  // Sending the instructions isn't enough: the next step may start only once the edit mode bit
  // reads 0.
  const auto leaveConfigurationMode = [&]() -> Result<void> {
    if (auto sent = instructions(jtag, {I::endConfigurationMode, I::noop}); !sent) return sent;
    return waitFor("end of configuration mode", false);
  };

  // Kept for the whole run: the erase and the page writes change TCK, and restoreClock goes back
  // to this setting afterwards.
  const auto control = changeClock(jtag, controlHertz);
  if (!control) return std::unexpected(control.error());
  if (auto reset = jtag.resetTAP(); !reset) return scanFailed(reset.error());
  const auto idcode = read32(jtag, I::readIDCODE);
  if (!idcode) return std::unexpected(idcode.error());
  // The version bits (the top four) are masked out: 0x1100581B read from the chip matches a
  // bitstream for 0x0100581B.
  if (((*idcode ^ bitstream.idcode) & 0x0FFFFFFFu) != 0) return failed<O>(Failure::WrongChip{bitstream.idcode, *idcode});

  Outcome outcome;
  const auto before = read32(jtag, I::readStatus);
  if (!before) return std::unexpected(before.error());
  outcome.statusBefore = Status{*before};
  say("Status before: " + outcome.statusBefore.description());
  // `has` is true for any bit of the mask, so NotReady needs both bits clear; either one alone
  // lets the write go on.
  if (!outcome.statusBefore.has(gowinVLD | por)) return failed<O>(Failure::NotReady{outcome.statusBefore});
  if (outcome.statusBefore.has(crcError | nonJTAGActive)) {
    if (auto sent = instructions(jtag, {I::reload, I::noop}); !sent) return std::unexpected(sent.error());
    sleep(reloadWait, stop);
    const auto cleared = read32(jtag, I::readStatus);
    if (!cleared) return std::unexpected(cleared.error());
    outcome.reloaded = true;
    say("RELOAD cleared the last load's error: " + Status{*cleared}.description());
  }

  report(0, 1, Phase::erase);
  if (auto erased = eraseSRAM(jtag, stop); !erased) return std::unexpected(erased.error());
  if (auto sent = instruction(jtag, I::configurationMode); !sent) return std::unexpected(sent.error());
  if (auto entered = waitFor("configuration mode", true); !entered) return std::unexpected(entered.error());

  std::vector<JTAGScan> eraseList{JTAGScan::ir(Bytes{std::uint8_t(I::eflashErase)}, 8), JTAGScan::idle(6)};
  for (int i = 0; i < chip->eraseShifts; ++i) eraseList.push_back(JTAGScan::dr(Bytes(4, 0x00), 32));
  // The erase is timed by clocks, not by a sleep: 375000 clocks at 2.5 MHz last 150 ms. A faster
  // TCK would shorten it, which is why each pass switches to eraseHertz first.
  eraseList.push_back(JTAGScan::idle(flashEraseClocks));
  // Each pass is a full cycle, since the status is judged only after configuration mode has ended
  // and the flash has settled. The loop ends once the DONE and flash lock bits are both clear; if
  // either is still set after pass 10, the write fails.
  for (int pass = 1;; ++pass) {
    if (auto sent = instruction(jtag, I::configurationMode); !sent) return std::unexpected(sent.error());
    if (auto entered = waitFor("configuration mode", true); !entered) return std::unexpected(entered.error());
    if (auto slow = changeClock(jtag, eraseHertz); !slow) return std::unexpected(slow.error());
    if (auto erased = jtag.runScans(eraseList); !erased) return scanFailed(erased.error());
    if (auto restored = restoreClock(jtag, *control); !restored) return std::unexpected(restored.error());
    if (auto left = leaveConfigurationMode(); !left) return std::unexpected(left.error());
    sleep(flashEraseSettle, stop);
    const auto word = read32(jtag, I::readStatus);
    if (!word) return std::unexpected(word.error());
    const Status status{*word};
    say(fmt::format("Flash erase {}: {}", pass, status.description()));
    if (!status.has(doneFinal | flashLock)) break;
    if (pass == erasePassLimit) return failed<O>(Failure::FlashEraseFailed{status});
  }
  if (auto left = leaveConfigurationMode(); !left) return std::unexpected(left.error());
  report(1, 1, Phase::erase);

  const Bytes image = embeddedFlashImage(bitstream);
  const std::int64_t pages = std::int64_t(image.size()) / embeddedPageBytes;
  // A request for 6 MHz stays as it is on GW1N(R)-9 and drops to 2.5 MHz on the other models. A
  // lower request is kept and stretches the pauses, which are counted in clocks.
  const std::uint32_t hertz = std::min(pageHertz, chip->maxPageHertz);
  say(fmt::format("Writing {} pages ({} bytes) at {} kHz", pages, image.size(), hertz / 1000));
  if (auto fast = changeClock(jtag, hertz); !fast) return std::unexpected(fast.error());
  if (auto reset = jtag.resetTAP(); !reset) return scanFailed(reset.error());
  report(0, pages, Phase::write);
  // With 37 pages the batches are pages 0 to 15, 16 to 31 and 32 to 36.
  for (std::int64_t first = 0; first < pages; first += pagesPerBatch) {
    // A stop seen here leaves the flash erased and written only up to the last finished batch, and
    // the chip isn't restarted.
    if (stop.stop_requested()) return scanFailed(JTAGScanFailure::cancelled());
    const auto end = std::min(first + pagesPerBatch, pages);
    std::vector<JTAGScan> batch;
    for (auto page = first; page < end; ++page) {
      const auto scans = embeddedFlashPageScans(page, *chip, image);
      batch.insert(batch.end(), scans.begin(), scans.end());
    }
    if (auto written = jtag.runScans(batch); !written) return scanFailed(written.error());
    report(end, pages, Phase::write);
  }
  report(0, 1, Phase::reload);

  if (auto restored = restoreClock(jtag, *control); !restored) return std::unexpected(restored.error());
  if (auto left = leaveConfigurationMode(); !left) return std::unexpected(left.error());
  // RELOAD makes the chip configure itself from the flash just written, so the status read after
  // the wait speaks for the new contents.
  if (auto sent = instructions(jtag, {I::reload, I::noop}); !sent) return std::unexpected(sent.error());
  sleep(flashReloadWait, stop);
  // A stop that cut the wait short would have the status judged too early:
  // the flash is whole, only unchecked.
  if (stop.stop_requested()) return failed<O>(Failure::CheckCancelled{});
  const auto after = read32(jtag, I::readStatus);
  if (!after) return std::unexpected(after.error());
  outcome.statusAfter = Status{*after};
  say("Status after RELOAD: " + outcome.statusAfter.description());
  // DONE is tested first, so a chip without it gives NotDone even when error bits are set;
  // Rejected means that DONE came together with error bits.
  if (!outcome.statusAfter.has(doneFinal)) return failed<O>(Failure::NotDone{outcome.statusAfter});
  if (!outcome.statusAfter.errorNames().empty()) return failed<O>(Failure::Rejected{outcome.statusAfter});
  const auto usercode = read32(jtag, I::readUsercode);
  if (!usercode) return std::unexpected(usercode.error());
  const std::uint16_t expected = bitstream.usercode.value_or(bitstream.checksum);
  // Only the low 16 bits are compared: with 0x1234 expected, 0x00001234 passes and 0x00001235
  // fails. The outcome or the failure carries the whole 32-bit word.
  if (std::uint16_t(*usercode) != expected) return failed<O>(Failure::ChecksumMismatch{expected, *usercode});
  outcome.usercode = *usercode;
  report(1, 1, Phase::reload);
  return outcome;
}

}  // namespace quarnel
