#pragma once
// The JTAG configuration logic of Gowin FPGAs, driven through the FTDI
// MPSSE driver: the timing settings, the status register, the instruction
// set, the elementary steps every operation shares, the SRAM load, the
// embedded flash write of GW1N chips and the SPI flash write through a
// GW2A.
//
// Operations borrow an open driver, change its TCK and leave it open; they
// return their closed failure set and write no failure texts (the
// programmer renders them).

#include "configuration/GowinBitstream.hpp"
#include "configuration/GowinClock.hpp"
#include "configuration/GowinConfigurationPhase.hpp"
#include "configuration/GowinFlashChip.hpp"
#include "jtag/MPSSEJTAG.hpp"
#include "project/FlashData.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct GowinConfiguration {
  using Duration = std::chrono::nanoseconds;
  using Phase = GowinConfigurationPhase;

  /// The status register word as READ_STATUS gives it.
  struct Status {
    std::uint32_t raw = 0;
    /// "0x0001a020 (memory erase, DONE final, ready, POR)".
    std::string description() const;
    /// The names of the error bits (0 to 3) that are set, in bit order.
    std::vector<std::string> errorNames() const;
    bool has(std::uint32_t mask) const { return (raw & mask) != 0; }
    friend bool operator==(const Status&, const Status&) = default;
  };

  // Status bits the steps test.
  static constexpr std::uint32_t crcError = 0x1, memoryErase = 0x20, editMode = 0x80, nonJTAGActive = 0x400,
                                 gowinVLD = 0x1000, doneFinal = 0x2000, securityFinal = 0x4000, por = 0x10000,
                                 flashLock = 0x20000;
  static constexpr std::uint32_t gw2aIDCODE = 0x0000081B;

  enum class Instruction : std::uint8_t {
    configurationMode = 0x15,
    eraseSRAM = 0x05,
    noop = 0x02,
    eraseEnd = 0x09,
    loadInit = 0x12,
    xferWrite = 0x17,
    writeChecksum = 0x0A,
    loadEnd = 0x08,
    endConfigurationMode = 0x3A,
    readStatus = 0x41,
    readIDCODE = 0x11,
    readUsercode = 0x13,
    reload = 0x3C,
    zero = 0x00,
    eflashErase = 0x75,
    efProgram = 0x71,
  };

  /// One flash data image to write into an SPI flash.
  struct FlashRegion {
    std::string name;
    std::int64_t offset = 0;
    Bytes bytes;
    friend bool operator==(const FlashRegion&, const FlashRegion&) = default;
  };

  /// What became of the chip when a flash write was refused after its
  /// SRAM had been erased: nothing was erased yet, the chip was restarted
  /// from its unchanged flash, or that restart failed too.
  enum class Restart { notNeeded, restarted, failed };

  struct Failure {
    struct WrongChip {
      std::uint32_t bitstream = 0;
      std::uint32_t chip = 0;
      friend bool operator==(const WrongChip&, const WrongChip&) = default;
    };
    /// A status wait passed its deadline.
    struct Stuck {
      std::string step;
      Status status;
      friend bool operator==(const Stuck&, const Stuck&) = default;
    };
    struct NotDone {
      Status status;
      friend bool operator==(const NotDone&, const NotDone&) = default;
    };
    struct Rejected {
      Status status;
      friend bool operator==(const Rejected&, const Rejected&) = default;
    };
    /// A GW2A reports DONE without the security bit: the design did not start.
    struct NotStarted {
      Status status;
      friend bool operator==(const NotStarted&, const NotStarted&) = default;
    };
    struct ChecksumMismatch {
      std::uint16_t sent = 0;
      std::uint32_t read = 0;
      friend bool operator==(const ChecksumMismatch&, const ChecksumMismatch&) = default;
    };
    struct NotReady {
      Status status;
      friend bool operator==(const NotReady&, const NotReady&) = default;
    };
    struct FlashEraseFailed {
      Status status;
      friend bool operator==(const FlashEraseFailed&, const FlashEraseFailed&) = default;
    };
    struct FlashUnsupported {
      std::uint32_t idcode = 0;
      friend bool operator==(const FlashUnsupported&, const FlashUnsupported&) = default;
    };
    struct SPIFlashUnknown {
      std::vector<std::uint8_t> id;
      Restart restart = Restart::notNeeded;
      friend bool operator==(const SPIFlashUnknown&, const SPIFlashUnknown&) = default;
    };
    struct SPIFlashProtected {
      std::uint8_t statusRegister = 0;
      Restart restart = Restart::notNeeded;
      friend bool operator==(const SPIFlashProtected&, const SPIFlashProtected&) = default;
    };
    struct SPIFlashTooSmall {
      std::int64_t needed = 0;
      std::int64_t size = 0;
      Restart restart = Restart::notNeeded;
      friend bool operator==(const SPIFlashTooSmall&, const SPIFlashTooSmall&) = default;
    };
    struct FlashDataIssue {
      FlashData::Issue issue;
      Restart restart = Restart::notNeeded;
      friend bool operator==(const FlashDataIssue&, const FlashDataIssue&) = default;
    };
    struct DataDiffers {
      std::string region;
      std::int64_t address = 0;
      friend bool operator==(const DataDiffers&, const DataDiffers&) = default;
    };
    /// The SPI flash still showed its busy bit at `address` after a block
    /// erase ("block erase") or a batch of pages ("page write"): it is
    /// slower than its timings, and pages sent while it was busy are lost.
    struct SPIFlashBusy {
      std::string step;
      std::int64_t address = 0;
      std::uint8_t statusRegister = 0;
      friend bool operator==(const SPIFlashBusy&, const SPIFlashBusy&) = default;
    };
    /// The flash was written whole, but a stop came before the check that
    /// the chip starts from it.
    struct CheckCancelled {
      friend bool operator==(const CheckCancelled&, const CheckCancelled&) = default;
    };
    /// The driver or link failed, or the run was cancelled.
    struct Scan {
      JTAGScanFailure failure;
      friend bool operator==(const Scan&, const Scan&) = default;
    };
    std::variant<WrongChip, Stuck, NotDone, Rejected, NotStarted, ChecksumMismatch, NotReady, FlashEraseFailed,
                 FlashUnsupported, SPIFlashUnknown, SPIFlashProtected, SPIFlashTooSmall, FlashDataIssue, DataDiffers,
                 SPIFlashBusy, CheckCancelled, Scan>
        value;

    static Failure scan(JTAGScanFailure failure) { return {Scan{std::move(failure)}}; }
    /// The plain form: `checksumMismatch(sent: 4660, read: 4661)`.
    std::string text() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  template <class T>
  using Result = std::expected<T, Failure>;
  using Progress = std::function<void(std::int64_t done, std::int64_t total, Phase phase)>;
  using Log = std::function<void(const std::string& line)>;

  /// What an operation found and left: the status at the start, whether an
  /// earlier load's error was cleared first, the status at the end and the
  /// whole USERCODE register.
  struct Outcome {
    Status statusBefore;
    bool reloaded = false;
    Status statusAfter;
    std::uint32_t usercode = 0;
    friend bool operator==(const Outcome&, const Outcome&) = default;
  };

  /// A TCK setting: the divisor command's value and the rate it gives.
  struct Clock {
    std::uint16_t divisor = 0;
    std::uint32_t hertz = 0;
    friend bool operator==(const Clock&, const Clock&) = default;
  };

  // Timing settings.
  Duration stepLimit = std::chrono::seconds(2);
  Duration reloadWait = std::chrono::milliseconds(500);
  Duration flashEraseSettle = std::chrono::milliseconds(500);
  Duration flashReloadWait = std::chrono::milliseconds(600);
  std::int64_t flashEraseClocks = 375000;
  /// In place of the SPI flash chip's longest block erase: the busy polls
  /// after an erase give up at four times it.
  std::optional<Duration> spiBlockEraseWait;
  /// In place of the chip's page program time: the TCK clocks after a page.
  std::optional<Duration> spiPageWait;
  Duration spiBootLimit = std::chrono::seconds(10);
  Duration spiBootPoll = std::chrono::milliseconds(100);
  Duration spiWakeWait = std::chrono::milliseconds(1);
  /// Pause between the busy polls after an SPI block erase.
  Duration spiBusyPoll = std::chrono::milliseconds(10);
  /// What the waits, polls and deadlines above run on.
  std::shared_ptr<const GowinClock> clock = GowinClock::steady();

  /// Loads `bitstream` into the configuration SRAM of the chip on the
  /// cable and checks that it runs. The transfer runs at `loadHertz`,
  /// everything else at `controlHertz`, which is back in force when this
  /// returns, also after a failure.
  Result<Outcome> loadSRAM(const GowinBitstream& bitstream, MPSSEJTAG& jtag, std::uint32_t loadHertz,
                           std::uint32_t controlHertz, const Progress& progress, const Log& log,
                           std::stop_token stop = {}) const;

  /// Writes `bitstream` into the embedded configuration flash of the GW1N
  /// chip on the cable, then restarts the chip from it and checks DONE
  /// and the USERCODE. Pages go out at `pageHertz`, lowered to the chip's
  /// `maxPageHertz`; the erase at 2.5 MHz, everything else at
  /// `controlHertz`.
  Result<Outcome> writeEmbeddedFlash(const GowinBitstream& bitstream, MPSSEJTAG& jtag, std::uint32_t pageHertz,
                                     std::uint32_t controlHertz, const Progress& progress, const Log& log,
                                     std::stop_token stop = {}) const;
  /// Writes the bitstream at offset 0 (`withBitstream`) and the `regions`
  /// into the SPI NOR flash behind a GW2A, through its JTAG port at
  /// `hertz`, reads the regions back `readBackPasses` times (0: not at
  /// all), restarts the chip from the flash and checks it.
  Result<Outcome> writeSPIFlash(const GowinBitstream& bitstream, bool withBitstream,
                                const std::vector<FlashRegion>& regions, int readBackPasses, MPSSEJTAG& jtag,
                                std::uint32_t hertz, std::uint32_t controlHertz, const Progress& progress,
                                const Log& log, std::stop_token stop = {}) const;
  /// Reads every region back `passes` times and takes each byte's
  /// majority; `dataDiffers` at the first byte whose majority isn't the
  /// one written.
  Result<void> readBackRegions(const std::vector<FlashRegion>& regions, int passes, MPSSEJTAG& jtag, const Log& log,
                               const Progress& progress, std::stop_token stop = {}) const;

  /// "GW1N", twenty 0xFF, the stream, 0xFF up to a whole 256-byte page.
  static Bytes embeddedFlashImage(const GowinBitstream& bitstream);
  /// Configuration mode, EF_PROGRAM, the word address and the 64 words of
  /// page `page` of `image`, with the chip's pauses.
  static std::vector<JTAGScan> embeddedFlashPageScans(std::int64_t page, const GowinFlashChip& chip,
                                                      std::span<const std::uint8_t> image);

  // The steps the operations share.
  /// The instruction, then 6 TCK clocks in Run-Test/Idle.
  static Result<void> instruction(MPSSEJTAG& jtag, Instruction instruction);
  /// Each instruction in turn.
  static Result<void> instructions(MPSSEJTAG& jtag, std::initializer_list<Instruction> codes);
  /// The instruction, then a 32-bit capture of the register it selects.
  static Result<std::uint32_t> read32(MPSSEJTAG& jtag, Instruction instruction);
  /// Polls the status register until `condition` holds; `stuck` once
  /// `stepLimit` has passed on `clock`.
  Result<Status> waitForStatus(MPSSEJTAG& jtag, const std::string& step,
                               const std::function<bool(Status)>& condition, std::stop_token stop) const;
  /// Sets TCK through the divisor command; the driver's rate changes only
  /// when the command was written.
  static Result<Clock> changeClock(MPSSEJTAG& jtag, std::uint32_t hertz);
  static Result<void> restoreClock(MPSSEJTAG& jtag, Clock clock);
  /// Configuration mode, SRAM erase, end of configuration mode, each with
  /// its status wait.
  Result<void> eraseSRAM(MPSSEJTAG& jtag, std::stop_token stop) const;
  /// Each byte's bit order reversed, so that it leaves most significant
  /// bit first.
  static Bytes bitReversedBytes(std::span<const std::uint8_t> bytes);
  /// Sleeps on `clock`; a stop only shortens it.
  void sleep(Duration duration, std::stop_token stop) const { clock->sleep(duration, stop); }
  Duration now() const { return clock->now(); }
};

}  // namespace quarnel
