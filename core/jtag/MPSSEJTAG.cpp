/*
 * Runs JTAG operations through an FTDI chip. Each operation builds an MPSSE program, and execute()
 * sends it, reads the number of answer bytes it calls for and decodes them. open() has to come
 * first, since it puts the chip into MPSSE mode and the TAP into Run-Test/Idle, the state where
 * the ready-made move lists for entering a shift begin. Public operations hold one mutex
 * throughout and call each other while holding it, so the lock must be recursive; helpers such as
 * execute() and runMoves() rely on their caller holding it. A read that times out is remembered
 * and cleared up before the next program is sent.
 */
#include "jtag/MPSSEJTAG.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

namespace quarnel {
namespace {

using Variant = MPSSE::Variant;

// FTDI vendor requests (AN_232B-04 and the D2XX sources' request table).
constexpr std::uint8_t requestReset = 0x00;
constexpr std::uint8_t requestLatency = 0x09;
constexpr std::uint8_t requestBitMode = 0x0B;
constexpr std::uint16_t resetChannel = 0, purgeReceive = 1, purgeTransmit = 2;
// The high byte of the value selects the mode and the low byte is the pin mask.
constexpr std::uint16_t bitModeReset = 0x0000, bitModeMPSSE = 0x0200;

// Five clocks with TMS high reach Test-Logic-Reset from whatever state the TAP is in, so this list
// also works when the state is unknown.
const std::vector<bool> toTestLogicResetThenIdle{true, true, true, true, true, false};
const std::vector<bool> idleToShiftDR{true, false, false};
const std::vector<bool> idleToShiftIR{true, true, false, false};
// Passes Capture-DR, Exit1-DR and Pause-DR and ends in Exit2-DR. One more clock with TMS low is
// needed to enter Shift-DR, which is why users of this list add {false}.
const std::vector<bool> idleToPauseDR{true, false, true, false, true};
// Goes through Exit1 and Update. The first of these clocks still shifts one bit, as the TAP leaves
// Shift on it.
const std::vector<bool> shiftToIdle{true, true, false};

Bytes filled(std::size_t count, std::uint8_t byte) { return Bytes(count, byte); }

// Keeps the failure and drops the captures, for programs that are run only for their effect on the
// TAP.
MPSSEJTAG::Result<void> discardCaptures(const MPSSEJTAG::Result<std::vector<Bytes>>& done) {
  if (!done) return std::unexpected(done.error());
  return {};
}

std::string outOfStepText() {
  return "the FTDI chip's answers are out of step with its commands; unplug the board and "
         "plug it in again";
}

}  // namespace

// The variant is read from the member link_, because the parameter has been moved from; link_ must
// therefore stay declared before variant_. A piece is at least one byte so that the loop in
// streamDR() always advances.
MPSSEJTAG::MPSSEJTAG(std::unique_ptr<MPSSELink> link, std::uint8_t value, std::uint8_t direction,
                     std::chrono::nanoseconds timeout, std::optional<JTAGChain> chain,
                     std::uint32_t hertz, std::int64_t pieceBytes)
    : link_(std::move(link)),
      variant_(link_->variant()),
      value_(value),
      direction_(direction),
      timeout_(timeout),
      chain_(std::move(chain)),
      hertz_(hertz),
      pieceBytes_(std::max<std::int64_t>(pieceBytes, 1)) {}

std::optional<JTAGChain> MPSSEJTAG::chain() const {
  Lock lock(mutex_);
  return chain_;
}
// Later scans pad for the new chain. An empty value or a chain of fewer than two devices turns the
// padding off.
void MPSSEJTAG::setChain(std::optional<JTAGChain> chain) {
  Lock lock(mutex_);
  chain_ = std::move(chain);
}
std::uint32_t MPSSEJTAG::hertz() const {
  Lock lock(mutex_);
  return hertz_;
}
// This only records the rate and sends nothing to the chip, so the divisor has to be written
// separately. execute() works out its read time from this value; a rate above the real TCK would
// make it give up too early.
void MPSSEJTAG::setHertz(std::uint32_t hertz) {
  Lock lock(mutex_);
  hertz_ = hertz;
}

// An invalid command makes the chip answer FA followed by that command, which shows that it is in
// MPSSE mode and that its next answer byte belongs to the latest command. If the read fails, those
// two bytes may still arrive, so they are noted as stale.
MPSSEJTAG::Result<void> MPSSEJTAG::syncCheck() {
  if (auto sent = link_->write(std::array{MPSSE::bogus}); !sent) return sent;
  auto reply = link_->read(2, timeout_);
  if (!reply) {
    staleAnswer_ = 2;
    return std::unexpected(reply.error());
  }
  if (*reply != Bytes{MPSSE::badCommand, MPSSE::bogus})
    return std::unexpected(JTAGScanFailure::unexpectedAnswer(
        "sync answered " + fmt::format("{}", fmt::join(MPSSE::hexDump(*reply), ""))));
  return {};
}

MPSSEJTAG::Result<void> MPSSEJTAG::open() {
  Lock lock(mutex_);
  // The channel reset below drops whatever an earlier user left behind.
  staleAnswer_.reset();
  outOfStep_ = false;
  // The order matters: the channel is reset and both buffers are emptied before the mode changes,
  // and the bit mode goes through reset before MPSSE is switched on.
  const std::pair<std::uint8_t, std::uint16_t> requests[] = {
      {requestReset, resetChannel},   {requestReset, purgeReceive},
      {requestReset, purgeTransmit},  {requestLatency, 2},
      {requestBitMode, bitModeReset}, {requestBitMode, bitModeMPSSE}};
  for (auto [request, value] : requests)
    if (auto done = link_->control(request, value); !done) return done;
  if (auto synced = syncCheck(); !synced) return synced;
  if (auto set = link_->write(MPSSE::setupCommand(value_, direction_, variant_)); !set) return set;
  // Both divisors give 1 MHz: 30 MHz / (29 + 1) and 6 MHz / (5 + 1). The recorded rate below has
  // to match them.
  if (auto clock = link_->write(MPSSE::divisorCommand(variant_ == Variant::highSpeed ? 29 : 5));
      !clock)
    return clock;
  hertz_ = 1'000'000;
  return runMoves(toTestLogicResetThenIdle);
}

void MPSSEJTAG::close() {
  Lock lock(mutex_);
  (void)link_->control(requestBitMode, bitModeReset);
  // The result of the mode reset above is dropped so that the link is closed even when the chip
  // can no longer be reached.
  link_->close();
}

// Answer bytes that arrive after a read gave up would otherwise become the
// next operation's answer and shift every later capture. So: purge the
// chip's receive buffer, read through what is still in flight up to the
// echo of two invalid commands, then check the echo once more on its own.
// If the link cannot be brought back in step it is reported broken rather
// than answering with wrong bits.
MPSSEJTAG::Result<void> MPSSEJTAG::inStep() {
  if (outOfStep_) return std::unexpected(JTAGScanFailure::link(outOfStepText()));
  if (!staleAnswer_) return {};
  // The late answer plus the four marker bytes is the most that can still come in: after a lost
  // 10-byte answer, at most 14 bytes are read.
  const std::int64_t limit = *staleAnswer_ + 4;
  staleAnswer_.reset();
  // Set before the first step that can fail, so each early return below leaves the link marked as
  // broken. After that, further programs are refused until open() clears the mark.
  outOfStep_ = true;
  if (auto purged = link_->control(requestReset, purgeReceive); !purged) return purged;
  // Two different invalid commands give a four-byte echo that a late syncCheck() answer, FA AA,
  // can't be mistaken for.
  const Bytes marker{MPSSE::badCommand, 0xAA, MPSSE::badCommand, 0xAB};
  if (auto sent = link_->write(std::array<std::uint8_t, 2>{0xAA, 0xAB}); !sent) return sent;
  Bytes tail;
  // One deadline covers the whole search, so bytes that trickle in one at a time can't stretch it
  // past the timeout.
  const auto deadline = std::chrono::steady_clock::now() + timeout_;
  for (std::int64_t seen = 0; tail != marker; ++seen) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (seen >= limit || left <= std::chrono::nanoseconds(0))
      return std::unexpected(JTAGScanFailure::link(outOfStepText()));
    auto byte = link_->read(1, left);
    if (!byte) return std::unexpected(JTAGScanFailure::link(outOfStepText()));
    tail.push_back(byte->front());
    // Only the last four bytes are kept. With one stale byte ahead of the echo, the fifth byte
    // read pushes it out and the marker matches.
    if (tail.size() > marker.size()) tail.erase(tail.begin());
  }
  if (!syncCheck()) return std::unexpected(JTAGScanFailure::link(outOfStepText()));
  outOfStep_ = false;
  return {};
}

