#include "programmers/NativeGowinProgrammer.hpp"

#include "flow/BuildController.hpp"
#include "flow/RunHistory.hpp"
#include "configuration/GowinFlashChip.hpp"
#include "support/ByteCountText.hpp"
#include "support/FileContainment.hpp"
#include "support/Files.hpp"
#include "support/Utf8.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace quarnel {
namespace {

using Code = BuildDiagnostic::Code;
using Engine = GowinConfiguration;
using Failure = NativeGowinProgrammer::Failure;

std::string hex8(std::uint32_t value) { return fmt::format("0x{:08x}", value); }
std::string grouped(std::int64_t value) { return NativeRun::grouped(value); }

// A ready sentence that ends the run.
struct Stop {
  std::string sentence;
  Code code;
};
// What ends a path early.
using Ending = std::variant<Stop, Engine::Failure, JTAGScanFailure>;

template <class T>
using Step = std::expected<T, Ending>;

using Lines = NativeRun::Lines;

// Turns each way a run can stop into its sentence and diagnostic.
struct Reporter : NativeRun::Ending {
  const std::string& bitstream;
  const std::string& adapterName;
  bool flash = false;
  bool dataOnly = false;
  // How far the flash work got, from the engine's progress: a stop is told
  // by what the flash holds at that point.
  std::optional<GowinConfiguration::Phase> reached;
  bool pagesAllWritten = false;

  GowinConfiguration::Progress tracking(const GowinConfiguration::Progress& progress) {
    return [this, &progress](std::int64_t done, std::int64_t total, GowinConfiguration::Phase phase) {
      using P = GowinConfiguration::Phase;
      if (!reached || phase > *reached) reached = phase;
      if (phase == P::write && total > 0 && done >= total) pagesAllWritten = true;
      if (phase == P::verify || phase == P::reload) pagesAllWritten = true;
      if (progress) progress(done, total, phase);
    };
  }

  // The sentence for a flash left by a failed or stopped scan.
  std::string flashLeftText() const {
    if (!reached) return "The flash is untouched: Quarnel stopped before erasing it.";
    if (!pagesAllWritten)
      return "The flash may be erased or half written: the board starts nothing from flash until it's written "
             "again. SRAM loads still work.";
    if (*reached == GowinConfiguration::Phase::reload)
      return "The flash was written, but the stop came before Quarnel checked that the chip starts from it.";
    return "The flash was written, but the stop came while Quarnel read it back, so it isn't checked: program the "
           "flash again to be sure of it.";
  }

  // Whether it was a cancellation, which is no failure.
  bool scanFailure(const JTAGScanFailure& failure) {
    std::visit(Overloaded{
                   [&](const JTAGScanFailure::Link& f) {
                     this->fail("The USB connection to " + adapterName + " failed: " + f.text +
                                       ". The chip may hold a partial design: program again.",
                                   Code::usbTransferFailed);
                   },
                   [&](const JTAGScanFailure::TDOStuck& f) {
                     this->fail(fmt::format("TDO is stuck at {}: no chip answers. Is the board switched on?",
                                               f.high ? "1" : "0"),
                                   Code::tdoStuck);
                   },
                   [&](const JTAGScanFailure::UnexpectedAnswer& f) {
                     this->fail(adapterName + " answered something Quarnel didn't expect (" + f.text + ").",
                                   Code::toolFailed);
                   },
                   [&](const JTAGScanFailure::Timeout&) {
                     this->fail(adapterName + " didn't answer in time (unplugged?). Program again.", Code::timedOut);
                   },
                   [](const Cancelled&) {},
               },
               failure.value);
    return failure.isCancelled();
  }

