// The SPI flash write through a GW2A: the opening checks and the SRAM
// erase, the flash's identification by majority, the block erases polled
// until the flash is idle, the pages in batches of 16 with their waits as
// TCK clocks and a status read after each, the majority read-back of the
// images, and the restart from the new flash with its checks.
#include "configuration/GowinConfiguration.hpp"
#include "configuration/GowinSPIAccess.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace quarnel {

namespace {

using SPI = GowinSPIAccess;
using Engine = GowinConfiguration;

// An erase clears whole blocks only: even a 1-byte entry costs a full 65536 bytes, which is 256
// pages.
constexpr std::int64_t spiBlockBytes = 65536;
// A stop is looked at between batches, so up to 16 pages (4096 bytes) still go out once a batch
// has started.
constexpr std::int64_t spiPagesPerBatch = 16;
constexpr int spiIdentificationReadings = 21;
// One corrupted reading is outvoted by the two that agree.
constexpr int spiBusyReadings = 3;
// Status bits 7, 4, 3 and 2: the write protection.
constexpr std::uint8_t spiProtectionBits = 0x9C;

// The top four bits of an IDCODE are the silicon version; they are masked off, so the chip's
// revision does not matter here.
bool isGW2A(std::uint32_t idcode) { return (idcode & 0x0FFFFFFFu) == Engine::gw2aIDCODE; }

// What one write runs on and reports to.
struct SPIRun {
  // The references are borrowed from the caller, so a run must not outlive the call it was made
  // in.
  const Engine& settings;
  MPSSEJTAG& jtag;
  const Engine::Progress& progress;
  const Engine::Log& log;
  std::stop_token stop;

  void say(const std::string& line) const {
    if (log) log(line);
  }
  void report(std::int64_t done, std::int64_t total, Engine::Phase phase) const {
    if (progress) progress(done, total, phase);
  }
  static std::unexpected<Engine::Failure> scanFailed(const JTAGScanFailure& failure) {
    return std::unexpected(Engine::Failure::scan(failure));
  }