// Takes its own copy of the program, since it appends to the bytes. The caller must hold the lock.
// Late answers are cleared before anything is written, because bytes arriving afterwards could not
// be told apart from the new answer.
MPSSEJTAG::Result<std::vector<Bytes>> MPSSEJTAG::execute(MPSSE::Program program) {
  if (program.bytes.empty()) return std::vector<Bytes>{};
  if (auto ready = inStep(); !ready) return std::unexpected(ready.error());
  // Send-immediate only flushes answers: a program that reads nothing (the
  // pieces of a bitstream) goes out without it.
  if (!program.reads.empty()) program.bytes.push_back(MPSSE::sendImmediate);
  if (auto sent = link_->write(program.bytes); !sent) return std::unexpected(sent.error());
  if (program.reads.empty()) return program.decode({});
  const auto count = std::int64_t(program.reads.size());
  // The fixed allowance plus the time the read bits take at the current TCK.
  const auto clocking = std::chrono::duration<double>(8.0 * double(count) /
                                                      double(std::max<std::uint32_t>(hertz_, 1)));
  // At 1 MHz a 68-byte answer adds 544 microseconds to the allowance. An entry with fewer than 8
  // bits is counted as a full byte, which errs on the long side.
  const auto answer =
      link_->read(count, timeout_ + std::chrono::duration_cast<std::chrono::nanoseconds>(clocking));
  if (!answer) {
    // After a timeout up to count bytes may still be on their way; noting the number makes the
    // next execute() go through inStep() first.
    if (answer.error() == JTAGScanFailure::timeout()) staleAnswer_ = count;
    return std::unexpected(answer.error());
  }
  return program.decode(*answer);
}