  void engineFailure(const Engine::Failure& failure) {
    using F = Engine::Failure;
    const auto status = [](const Engine::Status& s) { return s.description(); };
    const auto notStartedFlash = [&](const Engine::Status& s) {
      return "The flash was written, but after RELOAD the chip doesn't start it (status " + status(s) +
             "). The board starts nothing until the flash is written again.";
    };
    const auto flashCheck = [&](const Engine::Status& s) {
      if (dataOnly)
        return "The flash data was written, but after RELOAD the chip doesn't start from its flash (status " +
               status(s) + "): the flash holds no working bitstream. Program Flash writes one.";
      return notStartedFlash(s);
    };
    // Refusals after the SRAM erase say what became of the stopped chip.
    const auto untouched = [](Engine::Restart restart) -> std::string {
      switch (restart) {
        case Engine::Restart::notNeeded: return " Nothing was erased.";
        case Engine::Restart::restarted: return " The flash is untouched: Quarnel restarted the chip from it.";
        case Engine::Restart::failed:
          return " The flash is untouched, but the chip's SRAM was erased and it couldn't be restarted: unplug the "
                 "board and plug it in again.";
      }
      return "";
    };
    const auto sramOnly = [&](const std::string& flashSentence) {
      if (flash) this->fail(flashSentence, Code::toolFailed);
      else this->fail("The SRAM load failed: " + failure.text() + ".", Code::toolFailed);
    };
    std::visit(
        Overloaded{
            [&](const F::WrongChip& f) {
              this->fail("The board's chip isn't the bitstream's: bitstream has " + hex8(f.bitstream) +
                                " hardware requires " + hex8(f.chip) +
                                (flash ? ". Nothing was erased." : ". Nothing was loaded."),
                            Code::wrongChip);
            },
            [&](const F::Stuck& f) {
              this->fail("The chip didn't finish the " + f.step + " (status " + status(f.status) + ").",
                            Code::configurationNotDone);
            },
            [&](const F::NotDone& f) {
              if (flash) this->fail(flashCheck(f.status), Code::flashCheckFailed);
              else
                this->fail("DONE stayed low after the load (status " + status(f.status) +
                                  "): the chip didn't accept the bitstream.",
                              Code::configurationNotDone);
            },
            [&](const F::Rejected& f) {
              if (flash) this->fail(flashCheck(f.status), Code::flashCheckFailed);
              else
                this->fail(fmt::format("The chip reports DONE but also {} (status {}): the design doesn't run.",
                                          fmt::join(f.status.errorNames(), ", "), status(f.status)),
                              Code::configurationRejected);
            },
            [&](const F::NotStarted& f) {
              if (flash) this->fail(notStartedFlash(f.status), Code::flashCheckFailed);
              else
                this->fail("The chip reports DONE without an error (status " + status(f.status) +
                                  "), but not that the design started: part of the bitstream was lost on the way. "
                                  "Unplug the board, plug it in again and program again.",
                              Code::configurationRejected);
            },
            [&](const F::ChecksumMismatch& f) {
              if (flash)
                this->fail(fmt::format("After RELOAD USERCODE reads 0x{:08x}, not the file's 0x{:04x}: the "
                                          "flash doesn't hold this design.",
                                          f.read, f.sent),
                              Code::flashCheckFailed);
              else
                this->fail(fmt::format("USERCODE reads 0x{:08x}, not the checksum 0x{:04x} Quarnel sent: bits "
                                          "were lost on the way.",
                                          f.read, f.sent),
                              Code::configurationRejected);
            },
            [&](const F::NotReady& f) {
              if (flash)
                this->fail("The chip isn't ready for a flash write (status " + status(f.status) +
                                  "). Unplug the board, plug it in again and program again.",
                              Code::configurationNotDone);
              else
                this->fail("The chip didn't take the load (status " + status(f.status) + ").",
                              Code::configurationNotDone);
            },
            [&](const F::FlashEraseFailed& f) {
              if (flash)
                this->fail("The flash erase didn't take (status " + status(f.status) +
                                  "): the flash still holds what it held. Unplug the board, plug it in again and "
                                  "program the flash again.",
                              Code::flashEraseFailed);
              else
                this->fail("The chip didn't take the load (status " + status(f.status) + ").",
                              Code::configurationNotDone);
            },
            [&](const F::FlashUnsupported& f) {
              this->fail(flash ? "Quarnel doesn't write the flash of " + hex8(f.idcode) + " natively. Nothing was erased."
                                  : "Quarnel doesn't program " + hex8(f.idcode) + " natively.",
                            Code::toolFailed);
            },
            [&](const F::SPIFlashUnknown& f) {
              std::string id;
              for (const auto byte : f.id) id += fmt::format("{:02X}", byte);
              sramOnly("The board's SPI flash answers the ID " + id + ", which Quarnel has no timings for." +
                       untouched(f.restart));
            },
            [&](const F::SPIFlashProtected& f) {
              sramOnly(fmt::format("The board's SPI flash is write-protected (status register 0x{:02X}).{} Quarnel "
                                   "doesn't lift the protection; openFPGALoader's --unprotect-flash does.",
                                   f.statusRegister, untouched(f.restart)));
            },
            [&](const F::SPIFlashTooSmall& f) {
              sramOnly("The bitstream (" + grouped(f.needed) + " bytes) is bigger than the board's flash (" +
                       grouped(f.size) + " bytes)." + untouched(f.restart));
            },
            [&](const F::FlashDataIssue& f) { sramOnly(f.issue.message() + untouched(f.restart)); },
            [&](const F::DataDiffers& f) {
              if (flash)
                this->fail(f.region + " reads back different at " + FlashData::address(f.address) +
                                  ": the flash doesn't hold it as written. Write it again.",
                              Code::flashCheckFailed);
              else sramOnly("");
            },
            [&](const F::SPIFlashBusy& f) {
              const bool erasing = f.step == "block erase";
              if (!flash) return sramOnly("");
              this->fail(fmt::format("The board's SPI flash was still busy (status register 0x{:02X}) after {} at {}: "
                                     "it's slower than Quarnel's timings for it{}. The flash is half written: the "
                                     "board starts nothing from flash until it's written again.",
                                     f.statusRegister, erasing ? "erasing the block" : "writing the page",
                                     FlashData::address(f.address), erasing ? "" : ", so pages after it may be lost"),
                         erasing ? Code::flashEraseFailed : Code::flashCheckFailed);
            },
            [&](const F::CheckCancelled&) {
              lines.add("The flash was written, but the stop came before Quarnel checked that the chip starts from "
                        "it.");
              cancel();
            },
            [&](const F::Scan& f) {
              const bool wasCancelled = scanFailure(f.failure);
              if (flash && !std::holds_alternative<JTAGScanFailure::TDOStuck>(f.failure.value))
                lines.add(flashLeftText());
              if (wasCancelled) cancel();
            },
        },
        failure.value);
  }
};

std::pair<std::string, Code> bitstreamFailureText(const GowinBitstream::Failure& failure, const std::string& path) {
  using F = GowinBitstream::Failure;
  return std::visit(
      Overloaded{
          [&](const F::Truncated& f) {
            return std::pair{fmt::format("{} is cut short: {} of {} frames. Nothing was erased or loaded.", path,
                                         f.found, f.expected),
                             Code::bitstreamDamaged};
          },
          [&](const F::FrameCRC& f) {
            return std::pair{fmt::format("{} is damaged: frame {} doesn't match its CRC. Nothing was erased or "
                                         "loaded.",
                                         path, f.frame + 1),
                             Code::bitstreamDamaged};
          },
          [&](const F::UnknownDevice& f) {
            return std::pair{"Quarnel doesn't load the chip " + hex8(f.idcode) + " natively yet.", Code::toolFailed};
          },
          [&](const F::Compressed&) {
            return std::pair{path + " is compressed; Quarnel loads uncompressed Gowin bitstreams natively.",
                             Code::toolFailed};
          },
          [&](const auto&) {
            return std::pair{path + " isn't a Gowin bitstream (" + failure.text() + "). Nothing was erased or loaded.",
                             Code::bitstreamDamaged};
          },
      },
      failure.value);
}

// Closes the driver, and with it the link, however the run ends.
class DriverCloser {
 public:
  explicit DriverCloser(MPSSEJTAG& driver) : driver_(driver) {}
  ~DriverCloser() { close(); }
  void close() {
    if (std::exchange(open_, false)) driver_.close();
  }