  // IR 0x16, six idle clocks and the read as one DR scan through Pause-DR,
  // each its own driver call.
  Engine::Result<std::vector<std::uint8_t>> read(const std::vector<std::uint8_t>& command, std::int64_t n) const {
    // The instruction is loaded again before each reading, so a reading does not depend on what
    // the previous step left in the instruction register.
    if (auto selected = jtag.scanIR(Bytes{SPI::instruction}, 8, false); !selected) return scanFailed(selected.error());
    return readSelected(command, n);
  }
  // Needs 0x16 in the instruction register already. read() loads it first; the first
  // identification reading comes here directly, because writeSPIFlash has just loaded it.
  Engine::Result<std::vector<std::uint8_t>> readSelected(const std::vector<std::uint8_t>& command,
                                                         std::int64_t n) const {
    if (auto idled = jtag.idle(6); !idled) return scanFailed(idled.error());
    const auto payload = SPI::readPayload(command, n);
    const auto captured = jtag.scanDRThroughPause(payload.payload, payload.bits, true);
    if (!captured) return scanFailed(captured.error());
    // The flash answers only after the command, so the bytes captured while the command went out
    // are skipped: one for a status read, four for 0x03 with its address.
    return SPI::responseBytes(*captured, std::int64_t(command.size()), n);
  }
  // The status register by the majority of three readings.
  Engine::Result<std::uint8_t> status() const {
    std::vector<std::vector<std::uint8_t>> readings;
    for (int i = 0; i < spiBusyReadings; ++i) {
      auto reading = read({0x05}, 1);
      if (!reading) return std::unexpected(reading.error());
      readings.push_back(std::move(*reading));
    }
    // Three readings are in the list here, so there is a majority to dereference. If all three
    // differ the greatest wins: 0x00, 0x02 and 0x03 give 0x03, which counts as busy.
    return SPI::majorityReading(readings)->front();
  }
  // Polls until the busy bit reads clear; `spiFlashBusy` once `bound` has
  // passed, a stop as a cancellation.
  Engine::Result<void> untilIdle(const char* step, std::int64_t address, Engine::Duration bound) const {
    const auto started = settings.now();
    for (;;) {
      const auto word = status();
      if (!word) return std::unexpected(word.error());
      // The reading is judged before the time, so a flash that turned idle right at the bound
      // still passes, and one status read happens even with a bound of zero.
      if ((*word & SPI::busyBit) == 0) return {};
      if (settings.now() - started >= bound)
        return std::unexpected(Engine::Failure{Engine::Failure::SPIFlashBusy{step, address, *word}});
      // Checked on both sides of the sleep: here to spare the wait, and after it to spare another
      // status read when the stop came during the wait.
      if (stop.stop_requested()) return scanFailed(JTAGScanFailure::cancelled());
      settings.sleep(settings.spiBusyPoll, stop);
      if (stop.stop_requested()) return scanFailed(JTAGScanFailure::cancelled());
    }
  }
  // After the SRAM erase the board runs nothing: a write refused then
  // restarts the chip from its flash, which nothing has touched.
  Engine::Restart restart(std::uint32_t controlHertz) const {
    // The reload goes out at the control clock, not at the transfer clock set after the SRAM
    // erase. A failure here becomes a value that the caller puts into its own failure, so the
    // reason for the refusal is kept.
    if (!Engine::changeClock(jtag, controlHertz)) return Engine::Restart::failed;
    // The result restarted means that both instructions were sent; the chip's status is not read
    // here.
    return Engine::instructions(jtag, {Engine::Instruction::reload, Engine::Instruction::noop})
               ? Engine::Restart::restarted
               : Engine::Restart::failed;
  }
};

std::vector<FlashData::Region> placementRegions(const std::vector<Engine::FlashRegion>& regions) {
  std::vector<FlashData::Region> out;
  for (const auto& region : regions) out.push_back({region.name, region.offset, std::int64_t(region.bytes.size())});
  return out;
}

// The clearing of a CRC error an earlier load left: nothing read here is
// judged, only the last status logged.
Engine::Result<void> clearCRCError(const SPIRun& run) {
  using I = Engine::Instruction;
  auto& jtag = run.jtag;
  // The values are thrown away because the reads matter only as steps of the sequence; a failed
  // scan still ends it.
  const auto drop = [&](std::initializer_list<I> registers) -> Engine::Result<void> {
    for (const auto which : registers)
      if (auto read = Engine::read32(jtag, which); !read) return std::unexpected(read.error());
    return {};
  };
  if (auto done = Engine::instructions(jtag, {I::endConfigurationMode, I::zero}); !done) return done;
  if (auto done = drop({I::readIDCODE, I::readStatus}); !done) return done;
  if (auto done = Engine::instructions(jtag, {I::endConfigurationMode, I::zero}); !done) return done;
  if (auto done = drop({I::readStatus, I::readIDCODE}); !done) return done;
  if (auto done = Engine::instructions(
          jtag, {I::configurationMode, I::reload, I::noop, I::endConfigurationMode, I::noop});
      !done)
    return done;
  if (auto done = drop({I::readIDCODE}); !done) return done;
  if (auto done = Engine::instruction(jtag, I::noop); !done) return done;
  if (auto done = drop({I::readIDCODE}); !done) return done;
  const auto status = Engine::read32(jtag, I::readStatus);
  if (!status) return std::unexpected(status.error());
  run.say("Cleared the CRC error: " + Engine::Status{*status}.description());
  return {};
}

// One stretch of flash to program. The span only views the bytes of the bitstream or region, so
// those must stay alive and unchanged until the last page is sent.
struct WriteEntry {
  std::int64_t offset = 0;
  std::span<const std::uint8_t> bytes;
  // Rounds up: 257 bytes take (257 + 255) / 256 = 2 pages, and an empty entry takes none.
  std::int64_t pages() const { return (std::int64_t(bytes.size()) + SPI::pageBytes - 1) / SPI::pageBytes; }
};

}  // namespace