MPSSEJTAG::Result<std::vector<Bytes>> MPSSEJTAG::run(const MPSSE::Program& program) {
  Lock lock(mutex_);
  return execute(program);
}

MPSSEJTAG::Result<void> MPSSEJTAG::runMoves(const std::vector<bool>& tms) {
  auto moves = program();
  moves.clockTMS(tms);
  return discardCaptures(execute(std::move(moves)));
}

MPSSEJTAG::Result<void> MPSSEJTAG::resetTAP() {
  Lock lock(mutex_);
  return runMoves(toTestLogicResetThenIdle);
}

// Surrounds the target's bits with ones for the other devices. In an instruction scan these select
// BYPASS, and in a data scan each bypassed device takes one bit. Device 0's bits are shifted
// first, so the list runs from the TDO end. With instruction lengths 5, 4 and 8 and device 1
// active, a 4-bit instruction becomes 17 bits with offset 5.
MPSSEJTAG::Padded MPSSEJTAG::padForChain(std::span<const std::uint8_t> data, std::int64_t bits,
                                         bool ir) const {
  Lock lock(mutex_);
  // With no neighbours the data is only cut to the bytes that hold the bits: 12 bits keep two
  // bytes.
  if (!chain_ || chain_->devices.size() < 2)
    return {Bytes(data.begin(), data.begin() + (bits + 7) / 8), bits, 0};
  std::vector<Bytes> ones;
  std::vector<BitPiece> pieces;
  ones.reserve(chain_->devices.size());
  Padded padded;
  for (std::size_t i = 0; i < chain_->devices.size(); ++i) {
    if (std::int64_t(i) == chain_->active) {
      padded.offset = padded.bits;
      pieces.push_back({data, bits});
      padded.bits += bits;
      continue;
    }
    const std::int64_t f = ir ? chain_->devices[i].irLength : 1;
    ones.push_back(filled(std::size_t((f + 7) / 8), 0xFF));
    pieces.push_back({ones.back(), f});
    padded.bits += f;
  }
  padded.data = joinBits(pieces);
  return padded;
}