 private:
  MPSSEJTAG& driver_;
  bool open_ = true;
};

// The IR rule of a Gowin target: 8 bits for it and for every other Gowin
// chip (maker 0x81B), nothing assumed for other makers' devices.
JTAGChain::IRRule gowinRule(std::uint32_t target) {
  return [target](std::uint32_t idcode) -> std::optional<std::int64_t> {
    if (JTAGChain::idcodesMatch(idcode, target) || (idcode & 0xFFFu) == 0x81Bu) return 8;
    return std::nullopt;
  };
}

struct Context {
  NativeGowinProgrammer::Request& request;
  Lines& lines;
  const GowinConfiguration::Progress& progress;
  std::stop_token stop;
  std::uint32_t transferHertz = 0;

  /// The engine writes its own lines into the run's.
  GowinConfiguration::Log log() const {
    return [this](const std::string& line) { lines.add(line); };
  }
};

// SPI flash work runs at 6 MHz at most, whatever clock was asked for.
std::uint32_t spiHertz(const Context& c) { return std::min<std::uint32_t>(c.transferHertz, 6'000'000); }

std::string regionList(const std::vector<Engine::FlashRegion>& regions) {
  std::vector<std::string> parts;
  for (const auto& region : regions) parts.push_back(region.name + " at " + FlashData::address(region.offset));
  return fmt::format("{}", fmt::join(parts, ", "));
}

Step<void> flashDataPath(Context& c, MPSSEJTAG& driver, const GowinBitstream& bitstream) {
  const auto& r = c.request;
  c.lines.add("Erase the SRAM, then the blocks of " + regionList(r.flashData) + " in the board's SPI flash, and write " +
              (r.flashData.size() == 1 ? "it" : "them") + " (" + NativeRun::megahertzText(spiHertz(c)) + ")");
  const auto written = r.configuration.writeSPIFlash(bitstream, false, r.flashData, r.readBackPasses, driver,
                                                     spiHertz(c), 2'000'000, c.progress, c.log(), c.stop);
  if (!written) return std::unexpected(written.error());
  if (written->reloaded) c.lines.add("The chip held a CRC error from an earlier load; Quarnel cleared it first.");
  const std::uint16_t design = bitstream.usercode.value_or(bitstream.checksum);
  const std::uint16_t running = std::uint16_t(written->usercode);
  const std::string tail =
      running == design ? "this project's build"
                        : fmt::format("another design (USERCODE 0x{:04x}; this build's is 0x{:04x})", running, design);
  // Without the read-back nothing confirmed the images: the line says so.
  c.lines.add(std::string(r.readBackPasses > 0 ? "Written." : "Written, but not read back: verifying is off.") +
              " After RELOAD the chip started CRC-clean from its flash, so the bitstream wasn't hit; it now runs " +
              tail + ".");
  return {};
}

Step<void> spiFlashPath(Context& c, MPSSEJTAG& driver, const GowinBitstream& bitstream) {
  const auto& r = c.request;
  c.lines.add("Erase the SRAM, then the board's SPI flash, and write it (" + NativeRun::megahertzText(spiHertz(c)) +
              ")");
  if (!r.flashData.empty()) c.lines.add("Then the flash data: " + regionList(r.flashData));
  const auto written = r.configuration.writeSPIFlash(bitstream, true, r.flashData, r.readBackPasses, driver,
                                                     spiHertz(c), 2'000'000, c.progress, c.log(), c.stop);
  if (!written) return std::unexpected(written.error());
  if (written->reloaded) c.lines.add("The chip held a CRC error from an earlier load; Quarnel cleared it first.");
  if (!r.flashData.empty() && r.readBackPasses == 0)
    c.lines.add("The flash data wasn't read back: verifying is off.");
  c.lines.add(fmt::format("Written to the flash: after RELOAD the chip loaded it, checked every frame and reports DONE "
                          "and USERCODE 0x{:04x}, the file's. The design starts from flash.",
                          written->usercode & 0xFFFF));
  return {};
}

Step<void> embeddedFlashPath(Context& c, MPSSEJTAG& driver, const GowinBitstream& bitstream) {
  const auto& r = c.request;
  const auto chip = GowinFlashChip::forIDCODE(bitstream.idcode);
  if (!chip)
    return std::unexpected(Stop{"Quarnel doesn't write the flash of " + hex8(bitstream.idcode) +
                                    " natively. Nothing was erased.",
                                Code::toolFailed});
  c.lines.add("Erase the SRAM and the " + chip->name + "'s flash, then write it" +
              (chip->verified ? "" : " (not yet checked on this chip's hardware)"));
  const auto written = r.configuration.writeEmbeddedFlash(bitstream, driver, c.transferHertz, 2'000'000, c.progress,
                                                          c.log(), c.stop);
  if (!written) return std::unexpected(written.error());
  if (written->reloaded) c.lines.add("The chip held an error from an earlier load; Quarnel restarted it first.");
  c.lines.add(fmt::format("Written to the flash: after RELOAD the chip reports DONE and USERCODE 0x{:04x}, the file's. "
                          "The design starts from flash.",
                          written->usercode & 0xFFFF));
  return {};
}

// Steps 8 to the end of the chosen path.
Step<void> runPath(Context& c, MPSSEJTAG& driver, const std::string& text) {
  auto& r = c.request;
  const auto parsed = GowinBitstream::parse(text);
  if (!parsed) {
    auto [sentence, code] = bitstreamFailureText(parsed.error(), r.bitstream);
    return std::unexpected(Stop{sentence, code});
  }
  const GowinBitstream& bitstream = *parsed;
  const std::string tail = r.target == ProgrammingTarget::flash
                               ? fmt::format("USERCODE 0x{:04x} from flash", bitstream.usercode.value_or(bitstream.checksum))
                               : fmt::format("checksum 0x{:04x}", bitstream.checksum);
  c.lines.add(grouped(bitstream.frames) + " frames" + (bitstream.crcEnabled ? ", every frame CRC checked" : "") +
              ", IDCODE " + hex8(bitstream.idcode) + ", " + tail);

  if (auto opened = driver.open(); !opened) return std::unexpected(opened.error());
  const std::uint16_t divisor = driver.variant() == MPSSE::Variant::highSpeed ? 14 : 2;
  if (auto written = driver.link().write(MPSSE::divisorCommand(divisor)); !written)
    return std::unexpected(written.error());
  driver.setHertz(2'000'000);

  const auto reading = driver.detectChain();
  if (!reading) return std::unexpected(reading.error());
  std::vector<std::string> idcodes;
  for (const auto idcode : reading->idcodes) idcodes.push_back(hex8(idcode));
  c.lines.add(fmt::format("Chain: {}, IR {} bits", fmt::join(idcodes, ", "), reading->irLength));

  const std::uint32_t target = r.expectedIDCODE.value_or(bitstream.idcode);
  if (!JTAGChain::idcodesMatch(target, bitstream.idcode))
    return std::unexpected(Stop{r.bitstream + " was built for another chip (bitstream has " + hex8(bitstream.idcode) +
                                    " hardware requires " + hex8(*r.expectedIDCODE) + "). Nothing was loaded.",
                                Code::wrongChip});
  const auto chain = JTAGChain::make(reading->idcodes, reading->irLength, target, gowinRule(target));
  if (!chain) {
    if (const auto* missing = std::get_if<JTAGChain::Failure::TargetMissing>(&chain.error().value))
      return std::unexpected(Stop{"The board's chip isn't the project's: bitstream has " + hex8(bitstream.idcode) +
                                      " hardware requires " +
                                      hex8(missing->found.empty() ? 0 : missing->found.front()) +
                                      ". Nothing was loaded.",
                                  Code::wrongChip});
    return std::unexpected(Stop{"The JTAG chain can't be set up: " + chain.error().text() + ".", Code::toolFailed});
  }
  driver.setChain(*chain);

  const bool gw2aFlash = r.target == ProgrammingTarget::flash && (target & 0x0FFFFFFFu) == Engine::gw2aIDCODE;
  if ((r.dataOnly && !gw2aFlash) || (!r.flashData.empty() && !gw2aFlash))
    return std::unexpected(Stop{"Quarnel writes flash data natively only into a GW2A's SPI flash. Nothing was erased.",
                                Code::toolFailed});
  // The SPI flash is reached through the chip's JTAG data register, and
  // every clock of a scan reaches its SPI bus, the other devices' bypass
  // bits too.
  if (gw2aFlash && reading->idcodes.size() > 1)
    return std::unexpected(Stop{fmt::format("Quarnel writes a Gowin chip's SPI flash natively only when the chip is "
                                            "alone on the JTAG chain (this one has {} devices); openFPGALoader can "
                                            "write it. Nothing was erased.",
                                            reading->idcodes.size()),
                                Code::toolFailed});
  if (r.dataOnly) return flashDataPath(c, driver, bitstream);
  if (gw2aFlash) return spiFlashPath(c, driver, bitstream);
  if (r.target == ProgrammingTarget::flash) return embeddedFlashPath(c, driver, bitstream);

  c.lines.add("Erase, then " + grouped(std::int64_t(bitstream.stream.size())) + " bytes at " +
              NativeRun::megahertzText(c.transferHertz));
  const auto loaded = r.configuration.loadSRAM(bitstream, driver, c.transferHertz, 2'000'000, c.progress, c.log(),
                                               c.stop);
  if (!loaded) return std::unexpected(loaded.error());
  if (loaded->reloaded) c.lines.add("The chip held an error from an earlier load; Quarnel restarted it first.");
  c.lines.add(fmt::format("DONE, no error; USERCODE 0x{:04x} matches the checksum.", loaded->usercode & 0xFFFF));
  return {};
}

}  // namespace