// The refusals come as early as they can: unsuitable input before the board is touched, a wrong
// chip before its SRAM is erased, an unknown, protected or too small flash before its first block
// is erased. From then until the last page, a stop or failed scan returns at once and can leave
// the flash partly erased or written.
GowinConfiguration::Result<GowinConfiguration::Outcome> GowinConfiguration::writeSPIFlash(
    const GowinBitstream& bitstream, bool withBitstream, const std::vector<FlashRegion>& regions, int readBackPasses,
    MPSSEJTAG& jtag, std::uint32_t hertz, std::uint32_t controlHertz, const Progress& progress, const Log& log,
    std::stop_token stop) const {
  using I = Instruction;
  const SPIRun run{*this, jtag, progress, log, stop};
  const auto fail = [](auto failure) { return std::unexpected(Failure{std::move(failure)}); };

  // Opening: nothing reaches the board before these two checks.
  if (!isGW2A(bitstream.idcode)) return fail(Failure::FlashUnsupported{bitstream.idcode});
  const auto streamBytes = std::int64_t(bitstream.stream.size());
  // The flash's size is not known yet, so no capacity is passed; the same check runs again with
  // the real one after identification. The board still runs its design, hence no restart.
  if (const auto issues = FlashData::placementIssues(placementRegions(regions), streamBytes, std::nullopt);
      !issues.empty())
    return fail(Failure::FlashDataIssue{issues.front(), Restart::notNeeded});
  if (auto control = changeClock(jtag, controlHertz); !control) return std::unexpected(control.error());
  if (auto reset = jtag.resetTAP(); !reset) return SPIRun::scanFailed(reset.error());
  const auto idcode = read32(jtag, I::readIDCODE);
  if (!idcode) return std::unexpected(idcode.error());
  // Stream and board are tested against the same masked value, so passing both tests means that
  // they agree apart from the version bits.
  if (!isGW2A(*idcode)) return fail(Failure::WrongChip{bitstream.idcode, *idcode});
  Outcome outcome;
  const auto before = read32(jtag, I::readStatus);
  if (!before) return std::unexpected(before.error());
  outcome.statusBefore = Status{*before};
  outcome.reloaded = outcome.statusBefore.has(crcError);
  run.say("Status before: " + outcome.statusBefore.description());
  if (outcome.reloaded)
    if (auto cleared = clearCRCError(run); !cleared) return std::unexpected(cleared.error());
  run.report(0, 1, Phase::erase);
  // From here the old design is gone, which is why the refusals between the identification and the
  // first block erase call run.restart.
  if (auto erased = eraseSRAM(jtag, stop); !erased) return std::unexpected(erased.error());
  // The page waits further down are counted in clocks of this same frequency. Changing the clock
  // in between would make them too short or too long.
  if (auto fast = changeClock(jtag, hertz); !fast) return std::unexpected(fast.error());
  const auto& wake = GowinSPIAccess::wakeCommands();
  for (std::size_t i = 0; i < wake.size(); ++i) {
    if (auto sent = jtag.runScans(GowinSPIAccess::transferScans(wake[i])); !sent) return SPIRun::scanFailed(sent.error());
    // Indexes 2 and 3 are the reset and the release from power-down, which need time to take
    // effect. Reset enable at index 1 gets no wait, because the reset has to follow it directly.
    if (i >= 2) sleep(spiWakeWait, stop);  // a stop only shortens these
  }
  if (auto selected = jtag.scanIR(Bytes{GowinSPIAccess::instruction}, 8, false); !selected)
    return SPIRun::scanFailed(selected.error());

  // Identification: 21 readings of the ID and the status register.
  std::vector<std::vector<std::uint8_t>> ids, statuses;
  for (int i = 0; i < spiIdentificationReadings; ++i) {
    // The instruction register was loaded just before the loop, so the first reading skips that
    // step; the later ones load it again.
    auto id = i == 0 ? run.readSelected({0x9F}, 3) : run.read({0x9F}, 3);
    if (!id) return std::unexpected(id.error());
    ids.push_back(std::move(*id));
    auto status = run.read({0x05}, 1);
    if (!status) return std::unexpected(status.error());
    statuses.push_back(std::move(*status));
  }
  const auto id = GowinSPIAccess::majorityReading(ids).value_or(std::vector<std::uint8_t>{});
  const auto statusReading = GowinSPIAccess::majorityReading(statuses);
  // The fallback 0xFF has protection bits set (0xFF & 0x9C = 0x9C), so a missing reading ends in
  // the refusal below and not in an erase.
  const std::uint8_t statusRegister = statusReading && !statusReading->empty() ? statusReading->front() : 0xFF;
  std::string idText;
  for (const auto byte : id) idText += fmt::format("{:02X}", byte);
  run.say(fmt::format("SPI flash: ID {}, status 0x{:02X} (each the majority of {})", idText, statusRegister,
                      spiIdentificationReadings));
  // Capacity, erase wait and page wait come from the table entry, so the write cannot go on with
  // an ID that is not listed.
  const auto chip = SPIFlashChip::forJEDEC(id);
  if (!chip) return fail(Failure::SPIFlashUnknown{id, run.restart(controlHertz)});
  // Only the masked bits count: 0x02 gives 0 and passes, while 0x1C stays 0x1C and is refused.
  if ((statusRegister & spiProtectionBits) != 0)
    return fail(Failure::SPIFlashProtected{statusRegister, run.restart(controlHertz)});
  if (withBitstream && streamBytes > chip->bytes)
    return fail(Failure::SPIFlashTooSmall{streamBytes, chip->bytes, run.restart(controlHertz)});
  if (const auto issues = FlashData::placementIssues(placementRegions(regions), streamBytes, chip->bytes);
      !issues.empty())
    return fail(Failure::FlashDataIssue{issues.front(), run.restart(controlHertz)});

  // The bitstream always sits at offset 0 and is written first. Without it, only the regions are
  // erased and written.
  std::vector<WriteEntry> entries;
  if (withBitstream) entries.push_back({0, bitstream.stream});
  for (const auto& region : regions) entries.push_back({region.offset, region.bytes});
  std::vector<std::int64_t> blocks;
  for (const auto& entry : entries) {
    if (entry.bytes.empty()) continue;
    // Counts whole blocks: 65537 bytes at offset 131072 take two, numbers 2 and 3.
    const auto count = (std::int64_t(entry.bytes.size()) + spiBlockBytes - 1) / spiBlockBytes;
    for (std::int64_t b = 0; b < count; ++b) blocks.push_back(entry.offset / spiBlockBytes + b);
  }

  // Erase: the busy bit is polled after each block until it clears, so a
  // flash slower than its table never has pages sent while it is busy.
  run.say(fmt::format("Erasing {} blocks of the {}{}", blocks.size(), chip->name,
                      chip->verified ? "" : " (not checked on hardware)"));
  // A setting takes precedence over the table's wait. The bound limits only the polling, so a
  // large factor costs a healthy flash nothing: with a wait of 2 s, polling gives up after 8 s.
  const auto eraseBound = 4 * spiBlockEraseWait.value_or(chip->blockEraseWait);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (stop.stop_requested()) return SPIRun::scanFailed(JTAGScanFailure::cancelled());
    if (auto erased = jtag.runScans(GowinSPIAccess::blockEraseScans(blocks[i])); !erased)
      return SPIRun::scanFailed(erased.error());
    if (auto idle = run.untilIdle("block erase", blocks[i] * spiBlockBytes, eraseBound); !idle)
      return std::unexpected(idle.error());
    run.report(std::int64_t(i) + 1, std::int64_t(blocks.size()), Phase::erase);
  }

  // Pages: the page program's wait is TCK clocks inside the batch. The
  // status read after each page's wait, captured in the same program,
  // shows a flash slower than that wait before a page reaches it busy.
  std::int64_t pageCount = 0, byteCount = 0;
  for (const auto& entry : entries) {
    pageCount += entry.pages();
    byteCount += std::int64_t(entry.bytes.size());
  }
  // For example, 3 ms at 10 MHz are 30000 clocks. Waiting in clocks lets a whole batch run without
  // the host timing each page.
  const auto clocks = GowinSPIAccess::waitClocks(spiPageWait.value_or(chip->pageWait), hertz);
  const auto reading = GowinSPIAccess::statusReadingScans();
  run.say(fmt::format("Writing {} pages ({} bytes) at {} kHz", pageCount, byteCount, hertz / 1000));
  run.report(0, pageCount, Phase::write);
  std::int64_t pagesDone = 0;
  for (const auto& entry : entries) {
    for (std::int64_t first = 0; first < entry.pages(); first += spiPagesPerBatch) {
      if (stop.stop_requested()) return SPIRun::scanFailed(JTAGScanFailure::cancelled());
      // Pages count from 0 within each entry and a batch never spans two entries. With 40 pages
      // the batches are 0 to 15, 16 to 31 and 32 to 39.
      const auto end = std::min(first + spiPagesPerBatch, entry.pages());
      std::vector<JTAGScan> batch;
      for (auto page = first; page < end; ++page) {
        const auto scans = GowinSPIAccess::pageProgramScans(page, entry.bytes, clocks, entry.offset);
        batch.insert(batch.end(), scans.begin(), scans.end());
        // Each page adds one captured status, so the batch's result holds one capture per page, in
        // page order.
        batch.insert(batch.end(), reading.begin(), reading.end());
      }
      const auto written = jtag.runScans(batch);
      if (!written) return SPIRun::scanFailed(written.error());
      // Capture k belongs to page first + k: with first = 16 and k = 3 in an entry at offset 0, a
      // busy flash is reported at 19 × 256 = 4864.
      for (std::size_t k = 0; k < written->size(); ++k) {
        const auto word = GowinSPIAccess::responseBytes((*written)[k], 1, 1).front();
        if ((word & GowinSPIAccess::busyBit) != 0)
          return fail(Failure::SPIFlashBusy{"page write",
                                            entry.offset + (first + std::int64_t(k)) * GowinSPIAccess::pageBytes, word});
      }
      pagesDone += end - first;
      run.report(pagesDone, pageCount, Phase::write);
    }
  }
  // Only the regions are compared byte by byte. The bitstream is judged by the chip that loads it,
  // through the status and user code after the reload.
  if (!regions.empty() && readBackPasses >= 1)
    if (auto same = readBackRegions(regions, readBackPasses, jtag, log, progress, stop); !same)
      return std::unexpected(same.error());

  // Closing: the chip starts from its new flash.
  run.report(0, 1, Phase::reload);
  if (auto control = changeClock(jtag, controlHertz); !control) return std::unexpected(control.error());
  if (auto sent = instructions(jtag, {I::reload, I::noop}); !sent) return std::unexpected(sent.error());
  const auto deadline = now() + spiBootLimit;
  auto word = read32(jtag, I::readStatus);
  if (!word) return std::unexpected(word.error());
  // The status was read once before the loop, so a chip that is already through costs no poll.
  // When the time limit passes the loop just ends, and the last word is judged below.
  while ((*word & 0x2001u) == 0 && now() < deadline) {
    // The flash is whole here: a stop leaves it unchecked, not half written.
    if (stop.stop_requested()) return fail(Failure::CheckCancelled{});
    sleep(spiBootPoll, stop);
    if (stop.stop_requested()) return fail(Failure::CheckCancelled{});
    word = read32(jtag, I::readStatus);
    if (!word) return std::unexpected(word.error());
  }
  outcome.statusAfter = Status{*word};
  run.say("Status after RELOAD: " + outcome.statusAfter.description());
  const bool errors = !outcome.statusAfter.errorNames().empty();
  // Done together with an error flag still counts as rejected. Without done, a CRC error is a
  // rejection too, and anything else is reported as not done.
  if (outcome.statusAfter.has(doneFinal) && errors) return fail(Failure::Rejected{outcome.statusAfter});
  if (!outcome.statusAfter.has(doneFinal)) {
    if (outcome.statusAfter.has(crcError)) return fail(Failure::Rejected{outcome.statusAfter});
    return fail(Failure::NotDone{outcome.statusAfter});
  }
  const auto usercode = read32(jtag, I::readUsercode);
  if (!usercode) return std::unexpected(usercode.error());
  const std::uint16_t expected = bitstream.usercode.value_or(bitstream.checksum);
  // Only the low 16 bits are compared: 0x1234ABCD counts as 0xABCD. When regions alone were
  // written, the flash may hold some other bitstream, so its code is recorded but not judged.
  if (withBitstream && std::uint16_t(*usercode) != expected) return fail(Failure::ChecksumMismatch{expected, *usercode});
  outcome.usercode = *usercode;
  run.report(1, 1, Phase::reload);
  return outcome;
}