// Does one complete scan from Run-Test/Idle and back: the moves in path have to end in Shift, and
// the shift's exit leads home. The capture spans the whole padded chain, so the target's own bits
// are cut out at the offset.
MPSSEJTAG::Result<Bytes> MPSSEJTAG::scan(std::span<const std::uint8_t> data, std::int64_t bits,
                                         bool read, bool ir,
                                         const std::vector<std::vector<bool>>& path) {
  Lock lock(mutex_);
  if (bits < 1) return Bytes{};  // a TMS path without a shift would leave the TAP in Shift
  const auto padded = padForChain(data, bits, ir);
  auto scanProgram = program();
  for (const auto& moves : path) scanProgram.clockTMS(moves);
  scanProgram.shift(padded.data, padded.bits, read, true);
  auto captures = execute(std::move(scanProgram));
  if (!captures) return std::unexpected(captures.error());
  if (!read) return Bytes{};
  return extractBits(captures->front(), padded.offset, bits);
}

MPSSEJTAG::Result<Bytes> MPSSEJTAG::scanIR(std::span<const std::uint8_t> data, std::int64_t bits,
                                           bool read) {
  return scan(data, bits, read, true, {idleToShiftIR});
}

MPSSEJTAG::Result<Bytes> MPSSEJTAG::scanDR(std::span<const std::uint8_t> data, std::int64_t bits,
                                           bool read) {
  return scan(data, bits, read, false, {idleToShiftDR});
}

MPSSEJTAG::Result<Bytes> MPSSEJTAG::scanDRThroughPause(std::span<const std::uint8_t> data,
                                                       std::int64_t bits, bool read) {
  return scan(data, bits, read, false, {idleToPauseDR, {false}});
}

MPSSEJTAG::Result<void> MPSSEJTAG::idle(std::int64_t clocks) {
  Lock lock(mutex_);
  auto idleProgram = program();
  idleProgram.idleClocks(clocks);
  return discardCaptures(execute(std::move(idleProgram)));
}