std::vector<std::string> NativeGowinProgrammer::methodSummary(const std::string& bitstream, ProgrammingTarget target,
                                                              bool spiFlash) {
  if (target == ProgrammingTarget::sram) return {"FTDI", "ERASE_SRAM", "XFER_WRITE", bitstream};
  if (spiFlash) return {"FTDI", "ERASE_SRAM", "SPI_FLASH", bitstream};
  return {"FTDI", "EFLASH_ERASE", "EF_PROGRAM", bitstream};
}

std::vector<std::string> NativeGowinProgrammer::flashDataSummary(
    const std::vector<GowinConfiguration::FlashRegion>& regions) {
  std::vector<std::string> summary{"FTDI", "ERASE_SRAM", "SPI_FLASH_DATA"};
  for (const auto& region : regions) summary.push_back(region.name + "@" + FlashData::address(region.offset));
  return summary;
}

std::expected<BuildRun, NativeGowinProgrammer::Failure> NativeGowinProgrammer::program(
    Request request, const LineHandler& line, const GowinConfiguration::Progress& progress, std::stop_token stop) {
  auto& r = request;
  auto text = NativeRun::readBitstream(r.projectFolder, r.bitstream, readLimit);
  if (!text) {
    if (r.link) r.link->close();
    return std::unexpected(text.error());
  }

  BuildRun run = NativeRun::recordFor(r.run, r.project);
  const auto started = std::chrono::steady_clock::now();
  Lines lines(line);
  MPSSEJTAG driver(std::move(r.link), r.value, r.direction, std::chrono::seconds(2), std::nullopt, 0, 65536);
  Reporter report{{lines, toolName, {}, false}, r.bitstream, r.adapterName, r.target == ProgrammingTarget::flash, r.dataOnly};
  const auto tracked = report.tracking(progress);
  Context context{r, lines, tracked, stop, std::clamp<std::uint32_t>(r.hertz, 100'000, 30'000'000)};
  {
    DriverCloser closer(driver);
    lines.add(r.adapterName + ": native JTAG over MPSSE, " + r.bitstream + " (" +
              grouped(std::int64_t(text->size())) + " bytes)");
    const auto ended = runPath(context, driver, Utf8::repaired(*text));
    if (!ended)
      std::visit(Overloaded{
                     [&](const Stop& s) { report.fail(s.sentence, s.code); },
                     [&](const Engine::Failure& f) { report.engineFailure(f); },
                     [&](const JTAGScanFailure& f) {
                       if (report.scanFailure(f)) report.cancel();
                     },
                 },
                 ended.error());
  }

  const bool spiFlash = r.expectedIDCODE && (*r.expectedIDCODE & 0x0FFFFFFFu) == Engine::gw2aIDCODE;
  return NativeRun::finish(std::move(run), r.projectFolder, std::move(report),
                           r.dataOnly ? flashDataSummary(r.flashData) : methodSummary(r.bitstream, r.target, spiFlash),
                           started);
}

}  // namespace quarnel