// Needs passes of at least 1, which the caller checks: with no readings there would be nothing
// from the flash to compare. The first byte whose majority differs ends the read-back with its
// address.
GowinConfiguration::Result<void> GowinConfiguration::readBackRegions(const std::vector<FlashRegion>& regions, int passes,
                                                                    MPSSEJTAG& jtag, const Log& log,
                                                                    const Progress& progress,
                                                                    std::stop_token stop) const {
  const SPIRun run{*this, jtag, progress, log, stop};
  std::int64_t chunks = 0;
  for (const auto& region : regions) chunks += (std::int64_t(region.bytes.size()) + 255) / 256;
  run.report(0, chunks, Phase::verify);
  std::int64_t chunksDone = 0, differing = 0;
  for (const auto& region : regions) {
    const auto size = std::int64_t(region.bytes.size());
    for (std::int64_t c = 0; c < size; c += 256) {
      if (stop.stop_requested()) return SPIRun::scanFailed(JTAGScanFailure::cancelled());
      // The last chunk may be short: 600 bytes are read as 256, 256 and 88.
      const auto n = std::min<std::int64_t>(size - c, 256);
      const auto address = region.offset + c;
      // The address goes out as 24 bits, highest byte first: 0x012345 becomes 01 23 45.
      const std::vector<std::uint8_t> command{0x03, std::uint8_t(address >> 16), std::uint8_t(address >> 8),
                                              std::uint8_t(address)};
      std::vector<std::vector<std::uint8_t>> readings;
      for (int k = 0; k < passes; ++k) {
        auto reading = run.read(command, n);
        if (!reading) return std::unexpected(reading.error());
        readings.push_back(std::move(*reading));
      }
      for (std::int64_t j = 0; j < n; ++j) {
        // The vote is taken per byte, not per whole reading. Three readings that are each wrong at
        // a different place still give every byte by at least two votes to one.
        std::map<std::uint8_t, int> counts;
        for (const auto& reading : readings) counts[reading[std::size_t(j)]] += 1;
        const std::uint8_t expected = region.bytes[std::size_t(c + j)];
        // With 5 passes of which 4 match, this adds 1. Indexing also inserts the expected value
        // with a count of 0 if it was never read; that entry cannot win, since a value that was
        // read has a count of at least 1.
        differing += passes - counts[expected];
        // Of equally frequent values the smallest: the map runs ascending.
        auto majority = counts.begin();
        for (auto it = counts.begin(); it != counts.end(); ++it)
          if (it->second > majority->second) majority = it;
        if (majority->first != expected)
          return std::unexpected(Failure{Failure::DataDiffers{region.name, address + j}});
      }
      run.report(++chunksDone, chunks, Phase::verify);
    }
  }
  // Outvoted readings do not fail the check; their number goes to the log, where a high one points
  // to an unreliable connection.
  run.say(fmt::format("Read back {} data image{} {} \u00d7 and took each byte's majority: all equal ({} single "
                      "readings differed)",
                      regions.size(), regions.size() == 1 ? "" : "s", passes, differing));
  return {};
}

}  // namespace quarnel