// Joins many scans into few USB transfers. The result has one entry per reading scan, in the order
// of the scans; writes, idles and scans without bits add none. On failure or cancellation the
// captures gathered so far are not returned.
MPSSEJTAG::Result<std::vector<Bytes>> MPSSEJTAG::runScans(const std::vector<JTAGScan>& scans,
                                                           std::stop_token stop) {
  Lock lock(mutex_);
  auto batch = program();
  std::vector<Bytes> captured;
  // Where the target's bits sit in each capture of the batch under way.
  std::vector<std::pair<std::int64_t, std::int64_t>> reads;
  // TMS moves not yet clocked: a scan's last bit and its way back to
  // Run-Test/Idle go out with the next scan's way in as few TMS commands as
  // they fit, TDI held at that last bit (no other of these clocks shifts).
  std::vector<bool> moves;
  std::optional<bool> movesTDI;
  const auto flushMoves = [&] {
    if (!moves.empty()) batch.clockTMS(moves, movesTDI);
    moves.clear();
    movesTDI.reset();
  };
  const auto append = [&](const auto& data, std::int64_t bits, bool ir, bool read,
                          const std::vector<std::vector<bool>>& path) {
    if (bits < 1) return;
    const auto padded = padForChain(data, bits, ir);
    if (read) {
      // A reading scan can't leave its last bit among the pending moves, as those go out through
      // clockTMS(), which captures nothing. It is therefore shifted with its own exit.
      flushMoves();
      for (const auto& step : path) batch.clockTMS(step);
      batch.shift(padded.data, padded.bits, true, true);
      reads.emplace_back(padded.offset, bits);
      return;
    }
    for (const auto& step : path) moves.insert(moves.end(), step.begin(), step.end());
    const bool last = bitAt(padded.data, padded.bits - 1);
    // Pending moves, now including this scan's way in, must be clocked before the data bits. A
    // one-bit scan has no data ahead of its last bit and can stay in the pending list, unless its
    // bit needs the other TDI level. Two 8-bit data writes in a row are joined by the moves 1, 1,
    // 0, 1, 0, 0, which fit one command on a high-speed chip.
    if (padded.bits > 1 || (movesTDI && *movesTDI != last)) flushMoves();
    if (padded.bits > 1) batch.shift(padded.data, padded.bits - 1, false, false);
    moves.insert(moves.end(), {true, true, false});
    movesTDI = last;
  };
  const auto idle = [&](std::int64_t clocks) {
    if (clocks < 1) return;
    // A short wait joins the pending moves only if all of it fits one command: 3 moves and 2
    // clocks do on either variant, while 3 moves and 4 clocks do not and go to idleClocks().
    if (!moves.empty() && moves.size() + std::size_t(clocks) <= MPSSE::maxTMSRun(variant_)) {
      moves.insert(moves.end(), std::size_t(clocks), false);
      return;
    }
    flushMoves();
    batch.idleClocks(clocks);
  };
  for (std::size_t i = 0; i < scans.size(); ++i) {
    std::visit(Overloaded{
                   [&](const JTAGScan::IR& s) { append(s.data, s.bits, true, false, {idleToShiftIR}); },
                   [&](const JTAGScan::DR& s) { append(s.data, s.bits, false, false, {idleToShiftDR}); },
                   [&](const JTAGScan::DRThroughPause& s) {
                     append(s.data, s.bits, false, s.read, {idleToPauseDR, {false}});
                   },
                   [&](const JTAGScan::Idle& s) { idle(s.clocks); },
               },
               scans[i].value);
    // A batch is sent when its commands reach 64 KiB or the scans are used up. Stopping is checked
    // here, where the batches already sent have left the TAP in Run-Test/Idle and the new one
    // hasn't started.
    if (i + 1 < scans.size() && batch.bytes.size() < 65536) continue;
    flushMoves();
    if (stop.stop_requested()) return std::unexpected(JTAGScanFailure::cancelled());
    // Starting from an empty program resets the capture numbers to 0, so reads has to be cleared
    // with it for index k to match in both.
    auto sent = execute(std::exchange(batch, program()));
    if (!sent) return std::unexpected(sent.error());
    for (std::size_t k = 0; k < reads.size(); ++k)
      captured.push_back(extractBits((*sent)[k], reads[k].first, reads[k].second));
    reads.clear();
  }
  return captured;
}

MPSSEJTAG::Result<JTAGScanning::ChainReading> MPSSEJTAG::detectChain() {
  Lock lock(mutex_);
  if (auto reset = runMoves(toTestLogicResetThenIdle); !reset) return std::unexpected(reset.error());

  // After reset every device holds its IDCODE (bit 0 is 1) or its BYPASS
  // bit (0); ones shifted in behind them mark the end of the chain.
  auto idcodes = program();
  idcodes.clockTMS(idleToShiftDR);
  // 544 bits hold sixteen 32-bit IDCODEs and still leave 32 ones to mark the end.
  idcodes.shift(filled(68, 0xFF), 544, true, true);
  auto captured = execute(std::move(idcodes));
  if (!captured) return std::unexpected(captured.error());
  const Bytes& bits = captured->front();
  ChainReading reading;
  for (std::int64_t i = 0; i + 32 <= 544 && reading.idcodes.size() < 16;) {
    // An IDCODE starts with a 1, so a 0 here is the single BYPASS bit of a device without one. It
    // is listed as 0 and uses up one bit instead of 32.
    if (!bitAt(bits, i)) {
      reading.idcodes.push_back(0);
      i += 1;
      continue;
    }
    const auto idcode = std::uint32_t(uint64FromBits(extractBits(bits, i, 32), 32));
    if (idcode == 0xFFFFFFFFu) break;
    reading.idcodes.push_back(idcode);
    i += 32;
  }
  // The list is empty when the first 32 bits were all ones, which points to TDO stuck high; a list
  // of zeros alone points to stuck low.
  if (std::ranges::none_of(reading.idcodes, [](auto idcode) { return idcode != 0; }))
    return std::unexpected(JTAGScanFailure::tdoStuck(reading.idcodes.empty()));

  // 512 ones fill every instruction register; the zeros behind them reach
  // TDO after as many clocks as the registers have bits in all.
  auto lengths = program();
  lengths.clockTMS(idleToShiftIR);
  // The pattern is 512 ones, 512 zeros and 512 ones. The last block is what remains in the
  // registers when the scan ends, so the instruction each device takes up is BYPASS rather than
  // all zeros.
  Bytes pattern = filled(64, 0xFF);
  pattern.resize(128, 0x00);
  pattern.resize(192, 0xFF);
  lengths.shift(pattern, 1536, true, true);
  auto measured = execute(std::move(lengths));
  if (!measured) return std::unexpected(measured.error());
  std::optional<std::int64_t> total;
  // The first zero was sent as bit 512 and comes out later by the total register length: with 10
  // bits in all it is seen at bit 522, so k is 10.
  for (std::int64_t k = 0; k < 512 && !total; ++k)
    if (!bitAt(measured->front(), 512 + k)) total = k;
  if (!total) return std::unexpected(JTAGScanFailure::tdoStuck(true));
  reading.irLength = *total;

  // Every device now holds the all-ones BYPASS instruction: give each its
  // reset instruction back.
  if (auto reset = runMoves(toTestLogicResetThenIdle); !reset) return std::unexpected(reset.error());
  return reading;
}

// Sends c bytes of ones and then c bytes of zeros and looks for the first zero to come out. For a
// limit of 100 bits c is 13; on a lone device with a 40-bit register the ones end at 104 and the
// zero appears at 144, giving 40. No value, as opposed to an error, means that the scan worked but
// showed no delay or no zero within the window.
MPSSEJTAG::Result<std::optional<std::int64_t>> MPSSEJTAG::measureDRLength(
    std::int64_t maximumBits) {
  Lock lock(mutex_);
  if (maximumBits < 1) return std::optional<std::int64_t>{};
  const std::int64_t limit = variant_ == Variant::highSpeed ? 4'194'304 : 2'048;
  const std::int64_t c = (std::min(maximumBits, limit) + 7) / 8;
  Bytes pattern = filled(std::size_t(c), 0xFF);
  pattern.resize(std::size_t(2 * c), 0x00);
  auto window = scanDR(pattern, 16 * c, true);
  if (!window) return std::unexpected(window.error());
  for (std::int64_t i = 8 * c; i < 16 * c; ++i)
    if (!bitAt(*window, i))
      return i > 8 * c ? std::optional<std::int64_t>(i - 8 * c) : std::nullopt;
  return std::optional<std::int64_t>{};
}

// Takes the samples in batches, each sample being a full pass through Capture-DR and back to
// Run-Test/Idle. Zeros are shifted in and pass Update-DR every time, so the selected register must
// be one that can take them. A length below 1 gives count empty samples without touching the link.
MPSSEJTAG::Result<std::vector<Bytes>> MPSSEJTAG::sampleDR(std::int64_t bits, std::int64_t count) {
  Lock lock(mutex_);
  std::vector<Bytes> samples;
  if (count < 1) return samples;
  if (bits < 1) return std::vector<Bytes>(std::size_t(count));
  const auto padded = padForChain(filled(std::size_t((bits + 7) / 8), 0), bits, false);
  const std::int64_t budget = variant_ == Variant::highSpeed ? 1'048'576 : 512;
  // The budget limits the data bytes of one batch: a 256-bit register takes 32 bytes, so a
  // full-speed chip gets 16 samples per batch. A register larger than the budget still goes out,
  // one sample at a time.
  const std::int64_t per = std::max<std::int64_t>(1, budget / ((padded.bits + 7) / 8));
  samples.reserve(std::size_t(count));
  while (std::int64_t(samples.size()) < count) {
    const std::int64_t r = std::min(count - std::int64_t(samples.size()), per);
    auto batch = program();
    for (std::int64_t i = 0; i < r; ++i) {
      batch.clockTMS(idleToShiftDR);
      batch.shift(padded.data, padded.bits, true, true);
    }
    auto captures = execute(std::move(batch));
    if (!captures) return std::unexpected(captures.error());
    for (const auto& capture : *captures)
      samples.push_back(padded.offset == 0 && padded.bits == bits
                            ? capture
                            : extractBits(capture, padded.offset, bits));
  }
  return samples;
}

// Shifts one long data register in pieces, with the TAP resting in Shift-DR between them. The lock
// is held to the end, because another operation in between would clock its moves into the open
// shift.
MPSSEJTAG::Result<void> MPSSEJTAG::streamDR(std::span<const std::uint8_t> data, std::int64_t bits,
                                            const Progress& progress, std::int64_t totalBits,
                                            std::stop_token stop) {
  Lock lock(mutex_);
  // A lone device needs no padding: stream straight from the caller's bytes.
  std::optional<Padded> padded;
  if (chain_ && chain_->devices.size() >= 2) padded = padForChain(data, bits, false);
  const std::span<const std::uint8_t> stream = padded ? std::span(padded->data) : data;
  const std::int64_t total = padded ? padded->bits : bits;
  if (bits < 1) return {};
  if (auto entered = runMoves(idleToShiftDR); !entered) return entered;
  const std::int64_t pieceBits = pieceBytes_ * 8;
  for (std::int64_t done = 0; done < total;) {
    if (stop.stop_requested()) {
      (void)runMoves(shiftToIdle);
      // The moves just run bring the TAP back to Run-Test/Idle, so the next operation can start
      // from its usual state. They pass Update-DR, so the device sees a shortened scan.
      return std::unexpected(JTAGScanFailure::cancelled());
    }
    const std::int64_t k = std::min(total - done, pieceBits);
    Bytes unaligned;
    std::span<const std::uint8_t> piece;
    if (done % 8) {
      unaligned = extractBits(stream, done, k);
      piece = unaligned;
    } else {
      piece = stream.subspan(std::size_t(done / 8), std::size_t((done + k + 7) / 8 - done / 8));
    }
    auto pieceProgram = program();
    pieceProgram.bytes.reserve(std::size_t(k / 8 + 16));
    // Only the last piece leaves Shift-DR. With 1,000-byte pieces a stream of 20,000 bits goes out
    // as 8,000, 8,000 and 4,000 bits, and the third carries the exit.
    pieceProgram.shift(piece, k, false, done + k == total);
    if (auto sent = execute(std::move(pieceProgram)); !sent) return std::unexpected(sent.error());
    done += k;
    if (progress) progress(done / 8, totalBits / 8);
  }
  return {};
}

}  // namespace quarnel
